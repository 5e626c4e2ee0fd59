// The shrinker against a direct evaluation of its definition (box average
// over the clipped window at every source pixel, bilinear sampling at 1/8
// pixel, source corners), and byte for byte against the shrinker it was
// before it filtered only the work pixels it samples.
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

// The shrinker as it was before it learned to filter only the work pixels
// it samples: the box filter by running sums over every source pixel into a
// whole work picture, then the sampler over it. Its output is the one the
// engine has always shown, so the shrinker must match it byte for byte.
template <typename Acc>
void previousBoxFilter(std::vector<Acc>& column_sum, Uint8* work, size_t work_stride, const Uint8* src,
                       size_t src_stride, int sw, int sh, int bpp, int mx, int my)
{
    const size_t row_bytes = (size_t)sw * bpp;
    const int left = mx / 2, right = mx - mx / 2 - 1;
    const int up = my / 2, down = my - my / 2 - 1;
    column_sum.assign(row_bytes, Acc(0));
    auto addRow = [&](int y, int sign) {
        for (size_t k = 0; k < row_bytes; ++k)
            column_sum[k] = sign > 0 ? column_sum[k] + src[(size_t)y * src_stride + k]
                                     : column_sum[k] - src[(size_t)y * src_stride + k];
    };
    for (int y = 0; y <= std::min(down, sh - 1); ++y) addRow(y, 1);
    for (int y = 0; y < sh; ++y) {
        if (y > 0) {
            if (y + down < sh) addRow(y + down, 1);
            if (y - up - 1 >= 0) addRow(y - up - 1, -1);
        }
        const Acc rows = (Acc)(std::min(sh - 1, y + down) - std::max(0, y - up) + 1);
        Acc tmp_acc[4] = {0, 0, 0, 0};
        for (int x = 0; x <= std::min(right, sw - 1); ++x)
            for (int c = 0; c < bpp; ++c) tmp_acc[c] += column_sum[(size_t)x * bpp + c];
        Uint8* w = work + (size_t)y * work_stride;
        for (int x = 0; x < sw; ++x) {
            if (x > 0) {
                if (x + right < sw)
                    for (int c = 0; c < bpp; ++c) tmp_acc[c] += column_sum[(size_t)(x + right) * bpp + c];
                if (x - left - 1 >= 0)
                    for (int c = 0; c < bpp; ++c) tmp_acc[c] -= column_sum[(size_t)(x - left - 1) * bpp + c];
            }
            const Acc n = rows * (Acc)(std::min(sw - 1, x + right) - std::max(0, x - left) + 1);
            for (int c = 0; c < bpp; ++c) w[(size_t)x * bpp + c] = (Uint8)(tmp_acc[c] / n);
        }
    }
}

void previousResize(Uint8* dst_buffer, int dw, int dh, int dst_stride, const Uint8* src_buffer, int sw, int sh,
                    int src_stride, int bpp, bool palette)
{
    const size_t work_stride = (size_t)sw * bpp;
    std::vector<Uint8> work_buffer(work_stride * sh);
    if (!palette) {
        const int mx = std::max(sw / dw, 1), my = std::max(sh / dh, 1);
        if ((unsigned long long)255 * mx * my <= 0xffffffffull) {
            std::vector<uint32_t> sums;
            previousBoxFilter(sums, work_buffer.data(), work_stride, src_buffer, (size_t)src_stride, sw, sh, bpp,
                              mx, my);
        } else {
            std::vector<unsigned long long> sums;
            previousBoxFilter(sums, work_buffer.data(), work_stride, src_buffer, (size_t)src_stride, sw, sh, bpp,
                              mx, my);
        }
    }
    const Uint8* work = palette ? src_buffer : work_buffer.data();
    const size_t wstride = palette ? (size_t)src_stride : work_stride;
    for (int i = 0; i < dh; ++i) {
        const long long sy8 = (long long)i * sh * 8 / dh;
        const int y0 = (int)(sy8 >> 3), fy = (int)(sy8 & 7);
        const int y1 = std::min(y0 + 1, sh - 1);
        const Uint8* r0 = work + (size_t)y0 * wstride;
        const Uint8* r1 = work + (size_t)y1 * wstride;
        Uint8* d = dst_buffer + (size_t)i * dst_stride;
        for (int j = 0; j < dw; ++j) {
            const long long sx8 = (long long)j * sw * 8 / dw;
            const int x0 = (int)(sx8 >> 3), fx = (int)(sx8 & 7);
            const size_t o0 = (size_t)x0 * bpp, o1 = (size_t)std::min(x0 + 1, sw - 1) * bpp;
            const int w00 = (8 - fy) * (8 - fx), w10 = (8 - fy) * fx, w01 = fy * (8 - fx), w11 = fx * fy;
            Uint8* out = d + (size_t)j * bpp;
            for (int c = 0; c < bpp; ++c)
                out[c] = palette ? r0[o0 + c]
                                 : (Uint8)((w00 * r0[o0 + c] + w10 * r0[o1 + c] + w01 * r1[o0 + c] +
                                            w11 * r1[o1 + c]) >> 6);
        }
        std::memset(d + (size_t)dw * bpp, 0, (size_t)dst_stride - (size_t)dw * bpp);
    }
    auto corner = [&](int dx, int dy, int sx, int sy) {
        std::memcpy(dst_buffer + (size_t)dy * dst_stride + (size_t)dx * bpp,
                    src_buffer + (size_t)sy * src_stride + (size_t)sx * bpp, bpp);
    };
    corner(0, 0, 0, 0);
    corner(dw - 1, 0, sw - 1, 0);
    corner(0, dh - 1, 0, sh - 1);
    corner(dw - 1, dh - 1, sw - 1, sh - 1);
}

