// The cost of putting one whole game frame (320 x 240 x 16), or a 32 x 32
// rectangle of it, with every pixel changed since the last present (or
// none: "unchanged"), on the screen through the presenter: in a window at
// scale 1, 3 and 4, and fullscreen; written into SDL 2's window surface (the
// presenter's way under SDL 2's software renderer), through sdl12-compat's
// renderer (MORVANE_PRESENT=renderer), and with SDL converting
// (MORVANE_PRESENT=sdl); against a memcpy of the frame's bytes. Needs a
// display (an X server such as Xvfb, 1920x1080 for the 4x window); without
// one the window cases are skipped. And the conversion alone: SDL's blit of
// the 16-bit frame into a 32-bit one, the presenter's tables, its vector
// loop, the frame widened k x k as the window's surface takes it, and memcpy
// of the same bytes.
#include "platform/PixelConverter.h"
#include "platform/Presenter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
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

void BM_Present(benchmark::State& state, int scale, bool fullscreen, const char* conversion, int side = 0,
                bool unchanged = false)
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
    SDL_Rect shown = {0, 0, W, H};
    if (side > 0) shown = {100, 100, static_cast<Uint16>(side), static_cast<Uint16>(side)};
    for (auto _ : state) {
        // Every pixel of the rectangle changes (all bits flipped) unless
        // the same picture is presented again.
        if (!unchanged)
            for (int y = shown.y; y < shown.y + shown.h; y++) {
                Uint16* row = reinterpret_cast<Uint16*>(static_cast<Uint8*>(screen->pixels) + y * screen->pitch);
                for (int x = shown.x; x < shown.x + shown.w; x++) row[x] ^= 0xFFFF;
            }
        presenter.present(&shown, 1);
        SDL_PumpEvents();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * shown.w * shown.h * 2);
    state.counters["converted_by_us"] = presenter.conversion() != platform::PixelConverter::Method::None;
    state.counters["window_surface"] = presenter.directScale();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK_CAPTURE(BM_Present, window_scale1, 1, false, "")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Present, window_scale1_renderer, 1, false, "renderer")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Present, window_scale1_sdl_converts, 1, false, "sdl")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Present, window_scale3, 3, false, "")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Present, window_scale3_renderer, 3, false, "renderer")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Present, window_scale3_sdl_converts, 3, false, "sdl")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Present, window_scale4, 4, false, "")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Present, window_scale4_renderer, 4, false, "renderer")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Present, window_scale4_unchanged, 4, false, "", 0, true)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Present, window_scale4_rect32, 4, false, "", 32)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Present, window_scale4_rect32_renderer, 4, false, "renderer", 32)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Present, window_scale1_rect32, 1, false, "", 32)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Present, window_scale1_rect32_renderer, 1, false, "renderer", 32)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Present, fullscreen, 0, true, "")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Present, fullscreen_sdl_converts, 0, true, "sdl")->Unit(benchmark::kMicrosecond)->UseRealTime();

// The 16-bit frame turned into x8-r8-g8-b8: by SDL's blit, by the
// presenter's tables and by its vector loops.
// A noisy 16-bit frame, a 32-bit one of x8-r8-g8-b8 and the presenter's
// converter between them.
struct ConversionFrames {
    SDL_Surface* from = nullptr;
    SDL_Surface* to = nullptr;
    platform::PixelConverter converter;

    explicit ConversionFrames(benchmark::State& state)
    {
        SDL_Init(0);
        from = SDL_CreateRGBSurface(SDL_SWSURFACE, W, H, 16, 0xF800, 0x07E0, 0x001F, 0);
        to = SDL_CreateRGBSurface(SDL_SWSURFACE, W, H, 32, 0xFF0000, 0xFF00, 0xFF, 0);
        fillNoise(from);
        if (!converter.setup(*from->format, *to->format)) state.SkipWithError("no conversion for this SDL");
    }
    ~ConversionFrames()
    {
        SDL_FreeSurface(from);
        SDL_FreeSurface(to);
        SDL_Quit();
    }
};

void BM_Convert(benchmark::State& state, platform::PixelConverter::Method how)
{
    using Method = platform::PixelConverter::Method;
    ConversionFrames frames(state);
    SDL_Surface* from = frames.from;
    SDL_Surface* to = frames.to;
    platform::PixelConverter& converter = frames.converter;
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
}
BENCHMARK_CAPTURE(BM_Convert, sdl_blit, platform::PixelConverter::Method::None)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Convert, table, platform::PixelConverter::Method::Table)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Convert, sse2, platform::PixelConverter::Method::Sse2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Convert, avx2, platform::PixelConverter::Method::Avx2)->Unit(benchmark::kMicrosecond);

// The frame converted and widened k x k as it goes into the window's
// surface at scale k (each row widened by the vector loop, then copied to
// the k - 1 rows below), and its floor: memcpy of the same k x k bytes.
void BM_ConvertRepeated(benchmark::State& state)
{
    const int k = static_cast<int>(state.range(0));
    ConversionFrames frames(state);
    const SDL_Surface* from = frames.from;
    const platform::PixelConverter& converter = frames.converter;
    const size_t pitch = static_cast<size_t>(W) * k * 4;
    std::vector<std::uint32_t> window(static_cast<size_t>(W) * k * H * k);
    for (auto _ : state) {
        for (int y = 0; y < H; y++) {
            const auto* src = reinterpret_cast<const std::uint16_t*>(static_cast<const Uint8*>(from->pixels) + y * from->pitch);
            auto* first = reinterpret_cast<Uint8*>(window.data()) + static_cast<size_t>(y) * k * pitch;
            converter.convertRowRepeated(src, reinterpret_cast<std::uint32_t*>(first), W, k, 0x00FFFFFF);
            for (int c = 1; c < k; c++) std::memcpy(first + c * pitch, first, pitch);
        }
        benchmark::DoNotOptimize(window.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(window.size()) * 4);
    state.counters["method"] = static_cast<int>(converter.method());
}
BENCHMARK(BM_ConvertRepeated)->Arg(1)->Arg(3)->Arg(4)->Unit(benchmark::kMicrosecond);

void BM_MemcpyScaledFrame32(benchmark::State& state)
{
    const size_t k = static_cast<size_t>(state.range(0));
    std::vector<unsigned char> src(W * H * 4 * k * k, 1), dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(src.size()));
}
BENCHMARK(BM_MemcpyScaledFrame32)->Arg(1)->Arg(3)->Arg(4)->Unit(benchmark::kMicrosecond);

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
