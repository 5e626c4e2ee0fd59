// The layer record: picture set-up in every transparency mode, fills and
// copies, cells and animation steps, clipping, ownership and bad sizes.
#include "graphics/AnimationInfo.h"

#include "GraphicsTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Alpha sits in the top byte, then red, green and blue. The cast comes before the shift because
// 255 << 24 does not fit a signed int. Nothing is masked, so an argument above 255 would spill
// into the channel above it.
Uint32 argb(int a, int r, int g, int b) { return (Uint32)a << 24 | r << 16 | g << 8 | b; }

// A picture whose pixel (x, y) has colour (10x+3, 20y+5, x+y) and alpha 7x+y.
SurfacePtr testPicture(int w, int h)
{
    SurfacePtr s = make32(w, h);
    // Red grows by 10 per column and green by 20 per row, more than the 8 and 4 levels that RGB565
    // drops. Neighbouring pixels therefore still differ after conversion, and a copy shifted by
    // one column or row is noticed.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px32(s.get(), x, y) = argb(7 * x + y, 10 * x + 3, 20 * y + 5, x + y);
    return s;
}

// The alpha byte is dropped here; tests check it separately against alpha_plane.
Uint16 converted(Uint32 p) { return rgb565((p >> 16) & 255, (p >> 8) & 255, p & 255); }

// The colours sit on both sides of one RGB565 step: (7, 3, 7) must fall to 0, where rounding would
// give 1, and (8, 4, 8) is the first colour that gives 1 in every channel.
TEST(SetupImage, ConvertsByTruncation)
{
    SurfacePtr pic = make32(4, 1);
    const Uint32 colours[] = {argb(255, 255, 255, 255), argb(255, 7, 3, 7), argb(255, 8, 4, 8), argb(0, 0x80, 0x41, 0x1f)};
    for (int x = 0; x < 4; ++x) px32(pic.get(), x, 0) = colours[x];
    AnimationInfo a;
    a.transparency_mode = AnimationInfo::TRANSPARENCY_COPY;
    a.cell_count = 1;
    a.setupImage(pic.get(), nullptr, false);
    ASSERT_NE(a.image, nullptr);
    EXPECT_EQ(px16(a.image, 0, 0), 0xffff);
    EXPECT_EQ(px16(a.image, 1, 0), 0x0000);
    EXPECT_EQ(px16(a.image, 2, 0), (1 << 11) | (1 << 5) | 1);
    // 0x80 >> 3 is 16, 0x41 >> 2 is 16 and 0x1f >> 3 is 3. This pixel has alpha 0, so the check
    // also shows that the colour of a transparent pixel is converted and not blanked.
    EXPECT_EQ(px16(a.image, 3, 0), (16 << 11) | (16 << 5) | 3);
}

struct ModeCase {
    const char* what;
    // A plain number, so that the table can also hold a mode such as 42 that has no meaning of its
    // own and must come out opaque.
    int mode;
    // Passed to setupImage as its last argument. The text row has it false and still expects the
    // picture's own alpha, so that mode does not depend on it.
    bool has_alpha;
    // expected alpha of picture pixel (x, y) of a 6 x 3 test picture
    int (*alpha)(int x, int y);
};

// In the two key rows just one pixel is transparent, because no colour repeats in the test
// picture: the corner colours are (3, 5, 0) at the top left and (53, 5, 5) at the top right.
const ModeCase mode_cases[] = {
    {"alpha channel", 1, true, [](int x, int y) { return 7 * x + y; }},
    {"text", 4, false, [](int x, int y) { return 7 * x + y; }},
    {"copy", 3, false, [](int, int) { return 255; }},
    {"palette", 6, false, [](int, int) { return 255; }},
    {"unknown mode", 42, false, [](int, int) { return 255; }},
    {"top-left key", 2, false, [](int x, int y) { return x == 0 && y == 0 ? 0 : 255; }},
    {"top-right key", 7, false, [](int x, int y) { return x == 5 && y == 0 ? 0 : 255; }},
};

