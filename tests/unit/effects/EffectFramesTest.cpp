// Frames of the transitions on a 320x240 display of a 640x480 script
// (s12 = 6, s16 = 8, s24 = 12). The before picture has the top bit clear,
// the after picture has it set, and both carry the column and (row mod 64)
// of the pixel, so every scene pixel tells where it came from.
#include "graphics/EffectFrames.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

SurfacePtr make565(int w, int h)
{
    return SurfacePtr(SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 16, 0xF800, 0x07E0, 0x001F, 0));
}

Uint16& px(SDL_Surface* s, int x, int y) { return ((Uint16*)((Uint8*)s->pixels + y * s->pitch))[x]; }

Uint16 code(bool after, int x, int y) { return (Uint16)((after ? 0x8000 : 0) | (y & 0x3f) << 9 | x); }

const Uint16 UNTOUCHED = 0x7fff;  // never a code: column 511 does not exist

struct Fixture {
    SurfacePtr scene = make565(320, 240), before = make565(320, 240), after = make565(320, 240);
    EffectCanvas canvas;

    Fixture()
    {
        for (int y = 0; y < 240; y++)
            for (int x = 0; x < 320; x++) {
                px(before.get(), x, y) = code(false, x, y);
                px(after.get(), x, y) = code(true, x, y);
                px(scene.get(), x, y) = code(false, x, y);
            }
        canvas.scene = scene.get();
        canvas.before = before.get();
        canvas.after = after.get();
        canvas.bounds = SDL_Rect{0, 0, 320, 240};
        canvas.width = 320;
        canvas.height = 240;
        canvas.scale_num = 1;
        canvas.scale_den = 2;
    }
    Uint16 at(int x, int y) const { return px(scene.get(), x, y); }
    bool isAfter(int x, int y) const { return at(x, y) == code(true, x, y); }
    bool isBefore(int x, int y) const { return at(x, y) == code(false, x, y); }
    // Every pixel of column x (or row y) is in place from the after picture.
    bool columnAfter(int x) const
    {
        for (int y = 0; y < 240; y++)
            if (!isAfter(x, y)) return false;
        return true;
    }
    bool rowAfter(int y) const
    {
        for (int x = 0; x < 320; x++)
            if (!isAfter(x, y)) return false;
        return true;
    }
};

TEST(EffectCopy, ClipsToTheBoundsAndMovesTheSourceAlong)
{
    Fixture f;
    f.canvas.bounds = SDL_Rect{10, 20, 30, 40};
    SDL_Rect src{100, 100, 50, 50};
    // Starts 5 left of and 5 above the bounds: the source skips those too.
    copyEffectRect(f.canvas, SDL_Rect{5, 15, 50, 50}, &src, f.after.get());
    EXPECT_EQ(f.at(10, 20), code(true, 105, 105));
    EXPECT_EQ(f.at(39, 59), code(true, 134, 144));
    EXPECT_TRUE(f.isBefore(9, 20));
    EXPECT_TRUE(f.isBefore(40, 20));
    EXPECT_TRUE(f.isBefore(10, 60));
}

TEST(EffectCopy, SourceOutsideThePictureIsCutNotRead)
{
    Fixture f;
    SDL_Rect src{300, 230, 100, 100};
    copyEffectRect(f.canvas, SDL_Rect{0, 0, 100, 100}, &src, f.after.get());
    EXPECT_EQ(f.at(0, 0), code(true, 300, 230));
    EXPECT_EQ(f.at(19, 9), code(true, 319, 239));
    EXPECT_TRUE(f.isBefore(20, 0));
    EXPECT_TRUE(f.isBefore(0, 10));
    // Entirely off the screen, and an empty bounding box: nothing at all.
    copyEffectRect(f.canvas, SDL_Rect{-500, -500, 100, 100}, nullptr, f.after.get());
    f.canvas.bounds = SDL_Rect{0, 0, 0, 0};
    copyEffectRect(f.canvas, SDL_Rect{50, 50, 10, 10}, nullptr, f.after.get());
    EXPECT_TRUE(f.isBefore(50, 50));
}

