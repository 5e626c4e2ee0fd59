// Glyph codes, the 30-entry glyph cache and glyph placement with a real font.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/unit/text/TtfSetup.h"
#include "text/FontInfo.h"
#include "text/GlyphCache.h"

namespace {

// The environment is registered by FontCacheTest.cpp in the same program.

TTF_Font* openAt(int size)
{
    // The size fills both elements, so width and height agree. Callers go on using the returned
    // handle after this local FontInfo is gone, so the font has to outlive the object that opened
    // it.
    FontInfo f;
    f.font_size[0] = f.font_size[1] = size;
    return f.openFont(testFontPath(), 1, 1);
}

FontInfo fontAt(int size)
{
    FontInfo f;
    f.font_size[0] = f.font_size[1] = size;
    f.top[0] = f.top[1] = 0;
    f.grid[0] = 10;
    f.grid[1] = 10;
    f.pitch[0] = f.pitch[1] = size;
    f.openFont(testFontPath(), 1, 1);
    return f;
}

// Follows the next links to the null that ends them, so index 0 is the most recently used entry.
// The pointers still belong to the cache and show its order only as it was at the call.
std::vector<const GlyphCacheEntry*> listOf(const GlyphCache& cache)
{
    std::vector<const GlyphCacheEntry*> out;
    for (const GlyphCacheEntry* e = cache.first(); e; e = e->next) out.push_back(e);
    return out;
}

// An expected code of 0 stands for bytes that name no character.
struct CodeCase {
    std::string bytes;
    Uint16 expect;
};

TEST(GlyphCodeTest, ShiftJisToRendererCodes)
{
    // The two half-width rows share one offset: 0xB1 + 0xFEC0 is 0xFF71 and 0xDF + 0xFEC0 is
    // 0xFF9F. In the failing rows either the lead byte is outside the table or the trail is
    // missing or below 0x40.
    const CodeCase cases[] = {
        {"A", 0x41},
        {"\xB1", 0xFF71},            // half-width katakana A
        {"\xDF", 0xFF9F},
        {"\x82\xA0", 0x3042},        // hiragana A
        {"\x81\x40", 0x3000},        // full-width space
        {"\x88\x9F", 0x4E9C},        // first kanji of level 1
        {"\x81", 0},                 // lead byte without its trail
        {"\x80\x41", 0},             // below the table
        {"\x81\x20", 0},
        {"\xFD\x40", 0},             // above the table
        {"", 0},
    };
    // For a lone lead byte, c_str() supplies the terminating zero as its trail, which has to be
    // refused as a trail byte.
    for (const CodeCase& c : cases) EXPECT_EQ(glyphCode(c.bytes.c_str()), c.expect) << c.bytes;
    EXPECT_EQ(glyphCode(nullptr), 0);
}

TEST(GlyphCodeTest, RotationOnlyInVerticalWriting)
{
    // Only v is switched to vertical writing, so the same bytes can be asked of both modes. The
    // turned signs do not form one range: 0x815B and 0x8163 turn while 0x815E between them does
    // not, and 0x8180 turns but 0x8181 stays upright.
    FontInfo h;
    FontInfo v;
    v.setTateyokoMode(1);
    const struct {
        const char* bytes;
        bool rotated;
    } cases[] = {
        {"A", true},        {"\xB1", true},      {"\x81\x5B", true},  {"\x81\x69", true},
        {"\x81\x7A", true}, {"\x81\x80", true},  {"\x81\x50", true},  {"\x81\x63", true},
        {"\x81\x5E", false}, {"\x81\x42", false}, {"\x82\xA0", false}, {"\x81\x81", false},
    };
    for (const auto& c : cases) {
        // The cast keeps a byte such as 0x81 from becoming negative, and the plus widens it to int
        // so that the stream prints a number instead of a character.
        EXPECT_EQ(isGlyphRotated(v, c.bytes), c.rotated) << std::hex << +(unsigned char)c.bytes[0];
        EXPECT_FALSE(isGlyphRotated(h, c.bytes));
    }
}

TEST(GlyphCacheTest, HitMovesEntryToFrontWithoutRendering)
{
    TTF_Font* font = openAt(24);
    ASSERT_NE(font, nullptr);
    GlyphCache cache;
    GlyphCacheEntry* a = cache.find(0x3042, font);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->surface, nullptr);
    // Kept to be compared after the second lookup of 0x3042: the same surface pointer then shows
    // that the hit reused the picture.
    SDL_Surface* picture = a->surface;
    GlyphCacheEntry* b = cache.find(0x3044, font);
    EXPECT_EQ(cache.first(), b);
    EXPECT_EQ(cache.misses(), 2u);
    EXPECT_EQ(cache.hits(), 0u);

