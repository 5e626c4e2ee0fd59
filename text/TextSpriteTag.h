// The tagged string of a text sprite made by `strsp`: the standard text form
// (glyph size, x spacing, colours, the text), which any reader of tag strings
// draws, with the rest of strsp's layout (the grid, the y spacing, bold and
// shadow) in the part the text form passes over (between the sizes and the
// first colour). A saved game brings the sprite back from it as strsp drew it.
#pragma once

#include "text/FontInfo.h"

#include <string>
#include <vector>

struct TextSpriteLayout {
    int columns = 0, rows = 0;
    int width = 0, height = 0;
    int x_spacing = 0, y_spacing = 0;
    bool bold = false, shadow = false;

    // The font strsp lays its text out with: a fresh FontInfo with this grid,
    // size, pitch and weight, taking `\` as a line break.
    FontInfo font() const;
};

// colors: RGB triples, one per cell.
std::string makeTextSpriteTag(const TextSpriteLayout& layout, const std::vector<unsigned char>& colors,
                              const std::string& text);
// True, with `layout` filled, when `tag` was made by makeTextSpriteTag.
bool readTextSpriteLayout(const char* tag, TextSpriteLayout* layout);
