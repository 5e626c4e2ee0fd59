// Recording a route while it is played with fed input, then replaying it:
// the same choices, the same random numbers, the same pictures, in a
// fraction of the played time; a changed script stops the replay.
#include "engine/Playthrough.h"
#include "tests/support/GameHarness.h"
#include "tests/support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <dirent.h>
#include <set>
#include <string>
#include <vector>

using gametest::contains;
using gametest::FeedStep;
using gametest::GameDir;
using gametest::RunOptions;
using gametest::RunResult;
using gametest::runGame;

namespace {

std::string marker(const std::string& name) { return " command [" + name + "] is not supported yet!!"; }

// Two pages, a choice picked with the keys, a timed wait, a plain click wait
// and a random number.
const char* const ROUTE_SCRIPT =
    "*define\ngame\n*start\n"
    "bg #203050,1\n"
    "pagestart\n"
    "\x82\xa0\x82\xa2\x82\xa4@\n"
    "\x82\xa6\x82\xa8\\\n"
    "selectnow\n"
    "select \"\x82\xa9\x82\xab\",*a,\"\x82\xad\x82\xaf\",*b\n"
    "*a\nmov %1,1\ngoto *done\n"
    "*b\nmov %1,2\n"
    "*done\n"
    "wait 1500\n"
    "resettimer\nwait 700\ngettimer %4\n"
    "clicknow\nclick\n"
    "rnd %3,30000\n"
    "mov %2,99\n"
    "end\n";

std::vector<FeedStep> routeInput()
{
    return {
        gametest::leftClick(300, marker("pagestart")),
        gametest::leftClick(300),
        gametest::leftClick(300),
        gametest::leftClick(300),
        gametest::keyUp(SDLK_j, 300, marker("selectnow")),
        gametest::keyUp(SDLK_RETURN, 100),
        gametest::leftClick(200, marker("clicknow")),
    };
}

std::set<std::string> pictures(const std::string& dir)
{
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".png") == 0) names.insert(n);
        }
        closedir(d);
    }
    return names;
}

class RecordedRoute : public testing::Test {
protected:
    void SetUp() override
    {
        game.script(ROUTE_SCRIPT);
        gametest::writeClickCursors(game);
    }

    RunResult record()
    {
        RunOptions options;
        options.arguments = {"--record", game.path() + "/route.txt", "--shots", game.path() + "/played"};
        options.input = routeInput();
        options.timeout_ms = 30000;
        return runGame(game, options);
    }

    RunResult replay(std::vector<std::string> more = {})
    {
        RunOptions options;
        options.arguments = {"--replay", game.path() + "/route.txt"};
        options.arguments.insert(options.arguments.end(), more.begin(), more.end());
        return runGame(game, options);
    }

    GameDir game;
};

}  // namespace

TEST_F(RecordedRoute, AReplayTakesTheRecordedRouteAndShowsTheSamePictures)
{
    RunResult played = record();
    ASSERT_EQ(played.status, 0) << played.describe();
    ASSERT_EQ(played.number(2), 99) << "the recorded run did not reach its end";
    ASSERT_EQ(played.number(1), 1) << "'j' then Return takes the first choice";

    auto start = std::chrono::steady_clock::now();
    RunResult again = replay({"--shots", game.path() + "/replayed", "--compare", game.path() + "/played"});
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(again.status, 0) << again.describe() << game.read("route.txt");
    EXPECT_TRUE(contains(again.out, "replay: ")) << again.out;
    EXPECT_TRUE(contains(again.out, " events, ended at *done:")) << again.out;
    EXPECT_FALSE(contains(again.out, "compare: ")) << again.out;

    EXPECT_EQ(again.number(1), played.number(1));
    EXPECT_EQ(again.number(2), 99);
    EXPECT_EQ(again.number(3), played.number(3)) << "the random numbers come from the recorded seed";
    // The virtual clock runs the timed waits at once, and exactly.
    EXPECT_EQ(again.number(4), 700);
    EXPECT_LT(seconds, 1.5) << "the replay waited on the clock";

    std::set<std::string> a = pictures(game.path() + "/played"), b = pictures(game.path() + "/replayed");
    ASSERT_GE(a.size(), 4u) << "two pages, the choice and the click wait";
    EXPECT_EQ(a, b);
    for (const std::string& name : a)
        EXPECT_EQ(game.read("played/" + name), game.read("replayed/" + name)) << name;
}