    // A hit relinks the entry and does not copy it, so the pointer from the first lookup must come
    // back.
    EXPECT_EQ(cache.find(0x3042, font), a);
    EXPECT_EQ(cache.first(), a);
    EXPECT_EQ(a->surface, picture);
    EXPECT_EQ(cache.hits(), 1u);
    EXPECT_EQ(cache.misses(), 2u);
    // The list has its full length although only two glyphs were looked up, so unused entries are
    // linked in as well. Code that walks it must expect entries without a surface.
    EXPECT_EQ(listOf(cache).size(), static_cast<size_t>(GlyphCache::NUM_GLYPH_CACHE));
}

TEST(GlyphCacheTest, EvictsLeastRecentlyUsedOfThirty)
{
    TTF_Font* font = openAt(24);
    ASSERT_NE(font, nullptr);
    GlyphCache cache;
    // Codes 0x3042 to 0x305F take one entry each, which leaves 0x305F at the front and 0x3042 at
    // the back.
    for (Uint16 i = 0; i < 30; ++i) cache.find(0x3042 + i, font);
    EXPECT_EQ(cache.misses(), 30u);
    // Touch the oldest so that the second oldest becomes the least recent.
    cache.find(0x3042, font);
    EXPECT_EQ(cache.hits(), 1u);

    // After the touch the order is 0x3042, 0x305F and so on down to 0x3043, so this new code has
    // to take over the entry of 0x3043.
    cache.find(0x4E00, font);
    EXPECT_EQ(cache.misses(), 31u);
    std::vector<const GlyphCacheEntry*> list = listOf(cache);
    ASSERT_EQ(list.size(), 30u);
    EXPECT_EQ(list[0]->code, 0x4E00);
    EXPECT_EQ(list[1]->code, 0x3042);
    for (const GlyphCacheEntry* e : list) EXPECT_NE(e->code, 0x3043) << "evicted entry still cached";

    // The touched glyph survived and counts as a hit, while 0x3043 below has to be rendered again
    // as miss 32.
    cache.find(0x3042, font);
    EXPECT_EQ(cache.hits(), 2u);
    cache.find(0x3043, font);
    EXPECT_EQ(cache.misses(), 32u);
}

TEST(GlyphCacheTest, SameCodeInTwoFontsIsTwoEntries)
{
    TTF_Font* small = openAt(24);
    TTF_Font* big = openAt(48);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(big, nullptr);
    // The font handle is part of the key, so the two sizes must come from different handles for
    // this test to mean anything.
    ASSERT_NE(small, big);
    GlyphCache cache;
    GlyphCacheEntry* s = cache.find(0x3042, small);
    GlyphCacheEntry* b = cache.find(0x3042, big);
    ASSERT_NE(s, b);
    ASSERT_NE(s->surface, nullptr);
    ASSERT_NE(b->surface, nullptr);
    EXPECT_GT(b->surface->h, s->surface->h);
    EXPECT_EQ(cache.find(0x3042, small), s);
    EXPECT_EQ(cache.find(0x3042, big), b);
    EXPECT_EQ(cache.hits(), 2u);
    // Without a font the lookup yields null instead of an entry.
    EXPECT_EQ(cache.find(0x3042, nullptr), nullptr);
}

TEST(GlyphCacheTest, ClearForgetsEverything)
{
    TTF_Font* font = openAt(24);
    ASSERT_NE(font, nullptr);
    GlyphCache cache;
    cache.find(0x3042, font);
    cache.clear();
    for (const GlyphCacheEntry* e : listOf(cache)) {
        EXPECT_EQ(e->surface, nullptr);
        EXPECT_EQ(e->font, nullptr);
    }
    cache.find(0x3042, font);
    // The second lookup is a miss because clear() dropped the picture. The total of 2 also shows
    // that clear() leaves the counters running; a reset would give 1.
    EXPECT_EQ(cache.misses(), 2u);
}

// Blends a placed glyph in white onto a black RGB565 picture, as the
// display blender does, so that the pixels can be looked at.
void blendWhite(SDL_Surface* dst, const GlyphPlacement& g)
{
    // Coverage is cut at 128 instead of mixed, so a pixel either turns white or stays as it was.
    SDL_Surface* src = g.surface;
    for (int sy = 0; sy < src->h; ++sy)
        for (int sx = 0; sx < src->w; ++sx) {
            Uint8 cover = static_cast<Uint8*>(src->pixels)[sy * src->pitch + sx];
            int dx = g.rect.x + sx, dy = g.rect.y + sy;
            // A placement may begin left of or above the picture or run past its far edges, so
            // each target pixel is checked before it is written.
            if (dx < 0 || dy < 0 || dx >= dst->w || dy >= dst->h || cover < 128) continue;
            // The pitch counts bytes and the index counts 16-bit pixels, hence the division by 2.
            static_cast<Uint16*>(dst->pixels)[dy * dst->pitch / 2 + dx] = 0xFFFF;
        }
}

