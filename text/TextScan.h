// Byte-level scanning of display text in the game's encoding: the signs
// that must not start a line, name tags and the pieces of a tag.
#pragma once

#include "text/Encoding.h"

namespace textscan {

// The ideographic comma and full stop, the full-width question and
// exclamation marks, the prolonged sound mark and the closing corner
// brackets (in Shift_JIS 0x81 followed by A B H I [ v x): a line never
// starts with one.
inline bool isLineStartForbidden(const char* p) { return Encoding::current().isLineStartForbidden(p); }

// A name tag at the start of `s`: `[` (or, with `zenkakko`, the full-width
// 0x81 0x79) up to the first `]` (with `zenkakko` also 0x81 0x7A), two-byte
// characters taken whole. True when the tag is closed before the end of the
// line; then the tag's bytes are s[*begin .. *begin + *length) and the text
// goes on at s + *end.
bool findNameTag(const char* s, bool zenkakko, int* begin, int* length, int* end);

// Length of the next `/`-separated piece of a tag at p, two-byte characters
// taken whole.
int tagPieceLength(const char* p);

}  // namespace textscan
