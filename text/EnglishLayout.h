// The layout of single-byte text in the English text mode.
//
// Each single-byte character is one character (no pairing) and moves the
// writing position by the font's own advance width for its glyph, so
// proportional and fixed fonts both look as designed; two-byte characters
// keep their full cell. The position along the line stays in the FontInfo:
// the cursor still counts one half cell per single-byte character (so that
// line-empty tests and updated areas keep working), and `line_offset` holds
// the difference to the real width. A word (a run of non-blank single-byte
// characters) that does not fit moves whole to the next line. Vertical
// writing keeps the cell layout.
#pragma once

#include "text/FontInfo.h"

namespace english {

// Script pixels used along the current line, and the line's full width.
int usedWidth(const FontInfo& font);
int lineWidth(const FontInfo& font);

// Whether `width` more script pixels fit on the current line.
bool fits(const FontInfo& font, int width);

// True when the layout is proportional for this font (horizontal writing).
inline bool isProportional(const FontInfo& font) { return font.tateyoko_mode != 1; }

// Script pixels of a glyph advance of `display` pixels at the screen scale
// ratio1 / ratio2, so that the next position lands on the display pixel
// right after the glyph.
int toScript(const FontInfo& font, int display, int ratio1, int ratio2);

// Moves the position past one single-byte glyph of `width` script pixels.
void advance(FontInfo& font, int width);

// The bytes one character takes at p in this mode: two for a two-byte
// character, one otherwise (never past the line end).
int characterLength(const char* p);

// The end of the word that starts at p: single-byte non-blank characters,
// the click wait `@`, `_`, and the speed, wait and colour sequences
// (`!s`, `!sd`, `!w`, `!d` with their digits, `#rrggbb`), which take no
// room. Calls `measure(c)` for each character that is drawn and returns the
// sum of its results.
template <typename Measure>
int wordWidth(const char* p, Measure measure);

// The length of a control sequence at p that takes no room in a word
// (0 when p starts none): `@`, `_`, `!sd`, `!s`/`!w`/`!d` with digits,
// `#` with six hex digits.
int controlLength(const char* p);

}  // namespace english

template <typename Measure>
int english::wordWidth(const char* p, Measure measure)
{
    int width = 0;
    while (true) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\0' || c == '\n' || c == ' ' || c == '\t' || c == '\\' || c == '(' || c >= 0x80) break;
        if (c == '/' && (p[1] == '\n' || p[1] == '\0')) break;
        const int skip = controlLength(p);
        if (skip > 0) {
            p += skip;
            continue;
        }
        width += measure(*p);
        ++p;
    }
    return width;
}

namespace english {

// Whether the `(` before `after_paren` opens a ruby group: a `/` stands
// before the closing `)` on the same line. Otherwise the parentheses are
// ordinary characters of the English text.
bool opensRuby(const char* after_paren);

}  // namespace english
