// Text lines, click points, the page log and the text commands in small
// games; the variables as they stand at exit are the oracle. Click points
// pass by themselves through `autoclick`, clicks come from the feeder where
// the wait itself is what is tested.
#include "tests/support/GameHarness.h"
#include "tests/support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using gametest::contains;
using gametest::GameDir;
using gametest::RunOptions;
using gametest::RunResult;
using gametest::runGame;

namespace {

RunResult run(const std::string& script, std::vector<gametest::FeedStep> input = {})
{
    GameDir game;
    game.script(script);
    RunOptions options;
    options.input = std::move(input);
    return runGame(game, options);
}

// A game whose *start section is `body` followed by `end`, click points
// passing after 10 ms and characters shown without pauses.
std::string game(const std::string& body, const std::string& define = "")
{
    return "*define\n" + define + "game\n*start\nautoclick 10\ntextspeed 0\n" + body + "end\n";
}

const std::string A = "\x82\xa0";   // hiragana a
const std::string I = "\x82\xa2";   // hiragana i
const std::string U = "\x82\xa4";   // hiragana u

}  // namespace

TEST(TextDisplay, HalfWidthKatakanaLinesAreShownWhole)
{
    // A line opening with a byte of 0xA0-0xDF is text like any other from
    // 0x80 up; a game-sized run of such lines stays quiet, and a line of an
    // unknown heading character read over and over is reported once.
    const std::string kana = "\xb1\xb2\xdf";
    std::string lines;
    for (int i = 0; i < 10000; i++) lines += kana + "\n";
    GameDir dir;
    dir.script(game(kana + A + "\ngettext $1\n" + lines + "*again\n-\nadd %1, 1\nif %1 < 50 goto *again\n"));
    gametest::writeClickCursors(dir);
    RunResult r = runGame(dir);
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.text(1), kana + A);
    EXPECT_EQ(r.number(1), 50);
    EXPECT_EQ(r.err, "readToken: skip unknown heading character - (2d)\n");
}

TEST(TextDisplay, PageLogAfterNewPages)
{
    RunResult r = run(game("12\\\n" + A + "34\n56@\n" + I + "\\\n" +
                           "gettext $1\n"
                           "getlog $2, 1\n"
                           "getlog $3, 2\n"
                           "getlog $4, 3\n"
                           "checkpage %1, 2\n"
                           "checkpage %2, 3\n"
                           "checkpage %3, 0\n"));
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 0) << r.describe();
    // The current page is empty after the last new page.
    // A click wait stays on its page; a new page moves on.
    EXPECT_EQ(r.text(1), "");
    EXPECT_EQ(r.text(2), A + "34\n56\n" + I);
    EXPECT_EQ(r.text(3), "12");
    EXPECT_EQ(r.text(4), "");
    EXPECT_EQ(r.number(1), 1);
    EXPECT_EQ(r.number(2), 0);
    EXPECT_EQ(r.number(3), 1);
}

TEST(TextDisplay, CurrentPageTextWithoutLineEnds)
{
    RunResult r = run(game(A + I + "\n" + U + "12\ngettext $1\ngetlog $2, 0\n"));
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.text(1), A + I + U + "12");
    EXPECT_EQ(r.text(2), A + I + "\n" + U + "12\n");
}

TEST(TextDisplay, OddLengthLineKeepsItsLastLetter)
{
    // A single byte before a two-byte character is drawn alone too.
    RunResult r = run(game("123\n45\n6" + A + "7\ngettext $1\n"));
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.text(1), "12345" + std::string("6") + A + "7");
}

TEST(TextDisplay, BrokenShiftJisAtTheLineEndIsTheLineEnd)
{
    // A lead byte before the line end, and one right at the end of the script.
    RunResult r = run(game("1\x82\ngettext $1\nmov %1, 3\n") + "\x82");
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.text(1), "1");
    EXPECT_EQ(r.number(1), 3);
}

TEST(TextDisplay, JoinedLineHasNoLineEnd)
{
    RunResult r = run(game(A + "/\n" + I + "\ngetlog $1, 0\n"));
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.text(1), A + I + "\n");
}

TEST(TextDisplay, SlashNotBeforeTheLineEndIsAScriptError)
{
    RunResult r = run(game(A + "/" + I + "\n"));
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 255);
    EXPECT_TRUE(contains(r.err, "'new line' must follow '/'.")) << r.err;
}

TEST(TextDisplay, ControlSequencesLeaveNoTraceInTheLog)
{
    RunResult r = run(game(A + "!s0" + I + "!w1" + U + "!d1#ff0000" + A + "!sd_" + I + "@" + U + "\ngetlog $1, 0\n"));
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.text(1), A + I + U + A + I + U + "\n");
}

TEST(TextDisplay, RubyGroupInTheLog)
{
    RunResult r = run(game("(" + A + I + "/" + U + U + U + U + ")" + A + "\n(" + I + ")" + U + "\ngetlog $1, 0\n",
                           "rubyon\n"));
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 0) << r.describe();
    // A group without '/' shows its body; the text after a group goes on.
    EXPECT_EQ(r.text(1), "(" + A + I + "/" + U + U + U + U + ")" + A + "\n(" + I + ")" + U + "\n");
}