TEST_F(RecordedRoute, AReplayOfAChangedScriptStopsWhereTheRouteNoLongerFits)
{
    RunResult played = record();
    ASSERT_EQ(played.status, 0) << played.describe();

    std::string changed = ROUTE_SCRIPT;
    changed.replace(changed.find("selectnow\n"), 10, "selectnow\n\x82\xb1\x82\xb3@\n");
    game.script(changed);
    RunResult again = replay();
    EXPECT_EQ(again.status, 3) << again.describe();
    EXPECT_TRUE(contains(again.err, "replay: the route no longer fits the game")) << again.err;
    EXPECT_TRUE(contains(again.err, "at *start:")) << again.err;
    EXPECT_NE(again.number(2), 99);
}

TEST_F(RecordedRoute, DifferingPicturesAreCountedAndEndWithStatusFour)
{
    RunResult played = record();
    ASSERT_EQ(played.status, 0) << played.describe();

    std::string changed = ROUTE_SCRIPT;
    changed.replace(changed.find("#203050"), 7, "#602010");
    game.script(changed);
    RunResult again = replay({"--compare", game.path() + "/played"});
    EXPECT_EQ(again.status, 4) << again.describe();
    EXPECT_EQ(again.number(2), 99) << "the route itself still fits";
    // Every picture shows the background: each one differs, on all the
    // pixels the text and the window do not cover.
    EXPECT_TRUE(contains(again.out, "compare: 00001.png: ")) << again.out;
    EXPECT_TRUE(contains(again.out, " pixels differ")) << again.out;
}

TEST(PlaythroughFile, AGameThatEndsBeforeItsRouteStopsTheReplay)
{
    GameDir game;
    game.script("*define\ngame\n*start\nclick\nmov %1, 1\nend\n");
    // The game ends after the first click; the route goes on.
    RunOptions options;
    options.arguments = {"--replay", gametest::writeRoute(game, {"1 *start:1 100 button left up 5 5",
                                                                 "2 *start:3 200 button left up 5 5"})};
    RunResult r = runGame(game, options);
    EXPECT_EQ(r.status, 3) << r.describe();
    EXPECT_TRUE(contains(r.err, "(the game ended): line 3 of the recording expects input wait 2 at *start:3")) << r.err;
    EXPECT_EQ(r.number(1), 1);

    // The same route without its second line ends normally.
    options.arguments = {"--replay", gametest::writeRoute(game, {"1 *start:1 100 button left up 5 5"})};
    r = runGame(game, options);
    EXPECT_EQ(r.status, 0) << r.describe();
    EXPECT_TRUE(contains(r.out, "replay: 1 events, ended at *start:")) << r.out;
}

TEST(PlaythroughFile, DamagedRecordingsAreRefusedWithTheirLine)
{
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"", "empty recording"},
        {"not a recording\n", ":1: not a Morvane recording"},
        {"morvane-playthrough 1\nseed x\n", ":2: bad seed"},
        {"morvane-playthrough 1\n3 *start:1 10 button left up 1\n", ":2: unknown event"},
        {"morvane-playthrough 1\n3 start:1 10 button left up 1 1\n", ":2: expected: wait"},
        {"morvane-playthrough 1\n3 *start:1 10 key down no_such_key 0\n", ":2: unknown event"},
        {"morvane-playthrough 1\n5 *a:1 10 motion 1 1\n4 *a:1 10 motion 1 1\n", ":3: the waits go backwards"},
        {"morvane-playthrough 1\n3 *start:1 10 button left up 99999 1\n", ":2: unknown event"},
        {"morvane-playthrough 1\n3/x *start:1 10 motion 1 1\n", ":2: bad report count"},
        {"morvane-playthrough 1\n-3 *start:1 10 motion 1 1\n", ":2: expected: wait"},
    };
    for (const Case& c : cases) {
        GameDir game;
        game.script("*define\ngame\n*start\nend\n");
        game.write("route.txt", c.text);
        RunOptions options;
        options.arguments = {"--replay", game.path() + "/route.txt"};
        RunResult r = runGame(game, options);
        EXPECT_EQ(r.status, 1) << c.text << r.describe();
        EXPECT_TRUE(contains(r.err, c.message)) << c.text << "\n" << r.err;
    }
}

TEST(PlaythroughFile, EventsReadBackAsTheyWereWritten)
{
    const char* const lines[] = {
        "button left down 125 130", "button right up 0 239",   "button wheelup up 5 6",
        "motion 319 0",            "key down return 0",        "key up left_ctrl 64",
        "key down q 1",            "button wheeldown down 1 2",
    };
    for (const char* line : lines) {
        SDL_Event e;
        ASSERT_TRUE(playthrough::parse(line, &e)) << line;
        EXPECT_EQ(playthrough::describe(e), line);
    }
    SDL_Event e;
    EXPECT_FALSE(playthrough::parse("button left sideways 1 1", &e));
    EXPECT_FALSE(playthrough::parse("motion 1 1 extra", &e));
    EXPECT_FALSE(playthrough::parse("key down return", &e));
}