struct Geometry {
    int sw, sh, dw, dh, bpp;
    int src_pad, dst_pad, work_pad;
    bool palette;
    Uint8 low;  // source bytes lie in [low, 255]
};

std::ostream& operator<<(std::ostream& os, const Geometry& g)
{
    return os << g.sw << 'x' << g.sh << "->" << g.dw << 'x' << g.dh << '*' << g.bpp << " pads " << g.src_pad
              << '/' << g.dst_pad << '/' << g.work_pad << (g.palette ? " palette" : "");
}

// Runs both shrinkers on one random picture (padding bytes random too) into
// destinations holding the same random bytes; the new one gets a work buffer
// of exactly the size it asks for. Every destination byte must agree.
void expectSameAsBefore(Scaler& scaler, const Geometry& g, std::mt19937& rng)
{
    const int src_stride = g.sw * g.bpp + g.src_pad, dst_stride = g.dw * g.bpp + g.dst_pad;
    const int work_stride = g.sw * g.bpp + g.work_pad;
    std::vector<Uint8> src((size_t)src_stride * g.sh);
    for (auto& b : src) b = (Uint8)(g.low + rng() % (256 - g.low));
    std::vector<Uint8> dst((size_t)dst_stride * g.dh);
    for (auto& b : dst) b = (Uint8)rng();
    std::vector<Uint8> expected = dst;
    std::vector<Uint8> work((size_t)work_stride * std::min(g.sh, 2));
    scaler.resizeImage(dst.data(), g.dw, g.dh, dst_stride, src.data(), g.sw, g.sh, src_stride, g.bpp,
                       g.palette ? nullptr : work.data(), g.palette ? 0 : work_stride, g.palette);
    previousResize(expected.data(), g.dw, g.dh, dst_stride, src.data(), g.sw, g.sh, src_stride, g.bpp, g.palette);
    for (size_t k = 0; k < dst.size(); ++k)
        ASSERT_EQ(dst[k], expected[k]) << g << ": byte " << k % dst_stride << " of row " << k / dst_stride;
}

// One side's source length: a shrink by 1..9 with any remainder, or an
// enlargement.
int sourceLength(int dst, std::mt19937& rng)
{
    if (rng() % 5 == 0) return 1 + (int)(rng() % dst);
    const int ratio = 1 + (int)(rng() % 9);
    return dst * ratio + (int)(rng() % dst);
}

TEST(Scaler, MatchesThePreviousShrinkerOnRandomGeometries)
{
    std::mt19937 rng(20270104);
    Scaler scaler;  // one for all: what a picture leaves behind must not change the next
    for (int n = 0; n < 1500; ++n) {
        Geometry g{};
        g.dw = 1 + (int)(rng() % 24);
        g.dh = 1 + (int)(rng() % 24);
        g.sw = sourceLength(g.dw, rng);
        g.sh = sourceLength(g.dh, rng);
        g.bpp = 1 + (int)(rng() % 4);
        g.src_pad = (int)(rng() % 8);
        g.dst_pad = (int)(rng() % 8);
        g.work_pad = (int)(rng() % 8);
        g.palette = rng() % 6 == 0;
        const unsigned bright = rng() % 8;  // window sums near or at their largest
        g.low = bright == 7 ? 255 : bright >= 5 ? 250 : 0;
        expectSameAsBefore(scaler, g, rng);
        if (HasFatalFailure()) return;
    }
}

TEST(Scaler, MatchesThePreviousShrinkerAtLargeRatios)
{
    // Column sums and window sums change width with the ratio: windows of
    // more than 257 rows, and of more than 2^32 / 255 pixels.
    const Geometry cases[] = {
        {640, 480, 320, 240, 4, 0, 0, 0, false, 0},   // the engine's own shrink
        {1280, 960, 320, 240, 4, 4, 8, 0, false, 0},  // window 4 x 4
        {5, 3 * 258, 3, 3, 2, 1, 0, 2, false, 254},   // 258 rows: their sum passes 16 bits
        {7, 1300, 3, 4, 3, 1, 2, 3, false, 200},      // 325 rows
        {601, 300, 2, 3, 2, 0, 1, 0, false, 0},       // 300 columns
        {30, 60, 3, 3, 4, 2, 1, 0, false, 0},         // 10 x 20: 200 has no exact 16-bit reciprocal
        {4105, 3 * 4105, 1, 3, 1, 0, 0, 0, false, 250},
    };
    std::mt19937 rng(7);
    Scaler scaler;
    for (const Geometry& g : cases) {
        expectSameAsBefore(scaler, g, rng);
        if (HasFatalFailure()) return;
    }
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
    // 6 x 4 -> 3 x 2: destination (1, 1) samples work pixel (2, 2) alone,
    // the average of columns 1-2 of rows 1-2.
    const Uint8 src[24] = {0,  10, 20, 30, 40, 50,   //
                           60, 70, 80, 90, 100, 110,  //
                           1,  41, 83, 120, 7, 9,     //
                           5,  6,  7,  8,  9,  10};
    Uint8 dst[6], work[12];
    Scaler scaler;
    scaler.resizeImage(dst, 3, 2, 3, src, 6, 4, 6, 1, work, 6, false);
    EXPECT_EQ(dst[4], (70 + 80 + 41 + 83) / 4);

    // 4 x 2 -> 2 x 1: a one-row result takes its corners from the bottom row last.
    const Uint8 row[8] = {0, 40, 80, 120, 4, 44, 84, 124};
    scaler.resizeImage(dst, 2, 1, 2, row, 4, 2, 4, 1, work, 4, false);
    EXPECT_EQ(dst[0], 4);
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
