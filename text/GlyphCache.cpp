/*
 * Keeps rendered glyphs in a fixed set of entries and works out where each one goes on the
 * display. place turns the text into a code with glyphCode, gets the entry from find, which calls
 * render on a miss, and then derives the rectangle from the glyph's metrics. The entries form one
 * list ordered by last use, so a lookup also changes the order. The surfaces belong to the cache,
 * and a placement only borrows one.
 */
#include "text/GlyphCache.h"

#include <algorithm>

#include "text/FontInfo.h"
#include "text/Encoding.h"

namespace {

Sint16 toPosition(long long v) { return static_cast<Sint16>(std::clamp<long long>(v, -32768, 32767)); }

bool isFullWidthSign(const unsigned char* t, unsigned char from, unsigned char to)
{
    return t[0] == 0x81 && t[1] >= from && t[1] <= to;
}

// Refills an entry whose font and code are already set. On failure the surface stays null, which
// makes find try again at the next request.
void render(GlyphCacheEntry& entry)
{
    if (entry.surface) SDL_FreeSurface(entry.surface);
    entry.surface = nullptr;
    entry.minx = entry.maxx = entry.miny = entry.maxy = entry.advance = 0;
    // Rendered first: the font library then keeps the glyph it loaded, and
    // the metrics come from that instead of a second load.
    const SDL_Color white = {255, 255, 255, 0};
    const SDL_Color black = {0, 0, 0, 0};
    SDL_Surface* surface = TTF_RenderGlyph_Shaded(entry.font, entry.code, white, black);
    if (TTF_GlyphMetrics(entry.font, entry.code, &entry.minx, &entry.maxx, &entry.miny, &entry.maxy,
                         &entry.advance) != 0) {
        // A glyph without metrics is not drawn, as before.
        if (surface) SDL_FreeSurface(surface);
        entry.minx = entry.maxx = entry.miny = entry.maxy = entry.advance = 0;
        return;
    }
    entry.surface = surface;
}

}  // namespace

// Zero means there is nothing to draw: null or empty text, a lead byte without its trail, or a
// code without a character.
Uint16 glyphCode(const char* text)
{
    const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
    if (!t || t[0] == 0) return 0;
    const Encoding& encoding = Encoding::current();
    if (encoding.isLeadByte(t[0])) {
        if (t[1] == 0) return 0;
        return encoding.toUtf16(static_cast<unsigned short>((t[0] << 8) | t[1]));
    }
    return encoding.toUtf16(t[0]);
}

// In vertical writing every one-byte character is turned, but a two-byte one only if its bytes
// fall in the ranges below, such as 0x81 0x5B. Horizontal writing turns none.
bool isGlyphRotated(const FontInfo& font, const char* text)
{
    const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
    if (font.tateyoko_mode != 1 || !t || t[0] == 0) return false;
    if (!Encoding::current().isLeadByte(t[0])) return true;
    return isFullWidthSign(t, 0x50, 0x51) || isFullWidthSign(t, 0x5B, 0x5D) ||
           isFullWidthSign(t, 0x60, 0x64) || isFullWidthSign(t, 0x69, 0x7A) ||
           isFullWidthSign(t, 0x80, 0x80);
}

GlyphCache::GlyphCache() : root_glyph_cache(&entries[0])
{
    // Stops one short of the end, so the last entry gets no link past the array.
    for (int i = 0; i + 1 < NUM_GLYPH_CACHE; ++i) entries[i].next = &entries[i + 1];
}

GlyphCache::~GlyphCache() { clear(); }

// Leaves the links as they are. A null font keeps an emptied entry from matching, as find refuses
// a null font; surfaces handed out by place are no longer valid after this.
void GlyphCache::clear()
{
    for (GlyphCacheEntry& e : entries) {
        if (e.surface) SDL_FreeSurface(e.surface);
        e.surface = nullptr;
        e.font = nullptr;
        e.code = 0;
    }
}

GlyphCacheEntry* GlyphCache::find(Uint16 code, TTF_Font* font)
{
    if (!font) return nullptr;

    GlyphCacheEntry* prev = nullptr;
    GlyphCacheEntry* e = root_glyph_cache;
    // Ends on the match or on the last entry, so `e` is never null and the match has to be tested
    // once more below.
    while (e->next && !(e->code == code && e->font == font)) {
        prev = e;
        e = e->next;
    }
    const bool hit = e->code == code && e->font == font;
    // With the order A B C, a request for B gives B A C, while a miss reuses C and gives C A B.
    // Without `prev` the entry is at the front already.
    if (prev) {
        // Move to the front; on a miss `e` is the last, least recently used entry.
        prev->next = e->next;
        e->next = root_glyph_cache;
        root_glyph_cache = e;
    }
    if (hit && e->surface) {
        ++hit_count;
        return e;
    }
    ++miss_count;
    e->code = code;
    e->font = font;
    render(*e);
    return e;
}

// When it returns false, `out` still holds the clamped position but no glyph. A surface it returns
// is valid only until its entry is rendered anew or cleared.
bool GlyphCache::place(const FontInfo& font, const char* text, const int position[2], bool shadow_pass,
                       const int shade_distance[2], int ratio1, int ratio2, GlyphPlacement& out)
{
    out = GlyphPlacement();
    out.rect.x = toPosition(position[0]);
    out.rect.y = toPosition(position[1]);
    if (!font.font) return false;
    const Uint16 code = glyphCode(text);
    if (code == 0) return false;
    GlyphCacheEntry* e = find(code, font.font);
    if (!e || !e->surface || e->surface->w <= 0 || e->surface->h <= 0) return false;

    out.surface = e->surface;
    out.rotated = isGlyphRotated(font, text);
    long long x = static_cast<long long>(position[0]) + e->minx;
    // The baseline lies one ascent below the position and the glyph's top `maxy` above that: y
    // 100, ascent 20 and maxy 16 give 104.
    long long y = static_cast<long long>(position[1]) + TTF_FontAscent(font.font) - e->maxy;
    // Cancels the `minx` added above and puts `miny` in its place, since a turned glyph has its
    // height along x.
    if (out.rotated) x += e->miny - e->minx;
    const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
    if (font.tateyoko_mode == 1 && t[0] == 0x81 && t[1] >= 0x41 && t[1] <= 0x44) {
        // The comma and full stop sit in the upper right quarter of a
        // vertical cell; half the displayed font width moves them there.
        long long half = font.font_size[0];
        // Size 24 at 1/2 becomes 12 and then 6, so the sign moves 6 right and 6 up.
        if (ratio1 > 0 && ratio2 > 0) half = half * ratio1 / ratio2;
        half /= 2;
        x += half;
        y -= half;
    }
    if (shadow_pass) {
        x += shade_distance[0];
        y += shade_distance[1];
    }
    // Clamped only after all offsets are added, so that an intermediate value outside 16 bits does
    // not distort the result.
    out.rect.x = toPosition(x);
    out.rect.y = toPosition(y);
    // The surface itself is not turned here; only the rectangle has its sides swapped.
    out.rect.w = static_cast<Uint16>(out.rotated ? e->surface->h : e->surface->w);
    out.rect.h = static_cast<Uint16>(out.rotated ? e->surface->w : e->surface->h);
    return true;
}
