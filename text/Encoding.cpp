/*
 * Turns Shift_JIS or GBK bytes into UTF-16 and UTF-8 and answers byte-level questions about them.
 * Each encoding is one object whose constructor fills its lead-byte table and full-width signs,
 * which do not change afterwards. toUtf8 splits a string into characters with that table and
 * passes each through toUtf16; isLineStartForbidden needs toUtf16 for GBK only.
 */
#include "text/Encoding.h"

#include <cstring>

#include "text/GbkTable.h"
#include "text/Sjis.h"

namespace {

// Three bytes are the longest form needed, as toUtf8 passes 16-bit codes: 0x3042 becomes E3 81 82.
void appendUtf8(std::string& out, unsigned ucs)
{
    if (ucs < 0x80) {
        out += static_cast<char>(ucs);
    }
    else if (ucs < 0x800) {
        out += static_cast<char>(0xC0 | (ucs >> 6));
        out += static_cast<char>(0x80 | (ucs & 0x3F));
    }
    else {
        out += static_cast<char>(0xE0 | (ucs >> 12));
        out += static_cast<char>(0x80 | ((ucs >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ucs & 0x3F));
    }
}

// Folds the case of `a` alone, so `b` has to be given in lower case. The last comparison holds
// only when both strings end together: "gbk2" does not match "gbk".
bool sameName(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        char x = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
        if (x != *b) return false;
    }
    return *a == *b;
}

}  // namespace

// Null until a game selects one: Shift_JIS.
const Encoding* Encoding::current_encoding = nullptr;

Encoding::Encoding(Kind kind) : encoding_kind(kind)
{
    for (int c = 0; c < 256; ++c) {
        lead_bytes[c] = kind == GBK ? (c >= 0x81 && c <= 0xFE)
                                    : sjis::isLeadByte(static_cast<unsigned char>(c));
    }
    if (kind == GBK) {
        std::memcpy(full_width_space, "\xA1\xA1", 3);
        // Ten two-byte digits and the NUL make 21 bytes; fullWidthDigit(3) points at offset 6.
        std::memcpy(full_width_digits, "\xA3\xB0\xA3\xB1\xA3\xB2\xA3\xB3\xA3\xB4\xA3\xB5\xA3\xB6\xA3\xB7\xA3\xB8\xA3\xB9",
                    21);
        std::memcpy(full_width_minus, "\xA3\xAD", 3);
    }
    else {
        std::memcpy(full_width_space, "\x81\x40", 3);
        std::memcpy(full_width_digits, "\x82\x4f\x82\x50\x82\x51\x82\x52\x82\x53\x82\x54\x82\x55\x82\x56\x82\x57\x82\x58",
                    21);
        std::memcpy(full_width_minus, "\x81\x7c", 3);
    }
}

const Encoding& Encoding::shiftJis()
{
    // Built on the first call and kept until exit, so select can hold its address.
    static const Encoding encoding(SHIFT_JIS);
    return encoding;
}

const Encoding& Encoding::gbk()
{
    static const Encoding encoding(GBK);
    return encoding;
}

const Encoding* Encoding::byName(const char* name)
{
    if (!name) return nullptr;
    if (sameName(name, "sjis") || sameName(name, "shift_jis") || sameName(name, "cp932")) return &shiftJis();
    if (sameName(name, "gbk") || sameName(name, "cp936")) return &gbk();
    return nullptr;
}

unsigned short Encoding::toUtf16(unsigned short code) const
{
    if (encoding_kind == SHIFT_JIS) return sjis::toUtf16(code);
    if (code < 0x80) return code;
    if (code < 0x100) return 0;  // a lead byte alone
    const unsigned lead = code >> 8, trail = code & 0xFF;
    if (lead < gbk::kFirstLead || lead > gbk::kLastLead || trail < gbk::kFirstTrail || trail > gbk::kLastTrail)
        return 0;
    // Each lead byte has a row of 191 cells: 0xB0A1 lies at 47 * 191 + 97 = 9074. The range test
    // above keeps the unsigned differences from wrapping to an index outside the table.
    return gbk::kTwoByteTable[(lead - gbk::kFirstLead) * gbk::kTrailCount + (trail - gbk::kFirstTrail)];
}

std::string Encoding::toUtf8(const char* text, bool* ok) const
{
    std::string out;
    bool all = true;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    while (*p) {
        unsigned short ucs;
        if (isLeadByte(*p)) {
            // A lead byte right before the NUL ends the conversion, since a step of two bytes
            // would pass the terminator.
            if (p[1] == 0) {
                all = false;
                break;
            }
            ucs = toUtf16(static_cast<unsigned short>((p[0] << 8) | p[1]));
            p += 2;
        }
        else {
            ucs = toUtf16(*p);
            p += 1;
        }
        // The pointer has already moved on, so only this character is dropped and the rest still
        // converts.
        if (ucs == 0 || ucs == 0xFFFF) {
            all = false;
            continue;
        }
        appendUtf8(out, ucs);
    }
    if (ok) *ok = all;
    return out;
}

bool Encoding::isLineStartForbidden(const char* p) const
{
    const unsigned char* t = reinterpret_cast<const unsigned char*>(p);
    if (encoding_kind == SHIFT_JIS) {
        if (t[0] != 0x81) return false;
        // The trail bytes are written as ASCII characters: 'A' is 0x41, so the first case is the
        // pair 0x81 0x41, the ideographic comma.
        switch (t[1]) {
        case 'A': case 'B': case 'H': case 'I': case '[': case 'v': case 'x': return true;
        default: return false;
        }
    }
    if (!isLeadByte(t[0]) || t[1] == 0) return false;
    switch (toUtf16(static_cast<unsigned short>((t[0] << 8) | t[1]))) {
    case 0x3001: case 0x3002: case 0xFF1F: case 0xFF01: case 0x30FC: case 0x300D: case 0x300F: return true;
    default: return false;
    }
}
