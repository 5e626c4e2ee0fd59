/*
 * Fills a table of class bits for the 256 byte values, one table per encoding, shared by all
 * callers of of().
 */
#include "script/CharClasses.h"

#include "text/Encoding.h"

#include <cstring>

CharClasses::CharClasses(const Encoding& encoding)
{
    for (int i = 0; i < 256; i++) {
        const char c = static_cast<char>(i);
        uint8_t b = 0;
        const bool lower = c >= 'a' && c <= 'z';
        const bool upper = c >= 'A' && c <= 'Z';
        const bool digit = c >= '0' && c <= '9';
        if (c == ' ' || c == '\t') b |= BLANK;
        if (digit) b |= DIGIT;
        if (lower || upper || digit || c == '_') b |= NAME;
        if (upper) b |= UPPER;
        // strchr also finds the terminating NUL, so '\0' is ruled out first.
        if (digit || i >= 0x80 || (c != '\0' && std::strchr("\\@%/$?([!`,#\"", c))) b |= TEXT_START;
        if (encoding.isLeadByte(static_cast<unsigned char>(i))) b |= LEAD;
        if (c == '\n' || c == '\0') b |= LINE_END;
        // NUL carries LINE_END and so fails before strchr could match it.
        if (!(b & (BLANK | LEAD | LINE_END)) && !std::strchr("%?$\\@", c)) b |= PLAIN;
        bits[i] = b;
    }
    for (int i = '!'; i < 0x80; i++)
        if (!(bits[i] & PLAIN) && !std::strchr("%?$\\@", i)) ascii_plain = false;
}

const CharClasses& CharClasses::of(const Encoding& encoding)
{
    // Built on first use and kept; a kind other than GBK gets the Shift_JIS table.
    static const CharClasses shift_jis(Encoding::shiftJis());
    static const CharClasses gbk(Encoding::gbk());
    return encoding.kind() == Encoding::GBK ? gbk : shift_jis;
}
