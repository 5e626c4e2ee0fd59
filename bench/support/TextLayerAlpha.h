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

// The alpha plane of a screen-sized text layer holding a typical page: the
// text window across the bottom of the screen (x 8-311, y 152-231) with four
// lines of 16-pixel glyphs, 20 pixels apart, 17 pixels from one glyph to the
// next, the lines of different lengths (the last one stops half way, as a
// paragraph's last line does). Each glyph row holds one to three strokes of
// one to five pixels, opaque in the middle and partly covered at both ends;
// everything else is transparent.
inline void fillTextPageAlpha(uint8_t* alpha, int w, int h, std::mt19937& rng)
{
    for (int i = 0; i < w * h; ++i) alpha[i] = 0;
    const int line_glyphs[4] = {17, 16, 17, 9};
    for (int line = 0; line < 4; ++line)
        for (int glyph = 0; glyph < line_glyphs[line]; ++glyph)
            for (int row = 0; row < 16; ++row) {
                const int y = 152 + 20 * line + row, x0 = 8 + 17 * glyph;
                if (y >= h) continue;
                for (int strokes = 1 + rng() % 3; strokes > 0; --strokes) {
                    const int len = 1 + rng() % 5, at = static_cast<int>(rng() % (16 - len + 1));
                    for (int k = 0; k < len && x0 + at + k < w; ++k) {
                        const bool edge = k == 0 || k == len - 1;
                        alpha[y * w + x0 + at + k] = edge ? static_cast<uint8_t>(1 + rng() % 254) : 255;
                    }
                }
            }
}