TEST(SetupImage, AlphaPlaneOfEachMode)
{
    for (const ModeCase& c : mode_cases) {
        SurfacePtr pic = testPicture(6, 3);
        AnimationInfo a;
        a.transparency_mode = c.mode;
        a.cell_count = 1;
        a.setupImage(pic.get(), nullptr, c.has_alpha);
        ASSERT_NE(a.image, nullptr) << c.what;
        // With an alpha channel the full width is kept. Mode 1 without one would give up half of
        // each cell as a mask.
        ASSERT_EQ(a.image->w, 6);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 6; ++x) {
                // The alpha plane has one byte per pixel and no row padding, so its rows are
                // image->w apart, unlike those of the image, which follow the pitch.
                EXPECT_EQ(a.alpha_plane[y * 6 + x], c.alpha(x, y)) << c.what << " " << x << "," << y;
                EXPECT_EQ(px16(a.image, x, y), converted(px32(pic.get(), x, y))) << c.what;
            }
    }
}

// Pixels 0 and 1 differ in alpha alone and both match the key. Pixel 2 is one step of blue away:
// 0x56 and 0x57 both shrink to 10 in five bits, so the comparison has to be made on the 32-bit
// colours, before conversion.
TEST(SetupImage, KeyColourMatchesOnlyTheColourBits)
{
    SurfacePtr pic = make32(3, 1);
    px32(pic.get(), 0, 0) = argb(0x00, 0x12, 0x34, 0x56);
    px32(pic.get(), 1, 0) = argb(0xff, 0x12, 0x34, 0x56);
    px32(pic.get(), 2, 0) = argb(0x00, 0x12, 0x34, 0x57);
    AnimationInfo a;
    a.transparency_mode = AnimationInfo::TRANSPARENCY_KEY_COLOR;
    a.key_color[0] = 0x12;
    a.key_color[1] = 0x34;
    a.key_color[2] = 0x56;
    a.cell_count = 1;
    a.setupImage(pic.get(), nullptr, false);
    EXPECT_EQ(a.alpha_plane[0], 0);
    EXPECT_EQ(a.alpha_plane[1], 0);
    EXPECT_EQ(a.alpha_plane[2], 255);
}

TEST(SetupImage, AlphaWithoutChannelTakesTheRightHalfOfEachCellAsMask)
{
    // Two cells of 5 columns plus one spare column: each cell keeps its left
    // 2 columns; columns 2-3 give the mask, column 4 and the spare are skipped.
    SurfacePtr pic = testPicture(11, 2);
    AnimationInfo a;
    a.transparency_mode = AnimationInfo::TRANSPARENCY_ALPHA;
    a.cell_count = 2;
    a.setupImage(pic.get(), nullptr, false);
    ASSERT_NE(a.image, nullptr);
    ASSERT_EQ(a.image->w, 4);
    EXPECT_EQ(a.rect.w, 2);
    // Source column of each output column. The second cell starts at 11 / 2 = 5, so its two kept
    // columns are 5 and 6.
    const int source_col[4] = {0, 1, 5, 6};
    for (int y = 0; y < 2; ++y)
        for (int i = 0; i < 4; ++i) {
            int sx = source_col[i];
            EXPECT_EQ(px16(a.image, i, y), converted(px32(pic.get(), sx, y)));
            // The mask lies two columns to the right of the colour, and its blue is inverted: dark
            // means opaque. For output column 2 in row 0 the mask pixel is column 7 with blue 7,
            // which gives alpha 248.
            EXPECT_EQ(a.alpha_plane[y * 4 + i], 255 - (int)(px32(pic.get(), sx + 2, y) & 0xff));
        }
}

TEST(SetupImage, MaskImageIsTiledFromTheLeftOfEveryCell)
{
    SurfacePtr pic = testPicture(7, 3);  // 2 cells of 3 columns and 1 left over
    SurfacePtr mask = make32(2, 2);
    const int blue[2][2] = {{10, 20}, {30, 40}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) px32(mask.get(), x, y) = argb(255, 99, 99, blue[y][x]);
    // Red and green of the mask are 99 throughout, so reading the wrong channel would give 156
    // everywhere instead of 255 minus blue.
    AnimationInfo a;
    a.transparency_mode = AnimationInfo::TRANSPARENCY_MASK_IMAGE;
    a.cell_count = 2;
    a.setupImage(pic.get(), mask.get(), false);
    ASSERT_NE(a.image, nullptr);
    const int cell_col[7] = {0, 1, 2, 0, 1, 2, 3};  // the spare column continues the last cell
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x) {
            // The tiling restarts at each cell. Picture column 3 is the first of cell 1 and takes
            // mask column 0; tiling across the whole picture would give it column 1. The spare
            // column 6 counts as cell column 3 and takes mask column 1.
            EXPECT_EQ(a.alpha_plane[y * 7 + x], 255 - blue[y % 2][cell_col[x] % 2]) << x << "," << y;
            EXPECT_EQ(px16(a.image, x, y), converted(px32(pic.get(), x, y)));
        }
}

