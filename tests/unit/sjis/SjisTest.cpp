#include <gtest/gtest.h>

#include "text/Sjis.h"

namespace {

struct Case {
    unsigned short code;
    unsigned short ucs;
};

TEST(Sjis, TableMapsKnownCharacters)
{
    const Case cases[] = {
        {0x82A0, 0x3042},  // hiragana a
        {0x8140, 0x3000},  // ideographic space
        {0x889F, 0x4E9C},  // first level-1 kanji
        {0x8150, 0x203E},  // pinned forms
        {0x815C, 0x2500},
        {0x815F, 0xFF3C},
        {0x8160, 0xFF5E},
        {0x817C, 0xFF0D},
        {0xFC5A, 0x9B1D},
        {0x0041, 0x0041},  // ASCII keeps its value
        {0x00B1, 0xFF71},  // half-width katakana
        {0x8000, 0},       // below the table
        {0xFCFD, 0},       // above the table
        {0x817F, 0},       // trail byte 0x7F is never a character
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sjis::toUtf16(c.code), c.ucs) << std::hex << c.code;
    }
}

TEST(Sjis, WindowsCodesMapAsOnWindows)
{
    // Games are written on Windows (code page 932): its characters where it
    // has one, JIS X 0213 where it has none, its private-use area left out.
    const Case cases[] = {
        {0x8161, 0x2225},  // parallel to (JIS X 0213: double vertical line)
        {0x81CA, 0xFFE2},  // full-width not sign
        {0x8754, 0x2160},  // row 13: Roman numeral one
        {0x879A, 0x2235},  // row 13: because
        {0xED40, 0x7E8A},  // NEC-selected IBM extension, row 89
        {0xEEF9, 0xFFE2},  // row 92
        {0xFA40, 0x2170},  // IBM extension: small Roman numeral one
        {0xFAB1, 0xFA11},  // the compatibility kanji of Yamazaki
        {0xFBFC, 0x9AD9},  // the "ladder" form of taka
        {0x8540, 0x20AC},  // no character on Windows: JIS X 0213's euro sign
        {0xF040, 0},       // private use on Windows, none in JIS X 0213 either
        {0x8150, 0x203E},  // pinned codes stay pinned
        {0xFC5A, 0x9B1D},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sjis::toUtf16(c.code), c.ucs) << std::hex << c.code;
    }
}

TEST(Sjis, AdditionsOf2004GiveNoCharacter)
{
    // Plane 1, row 14 cell 1 is one of the characters added in 2004; the
    // table marks it (and unassigned cells) 0xFFFF, which no font draws.
    EXPECT_EQ(sjis::toUtf16(0x879F), 0xFFFF);
    bool ok = true;
    EXPECT_EQ(sjis::toUtf8("\x87\x9f", &ok), "");
    EXPECT_FALSE(ok);
}

TEST(Sjis, ReverseMappingRoundTrips)
{
    for (unsigned short code : {0x82A0, 0x889F, 0x8140, 0x0041, 0x00B1}) {
        unsigned short ucs = sjis::toUtf16(code);
        ASSERT_NE(ucs, 0);
        EXPECT_EQ(sjis::fromUtf16(ucs), code);
    }
    EXPECT_EQ(sjis::fromUtf16(0xFFFE), 0);
}

TEST(Sjis, ToUtf8)
{
    bool ok = false;
    EXPECT_EQ(sjis::toUtf8("\x82\xa0" "a.txt", &ok), "\xe3\x81\x82" "a.txt");
    EXPECT_TRUE(ok);
    // A lead byte at the very end cannot convert.
    EXPECT_EQ(sjis::toUtf8("ab\x82", &ok), "ab");
    EXPECT_FALSE(ok);
}

}  // namespace
