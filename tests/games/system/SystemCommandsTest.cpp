// The service commands run in small games; the variables as they stand at
// exit are the oracle.
#include "tests/support/GameHarness.h"

#include <gtest/gtest.h>

#include <string>

using gametest::contains;
using gametest::GameDir;
using gametest::RunOptions;
using gametest::RunResult;
using gametest::runGame;

namespace {

// Takes the directory from the caller so that a test can put registry.txt, dll.txt or other files
// beside the script before the game starts.
RunResult runIn(const GameDir& game, const std::string& script)
{
    game.script(script);
    return runGame(game);
}

// Each call makes a directory of its own, so no file passes from one case to the next. It is gone
// when the result is returned: a test that needs it afterwards, or needs extra files in it, uses
// runIn.
RunResult run(const std::string& script)
{
    GameDir game;
    return runIn(game, script);
}

// The script of a game whose *start section is `body` followed by `end`.
std::string game(const std::string& body) { return "*define\ngame\n*start\n" + body + "end\n"; }

}  // namespace

TEST(SystemCommands, SplitHandsOutPiecesInOrder)
{
    struct Case {
        const char* what;
        const char* body;
        // Both maps are compared whole with what the run reports, so a variable left out here must
        // not be reported either. Variables that end as empty text or as zero are the ones left
        // out: "12;;-7;x" lists only %1 and %3, because the empty piece and "x" both give 0.
        std::map<int, std::string> texts;
        std::map<int, int> numbers;
    };
    const Case cases[] = {
        {"three pieces into three", "split \"a,b,c\", \",\", $1, $2, $3\n", {{1, "a"}, {2, "b"}, {3, "c"}}, {}},
        {"three pieces into two", "split \"a,b,c\", \",\", $1, $2\n", {{1, "a"}, {2, "b"}}, {}},
        {"a fourth variable is emptied", "mov $4, \"old\" : mov %4, 9\nsplitstring \"a,b,c\", \",\", $1, $2, $3, $4, %4\n",
         {{1, "a"}, {2, "b"}, {3, "c"}}, {}},
        {"numbers and empty pieces", "split \"12;;-7;x\", \";\", %1, %2, %3, %4\n", {}, {{1, 12}, {3, -7}}},
        {"the first byte of the delimiter", "split \"1/2\", \"/x\", %1, %2\n", {}, {{1, 1}, {2, 2}}},
        {"a second byte equal to the delimiter is no delimiter", "split \"a\x81|b|c\", \"|\", $1, $2\n",
         {{1, "a\x81|b"}, {2, "c"}}, {}},
        {"into array elements", "split \"4 5 6\", \" \", ?1[0], ?1[2]\nmov %1, ?1[0] : mov %2, ?1[2]\n",
         {}, {{1, 4}, {2, 5}}},
    };
    for (const Case& c : cases) {
        // The array needs its dim in the *define section, ahead of the game command, so game()
        // cannot build this script. The other cases carry the dim along unused.
        RunResult r = run(std::string("*define\ndim ?1[3]\ngame\n*start\n") + c.body + "end\n");
        ASSERT_EQ(r.status, 0) << c.what << r.describe();
        EXPECT_EQ(r.texts, c.texts) << c.what;
        EXPECT_EQ(r.numbers, c.numbers) << c.what;
    }
}

TEST(SystemCommands, SplitCutsAPieceAt255Bytes)
{
    // 300 bytes without a delimiter, 45 more than a piece can hold.
    std::string longer(300, 'x');
    RunResult r = run(game("split \"" + longer + ",tail\", \",\", $1, $2\n"));
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.text(1), std::string(255, 'x'));
    // The bytes past the cut are dropped and not handed to the next variable: $2 starts after the
    // comma.
    EXPECT_EQ(r.text(2), "tail");
}

