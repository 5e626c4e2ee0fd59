// Characters per second through the glyph path: code conversion, cache
// lookup (and rendering on a miss) and placement, as each drawn character
// of the text window takes it.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "text/FontInfo.h"
#include "text/GlyphCache.h"

namespace {

FontInfo& benchFont()
{
    static FontInfo font = [] {
        TTF_Init();
        FontInfo f;
        f.font_size[0] = f.font_size[1] = 26;
        f.pitch[0] = 26;
        f.pitch[1] = 28;
        f.grid[0] = 23;
        f.grid[1] = 16;
        f.top[0] = 21;
        f.top[1] = 16;
        f.openFont(MORVANE_TEST_FONT, 1, 2);
        return f;
    }();
    return font;
}

// `count` consecutive two-byte characters starting at the first level-1 kanji.
std::vector<std::string> kanji(int count)
{
    std::vector<std::string> out;
    unsigned char lead = 0x88, trail = 0x9F;
    for (int i = 0; i < count; ++i) {
        out.push_back(std::string{static_cast<char>(lead), static_cast<char>(trail)});
        if (++trail == 0xFD) {
            trail = 0x40;
            ++lead;
        }
        if (trail == 0x7F) ++trail;
    }
    return out;
}

void runGlyphs(benchmark::State& state, const std::vector<std::string>& text)
{
    FontInfo& font = benchFont();
    if (!font.font) {
        state.SkipWithError("font did not open");
        return;
    }
    GlyphCache cache;
    const int shade[2] = {1, 1};
    size_t i = 0;
    for (auto _ : state) {
        const int p[2] = {font.x() / 2, font.y() / 2};
        GlyphPlacement g;
        benchmark::DoNotOptimize(cache.place(font, text[i].c_str(), p, false, shade, 1, 2, g));
        benchmark::DoNotOptimize(g);
        if (++i == text.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit_ratio"] =
        static_cast<double>(cache.hits()) / static_cast<double>(cache.hits() + cache.misses());
}

// Ten different characters over and over: every glyph after the first ten is a hit.
void BM_GlyphPathCached(benchmark::State& state) { runGlyphs(state, kanji(10)); }
BENCHMARK(BM_GlyphPathCached);

// Sixty-four characters in a cycle: more than the cache holds, so every
// lookup misses and renders.
void BM_GlyphPathUncached(benchmark::State& state) { runGlyphs(state, kanji(64)); }
BENCHMARK(BM_GlyphPathUncached);

// Yardstick: the layout steps alone, without any glyph.
void BM_LayoutOnly(benchmark::State& state)
{
    FontInfo font = benchFont();
    for (auto _ : state) {
        if (font.isEndOfLine(0)) font.newLine();
        if (font.getRemainingLine() <= 0) font.clear();
        benchmark::DoNotOptimize(font.x());
        benchmark::DoNotOptimize(font.y());
        font.advanceCharInHankaku(2);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LayoutOnly);

}  // namespace
