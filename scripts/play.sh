#!/bin/sh
# Installs what playing needs if missing, builds Morvane and plays a game directory
# (the bundled demo when none is given).
set -e
cd "$(dirname "$0")/.."
sh scripts/setup-debian.sh play
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANE_TESTS=OFF -DMORVANE_BENCH=OFF
cmake --build build -j "$(nproc)" --target morvane
GAME=${1:-demo}
FONT=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
# The bundled demo writes its English in plain ASCII: the English text mode.
MODE=
if [ -z "${1:-}" ]; then
  MODE=--english
fi
if [ -f "$GAME/default.ttf" ]; then
  exec build/engine/morvane --root "$GAME" $MODE
fi
exec build/engine/morvane --root "$GAME" --font "$FONT" $MODE
