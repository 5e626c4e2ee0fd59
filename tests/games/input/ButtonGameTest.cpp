// Button waits and choices in small games, the input given on the virtual
// clock at each wait the game stands at; the variables the script stores
// are the oracle. The pointer is moved with motion events (pushed events do
// not move SDL's own pointer, which stays at the top-left corner), so the
// buttons of these games keep away from that corner.
#include "tests/support/GameHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using gametest::contains;
using gametest::FeedStep;
using gametest::GameDir;
using gametest::RunOptions;
using gametest::RunResult;

namespace {

FeedStep motion(int x, int y)
{
    FeedStep step;
    step.event = SDL_Event();
    step.event.type = SDL_MOUSEMOTION;
    step.event.motion.type = SDL_MOUSEMOTION;
    step.event.motion.x = static_cast<Uint16>(x);
    step.event.motion.y = static_cast<Uint16>(y);
    return step;
}

RunResult run(const std::string& script, std::vector<FeedStep> input = {}, int timeout_ms = 60000)
{
    GameDir game;
    game.script(script);
    RunOptions options;
    options.input = std::move(input);
    options.timeout_ms = timeout_ms;
    return gametest::playAtStops(game, options);
}

// Two buttons in script coordinates (640 x 480, shown at half size): button
// 1 on the screen at (50, 50)-(99, 99), button 2 at (150, 50)-(199, 99).
const char* const TWO_BUTTONS = "btn 1, 100, 100, 100, 100, 0, 0\nbtn 2, 300, 100, 100, 100, 0, 0\n";

// The steps that point at (x, y) and click.
std::vector<FeedStep> pointAndClick(int x, int y) { return {motion(x, y), gametest::leftClick(0, std::string(), x, y)}; }

}  // namespace

TEST(ButtonGame, BtnwaitStoresTheButtonUnderThePointer)
{
    struct Case {
        const char* what;
        const char* buttons;
        int x, y;
        int expected;
    };
    const Case cases[] = {
        {"first button", TWO_BUTTONS, 60, 60, 1},
        {"second button", TWO_BUTTONS, 199, 99, 2},
        {"just outside the second", TWO_BUTTONS, 200, 60, 0},
        {"outside every button", TWO_BUTTONS, 300, 200, 0},
        // The button defined last is first in the list and wins.
        {"overlap", "btn 1, 100, 100, 100, 100, 0, 0\nbtn 3, 0, 0, 640, 300, 0, 0\n", 60, 60, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult r = run(std::string("*define\ngame\n*start\n") + c.buttons + "ready\nbtnwait %1\nmov %2, 1\nend\n",
                          pointAndClick(c.x, c.y));
        ASSERT_EQ(r.status, 0) << r.describe();
        EXPECT_EQ(r.number(1), c.expected);
        EXPECT_EQ(r.number(2), 1);
    }
}

TEST(ButtonGame, RightClickAndTimeoutEndAButtonWait)
{
    RunResult right = run(std::string("*define\ngame\n*start\n") + TWO_BUTTONS + "ready\nbtnwait %1\nend\n",
                          {motion(60, 60), gametest::mouseButton(SDL_BUTTON_RIGHT, false)});
    ASSERT_EQ(right.status, 0) << right.describe();
    EXPECT_EQ(right.number(1), -1);

    struct Case {
        const char* define;
        int expected;
    };
    for (const Case& c : {Case{"", -2}, Case{"usewheel\n", -5}}) {
        SCOPED_TRACE(c.define);
        RunResult t = run(std::string("*define\n") + c.define + "game\n*start\n" + TWO_BUTTONS +
                          "resettimer\nbtntime 300\nbtnwait %1\ngettimer %2\ngetbtntimer %3\nend\n");
        ASSERT_EQ(t.status, 0) << t.describe();
        EXPECT_EQ(t.number(1), c.expected);
        // On the virtual clock the wait lasts its time exactly.
        EXPECT_EQ(t.number(2), 300);
        EXPECT_EQ(t.number(3), 300);
    }
}

TEST(ButtonGame, Btnwait2KeepsItsButtonsAndBtnwaitDeletesThemAfterAChoice)
{
    std::vector<FeedStep> input;
    for (int wait = 0; wait < 5; wait++) gametest::append(input, pointAndClick(60, 60));
    RunResult r = run(std::string("*define\ngame\n*start\n") + TWO_BUTTONS +
                          "w1\nbtnwait2 %1\nw2\nbtnwait2 %2\n"
                          // A click beside the buttons gives 0 and keeps them.
                          "btn 3, 400, 400, 10, 10, 0, 0\nw3\nbtnwait %3\nw4\nbtnwait %4\nw5\nbtnwait %5\nend\n",
                      input);
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.number(1), 1);
    EXPECT_EQ(r.number(2), 1);
    EXPECT_EQ(r.number(3), 1);
    // Deleted with the positive result of the third wait.
    EXPECT_EQ(r.number(4), 0);
    EXPECT_EQ(r.number(5), 0);
}

