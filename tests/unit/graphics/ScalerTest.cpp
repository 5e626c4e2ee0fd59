// The shrinker against a direct evaluation of its definition: box average
// over the clipped window at every source pixel, bilinear sampling at 1/8
// pixel, source corners.
#include "graphics/Scaler.h"

#include "GraphicsTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Computes the expected result slowly and plainly, and the tests hold Scaler to it byte for byte.
// The reference first averages every source pixel over its window into a work picture, then
// samples that picture bilinearly, and last copies the four corners from the source. The
// parameterized test runs this comparison over a table of sizes; the others fix single properties
// with small or uniform pictures and check that bad arguments write nothing.
std::vector<Uint8> reference(const std::vector<Uint8>& src, int sw, int sh, int dw, int dh, int bpp)
{
    // Integer division sets the window: 800 to 320 gives 2, 400 to 320 gives 1, and enlarging
    // gives 0, raised to 1.
    const int mx = std::max(sw / dw, 1), my = std::max(sh / dh, 1);
    std::vector<Uint8> work(src.size());
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x)
            for (int c = 0; c < bpp; ++c) {
                long sum = 0, n = 0;
                // A window of 2 covers y - 1 and y, a window of 3 covers y - 1 to y + 1.
                for (int yy = y - my / 2; yy <= y + (my - my / 2) - 1; ++yy)
                    for (int xx = x - mx / 2; xx <= x + (mx - mx / 2) - 1; ++xx) {
                        // Pixels outside the picture count in neither sum nor n, so edges are
                        // averaged over what exists. The pixel itself is always inside, so n is at
                        // least 1.
                        if (xx < 0 || yy < 0 || xx >= sw || yy >= sh) continue;
                        sum += src[((size_t)yy * sw + xx) * bpp + c];
                        ++n;
                    }
                work[((size_t)y * sw + x) * bpp + c] = (Uint8)(sum / n);
            }
    // Clamps to the last row and column, because x0 + 1 and y0 + 1 can step one past them.
    auto P = [&](int x, int y, int c) {
        return (int)work[((size_t)std::min(y, sh - 1) * sw + std::min(x, sw - 1)) * bpp + c];
    };
    std::vector<Uint8> dst((size_t)dw * dh * bpp);
    for (int i = 0; i < dh; ++i)
        for (int j = 0; j < dw; ++j) {
            // Positions are in eighths of a source pixel. From 800 to 320, column 1 gives 800 * 8
            // / 320 = 20, that is x0 = 2 and fx = 4, or 2.5.
            int sy8 = i * sh * 8 / dh, sx8 = j * sw * 8 / dw;
            int x0 = sx8 >> 3, fx = sx8 & 7, y0 = sy8 >> 3, fy = sy8 & 7;
            int x1 = sw > 1 ? x0 + 1 : x0, y1 = sh > 1 ? y0 + 1 : y0;
            // The four weights add up to 8 * 8 = 64, which the shift by 6 divides out.
            for (int c = 0; c < bpp; ++c)
                dst[((size_t)i * dw + j) * bpp + c] =
                    (Uint8)(((8 - fy) * (8 - fx) * P(x0, y0, c) + (8 - fy) * fx * P(x1, y0, c) +
                             fy * (8 - fx) * P(x0, y1, c) + fx * fy * P(x1, y1, c)) >> 6);
        }
    // Copies from src, not work, so corners keep their unaveraged values.
    auto corner = [&](int dx, int dy, int sx, int sy) {
        for (int c = 0; c < bpp; ++c)
            dst[((size_t)dy * dw + dx) * bpp + c] = src[((size_t)sy * sw + sx) * bpp + c];
    };
    // The order matters when the result is one row or column: later copies win, so a 1 x 1 result
    // holds the bottom right source pixel.
    corner(0, 0, 0, 0);
    corner(dw - 1, 0, sw - 1, 0);
    corner(0, dh - 1, 0, sh - 1);
    corner(dw - 1, dh - 1, sw - 1, sh - 1);
    return dst;
}

struct ScaleCase {
    int sw, sh, dw, dh, bpp;
};

const ScaleCase scale_cases[] = {
    {640, 480, 320, 240, 4},  // script space 640 x 480
    {800, 600, 320, 240, 4},  // 2/5: window 2, sampling at 2.5
    {400, 300, 320, 240, 4},  // 4/5: no averaging, sampling alone
    {33, 17, 13, 6, 4},       // odd sizes
    {1, 9, 1, 4, 4},          // one pixel wide
    {9, 1, 3, 1, 3},          // one pixel high, three bytes
    {1, 1, 1, 1, 4},
    {5, 5, 1, 1, 1},
    {7, 6, 7, 6, 2},          // unit ratio
    {3, 3, 8, 7, 4},          // enlarging stays inside the picture
};

// GoogleTest finds this by argument type and uses it to print the case instead of raw bytes.
void PrintTo(const ScaleCase& c, std::ostream* os)
{
    *os << c.sw << 'x' << c.sh << "->" << c.dw << 'x' << c.dh << '*' << c.bpp;
}

