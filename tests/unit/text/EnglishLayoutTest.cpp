// The English layout's arithmetic: widths along the line, advances at every
// screen scale, word measuring and the sequences that take no room.
#include <gtest/gtest.h>

#include <string>

#include "text/EnglishLayout.h"

namespace {

FontInfo lineOf(int cells, int pitch)
{
    FontInfo f;
    f.top[0] = f.top[1] = 0;
    f.grid[0] = cells;
    f.grid[1] = 4;
    f.font_size[0] = f.font_size[1] = pitch;
    f.pitch[0] = f.pitch[1] = pitch;
    f.clear();
    return f;
}

TEST(EnglishLayout, AdvancesByTheGivenWidthsAndKeepsTheHalfCellCount)
{
    FontInfo f = lineOf(10, 26);
    english::advance(f, 7);
    english::advance(f, 13);
    english::advance(f, 3);
    EXPECT_EQ(english::usedWidth(f), 23);
    EXPECT_EQ(f.x(), 23);
    EXPECT_EQ(f.cursor[0], 3);
    // A full cell after proportional letters starts at their end.
    f.advanceCharInHankaku(2);
    EXPECT_EQ(english::usedWidth(f), 49);
    EXPECT_EQ(english::lineWidth(f), 260);
    EXPECT_TRUE(english::fits(f, 211));
    EXPECT_FALSE(english::fits(f, 212));
    f.newLine();
    EXPECT_EQ(english::usedWidth(f), 0);
}

TEST(EnglishLayout, ScriptWidthLandsOnTheDisplayPixelAfterTheGlyph)
{
    struct Case {
        int num, den;
    };
    // The four script spaces: 640 x 480, 800 x 600, 400 x 300, 320 x 240.
    for (const Case& c : {Case{1, 2}, Case{2, 5}, Case{4, 5}, Case{1, 1}}) {
        SCOPED_TRACE(std::to_string(c.num) + "/" + std::to_string(c.den));
        FontInfo f = lineOf(40, 26);
        int display = 0;
        for (int glyph : {7, 5, 9, 6, 6, 11, 3, 8}) {
            english::advance(f, english::toScript(f, glyph, c.num, c.den));
            display += glyph;
            // No drift however many letters stand on the line.
            EXPECT_EQ(static_cast<long long>(f.x()) * c.num / c.den, display);
        }
    }
}

TEST(EnglishLayout, WordWidthStopsAtBlanksAndSkipsSequences)
{
    auto one = [](char) { return 1; };
    struct Case {
        const char* text;
        int width;
    };
    const Case cases[] = {
        {"word rest", 4},
        {"\"I didn't\\", 2},
        {"ab@cd ef", 4},        // a click wait inside a word
        {"ab!w300cd", 4},      // a wait sequence takes no room
        {"ab!sdcd!s0e", 5},
        {"#ff0000red!", 4},
        {"no!way", 6},          // '!' that starts no sequence is a letter
        {"http://a.b/c now", 12},
        {"line/\n", 4},         // '/' at the line end joins lines
        {"ab\x82\xa0", 2},      // a two-byte character ends the word
        {"ab(x/y)", 2},
        {"tab\tnext", 3},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(english::wordWidth(c.text, one), c.width) << c.text;
}

TEST(EnglishLayout, ParenthesesOpenRubyOnlyWithASlash)
{
    EXPECT_TRUE(english::opensRuby("body/ruby)"));
    EXPECT_FALSE(english::opensRuby("sigh) and/or"));
    EXPECT_FALSE(english::opensRuby("unclosed\nnext/"));
    EXPECT_EQ(english::characterLength("\x82\xa0x"), 2);
    EXPECT_EQ(english::characterLength("ab"), 1);
    EXPECT_EQ(english::characterLength("\x82\n"), 1);
    EXPECT_EQ(english::characterLength("\n"), 0);
}

}  // namespace
