// One frame of each transition family on the 320x240 display, half way
// through the effect, against a memcpy of the whole screen.
#include "engine/MorvaneLabel.h"
#include "graphics/EffectFrames.h"
#include "bench/support/SimdArgs.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>

namespace {

// Owns three screens of random pixels and a canvas that only points at them. Each benchmark builds
// its own set before its timed loop and draws the same frame into scene again and again, so setup
// is not measured. The canvas, and an engine given these surfaces, must not use them after this
// object is gone.
struct Screens {
    SDL_Surface* scene = AnimationInfo::allocSurface(320, 240);
    SDL_Surface* before = AnimationInfo::allocSurface(320, 240);
    SDL_Surface* after = AnimationInfo::allocSurface(320, 240);
    EffectCanvas canvas;

    Screens()
    {
        std::mt19937 rng(7);
        for (SDL_Surface* s : {scene, before, after}) {
            Uint8* p = (Uint8*)s->pixels;
            // The loop runs over pitch times height, so any padding at the row ends is filled as
            // well.
            for (int i = 0; i < s->pitch * s->h; i++) p[i] = (Uint8)rng();
        }
        canvas.scene = scene;
        canvas.before = before;
        canvas.after = after;
        canvas.bounds = SDL_Rect{0, 0, 320, 240};
        canvas.width = 320;
        canvas.height = 240;
        canvas.scale_num = 1;
        canvas.scale_den = 2;
    }
    ~Screens()
    {
        SDL_FreeSurface(scene);
        SDL_FreeSurface(before);
        SDL_FreeSurface(after);
    }
};

void BM_ScreenMemcpy(benchmark::State& state)
{
    Screens s;
    for (auto _ : state) {
        // Copying by pitch takes whole rows in one block; both surfaces come from the same
        // allocation call with the same size.
        std::memcpy(s.scene->pixels, s.after->pixels, (size_t)s.after->pitch * 240);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ScreenMemcpy);

void BM_GeometricFrame(benchmark::State& state)
{
    Screens s;
    const int e = (int)state.range(0);
    for (auto _ : state) {
        // 500 of 1000 is the half-way point, and it stays there, so every pass draws the same
        // frame.
        drawGeometricFrame(s.canvas, e, 500, 1000);
        benchmark::ClobberMemory();
    }
}
// Shutter right, curtain right, scroll right, mosaic in (level 3 at 500 ms).
BENCHMARK(BM_GeometricFrame)->Arg(EFFECT_SHUTTER_RIGHT)->Arg(EFFECT_CURTAIN_RIGHT)->Arg(EFFECT_SCROLL_RIGHT)->Arg(EFFECT_MOSAIC_IN);

void BM_ShakeFrame(benchmark::State& state)
{
    Screens s;
    for (auto _ : state) {
        drawShakeFrame(s.canvas, EFFECT_SHAKE_VERTICAL, 4, 100, 1000, 0, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ShakeFrame);

// The blends go through the engine object's own surfaces.
void BM_BlendFrame(benchmark::State& state)
{
    // The SIMD choice is the second benchmark argument; the first, range(0), is the effect.
    useSimdArg(state, 1);
    auto engine = std::make_unique<MorvaneLabel>();
    // Declared after the engine, so destroyed before it. That is why the engine's three surface
    // pointers are cleared at the end: otherwise its destructor would run while they still point
    // at freed surfaces.
    Screens s;
    engine->scene_surface = s.scene;
    engine->effect_before_surface = s.before;
    engine->effect_after_surface = s.after;
    engine->dirty_rect.fill(320, 240);
    ScriptParser::EffectLink link;
    link.effect = (int)state.range(0);
    link.duration = 1000;
    // A crossfade needs no mask image, so link.anim stays empty for it.
    if (link.effect == EFFECT_MASK || link.effect == EFFECT_SOFT_MASK) {
        // A screen-sized mask, as wipes usually have.
        link.anim.cell_count = 1;
        link.anim.allocImage(320, 240);
        // Mask values stay within 0 to 31 and form small blocks: x = 100, y = 80 gives 10 + 10 =
        // 20, while x = 310, y = 80 gives 41, which wraps to 9.
        for (int y = 0; y < 240; y++)
            for (int x = 0; x < 320; x++)
                ((Uint16*)((Uint8*)link.anim.image->pixels + y * link.anim.image->pitch))[x] = (Uint16)((x / 10 + y / 8) & 31);
    }
    // Half of the link's duration of 1000.
    engine->effect_counter = 500;
    for (auto _ : state) {
        engine->drawEffectFrame(&link, link.effect);
        benchmark::ClobberMemory();
    }
    // The surfaces are the fixture's.
    engine->scene_surface = engine->effect_before_surface = engine->effect_after_surface = nullptr;
}
BENCHMARK(BM_BlendFrame)->ArgsProduct({{EFFECT_CROSSFADE, EFFECT_MASK, EFFECT_SOFT_MASK}, simdArgs()});

}  // namespace
