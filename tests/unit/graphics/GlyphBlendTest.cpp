// Glyph coverage blended into a layer: the coverage/alpha rule, clipping,
// cells, and the quarter turn of vertical text.
#include "graphics/AnimationInfo.h"

#include "GraphicsTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Slow per-pixel model of an unturned blendBySurface call, updating both the pixels and the alpha
// plane of the layer. The coverage surface supplies only the strength; the colour is the same for
// the whole glyph.
void referenceGlyph(AnimationInfo& a, SDL_Surface* cov, int x, int y, SDL_Color color, SDL_Rect* clip)
{
    // Cells lie side by side in one image: with width 19 and two cells, cell 1 starts at 1 * 19 /
    // 2 = 9.
    const int offset = a.cell_index * a.image->w / a.cell_count;
    const Uint16 c = rgb565(color.r, color.g, color.b);
    for (int j = 0; j < cov->h; ++j)
        for (int i = 0; i < cov->w; ++i) {
            int X = x + i, Y = y + j;
            // The clip is compared before the cell offset is added, so it is relative to the cell
            // and not to the whole image.
            if (clip && (X < clip->x || X >= clip->x + clip->w || Y < clip->y || Y >= clip->y + clip->h))
                continue;
            // X is tested against zero without the offset, which keeps a glyph in cell 1 from
            // spilling left into cell 0. On the right the limit is the image edge, not the cell
            // edge.
            if (X < 0 || Y < 0 || X + offset >= a.image->w || Y >= a.image->h) continue;
            int g = px8(cov, i, j);
            Uint8& alpha = a.alpha_plane[Y * a.image->w + X + offset];
            // Combines the two opacities: g 128 over alpha 128 gives 255 - (127 * 127 >> 8) = 192.
            // The product shifted down is at most 254, so na is at least 1 and can be divided by
            // below.
            int na = 255 - (((255 - g) * (255 - alpha)) >> 8);
            alpha = (Uint8)na;
            Uint16& p = px16(a.image, X + offset, Y);
            // The colour's weight is its share of the new alpha, in 32nds: 128 * 32 / 192 = 21.
            // Since na is never below g, the weight stays within 0..32.
            p = referenceBlend(p, c, g * 32 / na);
        }
}

struct Layer {
    AnimationInfo a;
    Layer(int w, int h, int cells, std::mt19937& rng)
    {
        // The cell count is set before allocation, and the expected layers in the tests follow the
        // same order.
        a.cell_count = cells;
        a.allocImage(w, h);
        randomize(a.image, rng);
        // At least a third of the pixels start fully transparent on average, so blending onto an
        // empty background is well exercised.
        for (int i = 0; i < w * h; ++i) a.alpha_plane[i] = (Uint8)(rng() % 3 == 0 ? 0 : rng());
    }
    std::vector<Uint8> alpha() const
    {
        return std::vector<Uint8>(a.alpha_plane, a.alpha_plane + a.image->w * a.image->h);
    }
};

// About a quarter of the pixels get 0 and a quarter 255, because purely random bytes would seldom
// hit the two ends of the range.
SurfacePtr randomCoverage(int w, int h, std::mt19937& rng)
{
    SurfacePtr cov = make8(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int r = rng() % 4;
            px8(cov.get(), x, y) = r == 0 ? 0 : r == 1 ? 255 : (Uint8)rng();
        }
    return cov;
}

// One placement of the glyph; clip counts only when has_clip is set, otherwise a null clip is
// passed.
struct GlyphCase {
    int x, y;
    bool has_clip;
    SDL_Rect clip;
    int cells, cell;
};

// The glyph is 7 by 6 on a 19 by 14 layer, so (-3, -2) cuts its top left and (15, 10) its bottom
// right. The clips cover a partial cut, one larger than the layer and one that misses it entirely.
const GlyphCase glyph_cases[] = {
    {2, 3, false, {}, 1, 0},          {-3, -2, false, {}, 1, 0},        {15, 10, false, {}, 1, 0},
    {2, 3, true, {4, 5, 3, 4}, 1, 0}, {2, 3, true, {-9, -9, 99, 99}, 1, 0},
    {1, 1, false, {}, 2, 1},          {6, 1, false, {}, 2, 1},          {2, 3, true, {50, 50, 5, 5}, 1, 0},
};

