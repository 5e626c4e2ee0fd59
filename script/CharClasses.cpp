/*
 * Sorts each of the 256 byte values into class bits, once per encoding. The constructor fills the
 * table first and then derives ascii_plain and the lead-byte ranges from it, so that order must
 * hold; of builds both tables at its first call and hands out the matching one.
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
        // strchr also matches the terminating NUL, so '\0' is kept out first.
        if (digit || i >= 0x80 || (c != '\0' && std::strchr("\\@%/$?([!`,#\"", c))) b |= TEXT_START;
        if (encoding.isLeadByte(static_cast<unsigned char>(i))) b |= LEAD;
        if (c == '\n' || c == '\0') b |= LINE_END;
        if (!(b & (BLANK | LEAD | LINE_END)) && !std::strchr("%?$\\@", c)) b |= PLAIN;
        bits[i] = b;
    }
    for (int i = '!'; i < 0x80; i++)
        if (!(bits[i] & PLAIN) && !std::strchr("%?$\\@", i)) ascii_plain = false;

    // The runs of lead bytes.
    int from[3] = {}, to[3] = {};
    int runs = 0;
    for (int i = 0; i < 256 && runs <= 2; i++) {
        if (!(bits[i] & LEAD)) continue;
        if (runs > 0 && to[runs - 1] == i - 1) {
            to[runs - 1] = i;
            continue;
        }
        if (runs < 3) from[runs] = to[runs] = i;
        runs++;
    }
    if (runs == 1) {
        from[1] = from[0];
        to[1] = to[0];
    }
    leads_ranged = (runs == 1 || runs == 2) && to[0] - from[0] < 127 && to[1] - from[1] < 127;
    if (leads_ranged) {
        for (int r = 0; r < 2; r++) {
            // from maps to -128, to to -128 + (to - from).
            lead_bias[r] = static_cast<int8_t>(static_cast<uint8_t>(0x80 - from[r]));
            // For a range 0x81 to 0x9f the bias is -1 and the limit -128 + 31 = -97: 0x9f maps to
            // -98, inside, and 0xa0 to -97, outside.
            lead_limit[r] = static_cast<int8_t>(-128 + (to[r] - from[r] + 1));
        }
    }
}

const CharClasses& CharClasses::of(const Encoding& encoding)
{
    static const CharClasses shift_jis(Encoding::shiftJis());
    static const CharClasses gbk(Encoding::gbk());
    // Every kind other than GBK gets the Shift JIS table.
    return encoding.kind() == Encoding::GBK ? gbk : shift_jis;
}