TEST(SetupImage, MaskImageWithoutMaskShowsThePictureOpaque)
{
    SurfacePtr pic = testPicture(4, 2);
    AnimationInfo a;
    a.transparency_mode = AnimationInfo::TRANSPARENCY_MASK_IMAGE;
    a.cell_count = 1;
    a.setupImage(pic.get(), nullptr, false);
    ASSERT_NE(a.image, nullptr);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(a.alpha_plane[i], 255);
}

TEST(SetupImage, OddWidthLeavesThePaddingPixelAlone)
{
    SurfacePtr pic = testPicture(5, 3);
    AnimationInfo a;
    a.transparency_mode = AnimationInfo::TRANSPARENCY_COPY;
    a.cell_count = 1;
    // The image is made beforehand so that the padding can be marked. setupImage needs the same 5
    // x 3 size and keeps this surface; a new one would lose the marks.
    a.allocImage(5, 3);
    ASSERT_EQ(a.image->pitch, 12);
    // Five 16-bit pixels take 10 bytes of the 12-byte pitch, so index 5 is the padding pixel at
    // the end of each row.
    for (int y = 0; y < 3; ++y) px16(a.image, 5, y) = 0xbeef;
    a.setupImage(pic.get(), nullptr, false);
    a.fill(1, 2, 3, 4);
    for (int y = 0; y < 3; ++y) EXPECT_EQ(px16(a.image, 5, y), 0xbeef);
    // The alpha plane is exactly 5 * 3 = 15 bytes, and the last argument of fill goes to each of
    // them.
    for (int i = 0; i < 15; ++i) EXPECT_EQ(a.alpha_plane[i], 4);
}

TEST(SetupImage, RefusesWhatIsNotAThirtyTwoBitPicture)
{
    AnimationInfo a;
    a.cell_count = 1;
    a.setupImage(nullptr, nullptr, false);
    EXPECT_EQ(a.image, nullptr);
    SurfacePtr pic16 = make565(4, 4);
    a.setupImage(pic16.get(), nullptr, false);
    EXPECT_EQ(a.image, nullptr);
}

// There are no expectations on the result: the test passes when every call returns. Besides zero
// and negative counts it takes 7 cells for 6 columns, where a cell width of 6 / 7 comes to 0.
TEST(SetupImage, ZeroOrAbsurdCellCountsMakeNoDivisionByZero)
{
    SurfacePtr pic = testPicture(6, 2);
    for (int cells : {0, -3, 7, 1000000000}) {
        for (int mode : {1, 3, 8}) {
            AnimationInfo a;
            a.transparency_mode = mode;
            a.cell_count = cells;
            // The picture also serves as its own mask, so a mode that asks for a mask finds one of
            // the right depth.
            a.setupImage(pic.get(), pic.get(), false);
            SurfacePtr dst = make565(8, 8);
            SDL_Rect clip = {0, 0, 8, 8};
            a.cell_index = 3;
            a.blendOnSurface(dst.get(), 0, 0, clip, 256);
            a.scale_x = a.scale_y = 100;
            a.calcAffineMatrix();
            a.blendOnSurface2(dst.get(), 4, 4, clip, 256);
        }
    }
}

TEST(AllocImage, KeepsAPictureOfTheSameSizeAndRefusesBadSizes)
{
    AnimationInfo a;
    a.cell_count = 2;
    a.allocImage(10, 4);
    ASSERT_NE(a.image, nullptr);
    // rect.w is the width of one cell, 10 / 2, not that of the whole picture, so cell_count has to
    // be set before allocImage.
    EXPECT_EQ(a.rect.w, 5);
    EXPECT_EQ(a.rect.h, 4);
    SDL_Surface* first = a.image;
    a.fill(9, 9, 9, 9);
    a.allocImage(10, 4);
    // A second call with the same size keeps both the surface and its contents; index 39 is the
    // last alpha byte of 10 x 4.
    EXPECT_EQ(a.image, first);
    EXPECT_EQ(a.alpha_plane[39], 9);

    const int bad[][2] = {{0, 4}, {4, 0}, {-1, 5}, {100000, 2}, {16384, 16384}};
    for (auto& b : bad) {
        // The first bad size meets a record that still holds the 10 x 4 picture. A refused call
        // must drop that picture and clear rect, not leave the old one in place.
        a.allocImage(b[0], b[1]);
        EXPECT_EQ(a.image, nullptr) << b[0] << "x" << b[1];
        EXPECT_EQ(a.alpha_plane, nullptr);
        EXPECT_EQ(a.rect.w, 0);
        // Filling and copying into a record without a picture must do nothing, since callers may
        // not have noticed the refusal.
        a.fill(1, 1, 1, 1);
        SDL_Rect all = {0, 0, 4, 4};
        SurfacePtr src = make565(4, 4);
        a.copySurface(src.get(), &all, nullptr);
    }
}

