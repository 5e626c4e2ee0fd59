// Shift_JIS (code page 932) to UTF-16.
#pragma once

#include <cstddef>
#include <string>

namespace sjis {

// True for a byte that starts a two-byte character in script text, names and
// archive entries: 0x80-0x9F and 0xE0-0xFF (0xA0-0xDF are half-width katakana).
inline bool isLeadByte(unsigned char c) { return (c >= 0x80 && c <= 0x9F) || c >= 0xE0; }

// The UTF-16 code of a one-byte (code < 0x100) or two-byte (lead << 8 | trail)
// Shift_JIS character; 0 for codes outside the table or cells it leaves out,
// 0xFFFF for cells the table marks as having no character.
unsigned short toUtf16(unsigned short code);

// The Shift_JIS code of a UTF-16 character; 0 when it has none.
unsigned short fromUtf16(unsigned short ucs);

// Converts a NUL-terminated Shift_JIS string to UTF-8; bytes that are not
// Shift_JIS are dropped. `ok` (optional) tells whether every byte converted.
std::string toUtf8(const char* text, bool* ok = nullptr);

}  // namespace sjis
