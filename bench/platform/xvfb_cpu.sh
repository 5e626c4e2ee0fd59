#!/bin/sh
# CPU of the engine process in a real X window (Xvfb), for two builds side
# by side in one run:
#  - a skip-mode play of the whole demo: the title clicked, English chosen,
#    `s` pressed, until the game ends; total user+sys CPU of the process;
#  - a 6 s cross-fade game (two 3 s fades): CPU of the process during the
#    fades divided by the frames put on the screen (one per present of the
#    engine: SDL_UpdateRects/SDL_UpdateRect calls through sdl12-compat's
#    renderer, SDL_UpdateWindowSurfaceRects calls where the presenter writes
#    into SDL 2's window surface; counted by a small preloaded library) and
#    by the frames of a 60 Hz display in the same time; and the same game
#    with its two pictures shown at once, at the same moments (what loading
#    them and waiting as long costs without the fades' frames), so that the
#    fades' own frames can be read apart from the two picture loads;
#  - the floor of the waiting, on the same machine in the same run: the CPU
#    of a bare poll() sleep of a paced frame's length (16 ms), and of a
#    second of 100 ms sleeps (an idle engine's wake-ups at its longest
#    sleep), as this kind of machine charges a process for being woken.
# Usage: xvfb_cpu.sh NEW_MORVANE OLD_MORVANE [FONT [DEMO_DIR]]
# XVFB_SCREEN sets the X screen (640x480x24: both builds open a 1x window;
# 1920x1080x24: the new one opens its default 4x window).
# Extra environment (e.g. SDL_RENDER_DRIVER=software
# SDL_FRAMEBUFFER_ACCELERATION=0) is passed to both.
set -u
NEW=$1
OLD=$2
FONT=${3:-/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf}
DEMO=${4:-$(dirname "$0")/../../demo}
for tool in xvfb-run xdotool cc; do command -v $tool >/dev/null 2>&1 || { echo "needs $tool"; exit 77; }; done
WORK=$(mktemp -d "${TMPDIR:-/tmp}/morvane-xcpu-XXXXXX")
trap 'rm -rf "$WORK"' EXIT

# Counts the engine's presents into a shared page, so that counting costs
# no system call: SDL_UpdateRects/SDL_UpdateRect calls (through
# sdl12-compat's renderer) and SDL_GetWindowSurface calls (the presenter
# asks for SDL 2's window surface once at each present it writes there
# itself). Beside them, in the page's second word, the presenter's
# SDL_UpdateWindowSurfaceRects calls: the presents that put changed pixels
# on the screen (a present whose pixels are all on the screen already
# sends nothing). The presenter takes SDL 2's functions from the process's
# scope first, so these are called; they call the ones of the libSDL2
# sdl12-compat loaded.
cat > "$WORK/count.c" <<'C'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>
static volatile long* counter;
static void init(void)
{
    static int done;
    if (done) return;
    done = 1;
    const char* path = getenv("PRESENT_COUNT_FILE");
    int fd = path ? open(path, O_RDWR) : -1;
    if (fd >= 0) { counter = mmap(0, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0); close(fd); }
    if (counter == MAP_FAILED) counter = 0;
}
static void* sdl2(const char* name)
{
    void* lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    return lib ? dlsym(lib, name) : 0;
}
void SDL_UpdateRects(void* s, int n, void* r)
{
    static void (*real)(void*, int, void*);
    if (!real) { real = (void (*)(void*, int, void*))dlsym(RTLD_NEXT, "SDL_UpdateRects"); init(); }
    if (counter) counter[0]++;
    real(s, n, r);
}
void SDL_UpdateRect(void* s, int x, int y, unsigned w, unsigned h)
{
    static void (*real)(void*, int, int, unsigned, unsigned);
    if (!real) { real = (void (*)(void*, int, int, unsigned, unsigned))dlsym(RTLD_NEXT, "SDL_UpdateRect"); init(); }
    if (counter) counter[0]++;
    real(s, x, y, w, h);
}
void* SDL_GetWindowSurface(void* window)
{
    static void* (*real)(void*);
    if (!real) { real = (void* (*)(void*))sdl2("SDL_GetWindowSurface"); init(); }
    if (!real) return 0;
    if (counter) counter[0]++;
    return real(window);
}
int SDL_UpdateWindowSurfaceRects(void* window, const void* rects, int n)
{
    static int (*real)(void*, const void*, int);
    if (!real) { real = (int (*)(void*, const void*, int))sdl2("SDL_UpdateWindowSurfaceRects"); init(); }
    if (!real) return -1;
    if (counter) counter[1]++;
    return real(window, rects, n);
}
C
cc -O2 -shared -fPIC -o "$WORK/count.so" "$WORK/count.c" -ldl || exit 1

# The floor: nothing but poll() sleeps on a descriptor nobody writes.
cat > "$WORK/sleeps.c" <<'C'
#include <poll.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>
static double cpu_us(void)
{
    struct timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}
static double per_sleep(int ms, int count)
{
    int ends[2];
    if (pipe(ends) != 0) return -1;
    struct pollfd fd = {ends[0], POLLIN, 0};
    double t0 = cpu_us();
    for (int i = 0; i < count; i++) poll(&fd, 1, ms);
    return (cpu_us() - t0) / count;
}
int main(void)
{
    double frame = per_sleep(16, 200), idle = per_sleep(100, 30);
    printf("floor: a bare 16 ms poll() sleep costs %.1f us of CPU; 10 sleeps of 100 ms (a second): %.0f us\n",
           frame, 10 * idle);
    return 0;
}
C
cc -O2 -o "$WORK/sleeps" "$WORK/sleeps.c" || exit 1

