#!/bin/sh
# cmake --install into a temporary prefix puts the four files in place, the
# installed player runs, and every option its --help lists is told by the
# man page and by the README.
#   install_test.sh <build dir> <source dir> <cmake>
set -u
build=$1
src=$2
cmake=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail=0
say() { echo "$*"; fail=1; }

"$cmake" --install "$build" --prefix "$prefix" >/dev/null || say "cmake --install failed"

[ -x "$prefix/bin/morvane" ] || say "bin/morvane missing or not executable"
man="$prefix/share/man/man6/morvane.6"
[ -f "$man" ] || say "share/man/man6/morvane.6 missing"
desktop="$prefix/share/applications/morvane.desktop"
[ -f "$desktop" ] || say "share/applications/morvane.desktop missing"
icon="$prefix/share/icons/hicolor/128x128/apps/morvane.png"
[ -f "$icon" ] || say "the icon missing"

if [ -f "$desktop" ]; then
  grep -qx 'Exec=morvane %f' "$desktop" || say "the desktop entry does not open a folder"
  grep -qx 'Icon=morvane' "$desktop" || say "the desktop entry names no icon"
  grep -qx 'Type=Application' "$desktop" || say "the desktop entry is no application"
  if command -v desktop-file-validate >/dev/null 2>&1; then
    problems=$(desktop-file-validate "$desktop" 2>&1) || say "desktop-file-validate: $problems"
  fi
fi
if [ -f "$icon" ]; then
  # A PNG: the eight signature bytes, then the IHDR chunk with 128 x 128.
  sig=$(od -An -tx1 -N24 "$icon" | tr -d ' \n')
  [ "$sig" = "89504e470d0a1a0a0000000d494844520000008000000080" ] || say "the icon is not a 128 x 128 PNG: $sig"
fi

help=$(SDL_VIDEODRIVER=dummy "$prefix/bin/morvane" --help) || say "the installed player's --help failed"
# The installed player plays a game folder named as a bare word.
game="$prefix/game"
mkdir -p "$game"
printf '*define\ngame\n*start\ninstalled_and_playing\nend\n' > "$game/0.txt"
font=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
err=$(cd "$prefix" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME=/dev/null/none \
      "$prefix/bin/morvane" game --font "$font" 2>&1 >/dev/null) || say "the installed player did not play the game: $err"
echo "$err" | grep -q installed_and_playing || say "the installed player did not run the game's script: $err"
echo "$help" | grep -q '^Usage: morvane \[option \.\.\.\]$' || say "--help prints no usage line"
# The man page spells a dash \-; README spells options in backticks.
options=$(echo "$help" | grep -o -- '--[a-z][a-z-]*' | sort -u)
[ -n "$options" ] || say "no options found in --help"
for o in $options; do
  if [ -f "$man" ]; then
    sed 's/\\-/-/g' "$man" | grep -q -- "$o" || say "the man page does not tell $o"
  fi
  grep -q -- "\`$o" "$src/README.md" || say "README does not tell $o"
done
for key in F12 Shift+Q Ctrl; do
  [ -f "$man" ] && { grep -q -- "$key" "$man" || say "the man page does not tell the key $key"; }
  grep -q -- "$key" "$src/README.md" || say "README does not tell the key $key"
done
if command -v groff >/dev/null 2>&1 && [ -f "$man" ]; then
  warnings=$(groff -man -ww -z "$man" 2>&1)
  [ -z "$warnings" ] || say "groff: $warnings"
fi
exit $fail
