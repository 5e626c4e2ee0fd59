// The bundled demo played from its title to its end in each language, the
// click waits and the language choice answered from the keyboard, with
// screenshots at three scene changes and at the final fade checked against
// the demo's own pictures.
#include "tests/support/GameHarness.h"
#include "tests/support/ImageFixtures.h"

#include <SDL/SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using gametest::GameDir;
using gametest::RunOptions;
using gametest::RunResult;

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The script line after which each screenshot is taken, and its file.
struct ShotPoint {
    const char* after;
    const char* file;
};
const ShotPoint SHOT_POINTS[] = {
    {"bg \"dusk.png\",3", "hill.bmp"},
    {"bg \"room.png\",4", "room.bmp"},
    {"bg \"night.png\",5", "night.bmp"},
    {"bg black,9", "end.bmp"},
};

// A copy of the demo, so that its globals and settings stay out of the
// tree, with a screenshot taken after each of SHOT_POINTS.
void copyDemo(const GameDir& game)
{
    for (const fs::directory_entry& entry : fs::directory_iterator(MORVANE_DEMO_DIR)) {
        if (!entry.is_regular_file()) continue;
        std::string bytes = readFile(entry.path());
        const std::string name = entry.path().filename().string();
        if (name == "0.txt") {
            for (const ShotPoint& p : SHOT_POINTS) {
                const std::string line = "\n" + std::string(p.after) + "\r\n";
                size_t at = bytes.find(line);
                ASSERT_NE(at, std::string::npos) << p.after;
                bytes.insert(at + line.size(),
                             std::string("getscreenshot 640,480 : savescreenshot \"") + p.file + "\"\r\n");
            }
        }
        game.write(name, bytes);
    }
}

// Return goes on at every click wait; at the choice `pick` first puts the
// pointer on a choice ('j': the first, 'k': the last) and Return takes it.
// Outside a choice the key does nothing.
std::vector<gametest::FeedStep> playThrough(SDLKey pick, int seconds)
{
    std::vector<gametest::FeedStep> steps;
    for (int t = 0; t < seconds * 1000; t += 300) {
        steps.push_back(gametest::keyUp(pick, 150));
        steps.push_back(gametest::keyUp(SDLK_RETURN, 150));
    }
    return steps;
}

// One of the demo's 640 x 480 pictures as the 320 x 240 screen shows it:
// each screen pixel the mean of its 2 x 2 block, through the 16-bit display.
gametest::Image shrunkDemoPicture(const std::string& name)
{
    gametest::Image image;
    SDL_Surface* loaded = IMG_Load((std::string(MORVANE_DEMO_DIR) + "/" + name).c_str());
    if (!loaded) return image;
    SDL_Surface* rgb = SDL_CreateRGBSurface(SDL_SWSURFACE, loaded->w, loaded->h, 32, 0x00ff0000, 0x0000ff00, 0x000000ff, 0);
    if (rgb && SDL_BlitSurface(loaded, nullptr, rgb, nullptr) == 0 && loaded->w == 640 && loaded->h == 480) {
        image = gametest::Image(320, 240);
        SDL_LockSurface(rgb);
        auto at = [rgb](int x, int y, int shift) {
            const Uint32* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(rgb->pixels) + y * rgb->pitch);
            return static_cast<int>((row[x] >> shift) & 0xff);
        };
        for (int y = 0; y < 240; y++)
            for (int x = 0; x < 320; x++) {
                auto mean = [&](int shift) {
                    return static_cast<Uint8>((at(2 * x, 2 * y, shift) + at(2 * x + 1, 2 * y, shift) +
                                               at(2 * x, 2 * y + 1, shift) + at(2 * x + 1, 2 * y + 1, shift)) / 4);
                };
                image.at(x, y) = gametest::throughRgb565(gametest::Rgb{mean(16), mean(8), mean(0)});
            }
        SDL_UnlockSurface(rgb);
    }
    if (rgb) SDL_FreeSurface(rgb);
    SDL_FreeSurface(loaded);
    return image;
}

struct Point {
    int x, y;
};

// Points where each background is flat (no edge, star or stroke near
// them), so that the display's shrinking filter gives the block's mean.
struct BackgroundCheck {
    const char* shot;
    const char* picture;
    std::vector<Point> points;
};
const BackgroundCheck BACKGROUNDS[] = {
    {"hill.bmp", "dusk.png", {{10, 10}, {20, 120}, {160, 140}, {160, 225}, {250, 100}}},
    {"room.bmp", "room.png", {{10, 10}, {300, 120}, {160, 140}, {20, 200}, {60, 60}, {130, 50}}},
    {"night.bmp", "night.png", {{10, 10}, {20, 120}, {160, 140}, {160, 225}, {130, 50}}},
};