TEST(ButtonGame, KeysGiveTheirCodesAtAButtonWait)
{
    struct Case {
        const char* define;
        const char* setup;
        SDLKey key;
        int expected;
    };
    const Case cases[] = {
        {"", "", SDLK_RETURN, 1},
        {"", "", SDLK_KP_ENTER, 1},
        {"", "", SDLK_SPACE, 0},
        {"", "", SDLK_ESCAPE, -1},
        // This build always keeps Enter, Space, Escape and the cursor keys
        // for the buttons (the shortcut option is forced on).
        {"", "spclclk\n", SDLK_SPACE, 0},
        {"useescspc\n", "", SDLK_ESCAPE, -1},
        {"useescspc\n", "", SDLK_SPACE, 0},
        {"", "getenter\n", SDLK_RETURN, 1},
        {"", "getpage\n", SDLK_PAGEUP, -12},
        {"", "getpage\n", SDLK_PAGEDOWN, -13},
        {"", "gettab\n", SDLK_TAB, -20},
        {"", "getfunction\n", SDLK_F1, -21},
        {"", "getfunction\n", SDLK_F12, -32},
        {"", "getinsert\n", SDLK_INSERT, -50},
        {"", "getzxc\n", SDLK_z, -51},
        {"", "getzxc\n", SDLK_c, -53},
        {"usewheel\n", "", SDLK_h, -2},
        {"usewheel\n", "", SDLK_l, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.define) + c.setup + SDL_GetKeyName(c.key));
        RunResult r = run(std::string("*define\n") + c.define + "game\n*start\n" + TWO_BUTTONS + c.setup +
                              "ready\nbtnwait %1\nend\n",
                          {motion(60, 60), gametest::keyUp(c.key)});
        ASSERT_EQ(r.status, 0) << r.describe();
        EXPECT_EQ(r.number(1), c.expected);
    }
}

TEST(ButtonGame, KeyFlagsLastUntilTheWaitEnds)
{
    // 'x' answers the first wait only; at the second it is no key at all and
    // the click ends it.
    RunResult r = run(std::string("*define\ngame\n*start\n") + TWO_BUTTONS +
                          "getzxc\nw1\nbtnwait2 %1\nw2\nbtnwait2 %2\nend\n",
                      {gametest::keyUp(SDLK_x), gametest::keyUp(SDLK_x), motion(160, 60),
                       gametest::leftClick(0, std::string(), 160, 60)});
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.number(1), -52);
    EXPECT_EQ(r.number(2), 2);
}

TEST(ButtonGame, BtndownAnswersOnThePress)
{
    RunResult r = run(std::string("*define\ngame\n*start\n") + TWO_BUTTONS +
                          "btndown 1\nready\nbtnwait %1\nisdown %2\nend\n",
                      {motion(160, 60), gametest::mouseButton(SDL_BUTTON_LEFT, true)});
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.number(1), 2);
    EXPECT_EQ(r.number(2), 1);
}

TEST(ButtonGame, TextbtnwaitPassesAtOnceInSkipMode)
{
    // 's' at the click wait turns skip mode on; the text button wait then
    // stores 0 without waiting (no further input comes).
    RunResult r = run(std::string("*define\ngame\n*start\n") + TWO_BUTTONS +
                          "ready\nclick\nisskip %2\ntextbtnwait %1\nmov %3, 1\nend\n",
                      {gametest::keyUp(SDLK_s)});
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_TRUE(contains(r.out, "toggle skip to true")) << r.out;
    EXPECT_EQ(r.number(2), 1);
    EXPECT_EQ(r.number(1), 0);
    EXPECT_EQ(r.number(3), 1);
}

TEST(ButtonGame, ShiftQQuitsFromAButtonWait)
{
    GameDir game;
    game.script(std::string("*define\nglobalon\ngame\n*start\nmov %200, 5\n") + TWO_BUTTONS +
                "ready\nbtnwait %1\nmov %2, 1\nend\n");
    RunOptions options;
    // Had the game gone on, the click would have taken button 1.
    options.input = {gametest::keyDown(SDLK_RSHIFT), gametest::keyUp(SDLK_q), gametest::leftClick(0, std::string(), 60, 60)};
    RunResult r = gametest::playAtStops(game, options);
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.input_left, 1u) << r.describe();
    EXPECT_EQ(r.number(2), 0);
    EXPECT_TRUE(game.exists("gloval.sav"));
}

// ---- Choices ----

TEST(ButtonGame, CustomChoiceScreens)
{
    RunResult r = run("*define\ngame\n*start\ncsel \"north\", *n, \"south\", *s\nmov %9, 1\nend\n"
                      "*customsel\ngetcselnum %1\ngetcselstr $1, 1\ncselgoto 1\n"
                      "*n\nmov %2, 1\nend\n*s\nmov %2, 2\nend\n");
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.number(1), 2);
    EXPECT_EQ(r.text(1), "south");
    EXPECT_EQ(r.number(2), 2);
    EXPECT_EQ(r.number(9), 0);
}

TEST(ButtonGame, BadChoiceListsAreScriptErrors)
{
    struct Case {
        const char* what;
        const char* body;
        const char* message;
    };
    const Case cases[] = {
        {"no comma before the label", "select \"alpha\" *a\n", "select: comma is needed here."},
        {"two commas over a line break", "select \"alpha\", *a,\n, \"beta\", *b\n", "select: double comma."},
        {"cselgoto past the list", "cselgoto 0\n", "cselgoto: no select link"},
        {"getcselstr past the list", "getcselstr $1, 3\n", "getcselstr: no select link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult r = run(std::string("*define\ngame\n*start\n") + c.body + "end\n*a\nend\n*b\nend\n");
        ASSERT_TRUE(r.exited) << r.describe();
        EXPECT_EQ(r.status, 255);
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
    }
}
