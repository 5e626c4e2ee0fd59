// F12 writes the game picture as a PNG into the screenshots folder of
// wherever the game's files go; Shift+F12 the window's picture.
#include "graphics/Screenshots.h"
#include "tests/support/GameHarness.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/TempFolders.h"

#include <gtest/gtest.h>

#include <cstring>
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

namespace {

SDL_Surface* rgbSurface(int w, int h, const std::vector<Uint32>& pixels)
{
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0x00ff0000, 0x0000ff00, 0x000000ff, 0);
    for (int y = 0; y < h; y++)
        std::memcpy(static_cast<Uint8*>(s->pixels) + y * s->pitch, &pixels[static_cast<size_t>(y * w)],
                    static_cast<size_t>(w) * 4);
    return s;
}

std::vector<Uint32> pixelsOf(SDL_Surface* s)
{
    std::vector<Uint32> out;
    for (int y = 0; y < s->h; y++)
        for (int x = 0; x < s->w; x++)
            out.push_back(reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch)[x] &
                          0xffffff);
    return out;
}

}  // namespace

TEST(ScreenshotKey, TheWindowsPictureKeepsTheShapeBetweenBars)
{
    const Uint32 A = 0x102030, B = 0x405060, C = 0x708090, D = 0xa0b0c0, E = 0xc0d0e0, F = 0xf0e0d0, G = 0x112233,
                 H = 0x445566, K = 0;
    // 4 x 2: A B C D / E F G H.
    SDL_Surface* picture = rgbSurface(4, 2, {A, B, C, D, E, F, G, H});
    struct Case {
        int w, h;
        std::vector<Uint32> expected;
    };
    const Case cases[] = {
        // Twice the size: each pixel a 2 x 2 block.
        {8, 4, {A, A, B, B, C, C, D, D, A, A, B, B, C, C, D, D, E, E, F, F, G, G, H, H, E, E, F, F, G, G, H, H}},
        // Taller: a black row above and below.
        {8, 6, {K, K, K, K, K, K, K, K, A, A, B, B, C, C, D, D, A, A, B, B, C, C, D, D,
                E, E, F, F, G, G, H, H, E, E, F, F, G, G, H, H, K, K, K, K, K, K, K, K}},
        // Wider: two black columns on each side.
        {8, 2, {K, K, A, B, C, D, K, K, K, K, E, F, G, H, K, K}},
        // Smaller: every other pixel of the top row, centred.
        {8, 1, {K, K, K, A, C, K, K, K}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        SDL_Surface* fitted = screenshots::fitPicture(picture, c.w, c.h, false);
        ASSERT_NE(fitted, nullptr);
        EXPECT_EQ(fitted->w, c.w);
        EXPECT_EQ(fitted->h, c.h);
        EXPECT_EQ(pixelsOf(fitted), c.expected);
        SDL_FreeSurface(fitted);
    }
    SDL_FreeSurface(picture);

    // Smoothed: the pixel centres of both pictures laid on each other, so a
    // black-white pair doubled gives 0, 1/4, 3/4 and all of the white.
    SDL_Surface* pair = rgbSurface(2, 1, {0x000000, 0xffffff});
    SDL_Surface* smooth = screenshots::fitPicture(pair, 4, 2, true);
    ASSERT_NE(smooth, nullptr);
    const std::vector<Uint32> row = {0x000000, 0x404040, 0xbfbfbf, 0xffffff};
    std::vector<Uint32> both = row;
    both.insert(both.end(), row.begin(), row.end());
    EXPECT_EQ(pixelsOf(smooth), both);
    SDL_FreeSurface(smooth);

    EXPECT_EQ(screenshots::fitPicture(pair, 0, 2, false), nullptr);
    EXPECT_EQ(screenshots::fitPicture(nullptr, 4, 2, false), nullptr);
    SDL_FreeSurface(pair);
}
