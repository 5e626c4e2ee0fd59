// Characters per second through the whole glyph path of the text window:
// layout, code conversion, the glyph cache (rendering on a miss), the blend
// onto the scene surface and into the text layer, and the page log.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/MorvaneLabel.h"
#include "text/GlyphCache.h"
#include "text/TextPage.h"

namespace {

MorvaneLabel* benchEngine()
{
    static MorvaneLabel* engine = [] {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        static std::string dir = "/tmp/morvane_bench_text_XXXXXX";
        if (!mkdtemp(&dir[0])) return static_cast<MorvaneLabel*>(nullptr);
        FILE* f = std::fopen((dir + "/0.txt").c_str(), "w");
        if (!f) return static_cast<MorvaneLabel*>(nullptr);
        std::fputs("*define\ngame\n*start\nend\n", f);
        std::fclose(f);
        auto* e = new MorvaneLabel;
        e->setArchivePath((dir + "/").c_str());
        e->setFontFile(MORVANE_TEST_FONT);
        if (e->init() != 0) return static_cast<MorvaneLabel*>(nullptr);
        e->setupTextPages();
        e->clearCurrentPage();
        return e;
    }();
    return engine;
}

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

void runDrawChar(benchmark::State& state, const std::vector<std::string>& text)
{
    MorvaneLabel* e = benchEngine();
    if (!e) {
        state.SkipWithError("engine did not start");
        return;
    }
    FontInfo& font = e->sentence_font;
    const unsigned long hits0 = e->glyph_cache->hits(), misses0 = e->glyph_cache->misses();
    size_t i = 0;
    for (auto _ : state) {
        // A full window starts over, as a new page would.
        if (font.getRemainingLine() <= 0) {
            font.clear();
            e->current_page->length = 0;
            e->dirty_rect.clear();
        }
        e->drawChar(text[i].c_str(), &font, false, true, e->scene_surface, &e->text_layer);
        if (++i == text.size()) i = 0;
    }
    e->dirty_rect.clear();
    state.SetItemsProcessed(state.iterations());
    const double hits = static_cast<double>(e->glyph_cache->hits() - hits0);
    const double misses = static_cast<double>(e->glyph_cache->misses() - misses0);
    state.counters["hit_ratio"] = hits + misses > 0 ? hits / (hits + misses) : 0;
}

// Ten characters over and over: the cache serves them all.
void BM_DrawCharCached(benchmark::State& state) { runDrawChar(state, kanji(10)); }
BENCHMARK(BM_DrawCharCached);

// Sixty-four characters in a cycle, more than the 30 the cache holds.
void BM_DrawCharUncached(benchmark::State& state) { runDrawChar(state, kanji(64)); }
BENCHMARK(BM_DrawCharUncached);

}  // namespace
