// Games run by the engine in a forked child, with input fed as SDL events, or
// on the virtual clock with a route where the times of the input matter.
// Markers: a command the engine does not know prints its name on standard
// error, which is what the feeder waits for before it sends input.
#include "tests/support/GameHarness.h"
#include "tests/support/ImageFixtures.h"

#include <gtest/gtest.h>

using gametest::contains;
using gametest::GameDir;
using gametest::RunOptions;
using gametest::RunResult;
using gametest::runGame;

namespace {

// SDL 1.2 fires a timer when less than one 10 ms time slice of its
// interval is left, so a timed wait may end up to that much early.
const int TIMER_SLACK = 10;

std::string marker(const std::string& name) { return " command [" + name + "] is not supported yet!!"; }

RunResult run(const std::string& script, std::vector<gametest::FeedStep> input = {}, int timeout_ms = 60000)
{
    GameDir game;
    game.script(script);
    gametest::writeClickCursors(game);
    RunOptions options;
    options.input = std::move(input);
    options.timeout_ms = timeout_ms;
    return runGame(game, options);
}

// Plays `script` on the virtual clock with a route written out (each line:
// the input wait, where it began, the time in ms, the event). Input during a
// timed wait that is no input wait (`wait`) belongs to the input wait before
// it, or to wait 0 where the game began ("*define:1").
RunResult replay(const std::string& script, const std::vector<std::string>& route)
{
    GameDir game;
    game.script(script);
    gametest::writeClickCursors(game);
    RunOptions options;
    options.arguments = {"--replay", gametest::writeRoute(game, route)};
    return runGame(game, options);
}

}  // namespace

TEST(EngineRun, ControlFlowRunsToTheEnd)
{
    // Loops, subroutines with parameters, comparisons and jumps; the
    // variables are read back as they stood at exit.
    RunResult r = run(
        "*define\n"
        "defsub pair\n"
        "game\n"
        "*start\n"
        "for %1 = 1 to 10\n"
        "  if %1 == 4 break\n"
        "next\n"
        "for %2 = 10 to 0 step -3 : next\n"
        "pair 7, 9\n"
        "cmp %5, \"abc\", \"abd\"\n"
        "gosub *deeper\n"
        "if %1 > 3 && %2 < 0 goto *finish\n"
        "for %20 = 1 to 1 : next\n"
        "*finish\n"
        "for %21 = 5 to 5 : next\n"
        "end\n"
        "*pair\n"
        "getparam %3, %4\n"
        "return\n"
        "*deeper\n"
        "for %6 = 1 to 3\n"
        "  for %7 = 1 to 2 : next\n"
        "next\n"
        "return\n");
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 0);
    ASSERT_TRUE(r.variables_dumped);
    EXPECT_EQ(r.number(1), 4);
    EXPECT_EQ(r.number(2), -2);
    EXPECT_EQ(r.number(3), 7);
    EXPECT_EQ(r.number(4), 9);
    EXPECT_EQ(r.number(5), -1);
    EXPECT_EQ(r.number(6), 4);
    EXPECT_EQ(r.number(7), 3);
    EXPECT_EQ(r.number(20), 0);
    EXPECT_EQ(r.number(21), 6);
    EXPECT_FALSE(contains(r.err, "End")) << r.err;
}

TEST(EngineRun, RunningOffTheLastLabelEndsTheProgram)
{
    RunResult r = run("*define\ngame\n*start\nfor %1 = 1 to 2 : next\n*second\nfor %2 = 1 to 3 : next\n");
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, " ***** End *****\n");
    EXPECT_EQ(r.number(1), 3);
    EXPECT_EQ(r.number(2), 4);
}

TEST(EngineRun, TimedWaitsLastAtLeastTheirTime)
{
    const std::string script =
        "*define\ngame\n*start\n"
        "resettimer\n"
        "wait 40\n"
        "gettimer %1\n"
        "waittimer 80\n"
        "gettimer %2\n"
        "waittimer 10\n"
        "gettimer %3\n"
        "wait 0\n"
        "delay 0\n"
        "resettimer\n"
        "delay 30\n"
        "gettimer %4\n"
        "end\n";
    RunResult r = run(script);
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 0);
    EXPECT_GE(r.number(1), 40 - TIMER_SLACK);
    EXPECT_GE(r.number(2), 80 - TIMER_SLACK);
    // A waittimer whose time has passed goes on at once.
    EXPECT_GE(r.number(3), r.number(2));
    EXPECT_LT(r.number(3) - r.number(2), 1000);
    EXPECT_GE(r.number(4), 30 - TIMER_SLACK);
    EXPECT_LT(r.number(4), 3000);

    // On the virtual clock each lasts its time exactly.
    RunResult exact = replay(script, {});
    ASSERT_EQ(exact.status, 0) << exact.describe();
    EXPECT_EQ(exact.number(1), 40);
    EXPECT_EQ(exact.number(2), 80);
    EXPECT_EQ(exact.number(3), 80);
    EXPECT_EQ(exact.number(4), 30);
}

