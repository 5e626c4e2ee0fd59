// The fatal messages of the define-section and utility commands, each with
// the real way out: the exact line on standard error and status -1.
#include "ScriptTestSupport.h"

using scripttest::Game;
using scripttest::Runner;

namespace {

// The exit checks match standard error as a regular expression. Unescaped, the brackets in
// [zenkakko] would mean one character out of a set, and the asterisks would be repeat signs.
std::string literal(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (std::strchr(".^$|()[]{}*+?\\", c)) out += '\\';
        out += c;
    }
    return out;
}

// Runs `line` as the first line of *start, in the game section unless
// `define` is set, and ends the process.
void runLine(const std::string& line, bool define)
{
    // Other tests turn a fatal stop into an exception; with no handler set the process really
    // exits, which is what these tests look at.
    fatal::setHandler(nullptr);
    Game game("*start\n" + line + "\nend\n");
    // A status of its own, so a failed open cannot pass for a clean run with 0 or a fatal stop
    // with 255.
    if (game.open() != 0) std::exit(3);
    // A new game starts in the define section, so only the other case needs setting.
    if (!define) game.parser.current_mode = ScriptParser::NORMAL_MODE;
    Runner runner(game.parser);
    runner.run("start");
    // EXPECT_EXIT needs the process to end; returning from here would count as a failure even
    // where no error is expected.
    std::exit(0);
}

// The position is fixed because runLine puts the tested command on the first line after *start.
std::string parseError(const std::string& message)
{
    return " *** Parse error at start:1 [" + message + "] ***\n";
}

}  // namespace

