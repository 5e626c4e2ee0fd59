#!/bin/sh
# The bundled demo played in a real X window under Xvfb, the way a player
# would: the title shows the night sky, a click brings the first page with
# its language choice in the text window, a click on "English" starts the
# story, and Shift+Q ends the game. The screenshots of the X server are
# compared with the demo's own background picture, scaled to the window.
# Usage: xwindow_demo.sh MORVANE FONT DEMO_DIR. Exits 77 (skipped) without
# Xvfb, xdotool or ImageMagick.
set -u
MORVANE=$1
FONT=$2
DEMO=$3
for tool in xvfb-run xdotool import convert; do
  command -v $tool >/dev/null 2>&1 || exit 77
done
[ -f "$FONT" ] || exit 77

WORK=$(mktemp -d "${TMPDIR:-/tmp}/morvane-demo-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
# The game writes its globals and settings where it runs: a copy keeps the
# repository clean.
cp -r "$DEMO" "$WORK/game"

cat > "$WORK/play.sh" <<'PLAY'
#!/bin/sh
# Runs inside the X server.
"$MORVANE" --root "$WORK/game" --font "$FONT" --english > "$WORK/out.txt" 2> "$WORK/err.txt" &
pid=$!
for i in $(seq 1 100); do grep -q '^Display:' "$WORK/out.txt" 2>/dev/null && break; sleep 0.05; done
wid=$(xdotool search --sync --name '^Morvane' | head -1)
[ -n "$wid" ] || { kill $pid; exit 2; }
xdotool getwindowgeometry --shell "$wid" > "$WORK/geometry.txt"
# The title: its fade (800 ms) is over after two seconds.
sleep 2
import -window root "$WORK/title.png"
xdotool mousemove --window "$wid" 160 60 click 1
# The page: the window opens and the two lines are drawn character by character.
sleep 4
import -window root "$WORK/page.png"
# Pointing at the first choice and clicking it.
xdotool mousemove --window "$wid" 70 204
sleep 0.5
import -window root "$WORK/hover.png"
xdotool click 1
sleep 3
import -window root "$WORK/story.png"
xdotool keydown --window "$wid" shift key --window "$wid" q keyup --window "$wid" shift
for i in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done
wait $pid
echo $? > "$WORK/status.txt"
PLAY
chmod +x "$WORK/play.sh"

WORK=$WORK MORVANE=$MORVANE FONT=$FONT SDL_AUDIODRIVER=dummy timeout 60 \
  xvfb-run -a -s "-screen 0 640x480x24" "$WORK/play.sh"
played=$?
fail() { echo "$1"; cat "$WORK/out.txt" "$WORK/err.txt" 2>/dev/null; exit 1; }
[ $played -eq 0 ] || fail "play ended with status $played"
[ "$(cat "$WORK/status.txt" 2>/dev/null)" = 0 ] || fail "Shift+Q did not end the game with status 0"
[ -s "$WORK/game/envdata" ] || fail "the settings were not saved on the way out"

. "$WORK/geometry.txt"
# The average colour of a w x h area at (x, y) of the window, as "r g b".
area() {  # file x y w h
  convert "$1" -crop "$4x$5+$((X + $2))+$((Y + $3))" +repage -resize '1x1!' -depth 8 txt:- |
    sed -n 's/.*(\([0-9.]*\),\([0-9.]*\),\([0-9.]*\).*/\1 \2 \3/p' | awk '{printf "%d %d %d", $1, $2, $3}'
}
expected() {  # x y w h, of the background scaled to the 320 x 240 display
  convert "$WORK/game/night.png" -resize '320x240!' -crop "$3x$4+$1+$2" +repage -resize '1x1!' -depth 8 txt:- |
    sed -n 's/.*(\([0-9.]*\),\([0-9.]*\),\([0-9.]*\).*/\1 \2 \3/p' | awk '{printf "%d %d %d", $1, $2, $3}'
}
# Largest channel difference of two "r g b" triples.
difference() { echo "$1 $2" | awk '{d=0; for(i=1;i<=3;i++){e=$i-$(i+3); if(e<0)e=-e; if(e>d)d=e} print d}'; }

# The sky in the top-left corner, at the title and on the page.
sky=$(expected 4 4 40 30)
for shot in title page; do
  got=$(area "$WORK/$shot.png" 4 4 40 30)
  [ "$(difference "$got" "$sky")" -le 12 ] || fail "$shot: the sky is $got, the background has $sky"
done
# On the page the text window darkens the lower part of the screen.
ground=$(expected 20 150 280 80)
got=$(area "$WORK/page.png" 20 150 280 80)
[ "$(difference "$got" "$ground")" -ge 12 ] || fail "page: no text window over the ground ($got, background $ground)"
# The pointed choice is drawn in another colour.
before=$(area "$WORK/page.png" 20 196 100 16)
after=$(area "$WORK/hover.png" 20 196 100 16)
[ "$(difference "$before" "$after")" -ge 2 ] || fail "the pointed choice looks the same ($before)"
# The choice started the story: the window shows other text now.
page_text=$(area "$WORK/page.png" 20 150 280 80)
story_text=$(area "$WORK/story.png" 20 150 280 80)
changes=$(convert "$WORK/page.png" "$WORK/story.png" -compose difference -composite -crop "280x80+$((X + 20))+$((Y + 150))" \
  +repage -threshold 10% -format '%[fx:mean*w*h]' info:)
[ "${changes%.*}" -ge 50 ] || fail "the text window did not change after the choice ($page_text, $story_text)"
echo "played the title, the first page and the language choice"