TEST(EngineRun, ManyShortWaitsNeverLoseTheTimer)
{
    // Every wait arms a new timer right after the previous one fired.
    RunResult r = run("*define\ngame\n*start\nfor %1 = 1 to 100\nwait 1\ndelay 1\nnext\nend\n");
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.number(1), 101);
}

TEST(EngineRun, ClickWaitsForInput)
{
    // Each comes 60 ms into the click wait (input wait 1).
    for (const char* event : {"button left up 10 10", "key up return 0", "key up space 0", "key up [1] 0"}) {
        SCOPED_TRACE(event);
        RunResult r = replay("*define\ngame\n*start\nresettimer\nready\nclick\ngettimer %1\nend\n",
                             {std::string("1 *start:3 60 ") + event});
        ASSERT_TRUE(r.exited) << r.describe();
        EXPECT_EQ(r.status, 0) << r.describe();
        EXPECT_EQ(r.number(1), 60);
    }
}

TEST(EngineRun, OtherInputDoesNotEndAClick)
{
    // A key that does not advance, a press without release and a right
    // button leave the click waiting until the left button comes.
    RunResult r = replay("*define\ngame\n*start\nresettimer\nready\nclick\ngettimer %1\nend\n",
                         {"1 *start:3 0 key up x 0", "1 *start:3 10 button left down 10 10",
                          "1 *start:3 20 button right up 10 10", "1 *start:3 150 button left up 10 10"});
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.number(1), 150);
}

TEST(EngineRun, ClickEndsADelayEarlyButNotAWait)
{
    RunResult r = replay(
        "*define\ngame\n*start\n"
        "resettimer\nfirst\ndelay 5000\ngettimer %1\n"
        "resettimer\nsecond\nwait 300\ngettimer %2\nend\n",
        // The delay is input wait 1; the wait is none, its click still
        // belongs to the delay's.
        {"1 *start:3 40 button left up 10 10", "1 *start:3 60 button left up 10 10"});
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.number(1), 40);
    EXPECT_EQ(r.number(2), 300);
}

TEST(EngineRun, CtrlSkipsAWait)
{
    RunResult r = replay("*define\ngame\n*start\nresettimer\nready\nwait 5000\ngettimer %1\nend\n",
                         {"0 *define:1 30 key down left_ctrl 0"});
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.number(1), 30);
}

TEST(EngineRun, TrapJumpsOutOfAWait)
{
    struct Case {
        const char* trap;
        const char* event;
        bool jumps;
    };
    const Case cases[] = {
        {"trap", "button left up 10 10", true},
        {"trap", "key up return 0", true},
        {"trap", "button right up 10 10", false},
        {"lr_trap", "button right up 10 10", true},
        {"lr_trap", "key up escape 0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.trap) + " " + c.event);
        // 30 ms into the wait, which is no input wait: the event belongs to
        // where the game began.
        RunResult r = replay(std::string("*define\ngame\n*start\nresettimer\n") + c.trap +
                                 " *caught\nready\nwait 400\ngettimer %1\nend\n"
                                 "*caught\ngettimer %2\nfor %3 = 1 to 1 : next\nend\n",
                             {std::string("0 *define:1 30 ") + c.event});
        ASSERT_TRUE(r.exited) << r.describe();
        EXPECT_EQ(r.status, 0) << r.describe();
        if (c.jumps) {
            EXPECT_EQ(r.number(3), 2);
            EXPECT_EQ(r.number(1), 0);
            EXPECT_EQ(r.number(2), 30);
        }
        else {
            EXPECT_EQ(r.number(3), 0);
            EXPECT_EQ(r.number(1), 400);
        }
    }
}

TEST(EngineRun, WindowCloseEndsTheProgram)
{
    RunResult r = run("*define\ngame\n*start\nready\nclick\nfor %1 = 1 to 1 : next\nend\n",
                      {gametest::quitRequest(20, marker("ready"))});
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.number(1), 0);
    EXPECT_FALSE(contains(r.err, "End"));
}

