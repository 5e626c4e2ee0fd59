// Glyphs rendered straight by SDL_ttf from a font file, to check where and
// what the engine drew on a screenshot, and the pen positions of a line
// laid out by the glyphs' own advances.
#pragma once

#include "tests/support/ImageFixtures.h"

#include <SDL/SDL.h>

#include <string>
#include <vector>

typedef struct _TTF_Font TTF_Font;

namespace gametest {

struct ReferenceGlyph {
    int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
    int w = 0, h = 0;
    std::vector<Uint8> coverage;  // row by row, 0 empty to 255 full
};

class ReferenceFont {
public:
    ReferenceFont(const char* file, int point_size);
    ~ReferenceFont();
    ReferenceFont(const ReferenceFont&) = delete;
    ReferenceFont& operator=(const ReferenceFont&) = delete;

    bool ok() const { return font_ != nullptr; }
    int ascent() const;
    ReferenceGlyph glyph(Uint16 code) const;
    int advance(Uint16 code) const { return glyph(code).advance; }

private:
    TTF_Font* font_ = nullptr;
};

// How a glyph drawn with its pen at (pen_x, line_y) (the top of the line's
// cell) matches a screenshot of light text on a dark ground.
struct GlyphMatch {
    int inked = 0;     // pixels of full coverage (above 200)
    int found = 0;     // of those, light on the screenshot
    int strays = 0;    // uncovered pixels of the glyph's box that are light
    // Neighbours' overhangs may reach into the box: a few strays are allowed.
    bool good() const { return inked > 0 && found * 10 >= inked * 9 && strays * 2 <= inked + 16; }
};
GlyphMatch matchGlyph(const Image& shot, const ReferenceFont& font, Uint16 code, int pen_x, int line_y);

// Light pixels (any channel above `threshold`) in [x0, x1) x [y0, y1).
int lightPixels(const Image& shot, int x0, int y0, int x1, int y1, int threshold = 100);

}  // namespace gametest
