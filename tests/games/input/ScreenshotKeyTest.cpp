// F12 writes the game picture as a PNG into the screenshots folder of
// wherever the game's files go; Shift+F12 the window's picture.
#include "graphics/Screenshots.h"
#include "tests/support/GameHarness.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/TempFolders.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <vector>

using namespace gametest;
namespace fs = std::filesystem;

namespace {

// Four quadrants and a bar, so that a picture turned, shifted or scaled
// cannot pass. The script works in 320 x 240, so the picture is shown as
// it is.
Image testPicture()
{
    Image image(320, 240, Rgb{200, 40, 40});
    image.fillRect(160, 0, 160, 120, Rgb{40, 200, 40});
    image.fillRect(0, 120, 160, 120, Rgb{40, 40, 200});
    image.fillRect(160, 120, 160, 120, Rgb{240, 240, 240});
    image.fillRect(10, 100, 300, 8, Rgb{0, 0, 0});
    return image;
}

const char* const SHOW_AND_WAIT =
    ";mode320\n"
    "*define\n"
    "game\n"
    "*start\n"
    "bg \"pic.bmp\",1\n"
    "print 1\n"
    "picture_shown\n"
    "click\n"
    "click\n"
    "end\n";

}  // namespace

TEST(ScreenshotKey, F12AndShiftF12WritePngsOfTheScreen)
{
    GameDir game;
    writeClickCursors(game);
    game.write("pic.bmp", bmpBytes(testPicture()));
    const Image picture = testPicture();
    game.script(SHOW_AND_WAIT);

    RunOptions options;
    options.input = {keyDown(SDLK_F12, 50, "picture_shown"), keyUp(SDLK_F12, 0),
                     leftClick(0, "screenshot: "),
                     keyDown(SDLK_LSHIFT, 50), keyDown(SDLK_F12, 0), keyUp(SDLK_F12, 0), keyUp(SDLK_LSHIFT, 0),
                     leftClick(100, "screenshot: ")};
    RunResult r = runGame(game, options);
    ASSERT_EQ(r.status, 0) << r.describe();

    const std::vector<std::string> shots = pngFilesIn(game.path() + "/screenshots");
    ASSERT_EQ(shots.size(), 2u) << r.describe();
    EXPECT_NE(shots[0], shots[1]);
    Image expected(picture.w, picture.h);
    for (size_t i = 0; i < picture.pixels.size(); i++) expected.pixels[i] = throughRgb565(picture.pixels[i]);
    for (const std::string& shot : shots) {
        SCOPED_TRACE(shot);
        // The path is told, and the name carries the time.
        EXPECT_TRUE(contains(r.out, "screenshot: " + shot + "\n")) << r.out;
        EXPECT_EQ(fs::path(shot).filename().string().rfind("morvane-", 0), 0u);
        Image got = loadPng(shot);
        ImageDiff diff = compareImages(expected, got, 8);
        EXPECT_TRUE(diff.matches()) << diff.describe();
    }
}

TEST(ScreenshotKey, ShotsGoToTheChosenSaveFolder)
{
    GameDir game;
    writeClickCursors(game);
    game.write("pic.bmp", bmpBytes(testPicture()));
    game.script(SHOW_AND_WAIT);
    TempDir saves;
    RunOptions options;
    options.arguments = {"--save-dir", saves.path()};
    options.input = {keyDown(SDLK_F12, 50, "picture_shown"), leftClick(0, "screenshot: "), leftClick(50)};
    RunResult r = runGame(game, options);
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(pngFilesIn(saves.path() + "/screenshots").size(), 1u) << r.describe();
    EXPECT_FALSE(fs::exists(game.path() + "/screenshots"));
}

TEST(ScreenshotKey, NamesInOneSecondDoNotCollide)
{
    TempDir dir;
    std::tm when{};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 24;
    when.tm_hour = 9;
    when.tm_min = 5;
    when.tm_sec = 7;
    EXPECT_EQ(screenshots::freeName(dir.path(), when), "morvane-20261224-090507.png");
    dir.write("morvane-20261224-090507.png", "");
    EXPECT_EQ(screenshots::freeName(dir.path(), when), "morvane-20261224-090507_2.png");
    dir.write("morvane-20261224-090507_2.png", "");
    EXPECT_EQ(screenshots::freeName(dir.path(), when), "morvane-20261224-090507_3.png");
}
