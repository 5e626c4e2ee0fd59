// Every vector form of the row loops gives the bytes of the plain form: row
// by row on random data, and through the blends that use them on random
// pictures, alphas, positions and clip rectangles (seeded).
#include "graphics/AnimationInfo.h"
#include "graphics/ColorFilters.h"
#include "graphics/PixelKernels.h"
#include "graphics/SurfaceBlend.h"

#include "GraphicsTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Alpha or coverage bytes as layers have them: long runs of 0 and 255 (which
// the vector forms treat apart) mixed with noise.
void runsOfBytes(Uint8* p, int n, std::mt19937& rng)
{
    // The inner loop advances i and also stops at n, so the last run is cut to fit. Runs are 1-40
    // bytes long, and each is all 0, all 255, small values 0-7 or any byte, with equal chance.
    for (int i = 0; i < n;) {
        const int kind = rng() % 4, len = 1 + rng() % 40;
        for (int k = 0; k < len && i < n; ++k, ++i)
            p[i] = kind == 0 ? 0 : kind == 1 ? 255 : kind == 2 ? (Uint8)(rng() % 8) : (Uint8)rng();
    }
}

std::vector<Uint16> randomPixels(int n, std::mt19937& rng)
{
    std::vector<Uint16> v(n);
    for (auto& p : v) p = (Uint16)rng();
    return v;
}

// Each test runs once per vector level. The row tests call ref and vec side by side, while the
// picture tests go through drawing functions that take no table, so there the form is switched
// with usePixelKernels.
class VectorForm : public ::testing::TestWithParam<SimdLevel> {
protected:
    void SetUp() override
    {
        // Read before the skip below, because TearDown also runs after a skipped SetUp and needs
        // the level to put back.
        kept = pixelKernels().level;
        vec = pixelKernelsOf(GetParam());
        // Skipping here keeps the test body from running, so vec is never null inside a test.
        if (!vec) GTEST_SKIP() << simdLevelName(GetParam()) << " is not available on this CPU";
    }
    // The chosen form outlives the test, so it is put back for whatever runs next.
    void TearDown() override { usePixelKernels(kept); }

    // Runs `draw` on a copy of the surfaces with each form and compares
    // every byte of the surface it draws on.
    void sameOnBothForms(SDL_Surface* target, const std::function<void()>& reset_inputs,
                         const std::function<void()>& draw, const std::string& what)
    {
        // Drawing changes the target, so the start state is rebuilt before each of the two passes;
        // otherwise the second would draw over the first one's result.
        reset_inputs();
        ASSERT_TRUE(usePixelKernels(SimdLevel::Scalar));
        draw();
        // A copy, since the second pass draws on the same surface.
        const std::vector<Uint8> expected = bytesOf(target);
        reset_inputs();
        ASSERT_TRUE(usePixelKernels(GetParam()));
        draw();
        ASSERT_EQ(bytesOf(target), expected) << what;
    }

    SimdLevel kept = SimdLevel::Scalar;
    const PixelKernels* vec = nullptr;
    const PixelKernels& ref = scalarPixelKernels();
};

