// Blend loops in ns per pixel against a memcpy of the same bytes, shrinks
// of pictures to the 320x240 display against a memcpy of their source, a
// whole picture load against SDL_image's decoding alone, and a full-screen
// recomposition of many sprites.
#include "graphics/AnimationInfo.h"
#include "graphics/ImageLoader.h"
#include "graphics/PngWriter.h"
#include "graphics/Scaler.h"
#include "bench/support/SimdArgs.h"
#include "bench/support/TextLayerAlpha.h"

#include <SDL/SDL_image.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

void randomLayer(AnimationInfo& a, int w, int h, std::mt19937& rng)
{
    a.cell_count = 1;
    a.allocImage(w, h);
    Uint8* p = (Uint8*)a.image->pixels;
    for (int i = 0; i < a.image->pitch * h; ++i) p[i] = (Uint8)rng();
    for (int i = 0; i < w * h; ++i) a.alpha_plane[i] = (Uint8)(i % 3 == 0 ? 255 : rng());
}

void perPixel(benchmark::State& state, long pixels)
{
    state.counters["ns_per_pixel"] = benchmark::Counter(
        (double)pixels * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_MemcpyScreen(benchmark::State& state)
{
    std::vector<Uint8> a(320 * 240 * 2, 1), b(320 * 240 * 2);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    perPixel(state, 320 * 240);
}
BENCHMARK(BM_MemcpyScreen);

void blendLoop(benchmark::State& state, AnimationInfo& a)
{
    SDL_Surface* dst = AnimationInfo::allocSurface(320, 240);
    SDL_Rect clip = {0, 0, 320, 240};
    for (auto _ : state) {
        a.blendOnSurface(dst, 0, 0, clip, 256);
        benchmark::ClobberMemory();
    }
    perPixel(state, 320 * 240);
    SDL_FreeSurface(dst);
}

// A full layer with random alpha (a third opaque) onto the scene.
void BM_BlendOnSurface(benchmark::State& state)
{
    useSimdArg(state, 0);
    std::mt19937 rng(1);
    AnimationInfo a;
    randomLayer(a, 320, 240, rng);
    blendLoop(state, a);
}
BENCHMARK(BM_BlendOnSurface)->ArgsProduct({simdArgs()});

// A screen-sized text layer, dense: four full lines of 24-pixel glyphs.
void BM_BlendTextLayer(benchmark::State& state)
{
    useSimdArg(state, 0);
    std::mt19937 rng(3);
    AnimationInfo a;
    randomLayer(a, 320, 240, rng);
    fillTextLayerAlpha(a.alpha_plane, 320, 240, rng);
    blendLoop(state, a);
}
BENCHMARK(BM_BlendTextLayer)->ArgsProduct({simdArgs()});

// A screen-sized text layer holding a typical page in the text window.
void BM_BlendTextPage(benchmark::State& state)
{
    useSimdArg(state, 0);
    std::mt19937 rng(5);
    AnimationInfo a;
    randomLayer(a, 320, 240, rng);
    fillTextPageAlpha(a.alpha_plane, 320, 240, rng);
    blendLoop(state, a);
}
BENCHMARK(BM_BlendTextPage)->ArgsProduct({simdArgs()});

// A screen-sized text layer with nothing on it: the cost of passing over
// transparent alpha alone.
void BM_BlendEmptyLayer(benchmark::State& state)
{
    useSimdArg(state, 0);
    std::mt19937 rng(6);
    AnimationInfo a;
    randomLayer(a, 320, 240, rng);
    std::fill(a.alpha_plane, a.alpha_plane + 320 * 240, Uint8{0});
    blendLoop(state, a);
}
BENCHMARK(BM_BlendEmptyLayer)->ArgsProduct({simdArgs()});

void BM_BlendOnSurface2(benchmark::State& state)
{
    std::mt19937 rng(2);
    AnimationInfo a;
    randomLayer(a, 200, 150, rng);
    a.rect.x = 160;
    a.rect.y = 120;
    a.scale_x = a.scale_y = 100;
    a.rotation = (int)state.range(0);
    a.calcAffineMatrix();
    SDL_Surface* dst = AnimationInfo::allocSurface(320, 240);
    SDL_Rect clip = {0, 0, 320, 240};
    for (auto _ : state) {
        a.blendOnSurface2(dst, 160, 120, clip, 256);
        benchmark::ClobberMemory();
    }
    // Pixels drawn: the cell's area (the turned cell lies wholly on screen).
    perPixel(state, 200 * 150);
    SDL_FreeSurface(dst);
}
BENCHMARK(BM_BlendOnSurface2)->Arg(0)->Arg(30);

SDL_Surface* randomSurface32(int w, int h, std::mt19937& rng)
{
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0xff0000, 0xff00, 0xff, 0xff000000);
    Uint8* p = (Uint8*)s->pixels;
    for (int i = 0; i < s->pitch * s->h; ++i) p[i] = (Uint8)rng();
    return s;
}

void perSourcePixel(benchmark::State& state, long pixels)
{
    state.counters["ns_per_source_pixel"] = benchmark::Counter(
        (double)pixels * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The floor of a shrink: a memcpy of the 32-bit source picture it reads.
void BM_MemcpyPicture(benchmark::State& state)
{
    const int w = (int)state.range(0), h = (int)state.range(1);
    std::vector<Uint8> a((size_t)w * h * 4, 1), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    perSourcePixel(state, (long)w * h);
}
BENCHMARK(BM_MemcpyPicture)->Args({640, 480})->Args({800, 600})->Args({1280, 960})->Args({643, 487});

void resizeLoop(benchmark::State& state, int sw, int sh, int dw, int dh)
{
    std::mt19937 rng(3);
    SDL_Surface* src = randomSurface32(sw, sh, rng);
    SDL_Surface* dst = SDL_CreateRGBSurface(SDL_SWSURFACE, dw, dh, 32, 0xff0000, 0xff00, 0xff, 0xff000000);
    Scaler scaler;
    for (auto _ : state) {
        scaler.resizeSurface(src, dst);
        benchmark::ClobberMemory();
    }
    perSourcePixel(state, (long)sw * sh);
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
}

// A picture in 640 x 480 script coordinates shrunk to the 320 x 240 display.
void BM_ResizeHalf(benchmark::State& state) { resizeLoop(state, 640, 480, 320, 240); }
BENCHMARK(BM_ResizeHalf);

// Other sources onto the display: 2.5x (window 2), 4x, and an odd size.
void BM_ResizeToDisplay(benchmark::State& state)
{
    resizeLoop(state, (int)state.range(0), (int)state.range(1), 320, 240);
}
BENCHMARK(BM_ResizeToDisplay)->Args({800, 600})->Args({1280, 960})->Args({643, 487});

// A 640 x 480 background as a PNG file: smooth gradients with some grain,
// so that it decodes at about the cost of a drawn picture.
std::vector<Uint8> backgroundPng()
{
    std::mt19937 rng(8);
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, 640, 480, 32, 0xff0000, 0xff00, 0xff, 0);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const Uint32 r = (Uint32)(x * 200 / 640 + rng() % 24), g = (Uint32)(y * 200 / 480 + rng() % 24);
            const Uint32 b = (Uint32)((x + y) * 100 / 1120 + rng() % 24);
            ((Uint32*)((Uint8*)s->pixels + y * s->pitch))[x] = r << 16 | g << 8 | b;
        }
    std::vector<Uint8> file = png::encode(s);
    SDL_FreeSurface(s);
    return file;
}

// The floor of a picture load: SDL_image's decoding of the file alone.
void BM_DecodePng(benchmark::State& state)
{
    const std::vector<Uint8> file = backgroundPng();
    for (auto _ : state) {
        SDL_RWops* rw = SDL_RWFromConstMem(file.data(), (int)file.size());
        SDL_Surface* picture = IMG_Load_RW(rw, 1);
        benchmark::DoNotOptimize(picture);
        SDL_FreeSurface(picture);
    }
    perSourcePixel(state, 640 * 480);
}
BENCHMARK(BM_DecodePng);

// The loader's whole way for a game in 640 x 480 script coordinates: decode,
// conversion to the 32-bit layout, shrink to the 320 x 240 display, and the
// copy kept for the next load of the same file; or, `again`, that next load:
// the file's bytes compared with the kept ones and the kept picture copied.
void loadLoop(benchmark::State& state, bool again)
{
    const std::vector<Uint8> file = backgroundPng();
    ImageLoader loader;
    SDL_FreeSurface(loader.load(file.data(), file.size(), "bg.png", nullptr, 1, 2, false, true));
    for (auto _ : state) {
        // A file seen for the first time.
        if (!again) loader.cache.clear();
        bool has_alpha = false;
        SDL_Surface* picture = loader.load(file.data(), file.size(), "bg.png", &has_alpha, 1, 2, false, true);
        benchmark::DoNotOptimize(picture);
        SDL_FreeSurface(picture);
    }
    perSourcePixel(state, 640 * 480);
}
void BM_LoadPngHalf(benchmark::State& state) { loadLoop(state, false); }
BENCHMARK(BM_LoadPngHalf);
// Floor: BM_MemcpyLoadAgain.
void BM_LoadPngHalfAgain(benchmark::State& state) { loadLoop(state, true); }
BENCHMARK(BM_LoadPngHalfAgain);

// The floor of a load from the cache: a memcpy of the file's bytes and of
// the 320 x 240 32-bit picture (what the lookup reads and the copy writes).
void BM_MemcpyLoadAgain(benchmark::State& state)
{
    const std::vector<Uint8> file = backgroundPng();
    std::vector<Uint8> file_copy(file.size()), a(320 * 240 * 4, 1), b(a.size());
    for (auto _ : state) {
        std::memcpy(file_copy.data(), file.data(), file.size());
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    perSourcePixel(state, 640 * 480);
}
BENCHMARK(BM_MemcpyLoadAgain);

// A background copy and 40 sprites of 64 x 64, some off the edges, blended
// into a 320 x 240 scene the way the compositor draws a full refresh.
void BM_RecomposeScreen(benchmark::State& state)
{
    std::mt19937 rng(4);
    AnimationInfo background;
    randomLayer(background, 320, 240, rng);
    const int count = (int)state.range(0);
    std::vector<AnimationInfo> sprites(count);
    std::vector<SDL_Rect> at(count);
    long drawn = 320 * 240;
    for (int i = 0; i < count; ++i) {
        randomLayer(sprites[i], 64, 64, rng);
        at[i].x = (Sint16)((int)(rng() % 352) - 32);
        at[i].y = (Sint16)((int)(rng() % 272) - 32);
        SDL_Rect r = {at[i].x, at[i].y, 64, 64}, screen = {0, 0, 320, 240};
        if (AnimationInfo::doClipping(&r, &screen) == 0) drawn += r.w * r.h;
    }
    SDL_Surface* scene = AnimationInfo::allocSurface(320, 240);
    SDL_Rect clip = {0, 0, 320, 240};
    for (auto _ : state) {
        SDL_BlitSurface(background.image, &clip, scene, &clip);
        for (int i = count - 1; i >= 0; --i) sprites[i].blendOnSurface(scene, at[i].x, at[i].y, clip, 256);
        benchmark::ClobberMemory();
    }
    perPixel(state, drawn);
    SDL_FreeSurface(scene);
}
BENCHMARK(BM_RecomposeScreen)->Arg(40)->Arg(200);

}  // namespace
