#!/bin/sh
# Installs the Debian packages Morvane builds, tests and plays with.
# Safe to run again: packages already present are left alone.
set -e
PKGS="build-essential cmake pkg-config clang libclang-rt-14-dev \
libsdl1.2-compat-dev libsdl1.2-compat-shim libsdl-image1.2-dev libsdl-ttf2.0-dev libsdl-mixer1.2-dev \
libmad0-dev libvorbisidec-dev libogg-dev libvorbis-dev libbz2-dev zlib1g-dev libpng-dev \
libgtest-dev libgmock-dev libbenchmark-dev \
fonts-ipafont-gothic xvfb xauth xdotool imagemagick python3"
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
