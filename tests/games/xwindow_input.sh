#!/bin/sh
# The binary in a real X window under Xvfb, answered the way a player would:
# a mouse click, then the Return key, each ending a click wait.
# Usage: xwindow_input.sh MORVANE FONT. Exits 77 (skipped) without Xvfb or xdotool.
set -u
MORVANE=$1
FONT=$2
command -v xvfb-run >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1 || exit 77
[ -f "$FONT" ] || exit 77

GAME=$(mktemp -d "${TMPDIR:-/tmp}/morvane-x-XXXXXX")
trap 'rm -rf "$GAME"' EXIT
printf '*define\nglobalon\ngame\n*start\nfirst\nclick\nsecond\nclick\nmov %%200, 7\nend\n' > "$GAME/0.txt"

cat > "$GAME/play.sh" <<'PLAY'
#!/bin/sh
# Runs inside the X server: start the game, answer its two waits.
wait_for() {
  for i in $(seq 1 200); do grep -q "command \[$1\]" "$GAME/err.txt" 2>/dev/null && return 0; sleep 0.05; done
  return 1
}
"$MORVANE" --root "$GAME" --font "$FONT" > "$GAME/out.txt" 2> "$GAME/err.txt" &
pid=$!
wait_for first || { kill $pid; exit 2; }
wid=$(xdotool search --sync --name '^Morvane$' | head -1)
xdotool mousemove --window "$wid" 40 40 click 1
wait_for second || { kill $pid; exit 3; }
# Give the engine a moment to settle into the second wait before the key.
sleep 0.2
xdotool key --window "$wid" Return
wait $pid
PLAY
chmod +x "$GAME/play.sh"

GAME=$GAME MORVANE=$MORVANE FONT=$FONT SDL_AUDIODRIVER=dummy timeout 40 xvfb-run -a "$GAME/play.sh"
status=$?
if [ $status -ne 0 ]; then
  echo "play ended with status $status"; cat "$GAME/out.txt" "$GAME/err.txt" 2>/dev/null; exit 1
fi
grep -q '^Morvane version 20090331(2.92)$' "$GAME/out.txt" || { echo "no banner"; exit 1; }
[ -s "$GAME/gloval.sav" ] || { echo "gloval.sav was not written"; exit 1; }
echo "played through both waits"
