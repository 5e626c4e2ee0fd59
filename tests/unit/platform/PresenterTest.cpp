/*
 * Checks the presenter's decisions that need no real window. The scale and driver tests call
 * static functions on plain values, without starting SDL; the last test runs a whole open and
 * present under SDL's dummy driver.
 */
#include "platform/Presenter.h"

#include <gtest/gtest.h>

using platform::Presenter;

TEST(Presenter, TheDefaultScaleIsTheLargestThatFitsTheDesktop)
{
    struct Case {
        int desktop_w, desktop_h;
        int scale;
    };
    // 320 x 240 at nine tenths of the height at most, and the whole width.
    const Case cases[] = {
        {1920, 1080, 4},  // 960 of 972
        {1366, 768, 2},   // 720 would pass 691
        {2560, 1440, 5},  // 1200 of 1296
        {3840, 2160, 8},  // 1920 of 1944
        {7680, 4320, 8},  // never above 8
        {800, 600, 2},
        {640, 480, 1},    // 480 passes 432
        {1080, 1920, 3},  // a portrait screen: the width decides
        {300, 200, 1},    // smaller than the picture: still 1
        {0, 0, 1},        // unknown
    };
    // In the portrait case the width allows 1080 / 320 = 3 whole pictures, while nine tenths of
    // the height, 1728, would allow 7; the smaller count wins.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.desktop_w << " x " << c.desktop_h);
        EXPECT_EQ(Presenter::fittingScale(c.desktop_w, c.desktop_h, 320, 240), c.scale);
    }
}

TEST(Presenter, DriversThatShowThePlayerNothing)
{
    for (const char* driver : {"offscreen", "dummy", "aalib", "caca"}) EXPECT_TRUE(Presenter::unseenDriver(driver)) << driver;
    // A null driver name counts as unseen too.
    EXPECT_TRUE(Presenter::unseenDriver(nullptr));
    for (const char* driver : {"x11", "wayland", "kmsdrm", "windows"}) EXPECT_FALSE(Presenter::unseenDriver(driver)) << driver;
}

TEST(Presenter, WithoutAWindowTheSurfaceIsTheGamePicture)
{
    // SDL picks its video driver during SDL_Init, so this has to come first; the 1 replaces a
    // value already in the environment.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    Presenter presenter;
    presenter.setScale(3);
    SDL_Surface* s = presenter.open(320, 240, 16, false);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->w, 320);
    EXPECT_EQ(s->h, 240);
    EXPECT_EQ(s->format->BitsPerPixel, 16);
    // The 3 asked for above is dropped: with no window to enlarge, the scale is 1.
    EXPECT_EQ(presenter.scale(), 1);
    EXPECT_FALSE(presenter.windowed());
    EXPECT_EQ(presenter.surface(), s);
    SDL_Rect r = {10, 10, 20, 20};
    // Nothing is compared afterwards; the call just has to return without a window.
    presenter.present(&r, 1);
    SDL_Quit();
}