void checkPlay(SDLKey pick, int language)
{
    GameDir game;
    ASSERT_NO_FATAL_FAILURE(copyDemo(game));
    RunOptions options;
    // The demo is played in the English text mode, as scripts/play.sh does.
    options.arguments = {"--english"};
    options.input = playThrough(pick, 150);
    options.timeout_ms = 150000;
    RunResult r = gametest::runGame(game, options);
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.number(10), language) << "the language variable";
    // No missing picture, unsupported command or script error on the way.
    EXPECT_EQ(r.err, "") << r.describe();

    for (const BackgroundCheck& check : BACKGROUNDS) {
        SCOPED_TRACE(check.shot);
        gametest::Image shot = gametest::loadBmp(game.path() + "/" + check.shot);
        gametest::Image expected = shrunkDemoPicture(check.picture);
        ASSERT_EQ(shot.w, 320);
        ASSERT_EQ(shot.h, 240);
        ASSERT_FALSE(expected.empty());
        for (const Point& p : check.points) {
            const gametest::Rgb e = expected.at(p.x, p.y), a = shot.at(p.x, p.y);
            const int d = std::max({std::abs(e.r - a.r), std::abs(e.g - a.g), std::abs(e.b - a.b)});
            EXPECT_LE(d, 8) << "at (" << p.x << ", " << p.y << "): expected " << int(e.r) << "," << int(e.g) << ","
                            << int(e.b) << " got " << int(a.r) << "," << int(a.g) << "," << int(a.b);
        }
    }
    // The last scene fades to black before the closing words.
    gametest::Image end = gametest::loadBmp(game.path() + "/end.bmp");
    ASSERT_FALSE(end.empty());
    gametest::ImageDiff diff = gametest::compareImages(gametest::Image(320, 240, gametest::Rgb{0, 0, 0}), end, 8);
    EXPECT_TRUE(diff.matches()) << diff.describe();
}

}  // namespace

// What scripts/test.sh runs before the build's tests.
TEST(DemoGame, LintsCleanEvenStrictly)
{
    GameDir here;
    for (bool english : {true, false}) {
        SCOPED_TRACE(english);
        gametest::RunOptions options;
        options.arguments = {"--lint", "--lint-strict", MORVANE_DEMO_DIR};
        if (english) options.arguments.insert(options.arguments.begin(), "--english");
        options.default_arguments = false;
        gametest::RunResult r = gametest::runBinary(here, options);
        EXPECT_EQ(r.status, 0) << r.describe();
        EXPECT_EQ(r.out, "Morvane version 20090331(2.92)\n");
    }
}

TEST(DemoGame, EnglishToTheEnd) { checkPlay(SDLK_j, 0); }

TEST(DemoGame, JapaneseToTheEnd) { checkPlay(SDLK_k, 1); }

// The whole English route recorded while it is played, then replayed twice
// on the virtual clock from fresh copies: each replay reaches the same end
// and shows at every input wait the picture the played session showed, the
// sprites that animate on their own (the lanterns) at the same cells, though
// the fed input also comes during effects, timed waits and gosubs between
// pages, and a loaded machine draws fewer effect frames than a replay. Both
// times are printed.
TEST(DemoGame, TheRecordedRouteReplaysToTheSameEnd)
{
    GameDir played, replayed, again;
    ASSERT_NO_FATAL_FAILURE(copyDemo(played));
    ASSERT_NO_FATAL_FAILURE(copyDemo(replayed));
    ASSERT_NO_FATAL_FAILURE(copyDemo(again));
    const std::string route = played.path() + "/route.txt";

    RunOptions options;
    options.input = playThrough(SDLK_j, 150);
    options.timeout_ms = 150000;
    options.arguments = {"--english", "--record", route, "--shots", played.path() + "/shots"};
    auto start = std::chrono::steady_clock::now();
    RunResult first = gametest::runGame(played, options);
    const double played_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(first.status, 0) << first.describe();
    ASSERT_EQ(first.number(10), 0) << "the English route";

    double replayed_s = 0;
    for (const GameDir* copy : {&replayed, &again}) {
        RunOptions replay;
        replay.timeout_ms = 60000;
        replay.arguments = {"--english", "--replay", route, "--shots", copy->path() + "/shots",
                            "--compare", played.path() + "/shots"};
        start = std::chrono::steady_clock::now();
        RunResult r = gametest::runGame(*copy, replay);
        replayed_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_EQ(r.status, 0) << r.describe();
        EXPECT_EQ(r.err, "") << r.describe();
        EXPECT_EQ(r.number(10), 0);
        EXPECT_TRUE(gametest::contains(r.out, "replay: ")) << r.out;
        EXPECT_FALSE(gametest::contains(r.out, "compare: ")) << r.out;
        // The closing screenshot the script takes itself, after the fade.
        EXPECT_EQ(readFile(copy->path() + "/end.bmp"), readFile(played.path() + "/end.bmp"));
    }

    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(played.path() + "/shots"))
        names.push_back(entry.path().filename().string());
    EXPECT_GE(names.size(), 20u) << "a picture at every click point of the story";
    size_t same_as_played = 0;
    for (const std::string& name : names) {
        const std::string a = readFile(replayed.path() + "/shots/" + name);
        EXPECT_FALSE(a.empty()) << name;
        EXPECT_EQ(a, readFile(again.path() + "/shots/" + name)) << name << ": two replays differ";
        const bool same = a == readFile(played.path() + "/shots/" + name);
        EXPECT_TRUE(same) << name << ": the replay differs from the played session";
        if (same) same_as_played++;
    }
    for (const GameDir* copy : {&replayed, &again}) {
        const auto taken = std::distance(fs::directory_iterator(copy->path() + "/shots"), fs::directory_iterator());
        EXPECT_EQ(static_cast<size_t>(taken), names.size()) << "pictures taken by a replay";
    }

    EXPECT_LT(replayed_s, played_s / 4) << "the replay waited on the clock";
    std::printf("the demo's English route: played in %.1f s, replayed in %.2f s; %zu of %zu pictures as played\n",
                played_s, replayed_s, same_as_played, names.size());
}
