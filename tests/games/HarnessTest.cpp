// The harness itself: its time limit, its input feeding, and the picture
// helpers that screenshot tests rely on.
#include "tests/support/GameHarness.h"
#include "tests/support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

using namespace gametest;

// The script stops at a click that no input step answers, so only the 300 ms limit can end the
// run.
TEST(Harness, ARunThatNeverEndsIsKilledAtItsLimit)
{
    GameDir game;
    game.script("*define\ngame\n*start\nclick\n");
    RunOptions options;
    options.timeout_ms = 300;
    auto start = std::chrono::steady_clock::now();
    RunResult r = runGame(game, options);
    EXPECT_TRUE(r.timed_out);
    EXPECT_FALSE(r.exited);
    EXPECT_FALSE(r.variables_dumped);
    // The bound is far above 300 ms to leave room for start-up and a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(Harness, InputWaitsForItsMessage)
{
    // The second click is sent only after the second marker, so both
    // clicks are needed and answered in order.
    GameDir game;
    // The engine reports the unknown commands one and two, and those messages release the clicks;
    // %1 becomes 1 only once both waits are answered.
    game.script("*define\ngame\n*start\none\nclick\ntwo\nclick\nmov %1, 1\nend\n");
    RunOptions options;
    options.input = {leftClick(0, " command [one]"), leftClick(0, " command [two]")};
    RunResult r = runGame(game, options);
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.number(1), 1);
}

TEST(Harness, BmpRoundTripAndComparison)
{
    // Seven 3-byte pixels make 21 bytes, which a 24-bit BMP pads to 24, so an odd width also tests
    // row padding.
    Image picture(7, 5, Rgb{10, 20, 30});
    picture.fillRect(2, 1, 3, 2, Rgb{250, 128, 0});
    GameDir dir;
    dir.write("p.bmp", bmpBytes(picture));
    Image back = loadBmp(dir.path() + "/p.bmp");
    ASSERT_EQ(back.w, 7);
    ASSERT_EQ(back.h, 5);
    EXPECT_TRUE(compareImages(picture, back, 0).matches()) << compareImages(picture, back, 0).describe();

    // This is the rectangle's bottom right pixel; only green changes, from 128 to 100, hence the
    // difference of 28.
    back.at(4, 2) = Rgb{250, 100, 0};
    ImageDiff d = compareImages(picture, back);
    EXPECT_EQ(d.mismatches, 1);
    EXPECT_EQ(d.first_x, 4);
    EXPECT_EQ(d.first_y, 2);
    EXPECT_EQ(d.max_difference, 28);

    EXPECT_FALSE(compareImages(picture, Image(7, 4)).matches());
    EXPECT_TRUE(loadBmp(dir.path() + "/missing.bmp").empty());
}

TEST(Harness, Rgb565RoundingStaysWithinTheTolerance)
{
    const Rgb cases[] = {{0, 0, 0}, {255, 255, 255}, {7, 3, 7}, {8, 4, 8}, {123, 45, 210}};
    for (const Rgb& c : cases) {
        Rgb q = throughRgb565(c);
        EXPECT_LE(std::abs(q.r - c.r), 7);
        EXPECT_LE(std::abs(q.g - c.g), 3);
        EXPECT_LE(std::abs(q.b - c.b), 7);
    }
    // Dropped low bits must be refilled on the way back: 31 shifted left by 3 alone would give
    // 248.
    EXPECT_EQ(throughRgb565(Rgb{255, 255, 255}), (Rgb{255, 255, 255}));
    // Low bits are cut, not rounded: 7 >> 3 and 3 >> 2 are both 0.
    EXPECT_EQ(throughRgb565(Rgb{7, 3, 7}), (Rgb{0, 0, 0}));
}