TEST(DefineErrors, DefineOnlyCommandsOutsideTheDefineSection)
{
    // The first three commands put the bracket in another place, so their messages are written out
    // in full. The name in a message is not always the command typed: spi reports soundpressplgin,
    // linepage2 reports linepage and automode reports mode_ext. The rows hold the text exactly as
    // printed.
    const struct {
        const char* line;
        std::string expected;
    } cases[] = {
        {"zenkakko", " *** Parse error at start:1 [zenkakko]; not in the define section ***\n"},
        {"windowchip 1", " *** Parse error at start:1 [windowchip]; not in the define section ***\n"},
        {"windowback", " *** Parse error at start:1 [windowback]; not in the define section ***\n"},
        {"usewheel", parseError("usewheel: not in the define section")},
        {"useescspc", parseError("useescspc: not in the define section")},
        {"underline 10", parseError("underline: not in the define section")},
        {"transmode copy", parseError("transmode: not in the define section")},
        {"textgosub *a", parseError("textgosub: not in the define section")},
        {"stralias a, \"b\"", parseError("stralias: not in the define section")},
        {"spi \"nbzplgin.dll|nbz\"", parseError("soundpressplgin: not in the define section")},
        {"soundpressplgin \"nbzplgin.dll|nbz\"", parseError("soundpressplgin: not in the define section")},
        {"shadedistance 1, 1", parseError("shadedistance: not in the define section")},
        {"selectvoice \"a\", \"b\", \"c\"", parseError("selectvoice: not in the define section")},
        {"roff", parseError("roff: not in the define section")},
        {"pretextgosub *a", parseError("pretextgosub: not in the define section")},
        {"pagetag", parseError("pagetag: not in the define section")},
        {"numalias a, 1", parseError("numalias: numalias: not in the define section")},
        {"nsadir \"d\"", parseError("nsadir: not in the define section")},
        {"mode_saya", parseError("mode_saya: not in the define section")},
        {"mode_ext", parseError("mode_ext: not in the define section")},
        {"automode", parseError("mode_ext: not in the define section")},
        {"menuselectvoice \"a\"", parseError("menuselectvoice: not in the define section")},
        {"maxkaisoupage 3", parseError("maxkaisoupage: not in the define section")},
        {"lookbacksp 1, 2", parseError("lookbacksp: not in the define section")},
        {"loadgosub *a", parseError("loadgosub: not in the define section")},
        {"linepage2 3", parseError("linepage: not in the define section")},
        {"linepage", parseError("linepage: not in the define section")},
        {"labellog", parseError("labellog: not in the define section")},
        {"intlimit 1, 0, 3", parseError("intlimit: not in the define section")},
        {"globalon", parseError("globalon: not in the define section")},
        {"filelog", parseError("filelog: not in the define section")},
        {"effectcut", parseError("effectcut: not in the define section.")},
        {"effectblank 3", parseError("effectblank: not in the define section")},
        {"effect 2, 10, 100", parseError("effect: not in the define section")},
        {"dim ?0[2]", parseError("dim: not in the define section")},
        {"defaultspeed 1, 2, 3", parseError("defaultspeed: not in the define section")},
        {"defaultfont \"f\"", parseError("defaultfont: not in the define section")},
        {"clickvoice \"a\", \"b\"", parseError("clickvoice: not in the define section")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Each case exits in a child process, so the loop goes on after it. The status -1 arrives
        // as 255, since only its low 8 bits are kept. The anchors make the message the whole
        // output, with nothing before or after it.
        EXPECT_EXIT(runLine(c.line, false), testing::ExitedWithCode(255), "^" + literal(c.expected) + "$");
    }
}

TEST(DefineErrors, CommandsAllowedInBothSections)
{
    // Not define-only: windoweffect shares effect's handler but not its check.
    for (const char* line : {"windoweffect 10, 100", "humanz 3", "savenumber 4", "kidokumode 1", "rmenu \"a\",end"}) {
        SCOPED_TRACE(line);
        // The empty pattern accepts whatever is printed; only the normal exit counts.
        EXPECT_EXIT(runLine(line, false), testing::ExitedWithCode(0), "");
    }
}

TEST(DefineErrors, UtilityMessages)
{
    // Run in the define section, so that effect gets past its section check and fails on its
    // number. The usable numbers lie between the two refused ones, 1 and 256. In dec %0 + 1 the
    // argument is a sum, which cannot be written back to. A colour needs six hexadecimal digits
    // after the #, so both five digits and a final g are refused.
    const struct {
        const char* line;
        std::string expected;
    } cases[] = {
        {"add 5, 1", parseError("add: no variable.")},
        {"mov 5, 1", parseError("mov: no variable")},
        {"mid %0, \"abc\", 0, 1", parseError("mid: no string variable")},
        {"itoa %0, 3", parseError("itoa: no string variable.")},
        {"inc 5", parseError("inc: no variable.")},
        {"dec %0 + 1", parseError("dec: no variable.")},
        {"sub 3, 1", parseError("sub: no variable.")},
        {"effect 1, 10", parseError("Effect No. is out of range")},
        {"effect 256, 10", parseError("Effect No. is out of range")},
        {"lookbackcolor \"ff8000\"", parseError("readColor: no preceeding #.")},
        {"lookbackcolor #ff800", parseError("convHexToDec: not valid character for color.")},
        {"selectcolor #12345g, #000000", parseError("convHexToDec: not valid character for color.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EXIT(runLine(c.line, true), testing::ExitedWithCode(255), "^" + literal(c.expected) + "$");
    }
}

TEST(DefineErrors, UndefinedEffectNumber)
{
    // Calls parseEffect directly, without a runner. Number 8 has neither a definition nor a
    // duration beside it, so the lookup has nothing to return and stops the process.
    auto run = [] {
        fatal::setHandler(nullptr);
        Game game("*start\nx 8\n");
        if (game.open() != 0) std::exit(3);
        game.parser.setCurrentLabel("start");
        game.handler().readToken();
        game.parser.parseEffect(false);
        std::exit(0);
    };
    // This message is printed bare, without the label and line that the parse errors carry, so
    // parseError is not used here.
    EXPECT_EXIT(run(), testing::ExitedWithCode(255), "^" + literal("Effect No. 8 is not found.\n") + "$");
}
