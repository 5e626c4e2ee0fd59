// A script's logic run whole: the define section, then the game section with
// loops, calls and the utility commands, ending in the saved globals.
#include "ScriptTestSupport.h"

#include <fstream>
#include <iterator>

using scripttest::Game;
using scripttest::Runner;

// Runs one script twice over the same parser, so the aliases, array, limit and subroutine set up
// from its define label are still there when the start label uses them. The results are then
// checked in memory and as saved bytes.
TEST(ScriptRun, DefineAndGameSectionsToTheEnd)
{
    const char* script =
        "*define\n"
        "globalon\n"
        "numalias total, 200\n"
        "numalias names, 201\n"
        "stralias greeting, \"hello\"\n"
        "dim ?0[9]\n"
        "intlimit 202, 0, 50\n"
        "effect 2, 10, 300\n"
        "defsub double\n"
        "end\n"
        "*start\n"
        "for %0 = 0 to 9\n"
        "  mov ?0[%0], %0 * %0\n"
        "next\n"
        "for %0 = 0 to 9 : add %total, ?0[%0] : next\n"
        "mov $names, greeting\n"
        "itoa $1, %total\n"
        "add $names, \" \" + $1\n"
        "double %total\n"
        "mov %202, 1000\n"
        "mid $2, $names, 0, 5\n"
        "if $2 == \"hello\" mov %203, 1\n"
        "len %204, $names\n"
        "end\n"
        "*double\n"
        "getparam %1\n"
        "mul %total, 2\n"
        "return\n";
    Game game(script);
    ASSERT_EQ(0, game.open());
    ScriptParser& p = game.parser;
    Runner define(p);
    define.run("define");
    ASSERT_TRUE(define.stopped);

    p.current_mode = ScriptParser::NORMAL_MODE;
    // A fresh Runner is needed: stopped stays true once set, and would end this run at the first
    // command the parser does not match.
    Runner run(p);
    run.run("start");
    ASSERT_TRUE(run.stopped);
    EXPECT_TRUE(run.unknown.empty());

    ScriptHandler& h = game.handler();
    // The squares of 0 to 9 sum to 285, and the subroutine doubles that to 570. The string below
    // keeps 285 because itoa runs before the doubling.
    EXPECT_EQ(2 * 285, h.getVariableData(200)->value);
    EXPECT_STREQ("hello 285", h.getVariableData(201)->text);
    EXPECT_EQ(50, h.getVariableData(202)->value);
    EXPECT_EQ(1, h.getVariableData(203)->value);
    EXPECT_EQ(9, h.getVariableData(204)->value);

    p.saveGlovalData();
    std::ifstream in(game.dir.path() + "/gloval.sav", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 20u);
    // 570 is 0x23a, stored low byte first in four bytes; the fifth ends variable 200's empty
    // string.
    EXPECT_EQ(std::string("\x3a\x02\0\0\0", 5), bytes.substr(0, 5));
    EXPECT_EQ(std::string("\0\0\0\0hello 285\0", 14), bytes.substr(5, 14));
}