TEST(TextDisplay, ClickWaitHoldsUntilAClick)
{
    // Without autoclick the click point waits for the player.
    GameDir g;
    g.script("*define\ngame\n*start\ntextspeed 0\n" + A + "@\nmarker_after\nmov %1, 1\nend\n");
    RunOptions options;
    options.input = {gametest::leftClick(400, "Display:")};
    auto start = std::chrono::steady_clock::now();
    RunResult r = runGame(g, options);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.number(1), 1);
    EXPECT_GE(ms, 400);

    // Without the click the script never gets past the wait.
    RunOptions idle;
    idle.timeout_ms = 1500;
    RunResult stuck = runGame(g, idle);
    EXPECT_TRUE(stuck.timed_out) << stuck.describe();
    EXPECT_FALSE(contains(stuck.err, "marker_after")) << stuck.err;
}

TEST(TextCommands, PuttextWaitsAtItsClickPointAndFinishes)
{
    RunResult r = run(game("mov $5, \"" + A + "12@" + I + "\"\nputtext $5\ngetlog $1, 0\nmov %1, 1\n"));
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.text(1), A + "12" + I + "\n");
    EXPECT_EQ(r.number(1), 1);
}

TEST(TextCommands, BrAndTextclear)
{
    RunResult r = run(game(A + "/\nbr\n" + I + "\ntextclear\n" + U + "\ngetlog $1, 1\ngetlog $2, 0\n"));
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.text(1), A + "\n" + I + "\n");
    EXPECT_EQ(r.text(2), U + "\n");
}

TEST(TextCommands, PretextgosubReadsTheNameTag)
{
    RunResult r = run(
        "*define\npretextgosub *pre\ngame\n*start\nautoclick 10\ntextspeed 0\n"
        "[Name/12]" + A + I + "\n"
        "gettext $2\ngettaglog $3, 0\n"
        "[One][Two]" + U + "\n"
        "end\n"
        "*pre\ninc %1\ngettag $1, %2\nreturn\n");
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 0) << r.describe();
    // Once for the first line, twice for the line with two tags.
    EXPECT_EQ(r.number(1), 3);
    EXPECT_EQ(r.text(1), "Two");
    EXPECT_EQ(r.number(2), 0);
    EXPECT_EQ(r.text(2), A + I);
    EXPECT_EQ(r.text(3), "Name/12");
}

TEST(TextCommands, GettagSplitsTheTag)
{
    RunResult r = run(
        "*define\npretextgosub *pre\ngame\n*start\nautoclick 10\ntextspeed 0\n"
        "[Name/12]" + A + "\nend\n"
        "*pre\ngettag $1, %2, $3\nreturn\n");
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.text(1), "Name");
    EXPECT_EQ(r.number(2), 12);
    EXPECT_EQ(r.text(3), "");
}

TEST(TextCommands, GettagOutsideASubroutineIsAScriptError)
{
    RunResult r = run(game("gettag $1\n"));
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 255);
    EXPECT_TRUE(contains(r.err, "gettag: not in a subroutine, i.e. pretextgosub")) << r.err;
}

TEST(TextCommands, TextgosubAtALineEndCallsTheSubroutine)
{
    RunResult r = run(
        "*define\ntextgosub *tg\ngame\n*start\ntextspeed 0\n" + A + "@\n" + I + "\\\nend\n"
        "*tg\ninc %1\nreturn\n");
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 0) << r.describe();
    // Once at the click wait, once at the new page; the text after each
    // point is shown by the script's return.
    EXPECT_EQ(r.number(1), 2);
}

TEST(TextCommands, SetwindowEmptiesTheLog)
{
    RunResult r = run(game(A + "\\\n" + I + "\nsetwindow 8,16,20,3,24,24,2,4,30,1,1,\"#999999\",0,0,639,479\n"
                           "checkpage %1, 1\ngetlog $1, 0\n" + U + "\ngettext $2\n"));
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.number(1), 0);
    EXPECT_EQ(r.text(1), "");
    EXPECT_EQ(r.text(2), U);
}

TEST(TextCommands, AbsurdWindowSizesDoNotCrash)
{
    RunResult r = run(game("setwindow 0,0,2000000000,2000000000,1,1,0,0,0,0,0,\"#000000\",0,0,639,479\n" + A +
                           "\nsetwindow 0,0,-5,-5,-9,100000,0,0,0,0,0,\"#000000\",0,0,-1,-1\n" + I +
                           "\ngettext $1\nmov %1, 1\n"));
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.number(1), 1);
}

TEST(TextDisplay, MissingFontEndsWithItsMessage)
{
    GameDir g;
    g.script(game(A + "\n"));
    RunOptions options;
    options.default_arguments = false;
    options.arguments = {"--root", g.path() + "/", "--font", g.path() + "/none.ttf"};
    RunResult r = runGame(g, options);
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 255);
    EXPECT_TRUE(contains(r.err, "can't open font file: ")) << r.err;
}

TEST(TextDisplay, TextspeeddefaultGivesThePlayersSpeedBack)
{
    // The define section's speeds are all 0 (instant); the script's own
    // speed of 100 ms a character holds until textspeeddefault.
    const std::string line = A + I + U + A + I + U + A + I + "\n";
    for (bool back : {false, true}) {
        RunResult r = run("*define\ndefaultspeed 0, 0, 0\ngame\n*start\ntextspeed 100\n" +
                          std::string(back ? "textspeeddefault\n" : "") + "resettimer\n" + line +
                          "gettimer %1\nend\n");
        ASSERT_EQ(r.status, 0) << r.describe();
        if (back)
            EXPECT_LT(r.number(1), 400) << "the player's (instant) speed";
        else
            EXPECT_GE(r.number(1), 700) << "eight characters at 100 ms";
    }
}
