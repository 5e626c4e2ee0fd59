// The middle frame of a mask wipe cannot be caught by a script (nothing of
// the script runs while an effect does), so this test holds a real engine
// object, initialised on a small game, and draws one frame of the effect at
// a chosen point of its duration.
#include "engine/MorvaneLabel.h"
#include "graphics/EffectFrames.h"
#include "tests/support/GameHarness.h"
#include "tests/support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

using gametest::GameDir;
using gametest::Image;
using gametest::Rgb;

namespace {

Uint16 pack(int r, int g, int b) { return (Uint16)((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)); }

Uint16& px(SDL_Surface* s, int x, int y) { return ((Uint16*)((Uint8*)s->pixels + y * s->pitch))[x]; }

// Channel by channel in 5/6/5 bits: d + floor((s - d) * w / 32).
Uint16 referenceBlend(Uint16 d, Uint16 s, int w)
{
    auto mix = [w](int dv, int sv) { return dv + (int)std::floor((sv - dv) * w / 32.0); };
    int r = mix(d >> 11, s >> 11), g = mix((d >> 5) & 63, (s >> 5) & 63), b = mix(d & 31, s & 31);
    return (Uint16)(r << 11 | g << 5 | b);
}

const Uint16 BEFORE = pack(200, 40, 0), AFTER = pack(0, 120, 240);

class MaskEffect : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        dir.script(";mode320\n*define\ngame\n*start\nend\n");
        // Column x of the mask has the blue level x (5 bits): a threshold
        // ramp, tiled every 32 columns.
        Image mask(32, 8);
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 32; x++) mask.at(x, y) = Rgb{0, 0, (Uint8)(x * 8 + 4)};
        dir.write("mask.bmp", gametest::bmpBytes(mask));
        engine = std::make_unique<MorvaneLabel>();
        engine->setArchivePath(dir.path().c_str());
        engine->setFontFile(gametest::TEST_FONT);
        ASSERT_EQ(engine->init(), 0);
        SDL_FillRect(engine->scene_surface, nullptr, BEFORE);
        SDL_FillRect(engine->effect_after_surface, nullptr, AFTER);
        engine->dirty_rect.fill(320, 240);
    }

    // Starts the effect, as a command would, and draws its frame at c of 1000 ms.
    void frameAt(ScriptParser::EffectLink& link, int c)
    {
        link.duration = 1000;
        ASSERT_EQ(engine->setEffect(&link, false, false), RESULT_WAIT | RESULT_REREAD);
        engine->effect_counter = c;
        engine->drawEffectFrame(&link, link.effect);
    }

    // Every pixel against the weight `weight(x)` of its column.
    template <class Weight>
    void expectWeights(Weight weight)
    {
        int wrong = 0;
        for (int y = 0; y < 240; y += 7)
            for (int x = 0; x < 320; x++)
                if (px(engine->scene_surface, x, y) != referenceBlend(BEFORE, AFTER, weight(x))) wrong++;
        EXPECT_EQ(wrong, 0);
    }

    GameDir dir;
    std::unique_ptr<MorvaneLabel> engine;
};

TEST_F(MaskEffect, HardMaskHalfWay)
{
    ScriptParser::EffectLink link;
    link.effect = EFFECT_MASK;
    link.anim.setImageName("mask.bmp");
    frameAt(link, 500);  // v = (500 * 256 / 1000) >> 3 = 16
    ASSERT_NE(link.anim.image, nullptr);
    expectWeights([](int x) { return 16 <= x % 32 ? 0 : 31; });
}

TEST_F(MaskEffect, SoftMaskHalfWay)
{
    ScriptParser::EffectLink link;
    link.effect = EFFECT_SOFT_MASK;
    link.anim.setImageName("mask.bmp");
    frameAt(link, 500);  // v = (500 * 512 / 1000) >> 3 = 32
    expectWeights([](int x) { return 32 - x % 32 < 32 ? 32 - x % 32 : 31; });
}

TEST_F(MaskEffect, MissingMaskRunsAsCrossFade)
{
    ScriptParser::EffectLink link;
    link.effect = EFFECT_MASK;
    link.anim.setImageName("nothere.bmp");
    frameAt(link, 250);  // v = 64 >> 3 = 8 everywhere
    EXPECT_EQ(link.anim.image, nullptr);
    expectWeights([](int) { return 8; });
}

TEST_F(MaskEffect, ZeroDurationEndsAtTheFirstFrame)
{
    ScriptParser::EffectLink link;
    link.effect = EFFECT_CROSSFADE;
    link.duration = 0;
    ASSERT_EQ(engine->setEffect(&link, false, false), RESULT_WAIT | RESULT_REREAD);
    EXPECT_EQ(engine->doEffect(&link, true), RESULT_CONTINUE);
    EXPECT_EQ(px(engine->scene_surface, 5, 5), AFTER);
    EXPECT_EQ(engine->wait_mode, 0);
}

TEST_F(MaskEffect, CutEffectsInSkipModeEndAtOnce)
{
    ScriptParser::EffectLink link;
    link.effect = EFFECT_SHUTTER_RIGHT;
    link.duration = 100000;
    engine->effect_cut_flag = true;
    engine->skip_flags = SKIP_ALL;
    ASSERT_EQ(engine->setEffect(&link, true, false), RESULT_WAIT | RESULT_REREAD);
    EXPECT_EQ(engine->doEffect(&link, true), RESULT_CONTINUE);
    EXPECT_EQ(engine->effect_counter, 0);  // so no effect pause follows
}

}  // namespace
