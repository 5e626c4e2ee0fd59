// The mode keys (skip, automode, the edit mode) and the pointer commands in
// small games, the keys given on the virtual clock; the variables the script
// stores are the oracle.
#include "tests/support/GameHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using gametest::contains;
using gametest::FeedStep;
using gametest::GameDir;
using gametest::keyUp;
using gametest::RunOptions;
using gametest::RunResult;
using gametest::runGame;

namespace {

RunResult run(const std::string& script, std::vector<FeedStep> input = {}, std::vector<std::string> arguments = {})
{
    GameDir game;
    game.script(script);
    RunOptions options;
    options.input = std::move(input);
    options.arguments = std::move(arguments);
    return gametest::playAtStops(game, options);
}

// Plays `script` on the virtual clock with the events of a route written
// out (each line: the input wait, where it began, the time, the event).
RunResult replay(const std::string& script, const std::vector<std::string>& route)
{
    GameDir game;
    game.script(script);
    RunOptions options;
    options.arguments = {"--replay", gametest::writeRoute(game, route)};
    return runGame(game, options);
}

}  // namespace

TEST(InputGame, AutomodeKeyOnlyWithModeExtAndAnyKeyEndsIt)
{
    // 'a' answers the first click (input wait 1) and turns automode on; at
    // the second click (wait 2), before automode passes it, a key only turns
    // it off, and Return then answers.
    const std::string body =
        "game\n*start\nready\nclick\nisskip %1\nagain\nclick\nisskip %2\nend\n";
    RunResult on = replay("*define\nmode_ext\n" + body,
                          {"1 *start:2 0 key up a 0", "2 *start:5 0 key up x 0", "2 *start:5 0 key up return 0"});
    ASSERT_EQ(on.status, 0) << on.describe();
    EXPECT_TRUE(contains(on.out, "change to automode")) << on.out;
    EXPECT_EQ(on.number(1), 2);
    EXPECT_EQ(on.number(2), 0);

    // Without mode_ext 'a' is no answer: the first click waits for Return.
    RunResult off = run("*define\n" + body, {keyUp(SDLK_a), keyUp(SDLK_RETURN), keyUp(SDLK_RETURN)});
    ASSERT_EQ(off.status, 0) << off.describe();
    EXPECT_FALSE(contains(off.out, "change to automode"));
    EXPECT_EQ(off.number(1), 0);
    EXPECT_EQ(off.input_left, 0u) << "both Returns were needed";
}

TEST(InputGame, SkipAndPageKeysAnswerAClickWait)
{
    RunResult skip = run("*define\ngame\n*start\nready\nclick\nisskip %1\nend\n", {keyUp(SDLK_s)});
    ASSERT_EQ(skip.status, 0) << skip.describe();
    EXPECT_TRUE(contains(skip.out, "toggle skip to true"));
    EXPECT_EQ(skip.number(1), 1);

    // 'o' toggles the page mode; switched on it answers the wait.
    RunResult page = run("*define\ngame\n*start\nready\nclick\nmov %1, 1\nend\n",
                         {keyUp(SDLK_o)});
    ASSERT_EQ(page.status, 0) << page.describe();
    EXPECT_TRUE(contains(page.out, "toggle draw one page flag to true")) << page.out;
    EXPECT_EQ(page.number(1), 1);
}

TEST(InputGame, EditModeChangesANumericVariable)
{
    // Each key of the edit mode is a release; Return and the click are no
    // answer to the script's wait while the mode is on.
    std::vector<FeedStep> input = {keyUp(SDLK_z)};
    for (SDLKey k : {SDLK_n, SDLK_1, SDLK_2, SDLK_RETURN, SDLK_MINUS, SDLK_5, SDLK_RETURN}) input.push_back(keyUp(k));
    input.push_back(gametest::leftClick());
    input.push_back(keyUp(SDLK_ESCAPE));
    input.push_back(keyUp(SDLK_RETURN));
    RunResult r = run("*define\ngame\n*start\nready\nclick\nmov %1, %12\nend\n", input, {"--edit"});
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.number(12), -5);
    EXPECT_EQ(r.number(1), -5);

    // Without --edit 'z' is an ordinary key and Return answers at once.
    RunResult plain = run("*define\ngame\n*start\nready\nclick\nmov %1, 1\nend\n",
                          {keyUp(SDLK_z), keyUp(SDLK_n), keyUp(SDLK_RETURN)});
    ASSERT_EQ(plain.status, 0) << plain.describe();
    EXPECT_EQ(plain.number(1), 1);
}

TEST(InputGame, EditModeKeepsVolumesWithinPercent)
{
    std::vector<FeedStep> input = {keyUp(SDLK_z)};
    for (SDLKey k : {SDLK_m, SDLK_BACKSPACE, SDLK_BACKSPACE, SDLK_BACKSPACE, SDLK_9, SDLK_9, SDLK_9, SDLK_RETURN,
                     SDLK_v, SDLK_BACKSPACE, SDLK_BACKSPACE, SDLK_BACKSPACE, SDLK_4, SDLK_2, SDLK_RETURN, SDLK_ESCAPE})
        input.push_back(keyUp(k));
    input.push_back(keyUp(SDLK_RETURN));
    RunResult r = run("*define\ngame\n*start\nready\nclick\ngetmp3vol %1\ngetvoicevol %2\nend\n", input, {"--edit"});
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.number(1), 100);
    EXPECT_EQ(r.number(2), 42);
}

TEST(InputGame, GetmouseposGivesScriptCoordinates)
{
    FeedStep move;
    move.event = SDL_Event();
    move.event.type = SDL_MOUSEMOTION;
    move.event.motion.type = SDL_MOUSEMOTION;
    move.event.motion.x = 100;
    move.event.motion.y = 30;
    RunResult r = run("*define\ngame\n*start\nready\nclick\ngetmousepos %1, %2\nend\n",
                      {move, keyUp(SDLK_RETURN)});
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.number(1), 200);
    EXPECT_EQ(r.number(2), 60);
}