// The right and bottom limits are excluded, so ranges such as 100 to 114 and 114 to 128 split a
// cell without counting a column twice. The scan covers the surface itself, so the rectangle may
// reach beyond it.
int litPixels(SDL_Surface* s, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
            if (static_cast<Uint16*>(s->pixels)[y * s->pitch / 2 + x] != 0 &&
                (x >= x0 && x < x1 && y >= y0 && y < y1))
                ++n;
    return n;
}

int allLitPixels(SDL_Surface* s) { return litPixels(s, 0, 0, s->w, s->h); }

TEST(GlyphPlacementTest, GlyphPixelsLieInItsCell)
{
    FontInfo f = fontAt(28);
    ASSERT_NE(f.font, nullptr);
    GlyphCache cache;
    const int p[2] = {100, 60};
    const int shade[2] = {1, 1};
    GlyphPlacement g;
    ASSERT_TRUE(cache.place(f, "\x82\xA0", p, false, shade, 1, 1, g));
    ASSERT_NE(g.surface, nullptr);
    EXPECT_EQ(g.surface->format->BitsPerPixel, 8);
    EXPECT_FALSE(g.rotated);
    EXPECT_EQ(g.rect.w, g.surface->w);
    EXPECT_EQ(g.rect.h, g.surface->h);
    // Pixel values are coverage from empty (0) to full (255), as the blenders take them.
    Uint8 lo = 255, hi = 0;
    // The limits start reversed, so the first pixel sets both of them.
    for (int y = 0; y < g.surface->h; ++y)
        for (int x = 0; x < g.surface->w; ++x) {
            Uint8 v = static_cast<Uint8*>(g.surface->pixels)[y * g.surface->pitch + x];
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 255);

    SDL_Surface* screen = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 16, 0xF800, 0x07E0, 0x001F, 0);
    ASSERT_NE(screen, nullptr);
    // The picture has to start black, because litPixels takes every non-zero pixel as drawn.
    SDL_FillRect(screen, nullptr, 0);
    blendWhite(screen, g);
    const int lit = allLitPixels(screen);
    // This has to come before the comparison with the cell, which would also hold for an empty
    // picture, as 0 equals 0.
    EXPECT_GT(lit, 40);
    // Every lit pixel is within the character's cell at (100, 60).
    EXPECT_EQ(litPixels(screen, 100, 60, 100 + 28, 60 + TTF_FontHeight(f.font)), lit);
    // And the glyph covers both halves of the cell: it is really drawn there.
    EXPECT_GT(litPixels(screen, 100, 60, 114, 60 + 28), 0);
    EXPECT_GT(litPixels(screen, 114, 60, 128, 60 + 28), 0);
    SDL_FreeSurface(screen);
}

TEST(GlyphPlacementTest, ShadowPassMovesByShadeDistance)
{
    FontInfo f = fontAt(28);
    ASSERT_NE(f.font, nullptr);
    GlyphCache cache;
    const int p[2] = {40, 30};
    // The two distances differ, so swapped axes would show up.
    const int shade[2] = {2, 3};
    GlyphPlacement body, shadow;
    ASSERT_TRUE(cache.place(f, "A", p, false, shade, 1, 1, body));
    ASSERT_TRUE(cache.place(f, "A", p, true, shade, 1, 1, shadow));
    EXPECT_EQ(shadow.rect.x, body.rect.x + 2);
    EXPECT_EQ(shadow.rect.y, body.rect.y + 3);
    EXPECT_EQ(shadow.rect.w, body.rect.w);
    // Body and shadow share one cached picture and differ only in position, so the second call is
    // the single hit counted below.
    EXPECT_EQ(shadow.surface, body.surface);
    EXPECT_EQ(cache.hits(), 1u);
}

TEST(GlyphPlacementTest, BaselineIsSharedByDifferentGlyphs)
{
    FontInfo f = fontAt(28);
    ASSERT_NE(f.font, nullptr);
    GlyphCache cache;
    // The y value is the top of the cell; the baseline lies one font ascent below it.
    const int p[2] = {0, 50};
    const int shade[2] = {1, 1};
    GlyphPlacement upper, lower;
    ASSERT_TRUE(cache.place(f, "T", p, false, shade, 1, 1, upper));
    ASSERT_TRUE(cache.place(f, "g", p, false, shade, 1, 1, lower));
    // "T" rests on the baseline, "g" starts lower and hangs below it.
    const int baseline = 50 + TTF_FontAscent(f.font);
    EXPECT_NEAR(upper.rect.y + upper.rect.h, baseline, 1);
    EXPECT_GT(lower.rect.y + lower.rect.h, baseline + 1);
    EXPECT_LT(upper.rect.y, lower.rect.y);
}

