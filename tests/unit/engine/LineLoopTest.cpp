// The line loop and the engine's dispatch, driven without the event loop:
// each executeLabel() call runs until a command waits, as a timer event
// would.
#include "engine/MorvaneLabel.h"
#include "script/FatalError.h"
#include "tests/support/GameHarness.h"
#include "tests/support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct FatalStop {
    int status;
};

void throwingHandler(int status) { throw FatalStop{status}; }

class LineLoop : public testing::Test {
protected:
    void SetUp() override { previous_ = fatal::setHandler(throwingHandler); }
    void TearDown() override { fatal::setHandler(previous_); }

    // Opens the script and stands at "define" as init() leaves the engine.
    void load(const std::string& script)
    {
        game.script(script);
        gametest::writeClickCursors(game);
        engine.setArchivePath(game.path().c_str());
        ASSERT_EQ(engine.open(), 0);
        engine.defineresetCommand();
        engine.readToken();
    }
    int var(int no) { return engine.script_handler.getVariableData(no)->value; }
    std::string token() const { return engine.script_handler.getStringBuffer(); }

    gametest::GameDir game;
    MorvaneLabel engine;

private:
    fatal::Handler previous_ = nullptr;
};

}  // namespace

TEST_F(LineLoop, WaitingCommandRunsAgainAtTheSamePosition)
{
    load("*define\ngame\n*start\nclick\nfor %2 = 5 to 5\nnext\nclick\nfor %3 = 1 to 1\nnext\n");
    engine.executeLabel();
    EXPECT_EQ(engine.wait_mode, WAIT_INPUT);
    EXPECT_EQ(token(), "click");
    EXPECT_EQ(var(2), 0);

    // The second run of the first click collects the wait and goes on to
    // the next click, which waits in its turn.
    engine.executeLabel();
    EXPECT_EQ(engine.wait_mode, WAIT_INPUT);
    EXPECT_EQ(var(2), 6);
    EXPECT_EQ(var(3), 0);
    EXPECT_EQ(engine.current_mode, ScriptParser::NORMAL_MODE);
}

TEST_F(LineLoop, UnderscoreForcesTheBuiltInCommand)
{
    load("*define\ndefsub wait\ngame\n*start\n_wait 10\nwait\nclick\n*wait\nfor %3 = 1 to 1\nnext\nreturn\n");
    engine.executeLabel();
    EXPECT_TRUE(engine.wait_mode & WAIT_TIMER);
    EXPECT_EQ(var(3), 0);

    // As if the timer had run out: the user command "wait" is a gosub.
    engine.wait_mode = 0;
    engine.executeLabel();
    EXPECT_EQ(var(3), 2);
    EXPECT_EQ(engine.wait_mode, WAIT_INPUT);
}

TEST_F(LineLoop, UnknownCommandsAreReportedAndSkippedWithTheirArguments)
{
    load("*define\ngame\n*start\nnosuch \"a\", 1, 2 : _other\nfor %1 = 1 to 1\nnext\nclick\n");
    testing::internal::CaptureStderr();
    engine.executeLabel();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, " command [nosuch] is not supported yet!!\n command [_other] is not supported yet!!\n");
    EXPECT_EQ(var(1), 2);
    EXPECT_EQ(engine.wait_mode, WAIT_INPUT);
}

TEST_F(LineLoop, TextInTheDefineSectionIsAParseError)
{
    // Without game the define section runs on into the next label.
    load("*define\nfor %1 = 1 to 1\nnext\n*start\n`hello\n");
    testing::internal::CaptureStderr();
    int status = 0;
    try {
        engine.executeLabel();
    }
    catch (const FatalStop& stop) {
        status = stop.status;
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, -1);
    EXPECT_EQ(err, " *** Parse error at start:1 [text cannot be displayed in define section.] ***\n");
    EXPECT_EQ(var(1), 2);
}

TEST_F(LineLoop, TrapCommands)
{
    struct Case {
        const char* line;
        int flags;
        const char* label;
        const char* out;
    };
    const Case cases[] = {
        {"trap *caught", 1, "caught", ""},
        {"lr_trap *caught", 3, "caught", ""},
        {"_lr_trap *caught", 3, "caught", ""},
        {"trap *caught : trap off", 0, "caught", ""},
        // A label without '*' is not supported; with no label ever given the
        // trap stays off rather than jumping nowhere.
        {"trap \"caught\"", 0, nullptr, "trapCommand: [caught] is not supported\n"},
        {"trap *first : lr_trap \"second\"", 3, "first", "trapCommand: [second] is not supported\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        MorvaneLabel fresh;
        gametest::GameDir dir;
        dir.script(std::string("*define\ngame\n*start\n") + c.line + "\nclick\n*caught\n*first\n");
        fresh.setArchivePath(dir.path().c_str());
        ASSERT_EQ(fresh.open(), 0);
        fresh.defineresetCommand();
        fresh.readToken();
        testing::internal::CaptureStdout();
        fresh.executeLabel();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
        EXPECT_EQ(fresh.trap_flags, c.flags);
        EXPECT_STREQ(fresh.trap_label ? fresh.trap_label : nullptr, c.label);
    }
}

TEST_F(LineLoop, TimerAndModeCommandsSetTheirFields)
{
    load("*define\ngame\n*start\nautoclick 150\nautomode_time -40\nisskip %1\ngettimer %2\nclick\n"
         "isskip %3\nskipoff\nisskip %4\nclick\n");
    engine.timer_base = SDL_GetTicks() - 1000;
    engine.executeLabel();
    EXPECT_EQ(engine.auto_click_time, 150);
    EXPECT_EQ(engine.auto_mode_time, -40);
    EXPECT_EQ(var(1), 0);
    EXPECT_GE(var(2), 1000);
    EXPECT_LT(var(2), 60000);

    engine.skip_flags = SKIP_ALL;
    engine.executeLabel();
    EXPECT_EQ(var(3), 1);
    EXPECT_EQ(var(4), 0);
}

TEST_F(LineLoop, ResetClearsLocalVariablesAndKeepsGlobals)
{
    load("*define\ngame\n*start\nclick\nfor %5 = 1 to 1\nnext\nfor %250 = 1 to 1\nnext\nreset\n");
    engine.executeLabel();
    engine.executeLabel();
    // reset went back to start, whose click waits again.
    EXPECT_EQ(engine.wait_mode, WAIT_INPUT);
    EXPECT_EQ(var(5), 0);
    EXPECT_EQ(var(250), 2);
}

TEST_F(LineLoop, GameClearsLocalVariablesSetInTheDefineSection)
{
    load("*define\nfor %5 = 1 to 1\nnext\nfor %300 = 7 to 7\nnext\ngame\n*start\nclick\n");
    engine.executeLabel();
    EXPECT_EQ(var(5), 0);
    EXPECT_EQ(var(300), 8);
}
