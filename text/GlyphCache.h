// Rendered glyphs of the text renderer, and where a glyph lands.
//
// The cache holds the coverage pictures of the 30 glyphs drawn most
// recently, keyed by (UTF-16 code, font handle), most recently used first.
// Glyphs are rendered by SDL_ttf as 8-bit pictures whose pixel values are
// the coverage (0 empty, 255 full); the blenders colour them.
#pragma once

#include "SDL.h"
#include "SDL_ttf.h"

class FontInfo;

struct GlyphCacheEntry {
    GlyphCacheEntry* next = nullptr;
    Uint16 code = 0;
    TTF_Font* font = nullptr;
    SDL_Surface* surface = nullptr;
    // Metrics are kept with the picture so that a hit needs no FreeType call.
    int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
};

// Where one glyph goes on the display and what to blend there.
struct GlyphPlacement {
    SDL_Surface* surface = nullptr;  // the coverage picture; owned by the cache
    SDL_Rect rect = {0, 0, 0, 0};    // display pixels; w and h swapped when rotated
    bool rotated = false;            // drawn turned by a quarter turn clockwise
};

class GlyphCache {
public:
    static const int NUM_GLYPH_CACHE = 30;

    GlyphCache();
    ~GlyphCache();
    GlyphCache(const GlyphCache&) = delete;
    GlyphCache& operator=(const GlyphCache&) = delete;

    // The entry of (code, font), moved to the front of the list. On a miss
    // the least recently used entry is reused and the glyph rendered into
    // it; its surface is null when SDL_ttf could not render the glyph.
    // Null for a null font.
    GlyphCacheEntry* find(Uint16 code, TTF_Font* font);

    // Where the glyph of `text` (one or two Shift_JIS bytes) drawn in `font`
    // at display position `position` lands. The shadow pass is moved by
    // `shade_distance`; ratio1 / ratio2 is the screen scale of the font's
    // script-pixel sizes. False when there is nothing to draw (no font, a
    // code without a glyph, an empty glyph); `out.rect` still holds the
    // position then, with no size.
    bool place(const FontInfo& font, const char* text, const int position[2], bool shadow_pass,
               const int shade_distance[2], int ratio1, int ratio2, GlyphPlacement& out);

    // Frees every picture and forgets every key.
    void clear();

    // The list, most recently used first, for inspection.
    const GlyphCacheEntry* first() const { return root_glyph_cache; }

    // Counts since construction, for measurements.
    unsigned long hits() const { return hit_count; }
    unsigned long misses() const { return miss_count; }

private:
    GlyphCacheEntry entries[NUM_GLYPH_CACHE];
    GlyphCacheEntry* root_glyph_cache;
    unsigned long hit_count = 0;
    unsigned long miss_count = 0;
};

// The UTF-16 code that the font renderer takes for one Shift_JIS character:
// two-byte characters through the Shift_JIS table, half-width katakana as
// the half-width forms U+FF60-U+FF9F, other bytes as they are. 0 (no glyph)
// for codes the table does not hold and for a lead byte without its trail.
Uint16 glyphCode(const char* text);

// In vertical writing, single-byte characters and the signs that lie along
// the line (dashes, brackets, ellipses) are drawn turned.
bool isGlyphRotated(const FontInfo& font, const char* text);
