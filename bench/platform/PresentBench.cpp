// The cost of putting one whole game frame (320 x 240 x 16) on the screen
// through the presenter: in a window at scale 1 and 3, and fullscreen,
// against a memcpy of the frame's bytes. Needs a display (an X server such
// as Xvfb); without one the window cases are skipped.
#include "platform/Presenter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int W = 320, H = 240;

void fillNoise(SDL_Surface* s)
{
    std::mt19937 rng(3);
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; y++) {
        Uint16* row = reinterpret_cast<Uint16*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; x++) row[x] = static_cast<Uint16>(rng());
    }
    SDL_UnlockSurface(s);
}

void BM_Present(benchmark::State& state, int scale, bool fullscreen)
{
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        state.SkipWithError("no display (run under xvfb-run)");
        return;
    }
    unsetenv("SDL_VIDEODRIVER");
    platform::Presenter presenter;
    presenter.setScale(scale);
    presenter.prepare();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) < 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_Surface* screen = presenter.open(W, H, 16, fullscreen);
    if (!screen) {
        state.SkipWithError(SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return;
    }
    fillNoise(screen);
    SDL_Rect all = {0, 0, W, H};
    for (auto _ : state) {
        presenter.present(&all, 1);
        SDL_PumpEvents();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * W * H * 2);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK_CAPTURE(BM_Present, window_scale1, 1, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Present, window_scale3, 3, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Present, fullscreen, 0, true)->Unit(benchmark::kMicrosecond);

// The floor: copying the frame's bytes once.
void BM_MemcpyFrame(benchmark::State& state)
{
    std::vector<unsigned char> src(W * H * 2, 1), dst(W * H * 2);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * W * H * 2);
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
