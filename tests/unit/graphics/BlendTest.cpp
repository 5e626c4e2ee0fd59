// The packed RGB565 blend and the plain layer blend against per-pixel
// references.
#include "graphics/AnimationInfo.h"

#include "GraphicsTestSupport.h"

#include <gtest/gtest.h>

namespace {

// n % 33 runs through the weights 0 to 32, each about 6060 times. The seed is fixed, so a failing
// pair comes back on every run.
TEST(PackedBlend, MatchesPerChannelBlendForEveryWeight)
{
    std::mt19937 rng(1);
    for (int n = 0; n < 200000; ++n) {
        Uint16 d = (Uint16)rng(), s = (Uint16)rng();
        int w = n % 33;
        ASSERT_EQ(blendRgb565(d, s, w), referenceBlend(d, s, w)) << d << " " << s << " " << w;
    }
}

// Checked against plain values and not the reference, so a mistake shared by both blends cannot
// hide here. Full channels beside empty ones would show a carry from one channel into the next.
TEST(PackedBlend, WeightZeroKeepsDestinationAndThirtyTwoGivesSource)
{
    const Uint16 cases[][2] = {{0x0000, 0xffff}, {0xffff, 0x0000}, {0xf800, 0x07e0}, {0x1234, 0xabcd}};
    for (auto& c : cases) {
        EXPECT_EQ(blendRgb565(c[0], c[1], 0), c[0]);
        EXPECT_EQ(blendRgb565(c[0], c[1], 32), c[1]);
    }
}

// A layer of `cells` cells with random pixels; alpha bytes are mostly 0 or
// 255 with some in between, the cases that matter.
void randomLayer(AnimationInfo& a, int w, int h, int cells, std::mt19937& rng)
{
    // The count goes first because allocImage derives the cell width in rect from it.
    a.cell_count = cells;
    a.allocImage(w, h);
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_NE(a.image, nullptr);
    randomize(a.image, rng);
    for (int i = 0; i < w * h; ++i) {
        // One draw in four gives 0, one in four 255, and the other two a random byte.
        int r = rng() % 4;
        a.alpha_plane[i] = r == 0 ? 0 : r == 1 ? 255 : (Uint8)rng();
    }
}

// Visits every destination pixel and asks whether the clip and the cell cover it. It does no
// clipping arithmetic of its own that could share a mistake with the code under test.
void referenceBlendOn(const AnimationInfo& a, SDL_Surface* dst, int x, int y, SDL_Rect clip, int alpha)
{
    // Multiplied before dividing: cell 2 of 3 in a picture 23 wide starts at 46 / 3 = 15, not at 2
    // * 7 = 14.
    const int offset = a.cell_index * a.image->w / a.cell_count;
    for (int Y = 0; Y < dst->h; ++Y)
        for (int X = 0; X < dst->w; ++X) {
            if (X < clip.x || X >= clip.x + clip.w || Y < clip.y || Y >= clip.y + clip.h) continue;
            int cx = X - x, cy = Y - y;
            if (cx < 0 || cx >= a.rect.w || cy < 0 || cy >= a.rect.h) continue;
            int col = offset + cx;
            // Layer opacity 0 to 256 times the alpha byte becomes a blend weight. The largest is
            // 256 * 255 >> 11 = 31, so the full weight of 32 is never reached; opacity 128 gives
            // at most 15.
            int w = (alpha * a.alpha_plane[cy * a.image->w + col]) >> 11;
            px16(dst, X, Y) = referenceBlend(px16(dst, X, Y), px16(a.image, col, cy), w);
        }
}

// img_w spans all cells, while x and y place the top left corner of the one cell that is drawn.
struct PlainCase {
    const char* what;
    int img_w, img_h, cells, cell;
    int x, y;
    SDL_Rect clip;
    int alpha;
    int dst_w, dst_h;
};

const PlainCase plain_cases[] = {
    {"inside", 9, 7, 1, 0, 3, 4, {0, 0, 20, 16}, 256, 20, 16},
    {"half transparent", 9, 7, 1, 0, 3, 4, {0, 0, 20, 16}, 128, 20, 16},
    {"alpha zero", 9, 7, 1, 0, 3, 4, {0, 0, 20, 16}, 0, 20, 16},
    {"off the left edge", 9, 7, 1, 0, -4, 2, {0, 0, 20, 16}, 256, 20, 16},
    {"off the right edge", 9, 7, 1, 0, 15, 2, {0, 0, 20, 16}, 256, 20, 16},
    {"off the top edge", 9, 7, 1, 0, 5, -3, {0, 0, 20, 16}, 200, 20, 16},
    {"off the bottom edge", 9, 7, 1, 0, 5, 12, {0, 0, 20, 16}, 256, 20, 16},
    {"over every edge", 30, 25, 1, 0, -5, -5, {0, 0, 20, 16}, 256, 20, 16},
    {"clip inside", 9, 7, 1, 0, 3, 4, {5, 5, 4, 3}, 256, 20, 16},
    {"clip beyond the surface", 9, 7, 1, 0, 14, 12, {-50, -50, 500, 500}, 256, 20, 16},
    {"clip wholly outside", 9, 7, 1, 0, 3, 4, {100, 100, 10, 10}, 256, 20, 16},
    {"far off the surface", 9, 7, 1, 0, 30000, -30000, {0, 0, 20, 16}, 256, 20, 16},
    {"odd destination width", 9, 7, 1, 0, 13, 1, {0, 0, 21, 15}, 256, 21, 15},
    {"middle cell of three", 27, 5, 3, 1, 2, 2, {0, 0, 20, 16}, 256, 20, 16},
    {"last cell, odd picture", 23, 5, 3, 2, 12, 2, {0, 0, 20, 16}, 256, 20, 16},
    {"single pixel", 1, 1, 1, 0, 19, 15, {0, 0, 20, 16}, 256, 20, 16},
};

// GoogleTest picks this overload up for its messages, so a failing case shows its description
// instead of the raw bytes of the struct.
void PrintTo(const PlainCase& c, std::ostream* os) { *os << c.what; }

class PlainBlend : public ::testing::TestWithParam<PlainCase> {};

TEST_P(PlainBlend, MatchesReference)
{
    const PlainCase& c = GetParam();
    std::mt19937 rng(7);
    AnimationInfo a;
    randomLayer(a, c.img_w, c.img_h, c.cells, rng);
    a.cell_index = c.cell;
    SurfacePtr dst = make565(c.dst_w, c.dst_h), expected = make565(c.dst_w, c.dst_h);
    randomize(dst.get(), rng);
    // Both surfaces start from the same noise. One block copy is enough because equal sizes give
    // them equal pitches.
    std::memcpy(expected->pixels, dst->pixels, dst->pitch * dst->h);

    SDL_Rect clip = c.clip;
    a.blendOnSurface(dst.get(), c.x, c.y, clip, c.alpha);
    SDL_Rect ref_clip = c.clip;
    referenceBlendOn(a, expected.get(), c.x, c.y, ref_clip, c.alpha);
    // The whole surfaces are compared, so a pixel written outside the clip or the cell fails as
    // well.
    EXPECT_EQ(bytesOf(dst.get()), bytesOf(expected.get())) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, PlainBlend, ::testing::ValuesIn(plain_cases));

TEST(PlainBlendEdges, OpaqueLayerLeavesOneThirtySecondOfTheBackground)
{
    AnimationInfo a;
    a.cell_count = 1;
    a.allocImage(2, 1);
    a.fill(255, 255, 255, 255);
    SurfacePtr dst = make565(2, 1);
    px16(dst.get(), 0, 0) = px16(dst.get(), 1, 0) = 0;
    SDL_Rect clip = {0, 0, 2, 1};
    a.blendOnSurface(dst.get(), 0, 0, clip, 256);
    // weight 31: red 31*31/32 = 30, green 63*31/32 = 61
    EXPECT_EQ(px16(dst.get(), 0, 0), rgb565(30 << 3, 61 << 2, 30 << 3));
}

// Two ways to draw nothing: a record that has no picture, with either blend, and a 32-bit
// destination, which the 16-bit blend must leave untouched.
TEST(PlainBlendEdges, WithoutPictureOrOnWrongSurfaceNothingHappens)
{
    AnimationInfo empty;
    SurfacePtr dst = make565(4, 4);
    std::mt19937 rng(3);
    randomize(dst.get(), rng);
    auto before = bytesOf(dst.get());
    SDL_Rect clip = {0, 0, 4, 4};
    empty.blendOnSurface(dst.get(), 0, 0, clip, 256);
    empty.blendOnSurface2(dst.get(), 0, 0, clip, 256);
    EXPECT_EQ(bytesOf(dst.get()), before);

    AnimationInfo a;
    randomLayer(a, 4, 4, 1, rng);
    SurfacePtr wide = make32(4, 4);
    randomize(wide.get(), rng);
    auto wide_before = bytesOf(wide.get());
    a.blendOnSurface(wide.get(), 0, 0, clip, 256);
    EXPECT_EQ(bytesOf(wide.get()), wide_before);
}

TEST(PlainBlendEdges, CellIndexOutOfRangeReadsOnlyThePicture)
{
    std::mt19937 rng(5);
    AnimationInfo a;
    randomLayer(a, 12, 4, 3, rng);
    SurfacePtr dst = make565(16, 8), expected = make565(16, 8);
    randomize(dst.get(), rng);
    std::memcpy(expected->pixels, dst->pixels, dst->pitch * dst->h);
    SDL_Rect clip = {0, 0, 16, 8};
    // The expected picture is drawn with the real last cell. Index 40 used as it stands would
    // start at column 40 * 12 / 3 = 160 of a picture 12 columns wide.
    a.cell_index = 2;
    a.blendOnSurface(expected.get(), 1, 1, clip, 256);
    a.cell_index = 40;  // held to the last cell
    a.blendOnSurface(dst.get(), 1, 1, clip, 256);
    EXPECT_EQ(bytesOf(dst.get()), bytesOf(expected.get()));
}

}  // namespace