TEST(SystemCommands, RandomNumbersStayWithinTheirBounds)
{
    // Each loop counts the draws that fell outside the bounds (into %10-%14)
    // and records the smallest and largest value seen.
    RunResult r = run(game(
        "mov %20, 100 : mov %21, -100\n"
        "for %1 = 1 to 300\n"
        "  rnd %2, 10\n"
        "  if %2 < 0 inc %10\n"
        "  if %2 > 9 inc %10\n"
        "  if %2 < %20 mov %20, %2\n"
        "  if %2 > %21 mov %21, %2\n"
        "  rnd %3, 1 : if %3 != 0 inc %11\n"
        "  rnd2 %4, 5, 5 : if %4 != 5 inc %12\n"
        "  rnd2 %5, -3, 3\n"
        "  if %5 < -3 inc %13\n"
        "  if %5 > 3 inc %13\n"
        "  rnd %6, 0 : if %6 != 0 inc %14\n"
        "  rnd %7, -4\n"
        "  if %7 > 0 inc %14\n"
        "  if %7 < -3 inc %14\n"
        "  rnd2 %8, -2000000000, 2000000000\n"
        "next\n"));
    // The last rnd2 has no counter. Its bounds lie 4,000,000,000 apart, more than a signed 32-bit
    // integer holds, and the loop only has to get through it with a normal exit.
    ASSERT_EQ(r.status, 0) << r.describe();
    // %10 counts for rnd 10 (0 to 9), %11 for rnd 1 (only 0), %12 for rnd2 with equal bounds (only
    // 5), %13 for rnd2 -3, 3 with both ends allowed, and %14 for rnd 0 (only 0) and rnd -4 (-3 to
    // 0).
    for (int no = 10; no <= 14; no++) EXPECT_EQ(r.number(no), 0) << "counter %" << no;
    // 300 draws of ten values: both ends show up.
    EXPECT_EQ(r.number(20), 0);
    // %20 and %21 start at 100 and -100, outside the range, so the first draw replaces both. With
    // even draws, the chance that a given value is missing from all 300 is 0.9 to the power of
    // 300, about 2 in 10^14.
    EXPECT_EQ(r.number(21), 9);
}

TEST(SystemCommands, TablegotoJumpsToTheLabelOfTheIndex)
{
    struct Case {
        const char* what;
        const char* jump;
        // The number set by the label that was reached: 1 for *a, 2 for *b, 3 for *c. 0 means that
        // no jump took place and the script ran on into the end that follows the command.
        int expected;
    };
    const Case cases[] = {
        {"index 2 of three", "tablegoto 2, *a, *b, *c\n", 3},
        {"index 0", "tablegoto 0, *a, *b, *c\n", 1},
        {"index from a variable", "mov %9, 1 : tablegoto %9, *a, *b, *c\n", 2},
        {"index past the list", "tablegoto 2, *a, *b\n", 0},
        {"negative index", "tablegoto -1, *a, *b, *c\n", 0},
    };
    for (const Case& c : cases) {
        RunResult r = run(std::string("*define\ngame\n*start\n") + c.jump +
                          "end\n*a\nmov %1, 1 : end\n*b\nmov %1, 2 : end\n*c\nmov %1, 3 : end\n");
        ASSERT_EQ(r.status, 0) << c.what << r.describe();
        EXPECT_EQ(r.number(1), c.expected) << c.what;
    }
}

TEST(SystemCommands, JumpfAndJumpbMoveToTheTildeMarks)
{
    // jumpb returns to the last mark the line loop read, not to one that
    // jumpf stepped over.
    RunResult r = run(game(
        "~\n"
        "inc %2\n"
        "jumpf\n"
        "mov %1, 1\n"
        "~\n"
        "mov %3, 7\n"
        // The second byte of this two-byte character is '~'; it is no mark.
        "jumpf : mov $1, \"\x81~\" : mov %4, 1\n"
        "~ inc %6\n"
        "if %6 < 2 jumpb\n"));
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.number(1), 0);
    // The trace: the first pass makes %2 1, both jumpf skip ahead, and the last mark's line makes
    // %6 1 and calls jumpb. That goes back to the first mark, since the other two were reached by
    // jumpf. The second pass makes both counters 2, the condition fails and the script ends.
    EXPECT_EQ(r.number(2), 2);
    EXPECT_EQ(r.number(3), 7);
    // The jump starts in the middle of a line, so the rest of that line is skipped too, and $1 and
    // %4 stay unset.
    EXPECT_EQ(r.number(4), 0);
    EXPECT_EQ(r.number(6), 2);
    EXPECT_EQ(r.text(1), "");
}

TEST(SystemCommands, JumpfWithoutAMarkRunsOffTheEnd)
{
    RunResult r = run("*define\ngame\n*start\nmov %1, 1\njumpf\nmov %2, 1\n*later\nmov %3, 1\nend\n");
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(contains(r.err, " ***** End *****")) << r.err;
    EXPECT_EQ(r.number(1), 1);
    EXPECT_EQ(r.number(2), 0);
    // The search does not stop at a label: *later is passed over like any other line, and the
    // script ends as if it had run out of lines.
    EXPECT_EQ(r.number(3), 0);
}

TEST(SystemCommands, JumpbBeforeAnyMarkDoesNothing)
{
    RunResult r = run(game("jumpb\nmov %1, 1\n"));
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.number(1), 1);
}

