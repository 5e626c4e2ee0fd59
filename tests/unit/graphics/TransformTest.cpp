// The affine blend: exact cases checked against the forward mapping of every
// source pixel, general angles against properties every drawing must have.
#include "graphics/AnimationInfo.h"

#include "GraphicsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Draws layers of random pixels and alpha through blendOnSurface2 and judges the result. The
// identity must equal blendOnSurface, quarter turns must equal a loop that moves each source pixel
// forward, and other angles are held to bounds, inverse mapping and area. A layer gets its picture
// first and is then placed, since place ends in calcAffineMatrix, which derives the matrix,
// inverse, corners and bounds from size, position, scale and rotation. Seeds are fixed, so a
// failing case repeats.
void randomLayer(AnimationInfo& a, int w, int h, int cells, std::mt19937& rng, bool opaque = false)
{
    // w is the width of the whole picture with its cells side by side: two cells of 10 pixels need
    // w = 20.
    a.cell_count = cells;
    a.allocImage(w, h);
    // A failed ASSERT leaves only this helper, not the calling test, and it compiles only in a
    // function returning void.
    ASSERT_NE(a.image, nullptr);
    randomize(a.image, rng);
    for (int i = 0; i < w * h; ++i) {
        int r = rng() % 4;
        // About a quarter of the pixels are fully transparent, a quarter fully opaque and the rest
        // random, so both ends of the range are well covered. The condition groups as (opaque || r
        // == 1).
        a.alpha_plane[i] = opaque || r == 1 ? 255 : r == 0 ? 0 : (Uint8)rng();
    }
}

// cx and cy are where the cell's centre goes, scales are in percent and the rotation is in
// degrees, counter-clockwise on the screen. The matrix is calculated last because it depends on
// the fields set before it.
void place(AnimationInfo& a, int cx, int cy, int sx, int sy, int rot)
{
    a.rect.x = (Sint16)cx;
    a.rect.y = (Sint16)cy;
    a.scale_x = sx;
    a.scale_y = sy;
    a.rotation = rot;
    a.calcAffineMatrix();
}

TEST(TransformBlend, IdentityEqualsPlainBlendAtTheTopLeftCorner)
{
    const int sizes[][2] = {{10, 6}, {11, 7}, {1, 1}, {2, 3}};
    const SDL_Rect clips[] = {{0, 0, 24, 20}, {3, 2, 9, 7}, {-10, -10, 100, 100}};
    for (auto& s : sizes)
        for (const SDL_Rect& c : clips) {
            std::mt19937 rng(11);
            AnimationInfo a;
            randomLayer(a, s[0] * 2, s[1], 2, rng);
            // The second of two cells, so the blend has to start s[0] pixels into each row;
            // reading cell 0 would give other pixels.
            a.cell_index = 1;
            place(a, 8, 9, 100, 100, 0);
            SurfacePtr dst = make565(24, 20), expected = make565(24, 20);
            randomize(dst.get(), rng);
            std::memcpy(expected->pixels, dst->pixels, dst->pitch * dst->h);
            // Each blend has its own copy of the clip, so neither can hand a changed rectangle to
            // the other.
            SDL_Rect clip = c, clip2 = c;
            a.blendOnSurface2(dst.get(), 8, 9, clip, 200);
            // blendOnSurface takes the top left corner, blendOnSurface2 the centre. For the 11 by
            // 7 cell, centre (8, 9) becomes corner (3, 6), with the halves rounded down.
            a.blendOnSurface(expected.get(), 8 - s[0] / 2, 9 - s[1] / 2, clip2, 200);
            EXPECT_EQ(bytesOf(dst.get()), bytesOf(expected.get())) << s[0] << "x" << s[1];
        }
}

struct QuarterTurn {
    int rotation;
    // screen offset of local point (lx, ly)
    int (*x)(int lx, int ly);
    int (*y)(int lx, int ly);
};

// Screen y runs down, so at 90 degrees the point right of the centre, (1, 0), goes to (0, -1), one
// up. 270 and -90 share a mapping: a negative angle must draw like its positive twin.
const QuarterTurn quarter_turns[] = {
    {90, [](int, int ly) { return ly; }, [](int lx, int) { return -lx; }},
    {180, [](int lx, int) { return -lx; }, [](int, int ly) { return -ly; }},
    {270, [](int, int ly) { return -ly; }, [](int lx, int) { return lx; }},
    {-90, [](int, int ly) { return -ly; }, [](int lx, int) { return lx; }},
};