TEST_P(VectorForm, RowLoopsMatchThePlainFormOnRandomRows)
{
    std::mt19937 rng(18);
    for (int c = 0; c < 4000; ++c) {
        // Lengths around the register widths, starting at odd addresses.
        const int n = rng() % 3 == 0 ? (int)(rng() % 40) : (int)(rng() % 200);
        // Shifts every row by 0-15 elements, so loads and stores meet unaligned addresses. Whole
        // vectors are compared afterwards, which also catches a write into the elements before the
        // row.
        const int skew = rng() % 16;
        std::vector<Uint16> d = randomPixels(n + skew, rng), s = randomPixels(n + skew, rng);
        std::vector<Uint16> m = randomPixels(n + skew, rng);
        std::vector<Uint8> a(n + skew), g(n + skew);
        runsOfBytes(a.data(), n + skew, rng);
        runsOfBytes(g.data(), n + skew, rng);
        const Uint16 color = (Uint16)rng();
        const int alpha = (int)(rng() % 258);  // 0-257: the callers hold it to 256
        // Applies the callers' limit, so 257 becomes 256 and full strength comes up twice as often
        // as any other value.
        const int layer_alpha = alpha > 256 ? 256 : alpha;
        // Weights run from 0 to 32 with both ends included, so the crossfade is also tried where
        // one picture should count fully. The wipe value runs from 0 to 69.
        const int w = (int)(rng() % 33), v = (int)(rng() % 70);
        SCOPED_TRACE("case " + std::to_string(c) + " n " + std::to_string(n));

        auto d1 = d, d2 = d;
        ref.blendLayer(d1.data() + skew, s.data() + skew, a.data() + skew, n, layer_alpha);
        vec->blendLayer(d2.data() + skew, s.data() + skew, a.data() + skew, n, layer_alpha);
        ASSERT_EQ(d1, d2) << "blendLayer alpha " << layer_alpha;

        // This kernel updates the layer's alpha as well as its colours, so each form gets its own
        // copy of both and both are compared.
        auto a1 = a, a2 = a;
        d1 = d2 = d;
        ref.glyphIntoLayer(d1.data() + skew, a1.data() + skew, g.data() + skew, n, color);
        vec->glyphIntoLayer(d2.data() + skew, a2.data() + skew, g.data() + skew, n, color);
        ASSERT_EQ(d1, d2) << "glyphIntoLayer";
        ASSERT_EQ(a1, a2) << "glyphIntoLayer alpha";

        d1 = d2 = d;
        ref.glyphOnto(d1.data() + skew, g.data() + skew, n, color, 3);
        vec->glyphOnto(d2.data() + skew, g.data() + skew, n, color, 3);
        ASSERT_EQ(d1, d2) << "glyphOnto";

        d1 = d2 = d;
        ref.crossfade(d1.data() + skew, s.data() + skew, m.data() + skew, n, w);
        vec->crossfade(d2.data() + skew, s.data() + skew, m.data() + skew, n, w);
        ASSERT_EQ(d1, d2) << "crossfade weight " << w;

        for (bool soft : {false, true}) {
            d1 = d2 = d;
            // The untouched d serves as the second picture, while the output goes to the separate
            // copy d1.
            ref.maskWipe(d1.data() + skew, s.data() + skew, d.data() + skew, m.data() + skew, n, v, soft);
            vec->maskWipe(d2.data() + skew, s.data() + skew, d.data() + skew, m.data() + skew, n, v, soft);
            ASSERT_EQ(d1, d2) << "maskWipe v " << v << " soft " << soft;
        }

        Uint16 table[256];
        // Random entries rather than a real colour ramp, so a lookup at a wrong index gives a
        // visibly different pixel.
        for (auto& t : table) t = (Uint16)rng();
        d1 = d2 = d;
        ref.monochrome(d1.data() + skew, n, table);
        vec->monochrome(d2.data() + skew, n, table);
        ASSERT_EQ(d1, d2) << "monochrome";

        d1 = d2 = d;
        ref.negative(d1.data() + skew, n, 0xFFFF);
        vec->negative(d2.data() + skew, n, 0xFFFF);
        ASSERT_EQ(d1, d2) << "negative";
    }
}