TEST(GlyphPlacementTest, VerticalSignsTurnAndStopsMoveUpRight)
{
    FontInfo h = fontAt(28);
    // The copy carries the same font handle, so both directions share the cached entry for a code
    // and differ only in placement.
    FontInfo v = h;
    v.setTateyokoMode(1);
    GlyphCache cache;
    const int p[2] = {100, 100};
    const int shade[2] = {1, 1};

    GlyphPlacement dash_h, dash_v;
    ASSERT_TRUE(cache.place(h, "\x81\x5B", p, false, shade, 1, 1, dash_h));
    ASSERT_TRUE(cache.place(v, "\x81\x5B", p, false, shade, 1, 1, dash_v));
    EXPECT_TRUE(dash_v.rotated);
    // A quarter turn swaps the width and height of the picture.
    EXPECT_EQ(dash_v.rect.w, dash_h.rect.h);
    EXPECT_EQ(dash_v.rect.h, dash_h.rect.w);
    // The dash was looked up last, so its entry is at the front. It must be read before the next
    // place() call puts another glyph there.
    const GlyphCacheEntry* e = cache.first();
    // The turned sign uses miny as its left offset in place of minx. With minx 2 and miny 9 it
    // would stand 7 pixels further right.
    EXPECT_EQ(dash_v.rect.x, dash_h.rect.x + e->miny - e->minx);
    EXPECT_EQ(dash_v.rect.y, dash_h.rect.y);

    GlyphPlacement stop_h, stop_v, stop_v_half;
    ASSERT_TRUE(cache.place(h, "\x81\x42", p, false, shade, 1, 1, stop_h));
    ASSERT_TRUE(cache.place(v, "\x81\x42", p, false, shade, 1, 1, stop_v));
    EXPECT_FALSE(stop_v.rotated);
    // The stop moves by half the font size, 28 / 2 = 14, to the right and up.
    EXPECT_EQ(stop_v.rect.x, stop_h.rect.x + 14);
    EXPECT_EQ(stop_v.rect.y, stop_h.rect.y - 14);
    // In a 640-wide script shown at half size the display font is half as wide.
    ASSERT_TRUE(cache.place(v, "\x81\x42", p, false, shade, 1, 2, stop_v_half));
    // At scale 1/2 the size of 28 becomes 14 display pixels, and half of that is 7.
    EXPECT_EQ(stop_v_half.rect.x, stop_h.rect.x + 7);
}

TEST(GlyphPlacementTest, NothingToDrawIsReportedWithPosition)
{
    FontInfo f = fontAt(28);
    GlyphCache cache;
    const int p[2] = {12, 34};
    const int shade[2] = {1, 1};
    GlyphPlacement g;
    // These bytes give code 0, so place() fails before it looks up a glyph and the miss count
    // stays 0. The position is still filled in, with an empty width.
    EXPECT_FALSE(cache.place(f, "\xFD\x40", p, false, shade, 1, 1, g));
    EXPECT_EQ(g.rect.x, 12);
    EXPECT_EQ(g.rect.y, 34);
    EXPECT_EQ(g.rect.w, 0);
    EXPECT_EQ(g.surface, nullptr);
    EXPECT_FALSE(cache.place(f, "\x82", p, false, shade, 1, 1, g));
    EXPECT_EQ(cache.misses(), 0u);

    // A space has no pixels; asking for it must not fail loudly either.
    cache.place(f, " ", p, false, shade, 1, 1, g);
    EXPECT_TRUE(g.surface == nullptr || (g.surface->w > 0 && g.surface->h > 0));

    // "A" has a valid code, so the refusal here comes from the font that was never opened.
    FontInfo unopened;
    EXPECT_FALSE(cache.place(unopened, "A", p, false, shade, 1, 1, g));
}

TEST(GlyphPlacementTest, HugeFontRendersBoundedGlyph)
{
    FontInfo f = fontAt(5000);
    ASSERT_NE(f.font, nullptr);
    GlyphCache cache;
    const int p[2] = {0, 0};
    const int shade[2] = {1, 1};
    GlyphPlacement g;
    ASSERT_TRUE(cache.place(f, "\x88\x9F", p, false, shade, 1, 1, g));
    // The bound is twice the point size limit because a glyph picture can be larger than its
    // nominal size. A request for 5000 must open a font and still stay within it.
    EXPECT_LE(g.surface->w, 2 * FontInfo::MAX_POINT_SIZE);
    EXPECT_LE(g.surface->h, 2 * FontInfo::MAX_POINT_SIZE);
}

}  // namespace
