// The system calls run in small games, driven by clicks and keys given on
// the virtual clock, each at the next wait the game stands at. A command the
// engine does not know prints its name on standard error: the markers that
// tell how far a script ran.
#include "tests/support/GameHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using gametest::contains;
using gametest::FeedStep;
using gametest::GameDir;
using gametest::leftClick;
using gametest::mouseButton;
using gametest::quitRequest;
using gametest::RunOptions;
using gametest::RunResult;

namespace {

std::string marker(const std::string& name) { return " command [" + name + "] is not supported yet!!"; }

FeedStep rightClick() { return mouseButton(SDL_BUTTON_RIGHT, false); }

RunResult run(const std::string& script, std::vector<FeedStep> input = {}, int timeout_ms = 60000)
{
    GameDir game;
    game.script(script);
    RunOptions options;
    options.input = std::move(input);
    options.timeout_ms = timeout_ms;
    return gametest::playAtStops(game, options);
}

std::string game(const std::string& body) { return "*define\ngame\n*start\n" + body + "end\n"; }

}  // namespace

TEST(SystemMenu, SkipAndAutomodeActAtOnce)
{
    RunResult r = run(game("systemcall skip\nisskip %1\nskipoff\nsystemcall automode\nisskip %2\n"
                           "menu_automode\nisskip %3\n"));
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.number(1), 1);
    EXPECT_EQ(r.number(2), 2);
    EXPECT_EQ(r.number(3), 2);
    EXPECT_TRUE(contains(r.out, "systemcall_automode: change to automode\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "menu_automode: change to automode\n")) << r.out;
}

TEST(SystemMenu, WindowEraseWaitsForAClick)
{
    const std::string script = game("before\nsystemcall windowerase\nafter\nmov %1, 1\n");
    // Without a click the script stays in the window erase.
    RunResult waiting = run(script, {quitRequest()});
    ASSERT_EQ(waiting.status, 0) << waiting.describe();
    EXPECT_FALSE(contains(waiting.err, marker("after"))) << waiting.err;
    EXPECT_EQ(waiting.number(1), 0);

    RunResult clicked = run(script, {leftClick()});
    ASSERT_EQ(clicked.status, 0) << clicked.describe();
    EXPECT_EQ(clicked.number(1), 1);
}

TEST(SystemMenu, CancelledScreensReturnRightAfterTheSystemcall)
{
    // The right button cancels every screen (in the yes/no it answers no).
    for (const char* name : {"rmenu", "load", "save", "end", "reset"}) {
        std::string script = "*define\ngame\n*start\ninc %2\nbefore\nsystemcall " + std::string(name) +
                             "\nafter\nmov %1, 1\nend\n";
        RunResult r = run(script, {rightClick()});
        ASSERT_EQ(r.status, 0) << name << r.describe();
        EXPECT_EQ(r.number(1), 1) << name;
        // Not restarted.
        EXPECT_EQ(r.number(2), 1) << name;
    }
}

TEST(SystemMenu, AClickOutsideEveryButtonKeepsTheMenuUp)
{
    const std::string script = game("before\nsystemcall rmenu\nmov %1, 1\n");
    RunResult still_up = run(script, {leftClick(), quitRequest()});
    ASSERT_EQ(still_up.status, 0) << still_up.describe();
    EXPECT_EQ(still_up.number(1), 0);

    RunResult cancelled =
        run(script, {leftClick(), rightClick(), quitRequest()});
    ASSERT_EQ(cancelled.status, 0) << cancelled.describe();
    EXPECT_EQ(cancelled.number(1), 1);
}

TEST(SystemMenu, NoToTheEndOrResetQuestionReturnsToTheScriptsWait)
{
    // The click wait that follows is still there after the question: no
    // extra timer event ends it.
    for (const char* name : {"end", "reset"}) {
        const std::string script = game("before\nsystemcall " + std::string(name) + "\nclick\nmov %1, 1\n");
        RunResult answered = run(script, {rightClick(), quitRequest()});
        ASSERT_EQ(answered.status, 0) << name << answered.describe();
        EXPECT_EQ(answered.number(1), 0) << name;

        RunResult clicked =
            run(script, {rightClick(), leftClick(), quitRequest()});
        ASSERT_EQ(clicked.status, 0) << name << clicked.describe();
        EXPECT_EQ(clicked.number(1), 1) << name;
    }
}

TEST(SystemMenu, FullScreenAndWindow)
{
    RunResult r = run(game("menu_full\nisfull %1\nmenu_full\nisfull %2\nmenu_window\nisfull %3\nmenu_window\n"
                           "isfull %4\nmov %5, 1\n"));
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.number(1), 1);
    EXPECT_EQ(r.number(2), 1);
    EXPECT_EQ(r.number(3), 0);
    EXPECT_EQ(r.number(4), 0);
    EXPECT_EQ(r.number(5), 1);
}

TEST(SystemMenu, AltReturnSwitchesFullscreenAndIsNoReturnForTheGame)
{
    auto altReturn = [] {
        std::vector<FeedStep> steps = {gametest::keyDown(SDLK_RETURN), gametest::keyUp(SDLK_RETURN)};
        for (FeedStep& s : steps) s.event.key.keysym.mod = KMOD_LALT;
        return steps;
    };
    // Alt+Return at each of two click waits, a click after it: were it taken
    // for Return, it would end the first wait and the click the second.
    std::vector<FeedStep> input = altReturn();
    input.push_back(leftClick());
    for (FeedStep& s : altReturn()) input.push_back(s);
    input.push_back(leftClick());
    RunResult r = run(game("ready\nclick\nisfull %1\nagain\nclick\nisfull %2\nmov %3, 1\n"), input);
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.number(1), 1);
    EXPECT_EQ(r.number(2), 0);
    EXPECT_EQ(r.number(3), 1);
}
