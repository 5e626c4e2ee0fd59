// The cost of putting one whole game frame (320 x 240 x 16) on the screen
// through the presenter: in a window at scale 1 and 3, and fullscreen, with
// the presenter converting to the screen's depth and with SDL converting
// (MORVANE_PRESENT=sdl), against a memcpy of the frame's bytes. Needs a
// display (an X server such as Xvfb); without one the window cases are
// skipped. And the conversion alone: SDL's blit of the 16-bit frame into a
// 32-bit one, the presenter's tables, its vector loop, and memcpy of the
// 32-bit frame's bytes.
#include "platform/PixelConverter.h"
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

void BM_Present(benchmark::State& state, int scale, bool fullscreen, const char* conversion)
{
    setenv("MORVANE_PRESENT", conversion, 1);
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
    state.counters["converted_by_us"] = presenter.conversion() != platform::PixelConverter::Method::None;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK_CAPTURE(BM_Present, window_scale1, 1, false, "")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Present, window_scale1_sdl_converts, 1, false, "sdl")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Present, window_scale3, 3, false, "")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Present, window_scale3_sdl_converts, 3, false, "sdl")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Present, fullscreen, 0, true, "")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Present, fullscreen_sdl_converts, 0, true, "sdl")->Unit(benchmark::kMicrosecond)->UseRealTime();

// The 16-bit frame turned into x8-r8-g8-b8: by SDL's blit, by the
// presenter's tables and by its vector loops.
void BM_Convert(benchmark::State& state, platform::PixelConverter::Method how)
{
    using Method = platform::PixelConverter::Method;
    SDL_Init(0);
    SDL_Surface* from = SDL_CreateRGBSurface(SDL_SWSURFACE, W, H, 16, 0xF800, 0x07E0, 0x001F, 0);
    SDL_Surface* to = SDL_CreateRGBSurface(SDL_SWSURFACE, W, H, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    fillNoise(from);
    platform::PixelConverter converter;
    if (!converter.setup(*from->format, *to->format)) state.SkipWithError("no conversion for this SDL");
    converter.use(how);
    if (how != Method::None && converter.method() != how) state.SkipWithError("no such loop for this SDL or CPU");
    const SDL_Rect all = {0, 0, W, H};
    for (auto _ : state) {
        if (how == Method::None) {
            SDL_Rect src = all, dst = all;
            SDL_BlitSurface(from, &src, to, &dst);
        } else {
            converter.convert(from, to, all);
        }
        benchmark::DoNotOptimize(to->pixels);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * W * H);
    SDL_FreeSurface(from);
    SDL_FreeSurface(to);
    SDL_Quit();
}
BENCHMARK_CAPTURE(BM_Convert, sdl_blit, platform::PixelConverter::Method::None)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Convert, table, platform::PixelConverter::Method::Table)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Convert, sse2, platform::PixelConverter::Method::Sse2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Convert, avx2, platform::PixelConverter::Method::Avx2)->Unit(benchmark::kMicrosecond);

// The floor of the conversion: copying the 32-bit frame's bytes once.
void BM_MemcpyFrame32(benchmark::State& state)
{
    std::vector<unsigned char> src(W * H * 4, 1), dst(W * H * 4);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * W * H * 4);
}
BENCHMARK(BM_MemcpyFrame32)->Unit(benchmark::kMicrosecond);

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