TEST(EffectFrames, ShuttersGrowStripesEvery16ScriptPixels)
{
    // c = 500 of 1000: stripes are 4 of 8 pixels wide.
    Fixture right;
    drawGeometricFrame(right.canvas, EFFECT_SHUTTER_RIGHT, 500, 1000);
    for (int x : {0, 3, 8, 11, 312, 315}) EXPECT_TRUE(right.columnAfter(x)) << x;
    for (int x : {4, 7, 12, 319}) EXPECT_TRUE(right.isBefore(x, 100)) << x;

    // Stripe i covers 8i - 5 ... 8i - 2.
    Fixture left;
    drawGeometricFrame(left.canvas, EFFECT_SHUTTER_LEFT, 500, 1000);
    for (int x : {3, 6, 11, 14, 315, 318}) EXPECT_TRUE(left.columnAfter(x)) << x;
    for (int x : {0, 2, 7, 10, 319}) EXPECT_TRUE(left.isBefore(x, 100)) << x;

    Fixture down;
    drawGeometricFrame(down.canvas, EFFECT_SHUTTER_DOWN, 500, 1000);
    for (int y : {0, 3, 8, 235}) EXPECT_TRUE(down.rowAfter(y)) << y;
    for (int y : {4, 7, 239}) EXPECT_TRUE(down.isBefore(10, y)) << y;

    Fixture up;
    drawGeometricFrame(up.canvas, EFFECT_SHUTTER_UP, 500, 1000);
    for (int y : {3, 6, 235, 238}) EXPECT_TRUE(up.rowAfter(y)) << y;
    for (int y : {0, 2, 7, 239}) EXPECT_TRUE(up.isBefore(10, y)) << y;
}

TEST(EffectFrames, ShutterLeftAtTheStartAndNearTheEnd)
{
    Fixture start;
    drawGeometricFrame(start.canvas, EFFECT_SHUTTER_LEFT, 0, 1000);
    for (int x = 0; x < 320; x++) ASSERT_TRUE(start.isBefore(x, 0)) << x;

    // w = 999 * 8 / 1000 = 7: stripe i covers 8i - 8 ... 8i - 2.
    Fixture end;
    drawGeometricFrame(end.canvas, EFFECT_SHUTTER_LEFT, 999, 1000);
    EXPECT_TRUE(end.columnAfter(0));
    EXPECT_TRUE(end.columnAfter(6));
    EXPECT_TRUE(end.isBefore(7, 0));
    EXPECT_TRUE(end.columnAfter(8));
}

TEST(EffectFrames, CurtainsGrowFromOneSideAndOverlap)
{
    // t = 2 * 500 * 12 / 1000 = 12; stripe i is 12 - 144i/320 wide.
    Fixture right;
    drawGeometricFrame(right.canvas, EFFECT_CURTAIN_RIGHT, 500, 1000);
    EXPECT_TRUE(right.columnAfter(0));
    EXPECT_TRUE(right.columnAfter(35));  // stripe 2: 24-35
    EXPECT_TRUE(right.columnAfter(46));  // stripe 3: 36-46
    EXPECT_TRUE(right.isBefore(47, 0));
    EXPECT_TRUE(right.columnAfter(48));

    // Far into the effect stripes of curtain right reach 2 * s24 and cover
    // their neighbours; curtain left holds each at s24.
    Fixture wide;
    drawGeometricFrame(wide.canvas, EFFECT_CURTAIN_RIGHT, 999, 1000);
    EXPECT_TRUE(wide.columnAfter(22));  // stripe 0: 0-22, stripe 1: 12-34
    EXPECT_TRUE(wide.columnAfter(34));
    Fixture left;
    drawGeometricFrame(left.canvas, EFFECT_CURTAIN_LEFT, 999, 1000);
    EXPECT_TRUE(left.columnAfter(319 - 11));  // stripe 0: 308-319
    EXPECT_TRUE(left.columnAfter(319));
    // Stripe 26 (x = 320 - 312 - 12 = -4) is 23 - 11 = 12 wide, held at 12: columns 0-7.
    EXPECT_TRUE(left.columnAfter(0));

    Fixture down;
    drawGeometricFrame(down.canvas, EFFECT_CURTAIN_DOWN, 500, 1000);
    // Stripe i is 12 - 144i/240 high: rows 0-11, 12-23, 24-34 (i = 2: 12 - 1).
    EXPECT_TRUE(down.rowAfter(0));
    EXPECT_TRUE(down.rowAfter(34));
    EXPECT_TRUE(down.isBefore(0, 35));

    Fixture up;
    drawGeometricFrame(up.canvas, EFFECT_CURTAIN_UP, 500, 1000);
    EXPECT_TRUE(up.rowAfter(239));
    EXPECT_TRUE(up.rowAfter(228));
    EXPECT_TRUE(up.rowAfter(205));  // stripe 2: y = 240 - 24 - 11 = 205
    EXPECT_TRUE(up.isBefore(0, 204));
}

