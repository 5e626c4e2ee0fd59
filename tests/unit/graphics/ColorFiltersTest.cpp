/*
 * Checks the filters that recolour a rectangle of a 16-bit surface in place, and the two ways of
 * making a full-screen background layer. The monochrome filter works in two steps: a table is
 * built once for a tint, then each pixel's weighted grey level picks its new colour from it. The
 * negative needs no table and undoes itself when applied twice. Backgrounds are always opaque and
 * screen-sized, whatever the size of the picture they come from.
 */
#include "graphics/ColorFilters.h"

#include "graphics/AnimationInfo.h"

#include "GraphicsTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(ColorFilters, MonochromeOfWhiteIsLevel250)
{
    // Indexed by grey level first, then by channel in the order red, green, blue.
    Uint8 table[256][3];
    buildMonochromeTable(table, 255, 255, 255);
    EXPECT_EQ(table[250][0], 250 * 255 >> 8);
    auto s = make565(2, 1);
    px16(s.get(), 0, 0) = 0xffff;
    px16(s.get(), 1, 0) = 0x0000;
    SDL_Rect r = {0, 0, 2, 1};
    makeMonochromeSurface(s.get(), r, table);
    // White in RGB565 reads back as (248, 252, 248), whose grey level is (77 * 248 + 151 * 252 +
    // 28 * 248) >> 8 = 250. White therefore comes out slightly darker.
    const int v = 250 * 255 >> 8;  // 249
    EXPECT_EQ(px16(s.get(), 0, 0), rgb565(v, v, v));
    EXPECT_EQ(px16(s.get(), 1, 0), 0);
}

TEST(ColorFilters, MonochromeTintsByTheTable)
{
    Uint8 table[256][3];
    buildMonochromeTable(table, 255, 128, 0);
    auto s = make565(1, 1);
    // 200, 100 and 40 are multiples of the RGB565 steps, so they survive the packing and the
    // formula below can use them directly.
    px16(s.get(), 0, 0) = rgb565(200, 100, 40);
    SDL_Rect r = {0, 0, 1, 1};
    makeMonochromeSurface(s.get(), r, table);
    const int r8 = 200, g8 = 100, b8 = 40;
    // (15400 + 15100 + 1120) >> 8 = 123, which the tint turns into red 122, green 61 and blue 0.
    const int index = (77 * r8 + 151 * g8 + 28 * b8) >> 8;
    EXPECT_EQ(px16(s.get(), 0, 0), rgb565(index * 255 >> 8, index * 128 >> 8, 0));
}

TEST(ColorFilters, NegativeInvertsOnlyTheRectangleAndTwiceRestores)
{
    std::mt19937 rng(4);
    auto s = make565(9, 7);
    randomize(s.get(), rng);
    auto before = bytesOf(s.get());
    SDL_Rect r = {2, 1, 4, 3};
    makeNegaSurface(s.get(), r);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) {
            Uint16 old = ((const Uint16*)(before.data() + y * s->pitch))[x];
            bool inside = x >= 2 && x < 6 && y >= 1 && y < 4;
            // ~ works on an int, so the result has to be cut back to 16 bits before it can equal a
            // pixel.
            EXPECT_EQ(px16(s.get(), x, y), inside ? (Uint16)~old : old);
        }
    makeNegaSurface(s.get(), r);
    EXPECT_EQ(bytesOf(s.get()), before);
}

TEST(ColorFilters, RectanglesOutsideTheSurfaceAreCut)
{
    std::mt19937 rng(6);
    auto s = make565(5, 5);
    randomize(s.get(), rng);
    auto before = bytesOf(s.get());
    Uint8 table[256][3];
    buildMonochromeTable(table, 10, 20, 30);
    // The right edge of huge lies at -30000 + 65535 = 35535, beyond a signed 16-bit coordinate, so
    // the clipping has to add in a wider type.
    SDL_Rect far = {100, 100, 50, 50}, huge = {-30000, -30000, 65535, 65535};
    makeNegaSurface(s.get(), far);
    makeMonochromeSurface(s.get(), far, table);
    EXPECT_EQ(bytesOf(s.get()), before);
    makeNegaSurface(s.get(), huge);
    // The second pass brings the noise back only if both passes covered exactly the same pixels.
    makeNegaSurface(s.get(), huge);
    EXPECT_EQ(bytesOf(s.get()), before);
}

TEST(Background, ColourFillsTheScreenOpaque)
{
    AnimationInfo bg;
    makeColorBackground(bg, 320, 240, 255, 255, 255);
    ASSERT_NE(bg.image, nullptr);
    EXPECT_EQ(bg.image->w, 320);
    EXPECT_EQ(bg.transparency_mode, AnimationInfo::TRANSPARENCY_COPY);
    EXPECT_EQ(px16(bg.image, 319, 239), 0xffff);
    EXPECT_EQ(bg.alpha_plane[320 * 240 - 1], 255);
    EXPECT_EQ(bg.fill_color[0], 255);
}

TEST(Background, PicturesAreCentredOrCutToTheirMiddle)
{
    struct Case {
        // Larger on both sides, smaller on both, cut in width but with bands above and below, and
        // an exact fit.
        int w, h;
    } cases[] = {{400, 300}, {160, 120}, {400, 100}, {320, 240}};
    for (auto& c : cases) {
        AnimationInfo pic;
        pic.cell_count = 1;
        pic.allocImage(c.w, c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) px16(pic.image, x, y) = (Uint16)(x * 131 + y * 7 + 1);
        AnimationInfo bg;
        makePictureBackground(bg, 320, 240, pic);
        ASSERT_NE(bg.image, nullptr);
        for (int y = 0; y < 240; y += 3)
            for (int x = 0; x < 320; x += 3) {
                // A picture 400 wide loses 40 columns on each side, so x = 0 shows column 40. One
                // 160 wide starts at x = 80, and everything left of it is black.
                int sx = c.w > 320 ? x + (c.w - 320) / 2 : x - (320 - c.w) / 2;
                int sy = c.h > 240 ? y + (c.h - 240) / 2 : y - (240 - c.h) / 2;
                bool on = sx >= 0 && sx < c.w && sy >= 0 && sy < c.h;
                ASSERT_EQ(px16(bg.image, x, y), on ? px16(pic.image, sx, sy) : 0) << c.w << " " << x << "," << y;
                ASSERT_EQ(bg.alpha_plane[y * 320 + x], 255);
            }
    }
    // A record without a picture still gives a black background of full size, so the scene always
    // has something to draw on.
    AnimationInfo none, bg;
    makePictureBackground(bg, 320, 240, none);
    ASSERT_NE(bg.image, nullptr);
    EXPECT_EQ(px16(bg.image, 100, 100), 0);
}

}  // namespace