TEST(EngineRun, ScriptErrorsEndWithStatusMinusOne)
{
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"*define\ngame\n*start\ngoto *nowhere\n", " **** Script error, Label \"nowhere\" is not found. [*nowhere] ***\n"},
        {"*define\n`text\n*start\n", " *** Parse error at define:1 [text cannot be displayed in define section.] ***\n"},
        {"*define\ngame\n*start\nwait 10\nreturn\n", " *** Parse error at start:2 [return: not in gosub] ***\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        RunResult r = run(c.script);
        ASSERT_TRUE(r.exited) << r.describe();
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, c.message);
    }
}

TEST(EngineRun, UnsupportedCommandsAreReportedAndTheScriptGoesOn)
{
    // v12 is the voice shortcut (a missing voice file is passed over quietly);
    // vx is no shortcut and is reported like any unknown command.
    RunResult r = run("*define\ngame\n*start\n_wait 5\nv12\nvx\nnotyet 1, 2\nfor %1 = 1 to 1 : next\nend\n");
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, marker("vx") + "\n" + marker("notyet") + "\n");
    EXPECT_EQ(r.number(1), 2);
}

TEST(EngineRun, NulBytesEndTheirLines)
{
    // A NUL in a comment, after a command and between a label and its body:
    // each ends its line, and the game runs on to its end.
    const char raw[] = "*define\ngame\n*start\n;note\0 more\nmov %1, 5\0\n*next\0mov %2, 6\nend\n";
    RunResult r = run(std::string(raw, sizeof(raw) - 1));
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "readScript: 3 NUL bytes in the script read as line ends\n" + marker("more") + "\n");
    EXPECT_EQ(r.number(1), 5);
    EXPECT_EQ(r.number(2), 6);
}

TEST(EngineRun, SkippedTwoByteTextKeepsTheLineCount)
{
    // Lines with two-byte text passed over unread (a loop run zero times, a
    // loop left by break, an unknown command) still count: the next label
    // runs once, and `skip` lands on the line it names.
    const std::string A = "\x82\xa0";
    struct Case {
        const char* name;
        std::string body;
    } cases[] = {
        {"zero-times loop", "for %1 = 1 to 0\n" + A + A + "\n" + A + "\nnext\n"},
        {"break", "for %1 = 1 to 3\nif %1 == 2 break\n" + A + "\nnext\n"},
        {"unknown command", "unknowncmd " + A + "\nunknowncmd " + A + A + "\n"},
    };
    for (const Case& c : cases) {
        RunResult r = run("*define\ngame\n*start\n" + c.body + "add %2, 1\n*second\nadd %3, 1\nend\n");
        ASSERT_TRUE(r.exited) << c.name << ": " << r.describe();
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(r.number(2), 1) << c.name;
        EXPECT_EQ(r.number(3), 1) << c.name << ": the next label ran twice";

        RunResult skipped = run("*define\ngame\n*start\n" + c.body + "skip 2\nmov %5, 1\nmov %6, 1\nend\n");
        ASSERT_TRUE(skipped.exited) << c.name << ": " << skipped.describe();
        EXPECT_EQ(skipped.number(5), 0) << c.name << ": skip 2 passes over the next line";
        EXPECT_EQ(skipped.number(6), 1) << c.name << ": skip 2 lands on the line after";
    }
}

TEST(EngineRun, ShiftQQuitsOnlyInTheGameSection)
{
    // In the define section Shift+Q does nothing; the click there is ended
    // by the left button, and in the game section Shift+Q quits mid-wait.
    RunResult r = run("*define\ndefready\nclick\ngame\n*start\nfor %1 = 1 to 1 : next\nready\nwait 3000\n"
                      "for %2 = 1 to 1 : next\nend\n",
                      {gametest::keyDown(SDLK_LSHIFT, 0, marker("defready")), gametest::keyUp(SDLK_q, 20),
                       gametest::leftClick(20), gametest::keyUp(SDLK_q, 0, marker("ready"))});
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.number(1), 2);
    EXPECT_EQ(r.number(2), 0);
}

TEST(EngineRun, ARemovedTimerDoesNotEndTheNextWait)
{
    // The click ends the delay early; the delay's timer must not then end
    // the click wait that follows when its time comes.
    RunResult r = replay("*define\ngame\n*start\nresettimer\nfirst\ndelay 150\nsecond\nclick\ngettimer %1\nend\n",
                         {"1 *start:3 10 button left up 10 10", "2 *start:5 400 button left up 10 10"});
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.number(1), 400);
}