TEST(GlyphBlend, MatchesReference)
{
    for (const GlyphCase& c : glyph_cases) {
        std::mt19937 rng(c.x * 7 + c.y + c.cells);
        Layer got(19, 14, c.cells, rng);
        got.a.cell_index = c.cell;
        AnimationInfo expected;
        expected.cell_count = c.cells;
        expected.cell_index = c.cell;
        expected.allocImage(19, 14);
        // Both layers must start identical, row padding included, since bytesOf compares whole
        // rows up to the pitch.
        std::memcpy(expected.image->pixels, got.a.image->pixels, got.a.image->pitch * 14);
        std::memcpy(expected.alpha_plane, got.a.alpha_plane, 19 * 14);
        SurfacePtr cov = randomCoverage(7, 6, rng);
        SDL_Color color = {200, 100, 50, 0};
        // Each side gets its own clip, so a change made through one pointer cannot influence the
        // other result.
        SDL_Rect clip = c.clip, ref_clip = c.clip;
        got.a.blendBySurface(cov.get(), c.x, c.y, color, c.has_clip ? &clip : nullptr, false);
        referenceGlyph(expected, cov.get(), c.x, c.y, color, c.has_clip ? &ref_clip : nullptr);
        EXPECT_EQ(bytesOf(got.a.image), bytesOf(expected.image)) << c.x << "," << c.y;
        EXPECT_EQ(0, std::memcmp(got.a.alpha_plane, expected.alpha_plane, 19 * 14));
    }
}

TEST(GlyphBlend, QuarterTurnEqualsBlendingTheTurnedCoverage)
{
    // At (3, 2) the turned glyph covers x 3..7 and y 2..8. The clips in turn keep all of it, cut
    // its left and top, cut its right and bottom, and leave the single pixel (7, 8).
    const SDL_Rect clips[] = {{0, 0, 30, 30}, {5, 4, 3, 6}, {0, 0, 6, 5}, {7, 8, 30, 30}};
    for (const SDL_Rect& c : clips) {
        std::mt19937 rng(c.x + 3 * c.y + 100);
        SurfacePtr cov = randomCoverage(7, 5, rng);
        // Turned clockwise by hand: the glyph's left column becomes its top row.
        SurfacePtr turned = make8(5, 7);
        // Column i of the source becomes row i, read from the bottom up: source (0, 4) lands at
        // (0, 0) and source (0, 0) at (4, 0).
        for (int i = 0; i < 7; ++i)
            for (int j = 0; j < 5; ++j) px8(turned.get(), j, i) = px8(cov.get(), i, 4 - j);

        Layer a(20, 20, 1, rng);
        AnimationInfo b;
        b.cell_count = 1;
        b.allocImage(20, 20);
        std::memcpy(b.image->pixels, a.a.image->pixels, a.a.image->pitch * 20);
        std::memcpy(b.alpha_plane, a.a.alpha_plane, 400);
        SDL_Color color = {10, 250, 120, 0};
        SDL_Rect clip1 = c, clip2 = c;
        a.a.blendBySurface(cov.get(), 3, 2, color, &clip1, true);
        b.blendBySurface(turned.get(), 3, 2, color, &clip2, false);
        EXPECT_EQ(bytesOf(a.a.image), bytesOf(b.image)) << c.x << "," << c.y;
        EXPECT_EQ(0, std::memcmp(a.a.alpha_plane, b.alpha_plane, 400));
    }
}

TEST(GlyphBlend, FullCoverageWritesTheColourAndNoCoverageOnlyRaisesAlphaToOne)
{
    AnimationInfo a;
    a.cell_count = 1;
    a.allocImage(2, 1);
    a.fill(0, 0, 255, 0);
    SurfacePtr cov = make8(2, 1);
    px8(cov.get(), 0, 0) = 255;
    px8(cov.get(), 1, 0) = 0;
    SDL_Color color = {255, 128, 0, 0};
    a.blendBySurface(cov.get(), 0, 0, color, nullptr, false);
    // Coverage 255 gives alpha 255 and weight 255 * 32 / 255 = 32, which replaces the old colour
    // completely.
    EXPECT_EQ(px16(a.image, 0, 0), rgb565(255, 128, 0));
    EXPECT_EQ(a.alpha_plane[0], 255);
    EXPECT_EQ(px16(a.image, 1, 0), rgb565(0, 0, 255));
    // With coverage and alpha both 0 the formula yields 255 - (255 * 255 >> 8) = 255 - 254 = 1,
    // while weight 0 leaves the blue pixel alone.
    EXPECT_EQ(a.alpha_plane[1], 1);
}

// A 16-bit surface and a null one must both leave the pixels untouched, the null one with the
// quarter turn requested.
TEST(GlyphBlend, NonCoverageSurfacesAreIgnored)
{
    std::mt19937 rng(4);
    Layer a(8, 8, 1, rng);
    auto pixels = bytesOf(a.a.image);
    SurfacePtr wrong = make565(4, 4);
    SDL_Color color = {1, 2, 3, 0};
    a.a.blendBySurface(wrong.get(), 0, 0, color, nullptr, false);
    a.a.blendBySurface(nullptr, 0, 0, color, nullptr, true);
    EXPECT_EQ(bytesOf(a.a.image), pixels);
}

}  // namespace