TEST(EffectFrames, ScrollsMoveBothPictures)
{
    struct Case {
        int effect;
        int scene_x, scene_y;  // a scene pixel
        bool after;            // comes from this picture
        int src_x, src_y;      // at this place
    };
    // Half way: 160 columns or 120 rows.
    const Case cases[] = {
        {EFFECT_SCROLL_RIGHT, 160, 7, false, 0, 7},   {EFFECT_SCROLL_RIGHT, 319, 7, false, 159, 7},
        {EFFECT_SCROLL_RIGHT, 0, 7, true, 159, 7},    {EFFECT_SCROLL_RIGHT, 159, 7, true, 318, 7},
        {EFFECT_SCROLL_LEFT, 0, 7, false, 160, 7},    {EFFECT_SCROLL_LEFT, 158, 7, false, 318, 7},
        {EFFECT_SCROLL_LEFT, 159, 7, true, 0, 7},     {EFFECT_SCROLL_LEFT, 318, 7, true, 159, 7},
        {EFFECT_SCROLL_DOWN, 5, 120, false, 5, 0},    {EFFECT_SCROLL_DOWN, 5, 0, true, 5, 119},
        {EFFECT_SCROLL_DOWN, 5, 119, true, 5, 238},   {EFFECT_SCROLL_UP, 5, 0, false, 5, 120},
        {EFFECT_SCROLL_UP, 5, 119, true, 5, 0},       {EFFECT_SCROLL_UP, 5, 238, true, 5, 119},
    };
    for (const Case& c : cases) {
        Fixture f;
        drawGeometricFrame(f.canvas, c.effect, 500, 1000);
        EXPECT_EQ(f.at(c.scene_x, c.scene_y), code(c.after, c.src_x, c.src_y))
            << "effect " << c.effect << " at " << c.scene_x << "," << c.scene_y;
    }
}

TEST(EffectFrames, ZeroDurationDrawsNothing)
{
    for (int e = 0; e < 20; e++) {
        Fixture f;
        drawGeometricFrame(f.canvas, e, 0, 0);
        EXPECT_TRUE(f.isBefore(0, 0) && f.isBefore(319, 239) && f.isBefore(160, 120)) << e;
    }
}

TEST(Mosaic, BlockSizesPerLevel)
{
    const int sizes[] = {160, 80, 40, 20, 10, 5};
    for (int level = 0; level < 6; level++) EXPECT_EQ(mosaicBlockSize(level), sizes[level]);
    EXPECT_EQ(mosaicBlockSize(-3), 160);
    EXPECT_GE(mosaicBlockSize(40), 1);
}

TEST(Mosaic, LevelZeroAnchorsBlocksBottomLeft)
{
    Fixture f;
    drawMosaic(f.scene.get(), f.after.get(), 0);
    // Two columns of blocks, a full one at the bottom (rows 80-239) and a
    // shorter one above (rows 0-79), each in its bottom-left pixel's colour.
    EXPECT_EQ(f.at(0, 239), code(true, 0, 239));
    EXPECT_EQ(f.at(159, 80), code(true, 0, 239));
    EXPECT_EQ(f.at(160, 80), code(true, 160, 239));
    EXPECT_EQ(f.at(319, 239), code(true, 160, 239));
    EXPECT_EQ(f.at(0, 79), code(true, 0, 79));
    EXPECT_EQ(f.at(319, 0), code(true, 160, 79));
}

