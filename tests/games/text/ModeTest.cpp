// Automode at the click points of the text, and vertical writing as it
// stands on the screen.
//
// Automode timings are read with `gettimer` inside the game and checked only
// against bounds: a click point in automode must not end before its time,
// and must end by itself well before the test's generous upper limit. The
// feeder waits for a marker (an unknown command names itself on standard
// error) before it counts its delay, so its delays are lower bounds of what
// the game measures.
#include "tests/support/GameHarness.h"
#include "tests/support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

using gametest::GameDir;
using gametest::Image;
using gametest::Rgb;
using gametest::RunOptions;
using gametest::RunResult;
using gametest::runGame;

namespace {

const std::string A = "\x82\xa0";  // hiragana a
const std::string I = "\x82\xa2";  // hiragana i
const std::string U = "\x82\xa4";  // hiragana u

// Far above any automode wait used here: a click point that has not ended
// by then is taken as waiting for input.
const int SLOW_LIMIT_MS = 2500;

// A timed wait counts down by the steps of the running animations (here the
// click cursor, 160 ms a cell), so it may end up to one step before its
// time; 20 ms more absorb the timer's rounding.
const int EARLY_SLACK_MS = 160 + 20;

RunResult play(const std::string& script, std::vector<gametest::FeedStep> input)
{
    GameDir game;
    gametest::writeClickCursors(game);
    game.script(script);
    RunOptions options;
    options.input = std::move(input);
    options.timeout_ms = 15000;
    return runGame(game, options);
}

}  // namespace

// The 'a' key answers the first click point and turns automode on; the next
// one ends by itself after `automode_time`. A click during the third only
// ends automode (the click point keeps waiting until a second click), and
// the fourth waits for input like any other.
TEST(Automode, KeyTurnsItOnAndAClickTurnsItOff)
{
    const int auto_ms = 500;
    const int first_click_ms = 150, second_click_ms = 900, last_click_ms = 1000;
    RunResult r = play("*define\nmode_ext\ngame\n*start\ntextspeed 0\n"
                       "automode_time " + std::to_string(auto_ms) + "\n"
                       "ready_one\n" + A + "@\n"
                       "resettimer\n" + I + "@\n"
                       "gettimer %1\nisskip %2\n"
                       "resettimer\nready_three\n" + U + "@\n"
                       "gettimer %3\nisskip %4\n"
                       "resettimer\nready_four\n" + A + "@\n"
                       "gettimer %5\nisskip %6\nmov %7, 1\nend\n",
                       {gametest::keyUp(SDLK_a, 200, "ready_one"),
                        gametest::leftClick(first_click_ms, "ready_three"),
                        gametest::leftClick(second_click_ms),
                        gametest::leftClick(last_click_ms, "ready_four")});
    ASSERT_TRUE(r.exited) << r.describe();
    ASSERT_EQ(r.status, 0) << r.describe();
    ASSERT_EQ(r.number(7), 1) << r.describe();
    EXPECT_TRUE(gametest::contains(r.out, "change to automode")) << r.out;

    // Passed by itself, neither at once nor waiting for the click the
    // feeder keeps for the third click point.
    EXPECT_GE(r.number(1), auto_ms - EARLY_SLACK_MS);
    EXPECT_LT(r.number(1), SLOW_LIMIT_MS);
    EXPECT_EQ(r.number(2), 2) << "automode on after the 'a' key";

    // The first click did not end the wait, nor did the automode timer that
    // was already running: only the second click did.
    EXPECT_GE(r.number(3), first_click_ms + second_click_ms - 20);
    EXPECT_EQ(r.number(4), 0) << "automode off after the click";

    EXPECT_GE(r.number(5), last_click_ms - 20);
    EXPECT_EQ(r.number(6), 0);
}

// A key ends automode just as a click does.
TEST(Automode, AnyKeyTurnsItOff)
{
    const int key_ms = 100, click_ms = 900;
    RunResult r = play("*define\nmode_ext\ngame\n*start\ntextspeed 0\nautomode_time 300\n"
                       "menu_automode\nisskip %1\n"
                       "resettimer\nready_one\n" + A + "@\n"
                       "gettimer %2\nisskip %3\nmov %4, 1\nend\n",
                       {gametest::keyUp(SDLK_x, key_ms, "ready_one"), gametest::leftClick(click_ms)});
    ASSERT_TRUE(r.exited) << r.describe();
    ASSERT_EQ(r.status, 0) << r.describe();
    ASSERT_EQ(r.number(4), 1) << r.describe();
    EXPECT_EQ(r.number(1), 2);
    EXPECT_GE(r.number(2), key_ms + click_ms - 20);
    EXPECT_EQ(r.number(3), 0);
}

