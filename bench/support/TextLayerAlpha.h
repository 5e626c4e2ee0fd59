// The alpha plane of a screen-sized text layer as a page of text leaves it:
// four lines of 24-pixel glyphs with gaps between characters, everything
// else transparent.
#pragma once

#include <cstdint>
#include <random>

inline void fillTextLayerAlpha(uint8_t* alpha, int w, int h, std::mt19937& rng)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool in_line = y >= 16 && y < 16 + 4 * 32 && (y - 16) % 32 < 24;
            const bool in_glyph = x >= 8 && x < w - 8 && (x - 8) % 26 < 22 && rng() % 3 != 0;
            alpha[y * w + x] = in_line && in_glyph ? static_cast<uint8_t>(rng()) : 0;
        }
}