// Rows as a page of text leaves them: long transparent stretches, across
// and along the 64-byte steps the vector forms pass over zeros in, with
// islands of coverage of every length at every offset, up to the row's last
// byte.
TEST_P(VectorForm, SparseRowsMatchThePlainForm)
{
    std::mt19937 rng(1818);
    for (int c = 0; c < 3000; ++c) {
        const int n = 1 + (int)(rng() % 700);
        // Up to 63, so that the rows of coverage bytes start at every offset within a 64-byte
        // step.
        const int skew = rng() % 64;
        std::vector<Uint16> d = randomPixels(n + skew, rng), s = randomPixels(n + skew, rng);
        std::vector<Uint8> a(n + skew, 0);
        // Zero to five islands, which may overlap or fall in the skipped part before the row. With
        // none, the row can be wholly transparent.
        for (int islands = rng() % 6; islands > 0; --islands) {
            const int at = (int)(rng() % (n + skew)), len = 1 + (int)(rng() % 40);
            // The length is cut at the end of the vector: an island of 10 starting 3 bytes before
            // it writes 3.
            runsOfBytes(a.data() + at, std::min(len, n + skew - at), rng);
        }
        // In a quarter of the cases the very last byte is certainly not zero, so a form that
        // passes over zeros and drops the tail is caught.
        if (rng() % 4 == 0) a[n + skew - 1] = (Uint8)(1 + rng() % 255);
        SCOPED_TRACE("case " + std::to_string(c) + " n " + std::to_string(n));
        // Each row is blended at the full 256 and at one random weight from 9 to 255, since the
        // two may take different paths.
        for (int alpha : {256, 9 + (int)(rng() % 247)}) {
            auto d1 = d, d2 = d;
            ref.blendLayer(d1.data() + skew, s.data() + skew, a.data() + skew, n, alpha);
            vec->blendLayer(d2.data() + skew, s.data() + skew, a.data() + skew, n, alpha);
            ASSERT_EQ(d1, d2) << "blendLayer alpha " << alpha;
        }
        const Uint16 color = (Uint16)rng();
        auto d1 = d, d2 = d;
        ref.glyphOnto(d1.data() + skew, a.data() + skew, n, color, 3);
        vec->glyphOnto(d2.data() + skew, a.data() + skew, n, color, 3);
        ASSERT_EQ(d1, d2) << "glyphOnto";
    }
}

// The glyph rule divides; every coverage against every alpha is checked.
TEST_P(VectorForm, GlyphIntoLayerMatchesForEveryCoverageAndAlpha)
{
    std::vector<Uint8> g(256 * 256), a(256 * 256);
    for (int i = 0; i < 256 * 256; ++i) {
        // The high byte of i is the coverage and the low byte the alpha, so 65536 pixels cover
        // each pair once: i = 0x8040 is coverage 128 on alpha 64.
        g[i] = (Uint8)(i >> 8);
        a[i] = (Uint8)i;
    }
    std::mt19937 rng(5);
    const std::vector<Uint16> d = randomPixels(256 * 256, rng);
    auto d1 = d, d2 = d;
    auto a1 = a, a2 = a;
    // The whole table is one long row in a single colour; the pixels beneath are random, but the
    // same for both forms.
    ref.glyphIntoLayer(d1.data(), a1.data(), g.data(), 256 * 256, 0x8410);
    vec->glyphIntoLayer(d2.data(), a2.data(), g.data(), 256 * 256, 0x8410);
    EXPECT_EQ(a1, a2);
    EXPECT_EQ(d1, d2);
}