// The automode wait of a click point, fixed or per character drawn since
// the last click point.
TEST(Automode, ClickPointEndsAfterTheAutomodeTime)
{
    struct Case {
        const char* name;
        int automode_time;
        std::string text;  // ends in a click point
        int expected_ms;
    };
    const Case cases[] = {
        {"fixed", 500, A + I + "@", 500},
        {"per character", -120, A + I + U + A + I + "@", 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r = play("*define\nmode_ext\ngame\n*start\ntextspeed 0\n"
                           "automode_time " + std::to_string(c.automode_time) + "\n"
                           "menu_automode\nresettimer\n" + c.text + "\n"
                           "gettimer %1\nisskip %2\nmov %3, 1\nend\n",
                           {});
        ASSERT_TRUE(r.exited) << r.describe();
        ASSERT_EQ(r.status, 0) << r.describe();
        ASSERT_EQ(r.number(3), 1) << r.describe();
        EXPECT_GE(r.number(1), c.expected_ms - EARLY_SLACK_MS);
        EXPECT_LT(r.number(1), SLOW_LIMIT_MS);
        EXPECT_EQ(r.number(2), 2);
    }
}

namespace {

int difference(Rgb a, Rgb b)
{
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

}  // namespace

// In vertical writing the characters of a line run down its column, the
// first column standing at the right of the text area, and the next line of
// the script starts the column to its left.
TEST(VerticalWriting, CharactersRunDownAndColumnsRightToLeft)
{
    // Text area: top (40, 20), 4 columns of 6 cells, 24-pixel glyphs with 2
    // pixels between cells: cells 26 pixels apart both ways.
    const int top_x = 40, top_y = 20, pitch = 26, columns = 4, cells = 6;
    GameDir game;
    gametest::writeClickCursors(game);
    game.script(";mode320\n*define\ngame\n*start\n"
                "bg \"#c8783c\",1\n"
                "setwindow 40,20,4,6,24,24,2,2,0,0,0,\"#80a060\",20,10,299,219\n"
                "tateyoko 1\n"
                "textspeed 0\n"
                "text_ready\n" +
                A + I + "\n" + U + "@\n"
                "getscreenshot 320,240\n"
                "savescreenshot \"shot.bmp\"\n"
                "end\n");
    RunOptions options;
    options.input = {gametest::leftClick(500, "text_ready")};
    RunResult r = runGame(game, options);
    ASSERT_TRUE(r.exited) << r.describe();
    ASSERT_EQ(r.status, 0) << r.describe();

    const Image shot = gametest::loadBmp(game.path() + "/shot.bmp");
    ASSERT_EQ(shot.w, 320) << r.describe();
    ASSERT_EQ(shot.h, 240);

    // The darkened window just left of the text area stands for the bare
    // window; glyphs differ from it by far more.
    const Rgb bare = shot.at(top_x - 10, top_y + 10);

    // Cells by (column from the left, cell from the top).
    auto glyphPixels = [&](int column, int cell) {
        int n = 0;
        for (int y = top_y + cell * pitch; y < top_y + (cell + 1) * pitch; ++y)
            for (int x = top_x + column * pitch; x < top_x + (column + 1) * pitch; ++x)
                if (difference(shot.at(x, y), bare) > 60) ++n;
        return n;
    };
    struct Cell {
        int column, cell;
        bool written;
    };
    const int right = columns - 1;
    const Cell expected[] = {
        {right, 0, true},      // A
        {right, 1, true},      // I, below A
        {right - 1, 0, true},  // U, the next line: the column to the left
        {right, 2, false},     {right - 1, 1, false}, {right - 2, 0, false},
    };
    for (const Cell& c : expected) {
        const int n = glyphPixels(c.column, c.cell);
        if (c.written)
            EXPECT_GE(n, 20) << "column " << c.column << ", cell " << c.cell;
        else
            EXPECT_EQ(n, 0) << "column " << c.column << ", cell " << c.cell;
    }

    // Nothing anywhere else in the text area, nor right of it, where the
    // second character would stand in horizontal writing.
    int stray = 0, stray_x = -1, stray_y = -1;
    for (int y = top_y; y < top_y + cells * pitch; ++y) {
        for (int x = top_x; x < top_x + (columns + 2) * pitch; ++x) {
            const int column = (x - top_x) / pitch, cell = (y - top_y) / pitch;
            const bool mine = (column == right && cell <= 1) || (column == right - 1 && cell == 0);
            // One pixel of slack for a glyph reaching past its cell.
            const bool edge = (x - top_x) % pitch == 0 || (y - top_y) % pitch == 0;
            if (mine || edge) continue;
            if (difference(shot.at(x, y), bare) > 60 && stray++ == 0) stray_x = x, stray_y = y;
        }
    }
    EXPECT_EQ(stray, 0) << "first at (" << stray_x << ", " << stray_y << ")";
}