TEST(AllocImage, PicturesTogetherStayWithinTheirBudget)
{
    // The count covers all records in the process, so every expectation is relative to what was
    // held at the start.
    const size_t before = AnimationInfo::pictureBytesHeld();
    // Room for two pictures of 100 x 100 (three bytes a pixel) beside what
    // is already held.
    AnimationInfo::setPictureBudget(before + 2 * 30000);
    AnimationInfo a, b, c;
    a.allocImage(100, 100);
    b.allocImage(100, 100);
    ASSERT_NE(a.image, nullptr);
    ASSERT_NE(b.image, nullptr);
    EXPECT_EQ(AnimationInfo::pictureBytesHeld(), before + 60000);

    testing::internal::CaptureStderr();
    c.allocImage(100, 100);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.image, nullptr);
    EXPECT_EQ(c.rect.w, 0);
    // The limit is printed in whole MiB, and before + 60000 bytes is expected to stay below one,
    // hence the 0.
    EXPECT_EQ(said, "a picture of 100 x 100 is not made: pictures would take more than 0 MiB\n");

    // Freed pictures make room again; a picture replaced by one of another
    // size counts only once.
    a.deleteSurface();
    c.allocImage(100, 100);
    EXPECT_NE(c.image, nullptr);
    b.allocImage(50, 100);
    // c holds 30000 bytes and b now 50 * 100 * 3 = 15000. Had the old picture of b still counted,
    // the total would be 75000.
    EXPECT_EQ(AnimationInfo::pictureBytesHeld(), before + 45000);
    b.reset();
    c.reset();
    EXPECT_EQ(AnimationInfo::pictureBytesHeld(), before);
    // The budget is static and outlives this test; left as it was, it would also bind the pictures
    // of tests run later in the same process.
    AnimationInfo::setPictureBudget(0);
}

TEST(CopySurface, CopiesPixelsAndMakesThemOpaque)
{
    std::mt19937 rng(8);
    SurfacePtr src = make565(6, 5);
    randomize(src.get(), rng);
    struct Case {
        bool src_rect, dst_rect;
        // Only x and y of the destination are used; its width and height are 0 in every row, and
        // the size comes from the source rectangle.
        SDL_Rect s, d;
    } cases[] = {
        {false, false, {}, {}},
        {true, true, {2, 1, 3, 3}, {4, 4, 0, 0}},
        {true, true, {1, 1, 50, 50}, {6, 5, 0, 0}},   // cut at both right edges
        {true, true, {-2, 0, 4, 2}, {0, 0, 0, 0}},    // negative source origin
        {true, true, {0, 0, 4, 4}, {-3, -1, 0, 0}},   // negative destination origin
        {true, true, {6, 0, 2, 2}, {0, 0, 0, 0}},     // source starts past the edge
    };
    for (auto& c : cases) {
        AnimationInfo a;
        a.cell_count = 1;
        a.allocImage(8, 7);
        // Everything starts black and transparent, so the alpha byte alone tells copied pixels
        // from untouched ones.
        a.fill(0, 0, 0, 0);
        // copySurface works on copies, so the expectation below is always computed from the
        // rectangles as the table gives them.
        SDL_Rect s = c.s, d = c.d;
        a.copySurface(src.get(), c.src_rect ? &s : nullptr, c.dst_rect ? &d : nullptr);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 8; ++x) {
                int dx = c.dst_rect ? c.d.x : 0, dy = c.dst_rect ? c.d.y : 0;
                int sx0 = c.src_rect ? c.s.x : 0, sy0 = c.src_rect ? c.s.y : 0;
                int w = c.src_rect ? c.s.w : 6, h = c.src_rect ? c.s.h : 5;
                // A source origin off the surface moves the copied part instead of sliding the
                // source. With source {-2, 0, 4, 2} at destination (0, 0), x = 0 maps to column -2
                // and is left alone, while x = 2 and 3 receive columns 0 and 1.
                int sx = sx0 + x - dx, sy = sy0 + y - dy;
                bool copied = sx0 < 6 && sy0 < 6 && x - dx >= 0 && x - dx < w && y - dy >= 0 &&
                              y - dy < h && sx >= 0 && sx < 6 && sy >= 0 && sy < 5;
                EXPECT_EQ(a.alpha_plane[y * 8 + x], copied ? 255 : 0) << x << "," << y;
                EXPECT_EQ(px16(a.image, x, y), copied ? px16(src.get(), sx, sy) : 0);
            }
    }
}