TEST(SystemCommands, StatusQueries)
{
    RunResult r = run(game(
        "mov %1, 5 : mov %2, 5 : mov %3, 5\n"
        "getversion %4\nisfull %1\nisdown %2\nispage %3\n"
        "caption \"a title\"\n"
        "getcursorpos %5, %6\n"
        "movemousecursor 100, 100\nmovemousecursor -50, 5000\n"));
    ASSERT_EQ(r.status, 0) << r.describe();
    // The version number that scripts get to see. A script may branch on it, so a change here
    // changes what games do.
    EXPECT_EQ(r.number(4), 292);
    // The three variables were set to 5 beforehand, so a 0 proves that the query wrote its answer.
    // The cursor commands have no such check; they only have to run through, even with a position
    // such as -50, 5000.
    EXPECT_EQ(r.number(1), 0);
    EXPECT_EQ(r.number(2), 0);
    EXPECT_EQ(r.number(3), 0);
}

TEST(SystemCommands, FileexistReportsFilesWithContent)
{
    GameDir dir;
    dir.write("there.txt", "abc");
    dir.write("empty.txt", "");
    dir.write("sub/inner.dat", "1");
    RunResult r = runIn(dir, game("mov %1, 9 : mov %2, 9 : mov %3, 9 : mov %4, 9\n"
                                  "fileexist %1, \"there.txt\"\nfileexist %2, \"empty.txt\"\n"
                                  "fileexist %3, \"missing.txt\"\nfileexist %4, \"SUB\\INNER.DAT\"\n"));
    ASSERT_EQ(r.status, 0) << r.describe();
    // All four start at 9, so that 0 is an answer and not an untouched variable.
    EXPECT_EQ(r.number(1), 1);
    // A file of zero bytes counts as not there, the same as a missing one.
    EXPECT_EQ(r.number(2), 0);
    EXPECT_EQ(r.number(3), 0);
    // The script asks for SUB\INNER.DAT while the file is sub/inner.dat: neither the case of the
    // letters nor the backslash may matter.
    EXPECT_EQ(r.number(4), 1);
}

TEST(SystemCommands, InputTakesTheDefaultText)
{
    RunResult r = run(game("input $3, \"Name\", \"Taro\", 10, 2\ninput $4, \"Other\", \"x\", 10, 2, 1, 2, 3, 4\nmov %1, 1\n"));
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.text(3), "Taro");
    EXPECT_EQ(r.text(4), "x");
    // No input is fed to the game, so reaching this line shows that input does not wait for a
    // player. The second call also shows that four further arguments are accepted.
    EXPECT_EQ(r.number(1), 1);
    EXPECT_TRUE(contains(r.out, "*** inputCommand(): $3 is set to the default value: Taro\n")) << r.out;
}

TEST(SystemCommands, TargetsOfTheWrongKindEndTheScript)
{
    struct Case {
        const char* body;
        const char* message;
    };
    // The first two pass a number variable where text is to be stored, and the third a constant,
    // which cannot take a result at all.
    const Case cases[] = {
        {"getreg %1, \"a\", \"b\"\n", "getreg: no string variable."},
        {"input %1, \"a\", \"b\", 1, 1\n", "input: no string variable."},
        {"getret 5\n", "getret: no variable."},
    };
    for (const Case& c : cases) {
        RunResult r = run(game(c.body));
        ASSERT_TRUE(r.exited) << r.describe();
        EXPECT_EQ(r.status, 255) << c.body;
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
    }
}

// ---- The registry file ----

