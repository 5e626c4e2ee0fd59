// Text sprites (strsp, logsp, logsp2): each cell is drawn in its own colour,
// and a new text sprite takes its size from its own arguments.
#include "tests/support/GameHarness.h"
#include "tests/support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <string>

using gametest::GameDir;
using gametest::Image;
using gametest::RunResult;
using gametest::runGame;

namespace {

const std::string A = "\x82\xa0";  // hiragana a

std::string game(const std::string& body) { return ";mode320\n*define\ngame\n*start\n" + body + "end\n"; }

// `cell` only marks the sprite's area; changing a hidden, empty sprite lets
// the print show it.
std::string shot(const std::string& name)
{
    return "vsp 999,0\nprint 1\ngetscreenshot 320,240\nsavescreenshot \"" + name + "\"\n";
}

// Counts the lit pixels of a box of the shot (on black) by the channel that
// rules them.
struct Lit {
    int red = 0, blue = 0;
};
Lit litPixels(const Image& image, int x0, int y0, int w, int h)
{
    Lit lit;
    for (int y = y0; y < y0 + h && y < image.h; y++)
        for (int x = x0; x < x0 + w && x < image.w; x++) {
            const gametest::Rgb& c = image.at(x, y);
            if (c.r > 64 && c.b < 32) lit.red++;
            if (c.b > 64 && c.r < 32) lit.blue++;
        }
    return lit;
}

}  // namespace

TEST(TextSprite, EachCellIsDrawnInItsOwnColour)
{
    // Two cells, red then blue, for each of the three commands; the shot
    // after `cell n, 1` must show blue glyphs only, the first shot red only.
    struct Case {
        const char* name;
        std::string command;
    } cases[] = {
        {"strsp", "strsp 1, \"" + A + A + "\", 10, 10, 4, 1, 24, 24, 0, 0, 0, 0, \"#ff0000\", \"#0000ff\"\n"},
        {"logsp", "logsp 1, \"" + A + A + "\", 10, 10, \"#ff0000\", \"#0000ff\"\n"},
        {"logsp2", "logsp2 1, \"" + A + A + "\", 10, 10, 24, 24, 0, 0, \"#ff0000\", \"#0000ff\"\n"},
    };
    for (const Case& c : cases) {
        GameDir dir;
        dir.script(game(c.command + shot("first.bmp") + "cell 1, 1\n" + shot("second.bmp")));
        gametest::writeClickCursors(dir);
        RunResult r = runGame(dir);
        ASSERT_EQ(r.status, 0) << c.name << ": " << r.describe();
        Image first = gametest::loadBmp(dir.path() + "/first.bmp");
        Image second = gametest::loadBmp(dir.path() + "/second.bmp");
        ASSERT_FALSE(first.empty() || second.empty()) << c.name;
        Lit one = litPixels(first, 0, 0, 160, 60), two = litPixels(second, 0, 0, 160, 60);
        EXPECT_GT(one.red, 20) << c.name;
        EXPECT_EQ(one.blue, 0) << c.name;
        EXPECT_GT(two.blue, 20) << c.name;
        EXPECT_EQ(two.red, 0) << c.name;
    }
}

TEST(TextSprite, NewStrspStartsFromItsOwnSize)
{
    // Sprite 3 held a text tag with 40-pixel glyphs first; its strsp must
    // come out as large as the same strsp on the untouched sprite 2.
    const std::string args = "\"" + A + A + "\", 0, 0, 4, 1, 12, 12, 1, 1, 0, 0\n";
    GameDir dir;
    dir.script(game("lsp 3, \":s/40,40,0;#ffffff" + A + A + A + "\", 0, 0\n"
                    "getspsize 3, %5, %6\n"
                    "strsp 2, " + args + "strsp 3, " + args +
                    "getspsize 2, %1, %2\ngetspsize 3, %3, %4\n"));
    gametest::writeClickCursors(dir);
    RunResult r = runGame(dir);
    ASSERT_EQ(r.status, 0) << r.describe();
    ASSERT_GT(r.number(5), r.number(1)) << "the tag's picture is the larger one";
    // A text sprite spans its grid up to the start of the last column, plus
    // one pixel: three 13-pixel pitches.
    EXPECT_EQ(r.number(1), 3 * 13 + 1);
    EXPECT_EQ(r.number(3), r.number(1));
    EXPECT_EQ(r.number(4), r.number(2));
}
