// Choices in small games, picked with the keys given on the virtual clock at
// each wait the game stands at; the variables the script stores are the
// oracle.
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

RunResult run(const std::string& script, std::vector<FeedStep> input = {}, int timeout_ms = 60000)
{
    GameDir game;
    game.script(script);
    RunOptions options;
    options.input = std::move(input);
    options.timeout_ms = timeout_ms;
    return gametest::playAtStops(game, options);
}

}  // namespace

// 'k' moves the pointer to the next button of the list, which starts with
// the last choice; Return takes the hovered one.
std::vector<FeedStep> keysThenReturn(const std::vector<SDLKey>& keys)
{
    std::vector<FeedStep> steps;
    for (SDLKey key : keys) steps.push_back(gametest::keyUp(key));
    steps.push_back(gametest::keyUp(SDLK_RETURN));
    return steps;
}

TEST(SelectGame, SelectGoesToTheChosenLabel)
{
    struct Case {
        const char* what;
        const char* list;
        std::vector<SDLKey> keys;
        int expected;
    };
    const Case cases[] = {
        {"last choice first", "select \"alpha\", *a, \"beta\", *b, \"gamma\", *c\n", {SDLK_k}, 3},
        {"two steps", "select \"alpha\", *a, \"beta\", *b, \"gamma\", *c\n", {SDLK_k, SDLK_k}, 2},
        {"wraps backwards", "select \"alpha\", *a, \"beta\", *b, \"gamma\", *c\n", {SDLK_j}, 1},
        {"comma at the line end", "select \"alpha\", *a,\n       \"beta\", *b\n", {SDLK_k}, 2},
        {"comma at the line start", "select \"alpha\", *a\n\n  , \"beta\", *b\n", {SDLK_k, SDLK_k}, 1},
        {"empty choice keeps its number", "select \"alpha\", *a, \"\", *b, \"gamma\", *c\n", {SDLK_k, SDLK_k}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult r = run(std::string("*define\ngame\n*start\nready\n") + c.list +
                              "mov %1, 9\nend\n*a\nmov %1, 1\nend\n*b\nmov %1, 2\nend\n*c\nmov %1, 3\nend\n",
                          keysThenReturn(c.keys));
        ASSERT_EQ(r.status, 0) << r.describe();
        EXPECT_EQ(r.number(1), c.expected);
    }
}

TEST(SelectGame, SelnumAndSelgosubGoOnAfterTheList)
{
    RunResult n = run("*define\ngame\n*start\nready\nselnum %1, \"alpha\", \"beta\",\n \"gamma\"\nmov %2, 7\nend\n",
                      keysThenReturn({SDLK_k, SDLK_k}));
    ASSERT_EQ(n.status, 0) << n.describe();
    EXPECT_EQ(n.number(1), 1);
    EXPECT_EQ(n.number(2), 7);

    RunResult g = run("*define\ngame\n*start\nready\nselgosub \"alpha\", *sa, \"beta\", *sb\nmov %2, %1 + 10\nend\n"
                      "*sa\nmov %1, 1\nreturn\n*sb\nmov %1, 2\nreturn\n",
                      keysThenReturn({SDLK_k, SDLK_k}));
    ASSERT_EQ(g.status, 0) << g.describe();
    EXPECT_EQ(g.number(1), 1);
    EXPECT_EQ(g.number(2), 11);
}

TEST(SelectGame, OnlyAChoiceEndsASelect)
{
    // Without the right-click menu the right button and the wheel give
    // results of their own, and the choice stays up.
    RunResult r = run("*define\nroff\nusewheel\ngame\n*start\nready\nselnum %1, \"alpha\", \"beta\"\nmov %2, 7\nend\n",
                      {gametest::mouseButton(SDL_BUTTON_RIGHT, false), gametest::mouseButton(SDL_BUTTON_WHEELDOWN, false),
                       gametest::leftClick(0, "", 300, 200), gametest::keyUp(SDLK_k), gametest::keyUp(SDLK_RETURN)});
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.number(1), 1);
    EXPECT_EQ(r.number(2), 7);
}

