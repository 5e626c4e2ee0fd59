// The exact fatal messages and the exit status of the real way out.
#include "ScriptTestSupport.h"


using scripttest::Files;
using scripttest::Game;
using scripttest::Runner;

namespace {

// `text` as a regular expression that matches exactly it.
std::string literal(const std::string& text)
{
    // The messages hold dots, brackets and asterisks, which are operators in a regular expression,
    // so these get a backslash: "[]" becomes "\[\]".
    std::string out;
    for (char c : text) {
        if (std::strchr(".^$|()[]{}*+?\\", c)) out += '\\';
        out += c;
    }
    return out;
}

// Runs as the statement of a death test, in a child process, and must end by exiting. The statuses
// 3 (the script did not open) and 0 (no fatal error came) both differ from the expected 255, so
// either one fails the test.
void runStart(const std::string& script)
{
    fatal::setHandler(nullptr);
    Game game(script);
    if (game.open() != 0) std::exit(3);
    Runner runner(game.parser);
    runner.run("start");
    std::exit(0);
}

}  // namespace

TEST(ErrorExit, ScriptErrorForm)
{
    EXPECT_EXIT(runStart("*start\nset %0, (1+2\n"), testing::ExitedWithCode(255),
                "^" + literal(" **** Script error, ) is not found. [] ***\n") + "$");
    EXPECT_EXIT(runStart("*start\ngoto *nowhere\n"), testing::ExitedWithCode(255),
                "^" + literal(" **** Script error, Label \"nowhere\" is not found. [*nowhere] ***\n") + "$");
}

TEST(ErrorExit, ParseErrorForm)
{
    // The line in the message counts from the label's own line as 0: the empty line is 1 and
    // "return" is 2.
    EXPECT_EXIT(runStart("*start\n\nreturn\n"), testing::ExitedWithCode(255),
                "^" + literal(" *** Parse error at start:2 [return: not in gosub] ***\n") + "$");
}

TEST(ErrorExit, ParseErrorWithDetail)
{
    auto withDetail = [] {
        fatal::setHandler(nullptr);
        Game game("*start\n");
        game.open();
        game.parser.setCurrentLabel("start");
        game.parser.errorAndExit("text cannot be displayed", "detail");
    };
    EXPECT_EXIT(withDetail(), testing::ExitedWithCode(255),
                "^" + literal(" *** Parse error at start:1 [text cannot be displayed]; detail ***\n") + "$");
}

TEST(ErrorExit, ScrambledScriptWithoutKeyTable)
{
    auto load = [] {
        fatal::setHandler(nullptr);
        Game game(Files{{"nscript.___", "abc"}});
        game.open();
        std::exit(0);
    };
    EXPECT_EXIT(load(), testing::ExitedWithCode(255),
                "^" + literal(" **** Script error, readScriptSub: the EXE file must be specified with --key-exe option. [] ***\n") + "$");
}

TEST(ErrorExit, KeyFileWithoutTable)
{
    auto build = [] {
        fatal::setHandler(nullptr);
        Game game("*start\n");
        game.dir.write("bad.exe", std::string(1000, 'x'));
        game.parser.createKeyTable((game.dir.path() + "/bad.exe").c_str());
        std::exit(0);
    };
    EXPECT_EXIT(build(), testing::ExitedWithCode(255),
                "^" + literal(" *** Parse error at :0 [createKeyTable: can't find a key table.] ***\n") + "$");
}

TEST(ErrorExit, MissingStringAliasGoesToStandardOutput)
{
    // The pattern is matched against standard error alone, so "^$" demands that nothing was
    // written there.
    EXPECT_EXIT(runStart("*start\nsay nosuch\n"), testing::ExitedWithCode(255), "^$");
}