TEST_P(VectorForm, LayerBlendsMatchOnRandomPicturesPositionsAndClips)
{
    std::mt19937 rng(180);
    for (int c = 0; c < 1500; ++c) {
        const int sw = 1 + rng() % 90, sh = 1 + rng() % 40;
        SurfacePtr dst = make565(sw, sh);
        // Holds the random background. It is never drawn on, so copyStart can restore dst from it
        // before each pass.
        SurfacePtr start = make565(sw, sh);
        randomize(start.get(), rng);
        AnimationInfo layer;
        const int cells = 1 + rng() % 3;
        const int cw = 1 + rng() % 70, lh = 1 + rng() % 40;
        layer.cell_count = cells;
        // The cells lie side by side, so the image is cw * cells wide, while rect below has the
        // size of one cell. A form that reads past its cell picks up a neighbour's random pixels.
        layer.allocImage(cw * cells, lh);
        randomize(layer.image, rng);
        // Treats the alpha plane as one block of width times height bytes, with no padding between
        // rows.
        runsOfBytes(layer.alpha_plane, cw * cells * lh, rng);
        layer.rect.w = (Uint16)cw;
        layer.rect.h = (Uint16)lh;
        layer.setCell((int)(rng() % cells));
        // From -30 to sw + 9, and likewise down, so the layer can hang over any edge or miss the
        // surface altogether.
        const int x = (int)(rng() % (sw + 40)) - 30, y = (int)(rng() % (sh + 40)) - 30;
        // Starts between -5 and sw + 4 and may have zero width or height, so clips that are empty
        // or reach outside the surface occur too.
        SDL_Rect clip = {(Sint16)((int)(rng() % (sw + 10)) - 5), (Sint16)((int)(rng() % (sh + 10)) - 5),
                         (Uint16)(rng() % (sw + 10)), (Uint16)(rng() % (sh + 10))};
        // From -20 to 279, deliberately beyond both ends of 0-256, so the handling of out-of-range
        // alphas is compared as well.
        const int alpha = (int)(rng() % 300) - 20;
        auto copyStart = [&] { SDL_BlitSurface(start.get(), nullptr, dst.get(), nullptr); };
        sameOnBothForms(dst.get(), copyStart, [&] { layer.blendOnSurface(dst.get(), x, y, clip, alpha); },
                        "blendOnSurface case " + std::to_string(c));

        // A glyph into the same layer, plain and turned, clipped or not.
        SurfacePtr cov = make8(1 + rng() % 40, 1 + rng() % 40);
        for (int row = 0; row < cov->h; ++row) runsOfBytes((Uint8*)cov->pixels + row * cov->pitch, cov->w, rng);
        // Snapshots of picture and alpha plane, because blendBySurface writes to both and each
        // pass needs the same start.
        const std::vector<Uint8> pic = bytesOf(layer.image);
        const std::vector<Uint8> alpha_bytes(layer.alpha_plane, layer.alpha_plane + cw * cells * lh);
        auto restoreLayer = [&] {
            std::copy(pic.begin(), pic.end(), (Uint8*)layer.image->pixels);
            std::copy(alpha_bytes.begin(), alpha_bytes.end(), layer.alpha_plane);
        };
        const bool rotate = rng() % 2, clipped = rng() % 2;
        SDL_Color color = {(Uint8)rng(), (Uint8)rng(), (Uint8)rng(), 0};
        // From -10 to cw + 9, so glyphs get cut at the layer's edges.
        const int gx = (int)(rng() % (cw + 20)) - 10, gy = (int)(rng() % (lh + 20)) - 10;
        auto glyph = [&] { layer.blendBySurface(cov.get(), gx, gy, color, clipped ? &clip : nullptr, rotate); };
        sameOnBothForms(layer.image, restoreLayer, glyph, "blendBySurface picture case " + std::to_string(c));
        // sameOnBothForms compares the picture only. The same glyph is therefore drawn twice more,
        // from restored layers, to compare the alpha plane.
        restoreLayer();
        usePixelKernels(SimdLevel::Scalar);
        glyph();
        const std::vector<Uint8> ref_alpha(layer.alpha_plane, layer.alpha_plane + cw * cells * lh);
        restoreLayer();
        usePixelKernels(GetParam());
        glyph();
        ASSERT_EQ(std::vector<Uint8>(layer.alpha_plane, layer.alpha_plane + cw * cells * lh), ref_alpha)
            << "blendBySurface alpha case " << c;

        // The same glyph, colour and clip are now drawn straight onto the surface, without a layer
        // between.
        sameOnBothForms(dst.get(), copyStart,
                        [&] { blendGlyphOnSurface(dst.get(), {(Sint16)gx, (Sint16)gy, 60, 60}, cov.get(), color,
                                                  clipped ? &clip : nullptr, rotate); },
                        "blendGlyphOnSurface case " + std::to_string(c));
    }
}