TEST(TransformBlend, QuarterTurnsMoveEverySourcePixelOnce)
{
    const int sizes[][2] = {{8, 6}, {7, 5}, {6, 9}, {1, 4}};
    const SDL_Rect clips[] = {{0, 0, 30, 30}, {12, 10, 5, 6}, {0, 0, 14, 30}};
    for (const QuarterTurn& q : quarter_turns)
        for (auto& s : sizes)
            for (const SDL_Rect& c : clips) {
                const int w = s[0], h = s[1], cx = 14, cy = 13;
                // The seed can be negative, -55 for the 1 by 4 cell at -90 degrees; the conversion
                // to unsigned wraps in a defined way.
                std::mt19937 rng(q.rotation + w * 31 + h);
                AnimationInfo a;
                randomLayer(a, w, h, 1, rng);
                place(a, cx, cy, 100, 100, q.rotation);
                SurfacePtr dst = make565(30, 30), expected = make565(30, 30);
                randomize(dst.get(), rng);
                std::memcpy(expected->pixels, dst->pixels, dst->pitch * dst->h);
                SDL_Rect clip = c;
                a.blendOnSurface2(dst.get(), cx, cy, clip, 256);
                // A quarter turn sends no two source pixels to the same place, so the order of
                // this loop does not matter.
                for (int sy = 0; sy < h; ++sy)
                    for (int sx = 0; sx < w; ++sx) {
                        // Offsets count from the centre pixel (w / 2, h / 2). In the 7 by 5 cell
                        // at 90 degrees pixel (0, 0) has the offset (-3, -2) and lands at (14 - 2,
                        // 13 + 3) = (12, 16).
                        int X = cx + q.x(sx - w / 2, sy - h / 2), Y = cy + q.y(sx - w / 2, sy - h / 2);
                        if (X < c.x || X >= c.x + c.w || Y < c.y || Y >= c.y + c.h) continue;
                        // Brings the alpha down to a weight from 0 to 31: 256 * 255 >> 11 is 31.
                        int weight = (256 * a.alpha_plane[sy * w + sx]) >> 11;
                        px16(expected.get(), X, Y) =
                            referenceBlend(px16(expected.get(), X, Y), px16(a.image, sx, sy), weight);
                    }
                EXPECT_EQ(bytesOf(dst.get()), bytesOf(expected.get()))
                    << q.rotation << " " << w << "x" << h << " clip " << c.x;
            }
}

TEST(TransformBlend, AnyAngleDrawsOnlyInsideTheTurnedCellFromItsInverseMapping)
{
    const int cases[][3] = {{30, 100, 100}, {45, 150, 80}, {137, 60, 220}, {-200, 100, 100}, {359, 300, 300}};
    for (auto& k : cases) {
        const int w = 13, h = 9, cx = 40, cy = 35;
        std::mt19937 rng(k[0] + 1000);
        AnimationInfo a;
        randomLayer(a, w, h, 1, rng, true);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) px16(a.image, x, y) |= 0x0841;  // every channel moves off 0
        place(a, cx, cy, k[1], k[2], k[0]);
        SurfacePtr dst = make565(80, 70);
        // On a cleared target a pixel of 0 means "not drawn". That relies on the opaque layer and
        // on the channel bits set above.
        std::memset(dst->pixels, 0, dst->pitch * dst->h);
        SDL_Rect clip = {0, 0, 80, 70};
        a.blendOnSurface2(dst.get(), cx, cy, clip, 256);

        // The angle is negated because screen y runs down. At 90 degrees c is 0 and s is -1, which
        // agrees with the quarter turn table.
        const double th = -k[0] * M_PI / 180, c = std::cos(th), s = std::sin(th);
        int drawn = 0;
        for (int Y = 0; Y < 70; ++Y)
            for (int X = 0; X < 80; ++X) {
                Uint16 p = px16(dst.get(), X, Y);
                if (p == 0) continue;
                ++drawn;
                ASSERT_TRUE(X >= a.bounds.x && X < a.bounds.x + a.bounds.w && Y >= a.bounds.y &&
                            Y < a.bounds.y + a.bounds.h);
                // Back to cell coordinates in floating point: inside, give or
                // take the truncations.
                double dx = X - cx, dy = Y - cy;
                // Scaling comes before the turn, so the turn is undone first, with the transposed
                // matrix, and the percent scale is divided out after it.
                double lx = (c * dx + s * dy) * 100 / k[1], ly = (-s * dx + c * dy) * 100 / k[2];
                EXPECT_GT(lx, -w / 2.0 - 1.5);
                EXPECT_LT(lx, w / 2.0 + 1.5);
                EXPECT_GT(ly, -h / 2.0 - 1.5);
                EXPECT_LT(ly, h / 2.0 + 1.5);
                // The inverse holds thousandths. Each product is divided and truncated on its own,
                // as adding them first could pick a neighbouring pixel: an offset of 5 with an
                // entry of 866 gives 4330 / 1000 = 4.
                long long sx = (long long)(Y - cy) * a.inverse[0][1] / 1000 + w / 2 +
                               (long long)(X - cx) * a.inverse[0][0] / 1000;
                long long sy = (long long)(Y - cy) * a.inverse[1][1] / 1000 + h / 2 +
                               (long long)(X - cx) * a.inverse[1][0] / 1000;
                ASSERT_TRUE(sx >= 0 && sx < w && sy >= 0 && sy < h);
                // The layer is opaque, so the weight is 31, the same 256 * 255 >> 11 as in the
                // quarter turn test.
                EXPECT_EQ(p, referenceBlend(0, px16(a.image, (int)sx, (int)sy), 31));
            }
        // About as many pixels as the turned corners enclose.
        double area = 0, perimeter = 0;
        // Sums cross products around the outline; the modulo joins the last corner to the first.
        // The sign depends on the direction of travel, hence the absolute value and the halving
        // below.
        for (int e = 0; e < 4; ++e) {
            const int* P = a.corners[e];
            const int* Q = a.corners[(e + 1) % 4];
            area += (double)P[0] * Q[1] - (double)Q[0] * P[1];
            perimeter += std::hypot(Q[0] - P[0], Q[1] - P[1]);
        }
        area = std::fabs(area) / 2;
        // Pixels along the edge may fall either way, so the tolerance is about one pixel for each
        // unit of outline.
        EXPECT_NEAR(drawn, area, perimeter + 4) << k[0];
    }
}

