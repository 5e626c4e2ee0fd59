/*
 * Renders single glyphs through SDL_ttf as coverage maps and holds them against screenshots of
 * light text on a dark ground. ReferenceFont owns the open font, and matchGlyph asks it for a
 * freshly rendered glyph on each call. A font that did not open yields empty glyphs, so a match
 * against it finds no ink and good() is false.
 */
#include "tests/support/GlyphReference.h"

#include <SDL/SDL_ttf.h>

#include <algorithm>

namespace gametest {

namespace {

bool light(const Rgb& c, int threshold) { return std::max({c.r, c.g, c.b}) > threshold; }

}  // namespace

ReferenceFont::ReferenceFont(const char* file, int point_size)
{
    if (!TTF_WasInit() && TTF_Init() != 0) return;
    font_ = TTF_OpenFont(file, point_size);
}

ReferenceFont::~ReferenceFont()
{
    if (font_) TTF_CloseFont(font_);
}

int ReferenceFont::ascent() const { return font_ ? TTF_FontAscent(font_) : 0; }

ReferenceGlyph ReferenceFont::glyph(Uint16 code) const
{
    ReferenceGlyph g;
    if (!font_) return g;
    TTF_GlyphMetrics(font_, code, &g.minx, &g.maxx, &g.miny, &g.maxy, &g.advance);
    const SDL_Color white = {255, 255, 255, 0}, black = {0, 0, 0, 0};
    SDL_Surface* s = TTF_RenderGlyph_Shaded(font_, code, white, black);
    // The metrics are already filled in here, so a glyph that renders to nothing still reports its
    // advance, with a 0 x 0 box.
    if (!s) return g;
    g.w = s->w;
    g.h = s->h;
    g.coverage.resize(static_cast<size_t>(g.w * g.h));
    SDL_LockSurface(s);
    // Copied pixel by pixel because the surface's pitch may exceed its width; shaded white on
    // black, each palette index is the coverage itself.
    for (int y = 0; y < g.h; y++)
        for (int x = 0; x < g.w; x++)
            g.coverage[static_cast<size_t>(y * g.w + x)] = static_cast<const Uint8*>(s->pixels)[y * s->pitch + x];
    SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
    return g;
}

GlyphMatch matchGlyph(const Image& shot, const ReferenceFont& font, Uint16 code, int pen_x, int line_y)
{
    GlyphMatch m;
    const ReferenceGlyph g = font.glyph(code);
    // The baseline lies ascent() below the line's top and maxy is the glyph's height above it:
    // line_y 100, ascent 20 and maxy 15 put the box's top at 105.
    const int x0 = pen_x + g.minx, y0 = line_y + font.ascent() - g.maxy;
    for (int y = 0; y < g.h; y++)
        for (int x = 0; x < g.w; x++) {
            const int sx = x0 + x, sy = y0 + y;
            if (sx < 0 || sy < 0 || sx >= shot.w || sy >= shot.h) continue;
            const int c = g.coverage[static_cast<size_t>(y * g.w + x)];
            // Coverage from 1 to 200 is a blended edge and counts neither for nor against the
            // match.
            if (c > 200) {
                m.inked++;
                if (light(shot.at(sx, sy), 100)) m.found++;
            }
            else if (c == 0 && light(shot.at(sx, sy), 160)) {
                m.strays++;
            }
        }
    return m;
}

int lightPixels(const Image& shot, int x0, int y0, int x1, int y1, int threshold)
{
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(shot.h, y1); y++)
        for (int x = std::max(0, x0); x < std::min(shot.w, x1); x++)
            if (light(shot.at(x, y), threshold)) n++;
    return n;
}

}  // namespace gametest
