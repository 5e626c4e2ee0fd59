#!/bin/sh
# A route through the bundled demo recorded in a real X window under Xvfb,
# shown twice as large (the pointer's window positions are recorded as game
# pixels), played with xdotool as a player would (the title, the language
# choice, a few pages, Shift+Q), then replayed headless on the virtual clock: the
# replay must take the same route to the same end and show the same picture
# at every input wait. Prints the played and the replayed time.
# Usage: xwindow_record.sh MORVANE FONT DEMO_DIR. Exits 77 (skipped) without
# Xvfb or xdotool.
set -u
MORVANE=$1
FONT=$2
DEMO=$3
for tool in xvfb-run xdotool; do
  command -v $tool >/dev/null 2>&1 || exit 77
done
[ -f "$FONT" ] || exit 77

WORK=$(mktemp -d "${TMPDIR:-/tmp}/morvane-route-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
# The game writes its globals, read marks and settings where it runs: the
# replay starts from a copy as fresh as the recorded one.
cp -r "$DEMO" "$WORK/played-game"
cp -r "$DEMO" "$WORK/replayed-game"

cat > "$WORK/play.sh" <<'PLAY'
#!/bin/sh
# Runs inside the X server.
"$MORVANE" --root "$WORK/played-game" --font "$FONT" --scale 2 --english --record "$WORK/route.txt" --shots "$WORK/played" \
  > "$WORK/out.txt" 2> "$WORK/err.txt" &
pid=$!
for i in $(seq 1 100); do grep -q '^Display:' "$WORK/out.txt" 2>/dev/null && break; sleep 0.05; done
wid=$(xdotool search --sync --name '^Morvane' | head -1)
[ -n "$wid" ] || { kill $pid; exit 2; }
sleep 2
xdotool mousemove --window "$wid" 320 120 click 1
sleep 4
# The first choice: English.
xdotool mousemove --window "$wid" 140 408
sleep 0.5
xdotool click 1
for page in 1 2 3 4 5 6; do
  sleep 1.5
  xdotool mousemove --window "$wid" 320 200 click 1
done
sleep 1
xdotool keydown --window "$wid" shift key --window "$wid" q keyup --window "$wid" shift
for i in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done
wait $pid
echo $? > "$WORK/status.txt"
PLAY
chmod +x "$WORK/play.sh"

fail() { echo "$1"; for f in out.txt err.txt route.txt replay-out.txt replay-err.txt; do echo "--- $f"; cat "$WORK/$f" 2>/dev/null; done; exit 1; }

start=$(date +%s.%N)
WORK=$WORK MORVANE=$MORVANE FONT=$FONT SDL_AUDIODRIVER=dummy timeout 60 \
  xvfb-run -a -s "-screen 0 1280x1024x24" "$WORK/play.sh" || fail "the recorded play did not run"
played=$(echo "$(date +%s.%N) - $start" | bc)
[ "$(cat "$WORK/status.txt" 2>/dev/null)" = 0 ] || fail "Shift+Q did not end the recorded game with status 0"
shots=$(ls "$WORK/played" | wc -l)
[ "$shots" -ge 5 ] || fail "only $shots pictures were taken while playing"
grep -q ' key down q ' "$WORK/route.txt" || fail "Shift+Q is not in the recording"
# The choice was clicked at window (140, 408): game pixel (70, 204).
grep -q ' button left up 70 204$' "$WORK/route.txt" || fail "the click on the choice is not in game pixels"

start=$(date +%s.%N)
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 "$MORVANE" --root "$WORK/replayed-game" --font "$FONT" --english \
  --replay "$WORK/route.txt" --shots "$WORK/replayed" --compare "$WORK/played" \
  > "$WORK/replay-out.txt" 2> "$WORK/replay-err.txt"
status=$?
replayed=$(echo "$(date +%s.%N) - $start" | bc)
[ $status -eq 0 ] || fail "the replay ended with status $status"
grep -q '^replay: [0-9]* events, ended at \*' "$WORK/replay-out.txt" || fail "the replay did not tell where it ended"
grep -q '^compare: ' "$WORK/replay-out.txt" && fail "pictures differ"
[ "$(ls "$WORK/replayed" | wc -l)" -eq "$shots" ] || fail "the replay took $(ls "$WORK/replayed" | wc -l) pictures, the play $shots"
for f in "$WORK"/played/*.png; do
  cmp -s "$f" "$WORK/replayed/$(basename "$f")" || fail "$(basename "$f") differs"
done
echo "recorded $shots pictures in ${played}s of play; replayed them equal in ${replayed}s"
