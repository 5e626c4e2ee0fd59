// The byte encoding of a game's text: script, file names, archive entries
// and the window caption. Shift_JIS unless the player asks for GBK.
//
// Every test of a lead byte and every conversion of a character to Unicode
// asks the encoding of the running game, Encoding::current(), which is
// chosen once from the command line before the script is loaded.
#pragma once

#include <string>

class Encoding {
public:
    enum Kind { SHIFT_JIS, GBK };

    static const Encoding& shiftJis();
    static const Encoding& gbk();
    // "sjis", "shift_jis", "cp932" or "gbk", "cp936" (any case); null for
    // any other name.
    static const Encoding* byName(const char* name);

    static const Encoding& current() { return current_encoding ? *current_encoding : shiftJis(); }
    static void select(const Encoding& encoding) { current_encoding = &encoding; }
    // The encoding select() chose, null before it was called: a cheap test
    // of whether the choice changed, for a reader that keeps tables made
    // for current().
    static const Encoding* selected() { return current_encoding; }

    Kind kind() const { return encoding_kind; }
    const char* name() const { return encoding_kind == GBK ? "gbk" : "sjis"; }

    // A byte that starts a two-byte character.
    bool isLeadByte(unsigned char c) const { return lead_bytes[c] != 0; }

    // The UTF-16 code of a one-byte (code < 0x100) or two-byte
    // (lead << 8 | trail) character; 0 for a code without a character
    // (0xFFFF for the Shift_JIS cells the table marks so).
    unsigned short toUtf16(unsigned short code) const;

    // A NUL-terminated string of this encoding in UTF-8; bytes that do not
    // convert are dropped and `ok` (optional) says whether every one did.
    std::string toUtf8(const char* text, bool* ok = nullptr) const;

    // Two-byte forms of the full-width space, digits and minus sign, which
    // the engine writes into text itself (indentation, numbers in text).
    const char* fullWidthSpace() const { return full_width_space; }
    const char* fullWidthDigit(int digit) const { return full_width_digits + 2 * digit; }
    const char* fullWidthMinus() const { return full_width_minus; }

    // A two-byte sign at p that must not start a line: the ideographic
    // comma and full stop, the full-width question and exclamation marks,
    // the prolonged sound mark and the closing corner brackets.
    bool isLineStartForbidden(const char* p) const;

private:
    explicit Encoding(Kind kind);

    static const Encoding* current_encoding;

    Kind encoding_kind;
    unsigned char lead_bytes[256];
    char full_width_space[3];
    char full_width_digits[21];
    char full_width_minus[3];
};
