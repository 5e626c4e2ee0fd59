// A full-screen recomposition of the engine's scene through refreshSurface:
// a picture background, many half-transparent sprites on both sides of the
// standing figures, and the text layer; in ns per frame, against a memcpy of
// the screen's bytes.
#include "engine/MorvaneLabel.h"
#include "bench/support/SimdArgs.h"
#include "bench/support/TextLayerAlpha.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

void randomLayer(AnimationInfo& a, int x, int y, int w, int h, std::mt19937& rng)
{
    a.reset();
    a.cell_count = 1;
    a.allocImage(w, h);
    Uint8* p = static_cast<Uint8*>(a.image->pixels);
    for (int i = 0; i < a.image->pitch * h; ++i) p[i] = static_cast<Uint8>(rng());
    for (int i = 0; i < w * h; ++i) a.alpha_plane[i] = static_cast<Uint8>(i % 3 == 0 ? 255 : rng());
    a.rect.x = static_cast<Sint16>(x);
    a.rect.y = static_cast<Sint16>(y);
    a.visible = true;
}

struct SceneFixture {
    std::unique_ptr<MorvaneLabel> engine = std::make_unique<MorvaneLabel>();
    explicit SceneFixture(int sprites, bool figures = true, bool text = false)
    {
        std::mt19937 rng(7);
        MorvaneLabel& e = *engine;
        e.scene_surface = AnimationInfo::allocSurface(320, 240);
        randomLayer(e.background, 0, 0, 320, 240, rng);
        e.background.transparency_mode = AnimationInfo::TRANSPARENCY_COPY;
        if (figures)
            for (int i = 0; i < 3; i++) randomLayer(e.standing[i], i * 100, 40, 120, 200, rng);
        // Spread over the stack so that both sides of humanz are drawn.
        for (int k = 0; k < sprites; k++) {
            int no = static_cast<int>(k * (MorvaneLabel::MAX_SPRITE_NUM / sprites));
            randomLayer(e.sprites[no], static_cast<int>(rng() % 280), static_cast<int>(rng() % 200), 64, 48, rng);
        }
        e.text_layer.cell_count = 1;
        e.text_layer.allocImage(320, 240);
        e.text_layer.fill(0, 0, 0, 0);
        if (text) fillTextLayerAlpha(e.text_layer.alpha_plane, 320, 240, rng);
    }
};

void refreshLoop(benchmark::State& state, MorvaneLabel& e, int mode = DRAW_SCENE | DRAW_TEXT)
{
    for (auto _ : state) {
        e.refreshSurface(e.scene_surface, nullptr, mode);
        benchmark::DoNotOptimize(e.scene_surface->pixels);
        benchmark::ClobberMemory();
    }
}

void BM_MemcpyScreenBytes(benchmark::State& state)
{
    std::vector<Uint8> a(320 * 240 * 2, 1), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyScreenBytes);

void BM_RefreshSurfaceFullScreen(benchmark::State& state)
{
    SceneFixture scene(static_cast<int>(state.range(0)));
    MorvaneLabel& e = *scene.engine;
    refreshLoop(state, e);
    state.counters["sprites"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_RefreshSurfaceFullScreen)->Arg(0)->Arg(50)->Arg(200)->Arg(1000);

// The same scene, only a 64 x 48 dirty rectangle flushed: what a sprite move
// costs.
void BM_RefreshSurfaceDirtyRect(benchmark::State& state)
{
    SceneFixture scene(200);
    MorvaneLabel& e = *scene.engine;
    SDL_Rect r = {100, 80, 64, 48};
    for (auto _ : state) {
        e.refreshSurface(e.scene_surface, &r, DRAW_SCENE | DRAW_TEXT);
        benchmark::DoNotOptimize(e.scene_surface->pixels);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RefreshSurfaceDirtyRect);

// The scene of an ordinary page: background, three figures of 120 x 200,
// `sprites` sprites of 64 x 48 and four lines of text; plain form against the
// chosen one.
void BM_RefreshPage(benchmark::State& state)
{
    useSimdArg(state, 1);
    SceneFixture scene(static_cast<int>(state.range(0)), true, true);
    MorvaneLabel& e = *scene.engine;
    refreshLoop(state, e);
    state.counters["sprites"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_RefreshPage)->ArgsProduct({{10, 100}, simdArgs()});

// Nothing but the background.
void BM_RefreshBackgroundOnly(benchmark::State& state)
{
    useSimdArg(state, 0);
    SceneFixture scene(0, false, false);
    MorvaneLabel& e = *scene.engine;
    refreshLoop(state, e, DRAW_SCENE);
}
BENCHMARK(BM_RefreshBackgroundOnly)->ArgsProduct({simdArgs()});

}  // namespace
