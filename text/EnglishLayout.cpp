/*
 * Measures and moves the writing position of single-byte text, in script pixels. The position is
 * the cursor's half cells plus line_offset: usedWidth adds the two, fits and toScript start from
 * that sum, and advance changes both parts together. The remaining functions scan bytes without
 * touching a FontInfo and stop at the line end.
 */
#include "text/EnglishLayout.h"

#include <climits>

#include "text/Encoding.h"

namespace english {

namespace {

long long cellPixels(const FontInfo& font, int halves)
{
    const int t = font.tateyoko_mode == 1 ? 1 : 0;
    return static_cast<long long>(halves) * font.pitch[t] / 2;
}

int clampInt(long long v) { return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

int usedWidth(const FontInfo& font)
{
    const int t = font.tateyoko_mode == 1 ? 1 : 0;
    return clampInt(cellPixels(font, font.cursor[t]) + font.line_offset[t]);
}

int lineWidth(const FontInfo& font)
{
    const int t = font.tateyoko_mode == 1 ? 1 : 0;
    return clampInt(static_cast<long long>(font.grid[t]) * font.pitch[t]);
}

bool fits(const FontInfo& font, int width)
{
    return static_cast<long long>(usedWidth(font)) + width <= lineWidth(font);
}

// At 1/2 with 11 pixels used, a glyph of 4 display pixels runs from 5 to 9; 9 goes back to 18, so
// the result is 7. A ratio of zero or less returns `display` unscaled.
int toScript(const FontInfo& font, int display, int ratio1, int ratio2)
{
    if (ratio1 <= 0 || ratio2 <= 0) return display;
    // The display position after the glyph, taken back to script pixels
    // rounding up, so that the scaled-down position is exactly that pixel.
    const long long used = usedWidth(font);
    const long long start = used * ratio1 / ratio2;
    const long long end = start + display;
    const long long end_script = (end * ratio2 + ratio1 - 1) / ratio1;
    return clampInt(end_script - used);
}

void advance(FontInfo& font, int width)
{
    const int t = font.tateyoko_mode == 1 ? 1 : 0;
    // Taken before the cursor moves, because usedWidth depends on it. With pitch 24 at the line
    // start, a width of 9 gives cursor 1 (12 pixels) and line_offset -3, which add up to 9 again.
    const long long target = static_cast<long long>(usedWidth(font)) + width;
    font.advanceCharInHankaku(1);
    font.line_offset[t] = clampInt(target - cellPixels(font, font.cursor[t]));
}

int characterLength(const char* p)
{
    if (p[0] == '\0' || p[0] == '\n') return 0;
    if (Encoding::current().isLeadByte(static_cast<unsigned char>(p[0])) && p[1] != '\0' && p[1] != '\n') return 2;
    return 1;
}

int controlLength(const char* p)
{
    switch (p[0]) {
    case '@':
    case '_':
        return 1;
    case '!': {
        // Tested before the digit forms, as `!sd` carries no number; `!w100` gives 5, and `!w`
        // without a digit gives 0.
        if (p[1] == 's' && p[2] == 'd') return 3;
        if (p[1] != 's' && p[1] != 'w' && p[1] != 'd') return 0;
        if (!isDigit(p[2])) return 0;
        int n = 2;
        while (isDigit(p[n])) n++;
        return n;
    }
    case '#':
        // The NUL is no hex digit, so the loop stops there and reads nothing beyond a short
        // string.
        for (int i = 1; i <= 6; i++)
            if (!isHex(p[i])) return 0;
        return 7;
    default:
        return 0;
    }
}

}  // namespace english

bool english::opensRuby(const char* after_paren)
{
    for (const char* p = after_paren; *p && *p != '\n' && *p != ')'; ++p) {
        if (*p == '/') return true;
        // Steps over the whole pair so that a trail byte is not tested by itself. A lead byte
        // before the line end moves one byte only, which lets the loop see that end.
        if (Encoding::current().isLeadByte(static_cast<unsigned char>(*p)) && p[1] && p[1] != '\n') ++p;
    }
    return false;
}
