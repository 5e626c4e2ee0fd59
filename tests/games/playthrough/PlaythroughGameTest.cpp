// Recording a route while it is played with fed input, then replaying it:
// the same choices, the same random numbers, the same pictures, in a
// fraction of the played time; a changed script stops the replay.
#include "engine/Playthrough.h"
#include "tests/support/GameHarness.h"
#include "tests/support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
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

// Plays the game with --record (and `more`), the input fed, then a click
// where the script says "clicknow".
RunResult recordRoute(const GameDir& game, std::vector<FeedStep> input = {}, std::vector<std::string> more = {})
{
    RunOptions options;
    options.arguments = {"--record", game.path() + "/route.txt"};
    options.arguments.insert(options.arguments.end(), more.begin(), more.end());
    options.input = std::move(input);
    options.input.push_back(gametest::leftClick(100, marker("clicknow")));
    options.timeout_ms = 30000;
    return runGame(game, options);
}

RunResult replay(const GameDir& game, std::vector<std::string> more = {})
{
    RunOptions options;
    options.arguments = {"--replay", game.path() + "/route.txt"};
    options.arguments.insert(options.arguments.end(), more.begin(), more.end());
    return runGame(game, options);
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

    RunResult replay(std::vector<std::string> more = {}) { return ::replay(game, std::move(more)); }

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
    // The script's timer reads as it read when played.
    EXPECT_GE(played.number(4), 700);
    EXPECT_EQ(again.number(4), played.number(4));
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

// A sprite whose cells last 2000 ms while the script waits 99 x 20 + 19 ms:
// by the script's own time its first change (at once) has come and its
// second (at 2000 ms) not, so the middle cell shows at the click, however
// late the played machine reported each wait; and the replay shows it too.
TEST(ReplayedTime, AnimationsStandAtTheCellsOfTheScriptsOwnTime)
{
    gametest::Image cells(30, 10);
    const gametest::Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255};
    cells.fillRect(0, 0, 10, 10, red);
    cells.fillRect(10, 0, 10, 10, green);
    cells.fillRect(20, 0, 10, 10, blue);
    GameDir game;
    game.write("cells.bmp", gametest::bmpBytes(cells));
    game.script(";mode320\n*define\ngame\n*start\nlsp 1,\":c/3,2000,0;cells.bmp\",50,50\nprint 1\n"
                "for %1 = 1 to 99\nwait 20\nnext\nwait 19\n"
                "getscreenshot 320,240\nsavescreenshot \"shot.bmp\"\n"
                "clicknow\nclick\nmov %2,99\nend\n");
    RunResult played = recordRoute(game, {}, {"--shots", game.path() + "/played"});
    ASSERT_EQ(played.status, 0) << played.describe();
    const gametest::Image shot = gametest::loadBmp(game.path() + "/shot.bmp");
    ASSERT_FALSE(shot.empty());
    // Which cell shows is what is asked.
    auto showsCell = [](gametest::Rgb at, gametest::Rgb cell) {
        return std::abs(at.r - cell.r) < 32 && std::abs(at.g - cell.g) < 32 && std::abs(at.b - cell.b) < 32;
    };
    EXPECT_TRUE(showsCell(shot.at(55, 55), green)) << "the played session after 1999 ms of waits";

    RunResult again = replay(game, {"--shots", game.path() + "/replayed", "--compare", game.path() + "/played"});
    EXPECT_EQ(again.status, 0) << again.describe();
    EXPECT_EQ(again.number(2), 99);
    const gametest::Image replayed = gametest::loadBmp(game.path() + "/shot.bmp");
    ASSERT_FALSE(replayed.empty());
    EXPECT_TRUE(showsCell(replayed.at(55, 55), green)) << "the replay";
}