TEST(Cells, SetCellHoldsTheIndexToTheCells)
{
    AnimationInfo a;
    a.cell_count = 3;
    const int cases[][2] = {{-5, 0}, {0, 0}, {2, 2}, {3, 2}, {99, 2}};
    for (auto& c : cases) {
        a.setCell(c[0]);
        EXPECT_EQ(a.cell_index, c[1]);
    }
    // Without cells the last index would be -1; the index must end at 0 instead.
    a.cell_count = 0;
    a.setCell(4);
    EXPECT_EQ(a.cell_index, 0);
}

// shown and changed run in parallel and need the same length, since the loop goes by the size of
// shown alone.
struct AnimationCase {
    int cells, loop_mode;
    std::vector<int> shown;  // cell after each step
    std::vector<bool> changed;
};

TEST(Cells, ProceedAnimationSequences)
{
    // Mode 0 wraps to the first cell, 1 stops at the last, 2 swings back and forth without showing
    // an end cell twice, and 3 never moves. The unknown mode 9 behaves like 1. A step that leaves
    // the cell where it is returns false.
    const AnimationCase cases[] = {
        {3, 0, {1, 2, 0, 1}, {true, true, true, true}},
        {2, 2, {1, 0, 1, 0}, {true, true, true, true}},
        {4, 2, {1, 2, 3, 2, 1, 0, 1, 2}, {true, true, true, true, true, true, true, true}},
        {3, 1, {1, 2, 2, 2}, {true, true, false, false}},
        {3, 3, {0, 0, 0}, {false, false, false}},
        {1, 0, {0, 0}, {false, false}},
        {3, 9, {1, 2, 2}, {true, true, false}},
    };
    for (const AnimationCase& c : cases) {
        AnimationInfo a;
        a.cell_count = c.cells;
        a.loop_mode = c.loop_mode;
        a.cell_durations = new int[c.cells];
        // Each cell has a duration of its own, so time_to_next_cell shows which cell it was taken
        // from. It is loaded again even by a step that changes nothing.
        for (int i = 0; i < c.cells; ++i) a.cell_durations[i] = 100 * (i + 1);
        for (size_t k = 0; k < c.shown.size(); ++k) {
            bool changed = a.proceedAnimation();
            EXPECT_EQ(a.cell_index, c.shown[k]) << c.cells << " cells, mode " << c.loop_mode << " step " << k;
            EXPECT_EQ(changed, c.changed[k]);
            EXPECT_EQ(a.time_to_next_cell, 100 * (a.cell_index + 1));
        }
    }
}

TEST(Cells, ProceedAnimationWithoutDurationsIsDueAtOnce)
{
    AnimationInfo a;
    a.cell_count = 2;
    a.loop_mode = 0;
    // A leftover value that the step must replace: with no durations set, the next cell is due
    // after 0 and not after 50.
    a.time_to_next_cell = 50;
    EXPECT_TRUE(a.proceedAnimation());
    EXPECT_EQ(a.time_to_next_cell, 0);
}

