// A game shows a picture background, a half-transparent sprite and a
// standing figure; the screenshot it takes is compared with the picture
// computed here from the files it was given.
#include "tests/support/GameHarness.h"
#include "tests/support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <string>

using gametest::GameDir;
using gametest::Image;
using gametest::Rgb;
using gametest::RunResult;
using gametest::runGame;

namespace {

// c over d with w of the blend's 32 steps, channel by channel.
Rgb mix(Rgb d, Rgb c, int w)
{
    auto one = [w](int a, int b) { return static_cast<Uint8>(a + (b - a) * w / 32); };
    return {one(d.r, c.r), one(d.g, c.g), one(d.b, c.b)};
}

}  // namespace

TEST(ImageGame, BackgroundSpriteAndFigureReachTheScreen)
{
    GameDir game;
    // Script space 640 x 480: loose pictures are shrunk by half, positions too.
    const Rgb back = {200, 100, 40}, figure = {0, 0, 255};
    game.write("bg.bmp", gametest::bmpBytes(Image(640, 480, back)));
    game.write("fig.bmp", gametest::bmpBytes(Image(100, 120, figure)));
    // Copy mode; the sprite is drawn at half opacity.
    game.write("sp.bmp", gametest::bmpBytes(Image(80, 40, Rgb{255, 255, 255})));
    game.script("*define\ngame\n*start\n"
                "bg \"bg.bmp\",1\n"
                "ld c,\":c;fig.bmp\",1\n"
                "lsp 3,\":c;sp.bmp\",200,300,128\n"
                "print 1\n"
                "getscreenshot 640,480\n"
                "savescreenshot \"shot.bmp\"\n"
                "end\n");
    RunResult r = runGame(game);
    ASSERT_EQ(r.status, 0) << r.describe();
    Image shot = gametest::loadBmp(game.path() + "/shot.bmp");
    ASSERT_FALSE(shot.empty()) << r.describe();

    Image expected(320, 240, gametest::throughRgb565(back));
    // The centre figure stands on the bottom edge, centred: 50 x 60 after
    // shrinking.
    const int fx = 160 - 25, fy = 240 - 60;
    for (int y = fy; y < 240; y++)
        for (int x = fx; x < fx + 50; x++) expected.at(x, y) = mix(expected.at(x, y), figure, 31);  // 1/32 of the back shows
    // Sprite 3 (40 x 20 after shrinking) at (100, 150), above the figure;
    // opacity 128 of 256 on opaque pixels is (128 * 255) >> 11 = 15 steps.
    const int sprite_weight = 15;
    for (int y = 150; y < 170; y++)
        for (int x = 100; x < 140; x++) expected.at(x, y) = mix(expected.at(x, y), Rgb{255, 255, 255}, sprite_weight);

    gametest::ImageDiff diff = gametest::compareImages(expected, shot, 8);
    EXPECT_TRUE(diff.matches()) << diff.describe();
}

TEST(ImageGame, FileLogHoldsOnlyCursorsThatExist)
{
    // Of the two click cursors only the second is there: `fchk` sees just
    // that one.
    GameDir game;
    game.write("cursor1.bmp", gametest::bmpBytes(Image(4, 4, Rgb{10, 20, 30})));
    game.script("*define\nfilelog\ngame\n*start\n"
                "if fchk \"cursor0.bmp\" mov %1, 1\n"
                "if fchk \"cursor1.bmp\" mov %2, 1\n"
                "end\n");
    RunResult r = runGame(game);
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.number(1), 0);
    EXPECT_EQ(r.number(2), 1);
}
