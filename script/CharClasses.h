// What the tokenizer needs to know of each byte, in one table per text
// encoding: a byte's class bits are read with one load instead of a chain of
// comparisons and a call to the encoding for every byte of the script.
#pragma once

#include <cstdint>

class Encoding;

class CharClasses {
public:
    enum : uint8_t {
        BLANK = 1 << 0,       // ' ' and '\t'
        DIGIT = 1 << 1,       // '0'-'9'
        NAME = 1 << 2,        // letters, digits and '_': the body of a name
        UPPER = 1 << 3,       // 'A'-'Z', lowered in names
        TEXT_START = 1 << 4,  // digits, every byte from 0x80 up and the signs that open display text
        LEAD = 1 << 5,        // the first byte of a two-byte character in the encoding
        LINE_END = 1 << 6,    // '\n' and the NUL that ends the script
        // Copied into a text token as it is: none of the bytes above that
        // text treats apart (lead bytes, line ends, blanks), no variable
        // sign ('%', '?', '$') and no click wait ('\\', '@').
        PLAIN = 1 << 7,
    };

    // The table of an encoding, built from its own lead-byte test.
    static const CharClasses& of(const Encoding& encoding);

    uint8_t operator[](char c) const { return bits[static_cast<unsigned char>(c)]; }
    bool has(char c, uint8_t mask) const { return (bits[static_cast<unsigned char>(c)] & mask) != 0; }
    // A letter or '_': what a name starts with.
    bool startsName(char c) const { return startsName((*this)[c]); }
    static bool startsName(uint8_t cls) { return (cls & (NAME | DIGIT)) == NAME; }
    // Whether every byte from '!' to 0x7f but the variable signs and click
    // waits is PLAIN, as a 16-byte copy that tests for those alone assumes.
    bool asciiIsPlain() const { return ascii_plain; }
    static char lowerName(char c, uint8_t cls) { return (cls & UPPER) ? static_cast<char>(c + ('a' - 'A')) : c; }

    // The lead bytes as two ranges (the same one twice where there is one),
    // for a test of 16 bytes at a time: a byte b is in range i where
    // b + lead_bias[i] (wrapping) is below lead_limit[i] as a signed byte.
    // False where they are not two ranges of fewer than 128 bytes.
    bool leadsRanged() const { return leads_ranged; }
    int8_t leadBias(int i) const { return lead_bias[i]; }
    int8_t leadLimit(int i) const { return lead_limit[i]; }

private:
    explicit CharClasses(const Encoding& encoding);

    uint8_t bits[256];
    bool ascii_plain = true;
    bool leads_ranged = false;
    int8_t lead_bias[2] = {};
    int8_t lead_limit[2] = {};
};