TEST(SystemCommands, GetregReadsAKeyOfItsSection)
{
    GameDir dir;
    dir.write("registry.txt",
              "\"k\"=\"before any section\"\n"
              "[Other]\n"
              "\"k\"=\"of another section\"\n"
              "[Game]\n"
              "\"name\" = \"Morvane\"\r\n"
              "junk line 12 + ; not script\n"
              "[Later]\n"
              "\"k\"=\"after a later header\"\n");
    RunResult r = runIn(dir, game("getreg $1, \"Game\", \"name\"\n"
                                  "getreg $2, \"Game\", \"k\"\n"
                                  "mov $3, \"kept\" : getreg $3, \"Game\", \"none\"\n"
                                  "mov $4, \"kept\" : getreg $4, \"Missing\", \"k\"\n"));
    ASSERT_EQ(r.status, 0) << r.describe();
    // The blanks around the equals sign and the carriage return at the line's end do not become
    // part of the value.
    EXPECT_EQ(r.text(1), "Morvane");
    // [Game] itself has no "k". The search starts at its header but does not stop at the next one,
    // so it finds the key under [Later]. The same key ahead of [Game], in [Other] or before any
    // section, is not taken.
    EXPECT_EQ(r.text(2), "after a later header");
    // A failed lookup, of the key or of the section, leaves the variable as it was instead of
    // emptying it.
    EXPECT_EQ(r.text(3), "kept");
    EXPECT_EQ(r.text(4), "kept");
    EXPECT_TRUE(contains(r.out, "  reading Registry file for [Game] name\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "  $1 = Morvane\n")) << r.out;
    EXPECT_TRUE(contains(r.err, "  The key is not found.\n")) << r.err;
}

TEST(SystemCommands, GetregSurvivesDamagedRegistryFiles)
{
    const std::string huge_line(100000, 'q');
    struct Case {
        const char* what;
        std::string file;
        std::string expected;
    };
    // In the cut line, "a"=" takes 5 of the 255 bytes, which leaves 250 for the value, and the
    // lost closing quote does no harm. The binary case gives its length of 20 because the text
    // holds a zero byte, where a plain C string would end.
    const Case cases[] = {
        {"no closing bracket", "[Game\n\"a\"=\"1\"\n", "1"},
        {"a huge line before the key", "[Game]\n" + huge_line + "\n\"a\"=\"2\"\n", "2"},
        {"a line cut at 255 bytes", "[Game]\n\"a\"=\"" + std::string(400, 'v') + "\"\n", std::string(250, 'v')},
        {"no line end at the end", "[Game]\n\"a\"=\"3\"", "3"},
        {"unclosed quotes", "[Game]\n\"a\n\"a\"=\"4\n", "4"},
        {"binary bytes", std::string("[Game]\n\0\xff\x81\"\n\"a\"=\"5\"\n", 20), "5"},
        {"no section", "\"a\"=\"6\"\n", ""},
    };
    for (const Case& c : cases) {
        GameDir dir;
        dir.write("registry.txt", c.file);
        RunResult r = runIn(dir, game("getreg $1, \"Game\", \"a\"\n"));
        ASSERT_EQ(r.status, 0) << c.what << r.describe();
        EXPECT_EQ(r.text(1), c.expected) << c.what;
    }
}

TEST(SystemCommands, GetregAndExecDllWithoutTheirFiles)
{
    RunResult r = run(game("mov $1, \"kept\"\ngetreg $1, \"a\", \"b\"\nexec_dll \"p/x\"\ngetret %2\nmov %3, 1\n"));
    // Neither missing file is fatal: each is reported on standard error and the script goes on.
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.text(1), "kept");
    EXPECT_EQ(r.number(2), 0);
    EXPECT_EQ(r.number(3), 1);
    EXPECT_TRUE(contains(r.err, "Cannot open file [registry.txt]\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "Cannot open file [dll.txt]\n")) << r.err;
}

TEST(SystemCommands, ExecDllReadsTheResultsOfThePluginsSection)
{
    GameDir dir;
    dir.write("dll.txt",
              "[other.dll]\nstr = \"wrong\"\nret = 99\n"
              "[plugin.dll]\n"
              "  str = \"from the plugin\"\n"
              "\tret=  -42\n"
              "return = 5\n"
              "[after]\nret = 7\n");
    // Only the part before the slash names the section; "some arguments" is not looked up.
    RunResult r = runIn(dir, "*define\ndim ?2[2]\ngame\n*start\nexec_dll \"plugin.dll/some arguments\"\ngetret $1\ngetret %1\n"
                                  "getret ?2[1] : mov %2, ?2[1]\n"
                                  "exec_dll \"nothere\"\ngetret %3\nend\n");
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.text(1), "from the plugin");
    // The neighbouring sections hold 99 and 7, and "return = 5" begins with the same letters as
    // ret. None of them may win, and the tab and blanks around the entry are ignored.
    EXPECT_EQ(r.number(1), -42);
    // getret does not use the result up: the same number can be fetched again, here into an array
    // element.
    EXPECT_EQ(r.number(2), -42);
    // A missing section keeps the results.
    EXPECT_EQ(r.number(3), -42);
    EXPECT_TRUE(contains(r.out, "  reading dll.txt for plugin.dll\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "  getret_str = from the plugin\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "  getret_int = -42\n")) << r.out;
    EXPECT_TRUE(contains(r.err, "  The DLL is not found in dll.txt.\n")) << r.err;
}

TEST(SystemCommands, MesboxWithoutAWindowPrintsItsMessageAndGoesOn)
{
    // Under the dummy video driver nobody sees a box: the title and the text
    // go to standard output (in UTF-8) and the script goes on at once.
    RunResult r = run(game("mesbox \"\x82\xa0 done\", \"Story\"\nmov %1, 1\n"));
    ASSERT_EQ(r.status, 0) << r.describe();
    // The script's bytes 82 A0 are the Shift_JIS form of U+3042, which is E3 81 82 in UTF-8, so
    // the check fails if the text is printed unconverted.
    EXPECT_TRUE(contains(r.out, "mesbox: Story: \xe3\x81\x82 done\n")) << r.out;
    EXPECT_EQ(r.number(1), 1);
}