TEST(Mosaic, OddSizesGiveNarrowerEdgeBlocks)
{
    SurfacePtr scene = make565(23, 17), src = make565(23, 17);
    for (int y = 0; y < 17; y++)
        for (int x = 0; x < 23; x++) px(src.get(), x, y) = code(true, x, y);
    drawMosaic(scene.get(), src.get(), 5);  // blocks of 5
    EXPECT_EQ(px(scene.get(), 0, 16), code(true, 0, 16));
    EXPECT_EQ(px(scene.get(), 4, 12), code(true, 0, 16));
    EXPECT_EQ(px(scene.get(), 22, 16), code(true, 20, 16));  // 3 wide
    EXPECT_EQ(px(scene.get(), 22, 0), code(true, 20, 1));    // 2 high: rows 0-1
}

TEST(Mosaic, FramesStepTheLevel)
{
    Fixture out;  // mosaic out starts fine (level 5) from the before picture
    drawGeometricFrame(out.canvas, EFFECT_MOSAIC_OUT, 0, 600);
    EXPECT_EQ(out.at(1, 238), code(false, 0, 239));
    EXPECT_EQ(out.at(5, 234), code(false, 5, 234));
    Fixture in;  // mosaic in starts coarse (level 0) from the after picture
    drawGeometricFrame(in.canvas, EFFECT_MOSAIC_IN, 99, 600);
    EXPECT_EQ(in.at(150, 100), code(true, 0, 239));
}

TEST(Shake, StepIsLimitedAndNeverZero)
{
    EXPECT_EQ(limitShakeStep(100, 160, 4), 10);  // a quarter oscillation: 40 / 4
    EXPECT_EQ(limitShakeStep(3, 160, 4), 3);
    EXPECT_EQ(limitShakeStep(100, 10, 4), 1);  // (10 / 4) / 4 is 0
    EXPECT_EQ(limitShakeStep(100, 160, 0), 100);
    EXPECT_EQ(limitShakeStep(0, 160, 0), 1);
    EXPECT_EQ(limitShakeStep(100, 160, -4), 10);
}

TEST(Shake, OffsetSwingsAndDecays)
{
    // sin(2 pi * 1 * 250 / 1000) = 1; 6 * 1 * 750 / 1000 = 4.5.
    EXPECT_EQ(shakeOffset(1, 250, 1000, 6), 4);
    EXPECT_EQ(shakeOffset(1, 750, 1000, 6), -1);  // -1 * 6 * 250 / 1000
    EXPECT_EQ(shakeOffset(3, 0, 1000, 6), 0);
    EXPECT_EQ(shakeOffset(0, 250, 1000, 6), 0);
    EXPECT_EQ(shakeOffset(1, 250, 0, 6), 0);
}

TEST(Shake, RandomOffsetsAreMinusZeroOrPlusTwiceTheAmplitude)
{
    EXPECT_EQ(randomShakeOffset(3, 0), -6);
    EXPECT_EQ(randomShakeOffset(3, 10922), -6);
    EXPECT_EQ(randomShakeOffset(3, 10923), 0);
    EXPECT_EQ(randomShakeOffset(3, 21845), 0);
    EXPECT_EQ(randomShakeOffset(3, 21846), 6);
    EXPECT_EQ(randomShakeOffset(3, 32767), 6);
}

TEST(Shake, FrameIsTheAfterPictureMovedOnBlack)
{
    Fixture f;
    drawShakeFrame(f.canvas, EFFECT_SHAKE_VERTICAL, 1, 250, 1000, 0, 0);  // o = 4
    EXPECT_EQ(f.at(10, 3), 0);
    EXPECT_EQ(f.at(10, 4), code(true, 10, 0));
    EXPECT_EQ(f.at(10, 239), code(true, 10, 235));

    Fixture g;
    drawShakeFrame(g.canvas, EFFECT_SHAKE_HORIZONTAL, 1, 250, 1000, 0, 0);
    EXPECT_EQ(g.at(3, 10), 0);
    EXPECT_EQ(g.at(4, 10), code(true, 0, 10));

    Fixture r;
    drawShakeFrame(r.canvas, EFFECT_SHAKE_RANDOM, 2, 0, 1000, 32767, 0);  // x = 4, y = -4
    EXPECT_EQ(r.at(4, 0), code(true, 0, 4));
    EXPECT_EQ(r.at(3, 0), 0);
    EXPECT_EQ(r.at(4, 236), 0);
}

}  // namespace
