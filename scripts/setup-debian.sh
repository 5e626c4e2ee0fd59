#!/bin/sh
# Installs the Debian packages Morvane needs. Safe to run again: packages
# already present are left alone.
#   sh scripts/setup-debian.sh play   what building and playing need
#   sh scripts/setup-debian.sh dev    that and what testing, benchmarks and fuzzing need
#   sh scripts/setup-debian.sh        everything (as dev)
set -e
PLAY="build-essential cmake pkg-config \
libsdl1.2-compat-dev libsdl1.2-compat-shim libsdl-image1.2-dev libsdl-ttf2.0-dev libsdl-mixer1.2-dev \
libmad0-dev libvorbisidec-dev libogg-dev libbz2-dev zlib1g-dev libpng-dev libdeflate-dev \
fonts-ipafont-gothic python3"
DEV="clang libclang-rt-14-dev libvorbis-dev \
libgtest-dev libgmock-dev libbenchmark-dev \
xvfb xauth xdotool imagemagick desktop-file-utils"
case "${1:-all}" in
  play) PKGS="$PLAY" ;;
  dev|all) PKGS="$PLAY $DEV" ;;
  *) echo "usage: sh scripts/setup-debian.sh [play|dev]" >&2; exit 2 ;;
esac
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "installing:$missing"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q $missing
fi
