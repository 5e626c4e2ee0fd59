// Automode at the click points of the text, and vertical writing as it
// stands on the screen.
//
// The automode games run on the virtual clock, as replays of a route
// written here: each input arrives at the input wait it answers, at its
// time on that clock, and the timed waits between take exactly their time
// without sleeping, however loaded the machine is. Timings are read with
// `gettimer` inside the game.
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

// A timed wait counts down by the steps of the running animations (here the
// click cursor, 160 ms a cell): it ends at the first step at or after its
// time.
const int CURSOR_STEP_MS = 160;

// Plays `script` on the virtual clock with the input of `route` (lines of a
// recording: the input wait, where it began, the time and the event). Each
// character drawn and each click point is an input wait.
RunResult play(const std::string& script, const std::vector<std::string>& route)
{
    GameDir game;
    gametest::writeClickCursors(game);
    game.script(script);
    RunOptions options;
    options.arguments = {"--replay", gametest::writeRoute(game, route)};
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
    RunResult r = play("*define\nmode_ext\ngame\n*start\ntextspeed 0\n"
                       "automode_time " + std::to_string(auto_ms) + "\n"
                       "ready_one\n" + A + "@\n"               // the click point is input wait 2
                       "resettimer\n" + I + "@\n"              // 4: passes by itself
                       "gettimer %1\nisskip %2\n"
                       "resettimer\nready_three\n" + U + "@\n"  // 6
                       "gettimer %3\nisskip %4\n"
                       "resettimer\nready_four\n" + A + "@\n"   // 8
                       "gettimer %5\nisskip %6\nmov %7, 1\nend\n",
                       {"2 *start:4 200 key up a 0",
                        // The third click point begins 500 ms later, at the
                        // latest at the next step of the cursor.
                        "6 *start:11 1000 button left up 10 10", "6 *start:11 1900 button left up 10 10",
                        "8 *start:16 2900 button left up 10 10"});
    ASSERT_TRUE(r.exited) << r.describe();
    ASSERT_EQ(r.status, 0) << r.describe();
    ASSERT_EQ(r.number(7), 1) << r.describe();
    EXPECT_TRUE(gametest::contains(r.out, "change to automode")) << r.out;
    EXPECT_TRUE(gametest::contains(r.out, "replay: 4 events, ended at *start:")) << r.out;

    // Passed by itself at its time.
    EXPECT_GE(r.number(1), auto_ms);
    EXPECT_LE(r.number(1), auto_ms + CURSOR_STEP_MS);
    EXPECT_EQ(r.number(2), 2) << "automode on after the 'a' key";

    // The first click did not end the wait, nor did the automode timer that
    // was already running: only the second click did.
    const int third_begins = 200 + r.number(1);
    EXPECT_EQ(r.number(3), 1900 - third_begins);
    EXPECT_EQ(r.number(4), 0) << "automode off after the click";

    EXPECT_EQ(r.number(5), 1000);
    EXPECT_EQ(r.number(6), 0);
}

// A key ends automode just as a click does.
TEST(Automode, AnyKeyTurnsItOff)
{
    RunResult r = play("*define\nmode_ext\ngame\n*start\ntextspeed 0\nautomode_time 300\n"
                       "menu_automode\nisskip %1\n"
                       "resettimer\nready_one\n" + A + "@\n"  // the click point is input wait 2
                       "gettimer %2\nisskip %3\nmov %4, 1\nend\n",
                       {"2 *start:7 100 key up x 0", "2 *start:7 1000 button left up 10 10"});
    ASSERT_TRUE(r.exited) << r.describe();
    ASSERT_EQ(r.status, 0) << r.describe();
    ASSERT_EQ(r.number(4), 1) << r.describe();
    EXPECT_EQ(r.number(1), 2);
    // Not ended by the automode time (300 ms): by the click.
    EXPECT_EQ(r.number(2), 1000);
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
        EXPECT_GE(r.number(1), c.expected_ms);
        EXPECT_LE(r.number(1), c.expected_ms + CURSOR_STEP_MS);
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
