#!/bin/sh
# The game picture in a real X window under Xvfb (1920 x 1080):
# - --scale 3 gives a 960 x 720 window showing the picture scaled 3 times
#   with crisp pixels: the window's picture is the game's own screenshot
#   scaled by pixel repetition;
# - a click at window (375, 375) hits the button at game (125, 125);
# - without --scale the window takes the largest scale that fits (4 here);
# - --smooth filters the picture instead;
# - resized to 1200 x 700 the picture fills the height, centred between
#   black bars, and a click is still mapped to the game pixel under it.
# Usage: xwindow_scale.sh MORVANE FONT. Exits 77 (skipped) without Xvfb,
# xdotool or ImageMagick.
set -u
MORVANE=$1
FONT=$2
for tool in xvfb-run xdotool import convert compare; do
  command -v $tool >/dev/null 2>&1 || exit 77
done
[ -f "$FONT" ] || exit 77

WORK=$(mktemp -d "${TMPDIR:-/tmp}/morvane-scale-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
mkdir "$WORK/game"
# Noise: every pixel differs from its neighbours, so any smoothing shows.
convert -size 320x240 xc:gray +noise Random -depth 8 "BMP3:$WORK/game/bg.bmp"
# The button covers game pixels (110, 110) to (139, 139); each hit is told
# by a marker command the engine reports as unsupported.
cat > "$WORK/game/0.txt" <<'SCRIPT'
;mode320
*define
game
*start
bg "bg.bmp",1
getscreenshot 320,240
savescreenshot "shot.bmp"
*again
btn 1, 110, 110, 30, 30, 0, 0
ready
btnwait %0
if %0 == 1 hit
if %0 != 1 miss
goto *again
SCRIPT

cat > "$WORK/play.sh" <<'PLAY'
#!/bin/sh
# Runs inside the X server. $1: the arguments, $2: the name of this run.
wait_for() {  # the n-th report of a marker
  for i in $(seq 1 200); do
    [ "$(grep -c "command \[$1\]" "$WORK/$RUN.err" 2>/dev/null)" -ge "$2" ] && return 0
    sleep 0.05
  done
  return 1
}
RUN=$2
"$MORVANE" --root "$WORK/game" --font "$FONT" $1 > "$WORK/$RUN.out" 2> "$WORK/$RUN.err" &
pid=$!
wait_for ready 1 || { kill $pid; exit 2; }
wid=$(xdotool search --sync --name '^Morvane' | head -1)
[ -n "$wid" ] || { kill $pid; exit 2; }
sleep 0.3
xdotool getwindowgeometry --shell "$wid" > "$WORK/$RUN.geometry"
import -window "$wid" "$WORK/$RUN.png"
if [ "$RUN" = scale3 ]; then
  xdotool mousemove --window "$wid" 375 375 click 1
  wait_for ready 2 || { kill $pid; exit 3; }
  # 1200 x 700: the picture is 933 x 700 at x 133.
  xdotool windowsize "$wid" 1200 700
  sleep 0.5
  xdotool getwindowgeometry --shell "$wid" > "$WORK/resized.geometry"
  import -window "$wid" "$WORK/resized.png"
  # Game (125, 125) is at 133 + 125 * 700 / 240 = 498, 125 * 700 / 240 = 365.
  xdotool mousemove --window "$wid" 498 365 click 1
  wait_for ready 3 || { kill $pid; exit 4; }
  # Beside the button: a miss.
  xdotool mousemove --window "$wid" 498 300 click 1
  wait_for ready 4 || { kill $pid; exit 5; }
fi
kill $pid
wait $pid 2>/dev/null
exit 0
PLAY
chmod +x "$WORK/play.sh"

fail() { echo "$1"; cat "$WORK"/*.out "$WORK"/*.err 2>/dev/null; exit 1; }
for run in "--scale 3:scale3" ":fitting" "--scale 3 --smooth:smooth"; do
  WORK=$WORK MORVANE=$MORVANE FONT=$FONT SDL_AUDIODRIVER=dummy timeout 40 \
    xvfb-run -a -s "-screen 0 1920x1080x24" "$WORK/play.sh" "${run%%:*}" "${run##*:}"
  played=$?
  [ $played -eq 0 ] || fail "${run##*:}: play ended with status $played"
done

# The screenshot is the game's own 320 x 240 picture.
[ "$(identify -format '%wx%h' "$WORK/game/shot.bmp")" = 320x240 ] || fail "the screenshot is not 320 x 240"

. "$WORK/scale3.geometry"
[ "${WIDTH}x${HEIGHT}" = 960x720 ] || fail "--scale 3: the window is ${WIDTH}x${HEIGHT}"
# Each game pixel is a 3 x 3 block of the same colour (a 16-bit colour
# widened to 24 bits may differ by its rounding).
convert "$WORK/game/shot.bmp" -filter point -resize 300% "$WORK/expected3.png"
differ=$(compare -metric AE -fuzz 3% "$WORK/expected3.png" "$WORK/scale3.png" null: 2>&1)
[ "${differ%.*}" -le 10 ] 2>/dev/null || fail "--scale 3: $differ pixels differ from the picture scaled 3 times"
# --smooth filters: the noise is blurred.
blurred=$(compare -metric AE -fuzz 3% "$WORK/expected3.png" "$WORK/smooth.png" null: 2>&1)
[ "${blurred%.*}" -ge 100000 ] 2>/dev/null || fail "--smooth: only $blurred pixels differ from crisp scaling"
grep -q 'command \[hit\]' "$WORK/scale3.err" || fail "the click at (375, 375) missed the button at (125, 125)"

. "$WORK/fitting.geometry"
[ "${WIDTH}x${HEIGHT}" = 1280x960 ] || fail "on 1920 x 1080 the window is ${WIDTH}x${HEIGHT}, not 4 times 320 x 240"

. "$WORK/resized.geometry"
[ "${WIDTH}x${HEIGHT}" = 1200x700 ] || fail "the window was not resized (${WIDTH}x${HEIGHT})"
# Black bars left and right of the picture, the picture between them.
bar() {  # x w: the brightest pixel of a full-height band
  convert "$WORK/resized.png" -crop "${2}x700+${1}+0" +repage -colorspace gray -format '%[fx:int(maxima*255)]' info:
}
[ "$(bar 0 120)" -eq 0 ] 2>/dev/null || fail "no black bar on the left"
[ "$(bar 1080 120)" -eq 0 ] 2>/dev/null || fail "no black bar on the right"
[ "$(bar 300 600)" -gt 0 ] 2>/dev/null || fail "no picture in the middle"
[ "$(grep -c 'command \[hit\]' "$WORK/scale3.err")" -eq 2 ] || fail "the resized window's click missed the button"
[ "$(grep -c 'command \[miss\]' "$WORK/scale3.err")" -eq 1 ] || fail "the click beside the button was taken for it"
echo "scaled 3 times and to fit, crisp, clicks mapped, resized with bars"
