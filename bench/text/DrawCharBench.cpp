// Characters per second through the whole glyph path of the text window:
// layout, code conversion, the glyph cache (rendering on a miss), the blend
// onto the scene surface and into the text layer, and the page log; and
// whole lines of English text in the paired and the English layouts.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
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

// A whole English line through the character loop while skipping (no
// waits): today's paired layout against the English layout, which draws
// every letter and blank alone at its own width and wraps whole words.
// Items are the bytes of the line.
void runTextLine(benchmark::State& state, bool english)
{
    MorvaneLabel* e = benchEngine();
    if (!e) {
        state.SkipWithError("engine did not start");
        return;
    }
    static const std::string line =
        "`The class trial for the defendant begins now. I didn't do anything wrong, I didn't...\n";
    e->setEnglishMode(english);
    e->skip_flags = SKIP_ALL;
    e->display_mode = DISPLAY_TEXT;
    ScriptHandler& h = e->script_handler;
    for (auto _ : state) {
        e->sentence_font.clear();
        e->current_page->length = 0;
        e->dirty_rect.clear();
        std::memcpy(h.string_buffer, line.c_str(), line.size() + 1);
        h.string_length = static_cast<int>(line.size());
        e->text_offset = 0;
        while (e->processText() != RESULT_CONTINUE) {
        }
    }
    e->setEnglishMode(false);
    e->skip_flags = 0;
    e->dirty_rect.clear();
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(line.size()));
}

void BM_TextLinePaired(benchmark::State& state) { runTextLine(state, false); }
BENCHMARK(BM_TextLinePaired);

void BM_TextLineEnglish(benchmark::State& state) { runTextLine(state, true); }
BENCHMARK(BM_TextLineEnglish);

}  // namespace