TEST_P(VectorForm, TransitionsAndFiltersMatchOnRandomFramesMasksAndRectangles)
{
    std::mt19937 rng(1800);
    for (int c = 0; c < 1500; ++c) {
        const int w = 1 + rng() % 100, h = 1 + rng() % 30;
        SurfacePtr out = make565(w, h), before = make565(w, h), after = make565(w, h);
        randomize(before.get(), rng);
        randomize(after.get(), rng);
        // Masks smaller and larger than the frame, 16-bit, 32-bit and paletted.
        const int kind = rng() % 3, mw = 1 + rng() % 120, mh = 1 + rng() % 40;
        // The mask's size is chosen independently of the frame, so a 5 x 3 mask may have to serve
        // a 100 x 30 frame, or the other way round.
        SurfacePtr mask = kind == 0 ? make565(mw, mh) : kind == 1 ? make32(mw, mh) : make8(mw, mh);
        randomize(mask.get(), rng);
        const int mode = (int[]){TRANSITION_CROSSFADE, TRANSITION_MASK, TRANSITION_SOFT_MASK}[rng() % 3];
        // A third of the cases draw from 0-599 and the rest from 0-259, so values well above the
        // byte range are tried without crowding out the ordinary ones.
        const unsigned value = rng() % 3 == 0 ? rng() % 600 : rng() % 260;
        // Like the clips above, the rectangle may start outside the frame, reach past it or be
        // empty.
        SDL_Rect area = {(Sint16)((int)(rng() % (w + 10)) - 5), (Sint16)((int)(rng() % (h + 10)) - 5),
                         (Uint16)(rng() % (w + 10)), (Uint16)(rng() % (h + 10))};
        SurfacePtr start = make565(w, h);
        randomize(start.get(), rng);
        // Only out is put back between passes; the two frames and the mask are inputs.
        auto copyStart = [&] { SDL_BlitSurface(start.get(), nullptr, out.get(), nullptr); };
        sameOnBothForms(out.get(), copyStart,
                        [&] { blendTransition(out.get(), before.get(), after.get(), mask.get(), mode, value, area); },
                        "blendTransition case " + std::to_string(c) + " mode " + std::to_string(mode));

        Uint8 table[256][3];
        // Built once from a random colour, outside the compared passes, so both forms read the
        // same table.
        buildMonochromeTable(table, (Uint8)rng(), (Uint8)rng(), (Uint8)rng());
        sameOnBothForms(out.get(), copyStart, [&] { makeMonochromeSurface(out.get(), area, table); },
                        "monochrome case " + std::to_string(c));
        sameOnBothForms(out.get(), copyStart, [&] { makeNegaSurface(out.get(), area); },
                        "negative case " + std::to_string(c));
    }
}

// A level the CPU lacks shows up as skipped, not as passed, because SetUp decides at run time.
INSTANTIATE_TEST_SUITE_P(Simd, VectorForm, ::testing::Values(SimdLevel::Sse2, SimdLevel::Avx2, SimdLevel::Avx512),
                         [](const ::testing::TestParamInfo<SimdLevel>& param) {
                             // Puts the level's name in the test name in place of an index.
                             // GoogleTest accepts only letters, digits and underscores there,
                             // which simdLevelName has to respect.
                             return std::string(simdLevelName(param.param));
                         });

TEST(SimdChoice, TheEnvironmentNamesAFormAndUnknownNamesFallBackToTheWidest)
{
    // No name given means the widest form this CPU can run. The checks below compare addresses, so
    // the very same table must be returned, not an equal one.
    const PixelKernels& widest = choosePixelKernels(nullptr);
    EXPECT_EQ(&choosePixelKernels(""), &widest);
    EXPECT_EQ(choosePixelKernels("scalar").level, SimdLevel::Scalar);
    EXPECT_EQ(&choosePixelKernels("fastest"), &widest);
    for (SimdLevel l : {SimdLevel::Sse2, SimdLevel::Avx2, SimdLevel::Avx512}) {
        const PixelKernels* k = pixelKernelsOf(l);
        // A known name whose form is unavailable here is treated like an unknown one and gives the
        // widest.
        EXPECT_EQ(&choosePixelKernels(simdLevelName(l)), k ? k : &widest) << simdLevelName(l);
        if (k) {
            // Compares the enum values as numbers, so the levels have to stay declared from
            // narrowest to widest.
            EXPECT_GE(static_cast<int>(widest.level), static_cast<int>(l));
        }
    }
}

}  // namespace
