// Frames of a cross-fade or mask wipe that repeat the one drawn before: the
// weight kept by RepeatedFrames must say "repeats" exactly where the blend
// would draw the same picture again, and its next change must be the first
// counter that draws another one.
#include "graphics/EffectFrames.h"
#include "tests/unit/graphics/GraphicsTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    int effect;
    bool has_mask;
    int duration;
};

// Every frame of the effect is drawn; each one RepeatedFrames says repeats
// must equal the one drawn last, and the others are the weights the blend
// knows (a soft wipe's last two weights happen to draw the same picture).
TEST(RepeatedFrames, RepeatExactlyWhereTheBlendDrawsThePictureAgain)
{
    const Case cases[] = {
        {EFFECT_CROSSFADE, false, 3000}, {EFFECT_CROSSFADE, false, 7},    {EFFECT_CROSSFADE, false, 1},
        {EFFECT_CROSSFADE, false, 10007}, {EFFECT_MASK, true, 3000},      {EFFECT_MASK, true, 41},
        {EFFECT_SOFT_MASK, true, 3000},   {EFFECT_SOFT_MASK, true, 101},  {EFFECT_MASK, false, 999},
        {EFFECT_SOFT_MASK, false, 999},   {EFFECT_MOSAIC_IN + 2, false, 500},  // effect 19: a stand-in cross-fade
    };
    std::mt19937 rng(18);
    SurfacePtr before = make565(37, 23), after = make565(37, 23), mask = make565(16, 8);
    SurfacePtr scene = make565(37, 23);
    randomize(before.get(), rng);
    randomize(after.get(), rng);
    randomize(mask.get(), rng);
    const SDL_Rect bounds = {0, 0, 37, 23};
    for (const Case& k : cases) {
        const std::string name = "effect " + std::to_string(k.effect) + " of " + std::to_string(k.duration) + " ms";
        RepeatedFrames frames;
        frames.restart();
        std::vector<Uint8> last;
        int drawn = 0, change = -1;
        for (int c = 0; c < k.duration; c++) {
            TransitionFrame f;
            ASSERT_TRUE(transitionFrameOf(k.effect, k.has_mask, c, k.duration, &f)) << name;
            blendTransition(scene.get(), before.get(), after.get(), k.has_mask ? mask.get() : nullptr, f.mode,
                            f.value, bounds);
            const std::vector<Uint8> now = bytesOf(scene.get());
            const bool repeats = frames.repeats(k.effect, k.has_mask, c, k.duration, bounds, scene->format);
            if (repeats) {
                ASSERT_EQ(now, last) << name << ", frame at " << c;
            }
            // A frame before the change that was announced repeats; the one
            // at it does not.
            if (change >= 0) {
                ASSERT_EQ(repeats, c < change) << name << ", frame at " << c;
            }
            if (!repeats) {
                if (k.effect != EFFECT_SOFT_MASK) {
                    ASSERT_NE(now, last) << name << ", frame at " << c;
                }
                drawn++;
                last = now;
                change = frames.nextChange();
                ASSERT_GT(change, c) << name;
                ASSERT_LE(change, k.duration) << name;
            }
        }
        // 32 weights of a cross-fade or hard wipe, 64 of a soft one.
        if (k.duration >= 3000) {
            EXPECT_EQ(drawn, k.effect == EFFECT_SOFT_MASK && k.has_mask ? 64 : 32) << name;
        }
    }
}

TEST(RepeatedFrames, AnotherPartOfTheSceneOrANewEffectIsDrawn)
{
    SurfacePtr scene = make565(8, 8);
    RepeatedFrames frames;
    frames.restart();
    const SDL_Rect all = {0, 0, 8, 8}, part = {0, 0, 4, 8};
    EXPECT_FALSE(frames.repeats(EFFECT_CROSSFADE, false, 0, 3000, all, scene->format));
    EXPECT_TRUE(frames.repeats(EFFECT_CROSSFADE, false, 1, 3000, all, scene->format));
    EXPECT_FALSE(frames.repeats(EFFECT_CROSSFADE, false, 2, 3000, part, scene->format));
    EXPECT_TRUE(frames.repeats(EFFECT_CROSSFADE, false, 3, 3000, part, scene->format));
    frames.restart();
    EXPECT_FALSE(frames.repeats(EFFECT_CROSSFADE, false, 4, 3000, part, scene->format));
}

TEST(RepeatedFrames, OtherEffectsAndOtherPicturesAlwaysDraw)
{
    SurfacePtr scene = make565(8, 8);
    SurfacePtr wide = make32(8, 8);
    const SDL_Rect all = {0, 0, 8, 8};
    const int others[] = {EFFECT_NONE,         EFFECT_INSTANT,          EFFECT_SHUTTER_RIGHT, EFFECT_CURTAIN_UP,
                          EFFECT_SCROLL_LEFT,  EFFECT_MOSAIC_OUT,       EFFECT_MOSAIC_IN,     EFFECT_SHAKE_VERTICAL,
                          EFFECT_SHAKE_RANDOM, EFFECT_SHAKE_HORIZONTAL};
    for (int e : others) {
        RepeatedFrames frames;
        frames.restart();
        for (int c = 0; c < 5; c++) {
            EXPECT_FALSE(frames.repeats(e, false, c, 3000, all, scene->format)) << "effect " << e;
            EXPECT_EQ(frames.nextChange(), -1) << "effect " << e;
        }
    }
    // A picture whose blue keeps all 8 bits: the weights are not the ones
    // of a 16-bit picture, nothing is taken as repeated.
    RepeatedFrames frames;
    frames.restart();
    for (int c = 0; c < 5; c++) EXPECT_FALSE(frames.repeats(EFFECT_CROSSFADE, false, c, 3000, all, wide->format));
    // Out of the effect's time, and an effect of no length.
    EXPECT_FALSE(frames.repeats(EFFECT_CROSSFADE, false, 3000, 3000, all, scene->format));
    EXPECT_FALSE(frames.repeats(EFFECT_CROSSFADE, false, 0, 0, all, scene->format));
}

}  // namespace
