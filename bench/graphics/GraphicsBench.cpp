// Blend loops in ns per pixel against a memcpy of the same bytes, the
// 640x480 -> 320x240 shrink, and a full-screen recomposition of many sprites.
#include "graphics/AnimationInfo.h"
#include "graphics/Scaler.h"
#include "bench/support/SimdArgs.h"
#include "bench/support/TextLayerAlpha.h"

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

void BM_ResizeHalf(benchmark::State& state)
{
    std::mt19937 rng(3);
    SDL_Surface* src = SDL_CreateRGBSurface(SDL_SWSURFACE, 640, 480, 32, 0xff0000, 0xff00, 0xff, 0xff000000);
    SDL_Surface* dst = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 32, 0xff0000, 0xff00, 0xff, 0xff000000);
    Uint8* p = (Uint8*)src->pixels;
    for (int i = 0; i < src->pitch * src->h; ++i) p[i] = (Uint8)rng();
    Scaler scaler;
    for (auto _ : state) {
        scaler.resizeSurface(src, dst);
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_source_pixel"] = benchmark::Counter(
        640 * 480 * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
}
BENCHMARK(BM_ResizeHalf);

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