class ScalerCases : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScalerCases, MatchesTheDefinition)
{
    const ScaleCase& c = GetParam();
    // The seed comes from the case, so a failure repeats with the same pixels.
    std::mt19937 rng(c.sw * 7 + c.dh);
    std::vector<Uint8> src((size_t)c.sw * c.sh * c.bpp);
    for (auto& b : src) b = (Uint8)rng();
    const int stride = c.dw * c.bpp + 5;  // padding bytes must come out 0
    // Filled with 0xaa so that a byte the scaler leaves unwritten cannot pass for a result or for
    // zero padding.
    std::vector<Uint8> dst((size_t)stride * c.dh, 0xaa), work(src.size());
    Scaler scaler;
    scaler.resizeImage(dst.data(), c.dw, c.dh, stride, src.data(), c.sw, c.sh, c.sw * c.bpp, c.bpp,
                       work.data(), c.sw * c.bpp, false);
    std::vector<Uint8> expected = reference(src, c.sw, c.sh, c.dw, c.dh, c.bpp);
    for (int y = 0; y < c.dh; ++y) {
        ASSERT_EQ(0, std::memcmp(&dst[(size_t)y * stride], &expected[(size_t)y * c.dw * c.bpp], (size_t)c.dw * c.bpp))
            << "row " << y;
        for (int k = c.dw * c.bpp; k < stride; ++k) ASSERT_EQ(dst[(size_t)y * stride + k], 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScalerCases, ::testing::ValuesIn(scale_cases));

TEST(Scaler, HalfScaleAveragesWithTheLeftAndUpperNeighbours)
{
    // 4 x 2 -> 2 x 1: work pixel (2, 1) averages columns 1-2 of rows 0-1.
    const Uint8 src[8] = {0, 40, 80, 120, 4, 44, 84, 124};
    Uint8 dst[2], work[8];
    Scaler scaler;
    scaler.resizeImage(dst, 2, 1, 2, src, 4, 2, 4, 1, work, 4, false);
    // Index 6 is row 1, column 2 at a stride of 4; the expected value is 248 / 4 = 62.
    EXPECT_EQ(work[6], (40 + 80 + 44 + 84) / 4);
    EXPECT_EQ(dst[0], 4);  // a one-row result takes its corners from the bottom row last
    EXPECT_EQ(dst[1], 124);
}

TEST(Scaler, CornersAreTheSourceCorners)
{
    std::mt19937 rng(5);
    auto src = make32(100, 80), dst = make32(37, 23);
    randomize(src.get(), rng);
    Scaler scaler;
    ASSERT_TRUE(scaler.resizeSurface(src.get(), dst.get()));
    EXPECT_EQ(px32(dst.get(), 0, 0), px32(src.get(), 0, 0));
    EXPECT_EQ(px32(dst.get(), 36, 0), px32(src.get(), 99, 0));
    EXPECT_EQ(px32(dst.get(), 0, 22), px32(src.get(), 0, 79));
    EXPECT_EQ(px32(dst.get(), 36, 22), px32(src.get(), 99, 79));
}

TEST(Scaler, UniformPictureStaysUniform)
{
    auto src = make32(640, 480), dst = make32(320, 240);
    // Averages and weighted sums of equal values return the value itself, in the alpha byte too,
    // so any drift comes from wrong weights or counts.
    SDL_FillRect(src.get(), nullptr, 0x80123456);
    Scaler scaler;
    ASSERT_TRUE(scaler.resizeSurface(src.get(), dst.get()));
    for (int y = 0; y < 240; y += 7)
        for (int x = 0; x < 320; x += 5) ASSERT_EQ(px32(dst.get(), x, y), 0x80123456u);
}

TEST(Scaler, PaletteIndicesAreSampledNotAveraged)
{
    const Uint8 src[4] = {1, 200, 3, 250};
    Uint8 dst[2];
    Scaler scaler;
    // The last argument marks the bytes as palette indices. A mean of two indices would name an
    // unrelated colour, so no averaging is wanted and no work buffer is passed.
    scaler.resizeImage(dst, 2, 1, 2, src, 4, 1, 4, 1, nullptr, 0, true);
    EXPECT_EQ(dst[0], 1);
    EXPECT_EQ(dst[1], 250);
}

TEST(Scaler, InvalidArgumentsLeaveTheDestinationAlone)
{
    Uint8 src[16] = {}, work[16], dst[16];
    Scaler scaler;
    // In turn: zero target width, zero source width, target stride 4 where 2 * 4 = 8 bytes are
    // needed, source stride 4, five bytes per pixel, and a work stride of 2.
    struct {
        int dw, dh, dstride, sw, sh, sstride, bpp, wstride;
    } cases[] = {{0, 2, 8, 2, 2, 8, 4, 8}, {2, 2, 8, 0, 2, 8, 4, 8}, {2, 2, 4, 2, 2, 8, 4, 8},
                 {2, 2, 8, 2, 2, 4, 4, 8}, {2, 2, 8, 2, 2, 8, 5, 8}, {2, 2, 8, 2, 2, 8, 4, 2}};
    for (auto& c : cases) {
        std::memset(dst, 0x5a, sizeof dst);
        scaler.resizeImage(dst, c.dw, c.dh, c.dstride, src, c.sw, c.sh, c.sstride, c.bpp, work, c.wstride, false);
        for (Uint8 b : dst) ASSERT_EQ(b, 0x5a);
    }
    // Source and target of different depth are refused.
    auto s16 = make565(4, 4), d32 = make32(2, 2);
    EXPECT_FALSE(scaler.resizeSurface(s16.get(), d32.get()));
}

}  // namespace