TEST(TransformBlend, ZeroScaleDrawsNothingAndKeepsTheInverse)
{
    std::mt19937 rng(2);
    AnimationInfo a;
    randomLayer(a, 6, 6, 1, rng, true);
    place(a, 5, 5, 100, 100, 30);
    int before[2][2];
    std::memcpy(before, a.inverse, sizeof before);
    // A scale of 0 cannot be inverted, so the inverse from the 30 degree placement has to stay as
    // it was.
    place(a, 5, 5, 0, 100, 30);
    EXPECT_EQ(std::memcmp(before, a.inverse, sizeof before), 0);
    SurfacePtr dst = make565(10, 10);
    randomize(dst.get(), rng);
    auto pixels = bytesOf(dst.get());
    SDL_Rect clip = {0, 0, 10, 10};
    a.blendOnSurface2(dst.get(), 5, 5, clip, 256);
    EXPECT_EQ(bytesOf(dst.get()), pixels);
}

TEST(TransformBlend, QuarterTurnSwapsTheBounds)
{
    AnimationInfo a;
    a.cell_count = 1;
    a.allocImage(40, 20);
    place(a, 100, 50, 100, 100, 90);
    // A 40 by 20 cell turned by 90 degrees is about 20 wide and 40 high around (100, 50). The
    // tolerance of 1 leaves room for counting the edge pixels.
    EXPECT_NEAR(a.bounds.w, 21, 1);
    EXPECT_NEAR(a.bounds.h, 41, 1);
    EXPECT_NEAR(a.bounds.x, 100 - 10, 1);
    EXPECT_NEAR(a.bounds.y, 50 - 20, 1);
    // Entries are in thousandths and must be exact here: the screen x is the local y, as in the
    // quarter turn table.
    EXPECT_EQ(a.matrix[0][0], 0);
    EXPECT_EQ(a.matrix[0][1], 1000);
}

TEST(TransformBlend, AbsurdScalesAndPositionsStayInsideTheSurfaces)
{
    // The columns are scale x, scale y, rotation and one position used for both axes. No pixels
    // are compared: the test passes if the drawing returns without touching memory out of bounds.
    const int cases[][4] = {{2000000000, 2000000000, 45, 0},
                            {-100, 100, 0, 0},
                            {1, 1, 10, 0},
                            {100000, 3, 89, 30000},
                            {100, 100, 0, -32768}};
    for (auto& k : cases) {
        std::mt19937 rng(9);
        AnimationInfo a;
        randomLayer(a, 9, 5, 1, rng, true);
        place(a, k[3], k[3], k[0], k[1], k[2]);
        SurfacePtr dst = make565(32, 24);
        // Reaches far past the 32 by 24 target on all sides, so the blend has to cut it down
        // itself.
        SDL_Rect clip = {-1000, -1000, 30000, 30000};
        a.blendOnSurface2(dst.get(), k[3], k[3], clip, 256);
        a.transformed = true;
        // Cell 7 of a layer with a single cell, drawn with alpha 999 where the other calls pass
        // 200 or 256.
        a.cell_index = 7;
        a.blendOnSurface2(dst.get(), 10, 10, clip, 999);
    }
}

}  // namespace