TEST(DoClipping, Cases)
{
    struct Case {
        SDL_Rect dst, clip;
        int result;
        // after is dst cut to the clip; clipped is the same area counted from the old corner of
        // dst. For dst {-5, -5, 30, 30} and clip {2, 3, 4, 5} the offset is 2 + 5 = 7 and 3 + 5 =
        // 8.
        SDL_Rect after, clipped;
    } cases[] = {
        {{0, 0, 10, 10}, {0, 0, 20, 20}, 0, {0, 0, 10, 10}, {0, 0, 10, 10}},
        {{-3, -4, 10, 10}, {0, 0, 20, 20}, 0, {0, 0, 7, 6}, {3, 4, 7, 6}},
        {{15, 12, 10, 10}, {0, 0, 20, 20}, 0, {15, 12, 5, 8}, {0, 0, 5, 8}},
        {{-5, -5, 30, 30}, {2, 3, 4, 5}, 0, {2, 3, 4, 5}, {7, 8, 4, 5}},
        {{20, 0, 5, 5}, {0, 0, 20, 20}, -1, {20, 0, 5, 5}, {0, 0, 0, 0}},  // touching on the right
        {{0, -5, 5, 5}, {0, 0, 20, 20}, -1, {0, -5, 5, 5}, {0, 0, 0, 0}},  // touching on the top
        {{0, 0, 0, 5}, {0, 0, 20, 20}, -1, {0, 0, 0, 5}, {0, 0, 0, 0}},    // empty
    };
    for (auto& c : cases) {
        // out starts at 9 so that a missing write is seen. When nothing overlaps, dst stays as it
        // was and x and y of out become 0; its size is not checked then.
        SDL_Rect d = c.dst, clip = c.clip, out = {9, 9, 9, 9};
        int r = AnimationInfo::doClipping(&d, &clip, &out);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(d.x, c.after.x);
        EXPECT_EQ(d.y, c.after.y);
        EXPECT_EQ(d.w, c.after.w);
        EXPECT_EQ(d.h, c.after.h);
        EXPECT_EQ(out.x, c.clipped.x);
        EXPECT_EQ(out.y, c.clipped.y);
        if (r == 0) {
            EXPECT_EQ(out.w, c.clipped.w);
            EXPECT_EQ(out.h, c.clipped.h);
        }
    }
    SDL_Rect clip = {0, 0, 5, 5};
    EXPECT_EQ(AnimationInfo::doClipping(nullptr, &clip), -1);
}

TEST(Record, ResetRestoresDefaultsAndRemoveKeepsPlacement)
{
    AnimationInfo a;
    EXPECT_EQ(a.transparency_mode, AnimationInfo::TRANSPARENCY_TOP_LEFT);
    EXPECT_FALSE(a.visible);
    EXPECT_EQ(a.alpha, 256);
    EXPECT_EQ(a.glyph_size[0], -1);
    EXPECT_EQ(a.matrix[1][1], 1000);
    a.setImageName(":a;x.bmp");
    a.source_name = new char[2]{'x', 0};
    a.cell_count = 1;
    a.allocImage(4, 4);
    a.rect.x = 7;
    a.scale_x = 50;
    a.alpha = 100;
    // remove drops the names and the picture but leaves position, scale and opacity, so a new
    // picture can take the same place. Only reset brings those back to their defaults.
    a.remove();
    EXPECT_EQ(a.tagged_name, nullptr);
    EXPECT_EQ(a.source_name, nullptr);
    EXPECT_EQ(a.image, nullptr);
    EXPECT_EQ(a.rect.x, 7);
    EXPECT_EQ(a.scale_x, 50);
    EXPECT_EQ(a.alpha, 100);
    a.reset();
    EXPECT_EQ(a.rect.x, 0);
    EXPECT_EQ(a.scale_x, 0);
    EXPECT_EQ(a.alpha, 256);
}

TEST(Record, CopiesShareAndNeverFree)
{
    AnimationInfo a;
    a.setImageName("name");
    a.cell_count = 1;
    a.allocImage(3, 3);
    {
        // A copy shares the pointers of the original, and is_copy marks it as not owning them. The
        // original must therefore outlive its copies.
        AnimationInfo copy(a);
        EXPECT_TRUE(copy.is_copy);
        EXPECT_EQ(copy.image, a.image);
        AnimationInfo assigned;
        assigned.setImageName("owned by assigned");  // released, not leaked
        assigned.allocImage(2, 2);
        assigned = a;
        EXPECT_TRUE(assigned.is_copy);
        EXPECT_EQ(assigned.tagged_name, a.tagged_name);
        AnimationInfo& same = assigned;
        // Assigning a record to itself must not release or clear the pointers it is about to take
        // over.
        assigned = same;
        EXPECT_EQ(assigned.tagged_name, a.tagged_name);
    }
    EXPECT_STREQ(a.tagged_name, "name");  // still alive after the copies are gone
    EXPECT_FALSE(a.is_copy);
}

}  // namespace