mkdir -p "$WORK/fade"
cp "$DEMO/night.png" "$DEMO/dusk.png" "$WORK/fade/"
printf '*define\r\neffect 2,10,3000\r\ngame\r\n*start\r\nwait 1500\r\nbg "dusk.png",2\r\nbg "night.png",2\r\nwait 1500\r\nend\r\n' > "$WORK/fade/0.txt"
mkdir -p "$WORK/loads"
cp "$DEMO/night.png" "$DEMO/dusk.png" "$WORK/loads/"
printf '*define\r\ngame\r\n*start\r\nwait 1500\r\nbg "dusk.png",1\r\nwait 3000\r\nbg "night.png",1\r\nwait 3000\r\nwait 1500\r\nend\r\n' > "$WORK/loads/0.txt"

cat > "$WORK/run.sh" <<'RUN'
#!/bin/sh
# Inside the X server. $1: label, $2: binary.
label=$1
bin=$2
# CPU time of every thread of the process so far, in microseconds.
cputime() { cat /proc/$1/task/*/schedstat 2>/dev/null | awk '{t += $1} END {printf "%d", t / 1000}'; }
# The same of the main thread alone (the engine's; the others are SDL's
# audio and timer threads).
maintime() { awk '{printf "%d", $1 / 1000}' /proc/$1/task/$1/schedstat 2>/dev/null; }
rm -rf "$WORK/demo-$label"; cp -r "$DEMO" "$WORK/demo-$label"
# Older builds have no --english (the English lines then keep their blanks anyway).
english=$("$bin" --help 2>&1 | grep -q -- '--english' && echo --english)
# The demo in skip mode.
head -c 4096 /dev/zero > "$WORK/demo-count-$label"
PRESENT_COUNT_FILE="$WORK/demo-count-$label" LD_PRELOAD="$WORK/count.so" bash -c '"$@" > /dev/null 2>&1; times' _ "$bin" --root "$WORK/demo-$label" --font "$FONT" $english > "$WORK/times-$label.txt" &
for i in $(seq 1 100); do wid=$(xdotool search --name '^Morvane' 2>/dev/null | head -1); [ -n "$wid" ] && break; sleep 0.05; done
[ -n "$wid" ] || { echo "$label: no window"; exit 2; }
# Clicks are given in 320 x 240 game pixels, scaled to the window.
eval "$(xdotool getwindowgeometry --shell "$wid")"
at() { echo $(($1 * WIDTH / 320)) $(($2 * WIDTH / 320)); }
sleep 2
xdotool mousemove --window "$wid" $(at 160 60) click 1
sleep 3
xdotool mousemove --window "$wid" $(at 70 204)
sleep 0.5
xdotool click 1
sleep 0.5
xdotool key --window "$wid" s
start=$(date +%s.%N)
wait
end=$(date +%s.%N)
echo "$label demo: skip part $(echo "$end - $start" | bc) s wall; process times (user sys of children):"
sed -n 2p "$WORK/times-$label.txt"
echo "$label demo: $(od -An -tu8 -N8 "$WORK/demo-count-$label" | tr -d ' ') presents in all," \
     "$(od -An -tu8 -j8 -N8 "$WORK/demo-count-$label" | tr -d ' ') of them changed pixels on the screen"

# The cross-fades.
head -c 4096 /dev/zero > "$WORK/count-$label"
PRESENT_COUNT_FILE="$WORK/count-$label" LD_PRELOAD="$WORK/count.so" "$bin" --root "$WORK/fade" --font "$FONT" > /dev/null 2>&1 &
pid=$!
sleep 1.2
t0=$(cputime $pid); m0=$(maintime $pid); f0=$(od -An -tu8 -N8 "$WORK/count-$label" | tr -d ' ')
p0=$(od -An -tu8 -j8 -N8 "$WORK/count-$label" | tr -d ' '); w0=$(date +%s%N)
sleep 6.3
t1=$(cputime $pid); m1=$(maintime $pid); f1=$(od -An -tu8 -N8 "$WORK/count-$label" | tr -d ' ')
p1=$(od -An -tu8 -j8 -N8 "$WORK/count-$label" | tr -d ' '); w1=$(date +%s%N)
wait $pid
"$bin" --root "$WORK/loads" --font "$FONT" > /dev/null 2>&1 &
pid=$!
sleep 1.2
i0=$(cputime $pid)
sleep 6.3
i1=$(cputime $pid)
wait $pid
# Frames of a 60 Hz display in the measured time.
shown=$(( (w1 - w0) * 60 / 1000000000 ))
echo "$label fade: $((f1 - f0)) presents ($((p1 - p0)) changed pixels on the screen) and $shown frames of a" \
     "60 Hz display in $(( (w1 - w0) / 1000000 )) ms; $((t1 - t0)) us of CPU:" \
     "$(echo "scale=1; ($t1 - $t0) / ($f1 - $f0)" | bc) us per present," \
     "$(echo "scale=1; ($t1 - $t0) / $shown" | bc) us per display frame" \
     "(the main thread: $(echo "scale=1; ($m1 - $m0) / $shown" | bc))"
echo "$label fade: the same game with its pictures shown at once (the two loads, the waiting):" \
     "$((i1 - i0)) us; the fades' frames above that:" \
     "$(echo "scale=1; ($t1 - $t0 - $i1 + $i0) / ($f1 - $f0)" | bc) us per present," \
     "$(echo "scale=1; ($t1 - $t0 - $i1 + $i0) / $shown" | bc) us per display frame"
RUN
chmod +x "$WORK/run.sh"
export WORK DEMO FONT
SDL_AUDIODRIVER=dummy timeout 300 xvfb-run -a -s "-screen 0 ${XVFB_SCREEN:-640x480x24}" sh -c "
  '$WORK/run.sh' new '$NEW'; '$WORK/run.sh' old '$OLD'"
"$WORK/sleeps"