// Keys pressed while a 1000 ms cross-fade runs come during its frames in
// the replay as well, and the replay's clock does not run ahead of the
// effect: with the route's timer readings left out, the timer read after it
// tells about the effect's length.
TEST(ReplayedTime, InputDuringAnEffectKeepsTheEffectsTime)
{
    GameDir game;
    game.script("*define\neffect 2,10,1000\ngame\n*start\nresettimer\nfadenow\nbg \"#ffffff\",2\ngettimer %5\n"
                "clicknow\nclick\nmov %2,99\nend\n");
    RunResult played = recordRoute(game, {gametest::keyUp(SDLK_j, 200, marker("fadenow")), gametest::keyUp(SDLK_j, 300),
                                          gametest::keyUp(SDLK_j, 300)});
    ASSERT_EQ(played.status, 0) << played.describe();
    ASSERT_GE(played.number(5), 1000) << "the keys came while the effect ran";

    RunResult again = replay(game);
    ASSERT_EQ(again.status, 0) << again.describe() << game.read("route.txt");
    EXPECT_TRUE(contains(again.out, "replay: 4 events")) << again.out;
    EXPECT_EQ(again.number(5), played.number(5)) << "the recorded reading";

    std::string route = game.read("route.txt"), without;
    for (size_t at = 0, end; at < route.size(); at = end + 1) {
        end = route.find('\n', at);
        if (end == std::string::npos) end = route.size();
        if (route.compare(at, 6, "timer ") != 0) without += route.substr(at, end - at) + "\n";
    }
    ASSERT_NE(without, route) << "the route holds the timer's reading";
    game.write("route.txt", without);
    again = replay(game);
    ASSERT_EQ(again.status, 0) << again.describe() << without;
    // The effect's own time at least, and no more than the played session
    // took (the replay's clock catches up with the recorded times, never
    // passes them) but for the last frame.
    EXPECT_GE(again.number(5), 1000);
    EXPECT_LE(again.number(5), played.number(5) + 17) << "played: " << played.number(5);
}

// A random shake draws for every frame it shows, and a played machine shows
// another number of frames than a replay: the numbers of `rnd` after it are
// still the played ones.
TEST(ReplayedTime, RandomNumbersAfterAShakeAreThePlayedOnes)
{
    GameDir game;
    game.script("*define\ngame\n*start\nbg #406080,1\nquake 8,1500\nrnd %3,30000\nrnd %4,30000\n"
                "clicknow\nclick\nmov %2,99\nend\n");
    RunResult played = recordRoute(game);
    ASSERT_EQ(played.status, 0) << played.describe();

    RunResult again = replay(game);
    ASSERT_EQ(again.status, 0) << again.describe();
    EXPECT_EQ(again.number(2), 99);
    EXPECT_EQ(again.number(3), played.number(3));
    EXPECT_EQ(again.number(4), played.number(4));
}

// A script that branches on its timer: the played machine reports a wait
// of 1000 ms a little late (or not), the virtual clock exactly on time; the
// replay reads the played time and takes the played way.
TEST(ReplayedTime, AScriptThatBranchesOnItsTimerTakesThePlayedWay)
{
    GameDir game;
    game.script("*define\ngame\n*start\nresettimer\nwait 1000\ngettimer %5\nif %5 > 1000 mov %6,1\n"
                "resettimer\nwaittimer 300\ngettimer %7\nclicknow\nclick\nmov %2,99\nend\n");
    RunResult played = recordRoute(game);
    ASSERT_EQ(played.status, 0) << played.describe();
    ASSERT_GE(played.number(5), 1000);

    RunResult again = replay(game);
    ASSERT_EQ(again.status, 0) << again.describe() << game.read("route.txt");
    EXPECT_EQ(again.number(5), played.number(5));
    EXPECT_EQ(again.number(6), played.number(6)) << "the way taken";
    EXPECT_EQ(again.number(7), played.number(7));
    EXPECT_EQ(again.number(2), 99);

    // The length of a button wait that its time ended, likewise.
    game.script("*define\ngame\n*start\nbtntime 300\nbtnwait %1\ngetbtntimer %5\nif %5 > 300 mov %6,1\n"
                "clicknow\nclick\nmov %2,99\nend\n");
    played = recordRoute(game);
    ASSERT_EQ(played.status, 0) << played.describe();
    ASSERT_GE(played.number(5), 300);
    again = replay(game);
    ASSERT_EQ(again.status, 0) << again.describe() << game.read("route.txt");
    EXPECT_EQ(again.number(5), played.number(5));
    EXPECT_EQ(again.number(6), played.number(6)) << "the way taken";
    EXPECT_EQ(again.number(2), 99);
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
        {"morvane-playthrough 1\n3/1 *start:1 10+x motion 1 1\n", ":2: bad time into the wait"},
        {"morvane-playthrough 1\n3/1 *start:1 10+-4 motion 1 1\n", ":2: bad time into the wait"},
        {"morvane-playthrough 1\n3/1 *start:1 +40 motion 1 1\n", ":2: expected: wait"},
        {"morvane-playthrough 1\n3/1 *start:1 10x motion 1 1\n", ":2: expected: wait"},
        {"morvane-playthrough 1\ntimer 3\n", ":2: expected: timer wait milliseconds"},
        {"morvane-playthrough 1\ntimer -1 40\n", ":2: expected: timer wait milliseconds"},
        {"morvane-playthrough 1\ntimer 3 40 9\n", ":2: expected: timer wait milliseconds"},
        {"morvane-playthrough 1\ntimer 3 99999999999\n", ":2: expected: timer wait milliseconds"},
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