TEST(EngineRun, GlobalVariablesAreSavedOnEveryWayOutAndReadAtStart)
{
    // end, running off the last label and a window close all save
    // gloval.sav; the next run starts with those globals, and a game that
    // only has "global.sav" gets them from there.
    struct Case {
        const char* name;
        const char* tail;
        std::vector<gametest::FeedStep> input;
    };
    const Case cases[] = {
        {"end", "end\n", {}},
        {"off the end", "", {}},
        {"window close", "ready\nclick\nmov %201, 99\n", {gametest::quitRequest(10, marker("ready"))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameDir game;
        game.script(std::string("*define\nglobalon\ngame\n*start\nmov %200, 42\nmov %201, %200 + 1\nmov %5, 5\n") +
                    c.tail);
        RunOptions options;
        options.input = c.input;
        RunResult first = runGame(game, options);
        ASSERT_TRUE(first.exited) << first.describe();
        EXPECT_EQ(first.status, 0);
        ASSERT_TRUE(game.exists("gloval.sav"));

        game.script("*define\nglobalon\ngame\n*start\nmov %1, %200\nmov %2, %201\nmov %3, %5\nend\n");
        RunResult second = runGame(game);
        ASSERT_TRUE(second.exited) << second.describe();
        EXPECT_EQ(second.number(1), 42);
        EXPECT_EQ(second.number(2), 43);
        EXPECT_EQ(second.number(3), 0);

        GameDir other;
        other.write("global.sav", game.read("gloval.sav"));
        other.script("*define\ngame\n*start\nmov %1, %201\nend\n");
        RunResult third = runGame(other);
        EXPECT_EQ(third.number(1), 43) << third.describe();
    }
}

TEST(EngineRun, ScriptErrorsSaveThePersistentDataButNoSlot)
{
    // The error ends the program as ever (status 255, its one message), but
    // the globals, read marks and logs gained in the run are written first.
    GameDir game;
    gametest::writeClickCursors(game);
    game.script("*define\nglobalon\nlabellog\nkidokuskip\ngame\n*start\nmov %200, 42\ngoto *seen\n*seen\n"
                "goto *nowhere\n");
    RunResult r = runGame(game);
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, " **** Script error, Label \"nowhere\" is not found. [*nowhere] ***\n");
    EXPECT_TRUE(game.exists("gloval.sav"));
    EXPECT_TRUE(game.exists("NScrllog.dat"));
    EXPECT_TRUE(game.exists("kidoku.dat"));
    EXPECT_FALSE(game.exists("save1.dat"));

    // The next run finds what the first one gained.
    game.script("*define\nglobalon\nlabellog\ngame\n*start\nmov %1, %200\nif lchk *seen mov %2, 1\nend\n*seen\n");
    RunResult next = runGame(game);
    EXPECT_EQ(next.status, 0) << next.describe();
    EXPECT_EQ(next.number(1), 42);
    EXPECT_EQ(next.number(2), 1);
}

TEST(EngineRun, DefineresetKeepsWhatTheRunGained)
{
    // The first pass counts to 1 and starts again from the define section,
    // which reads the globals back: they must hold the 1 (saved before the
    // reset), so the second pass counts to 2 and ends.
    GameDir game;
    game.script("*define\nglobalon\ngame\n*start\nadd %200, 1\nif %200 >= 2 goto *done\ndefinereset\n"
                "*done\nmov %1, %200\nend\n");
    RunResult r = runGame(game);
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.number(1), 2);
}

TEST(EngineRun, ArithmeticAndStringsRunToTheEnd)
{
    RunResult r = run(
        "*define\n"
        "numalias total, 10\n"
        "game\n"
        "*start\n"
        "mov %1, 0 : mov %2, 1\n"
        "for %3 = 1 to 20\n"
        "  mov %4, %1 + %2 : mov %1, %2 : mov %2, %4\n"
        "next\n"
        "mov %total, 0\n"
        "for %3 = 1 to 100 : add %total, %3 : next\n"
        "mov $1, \"abc\" : add $1, \"def\"\n"
        "len %11, $1\n"
        "mid $2, $1, 2, 3\n"
        "itoa $3, %total\n"
        "mov %12, 17 mod 5 * (3 - 1)\n"
        "end\n");
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.number(1), 6765);
    EXPECT_EQ(r.number(10), 5050);
    EXPECT_EQ(r.text(1), "abcdef");
    EXPECT_EQ(r.number(11), 6);
    EXPECT_EQ(r.text(2), "cde");
    EXPECT_EQ(r.text(3), "5050");
    EXPECT_EQ(r.number(12), 4);
    EXPECT_EQ(r.err, "");
}
