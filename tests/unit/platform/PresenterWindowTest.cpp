// The presenter in a real X window (the test runs under Xvfb): the picture
// the engine draws into stays 16 bits, the screen surface has the desktop's
// depth and shows, in every presented rectangle, the bytes SDL's own blit
// would give; and a window SDL 2 would draw with OpenGL on the CPU is drawn
// by its software renderer.
#include "platform/Presenter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

using platform::PixelConverter;
using platform::Presenter;

namespace {

constexpr int W = 320, H = 240;

class PresenterWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"SDL_VIDEODRIVER", "SDL_RENDER_DRIVER", "SDL_FRAMEBUFFER_ACCELERATION", "MORVANE_PRESENT"})
            unsetenv(name);
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    }
    void TearDown() override { SDL_Quit(); }

    // As the engine does: the presenter prepares, then SDL's video starts.
    SDL_Surface* open(Presenter& presenter)
    {
        presenter.setScale(1);
        presenter.prepare();
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            ADD_FAILURE() << SDL_GetError();
            return nullptr;
        }
        char driver[64] = "";
        SDL_VideoDriverName(driver, sizeof(driver));
        on_x11_ = std::strcmp(driver, "x11") == 0;
        return presenter.open(W, H, 16, false);
    }
    // A loaded X server now and then turns a connection away, and SDL then
    // starts another driver.
    bool on_x11_ = false;
};

std::vector<Uint8> bytes(const SDL_Surface* s)
{
    const Uint8* p = static_cast<const Uint8*>(s->pixels);
    return std::vector<Uint8>(p, p + static_cast<size_t>(s->pitch) * s->h);
}

Uint32 px32(const SDL_Surface* s, int x, int y)
{
    return reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch)[x];
}

}  // namespace

TEST_F(PresenterWindow, PresentedRectanglesReachTheScreenAsSdlWouldConvertThem)
{
    Presenter presenter;
    SDL_Surface* picture = open(presenter);
    ASSERT_NE(picture, nullptr) << SDL_GetError();
    SDL_Surface* screen = presenter.screen();
    ASSERT_NE(screen, nullptr);
    if (screen->format->BitsPerPixel != 32) GTEST_SKIP() << "the X server's desktop is not 32 bits";
    EXPECT_NE(picture, screen);
    EXPECT_EQ(picture->w, W);
    EXPECT_EQ(picture->h, H);
    EXPECT_EQ(picture->format->BitsPerPixel, 16);
    EXPECT_EQ(picture->format->Rmask, 0xF800u);
    EXPECT_EQ(picture->format->Gmask, 0x07E0u);
    EXPECT_EQ(picture->format->Bmask, 0x001Fu);
    EXPECT_NE(presenter.conversion(), PixelConverter::Method::None);
    EXPECT_EQ(presenter.surface(), picture);

    // The screen as it is now (the picture's first, black, content) and as
    // SDL would convert the new picture.
    const std::vector<Uint8> before = bytes(screen);
    std::mt19937 rng(7);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            reinterpret_cast<Uint16*>(static_cast<Uint8*>(picture->pixels) + y * picture->pitch)[x] =
                static_cast<Uint16>(rng());
    SDL_Surface* by_sdl = SDL_CreateRGBSurface(SDL_SWSURFACE, W, H, 32, screen->format->Rmask, screen->format->Gmask,
                                               screen->format->Bmask, screen->format->Amask);
    ASSERT_NE(by_sdl, nullptr);
    ASSERT_EQ(SDL_BlitSurface(picture, nullptr, by_sdl, nullptr), 0);

    SDL_Rect rects[] = {{3, 5, 17, 9}, {100, 100, 1, 1}, {200, 7, 120, 233}};
    presenter.present(rects, 3);
    auto inside = [&](int x, int y) {
        for (const SDL_Rect& r : rects)
            if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) return true;
        return false;
    };
    int wrong = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            const Uint32 old_pixel = reinterpret_cast<const Uint32*>(before.data() + y * screen->pitch)[x];
            const Uint32 want = inside(x, y) ? px32(by_sdl, x, y) : old_pixel;
            if (px32(screen, x, y) != want && wrong++ < 5)
                ADD_FAILURE() << "(" << x << ", " << y << "): " << std::hex << px32(screen, x, y) << ", want " << want;
        }
    EXPECT_EQ(wrong, 0);

    presenter.presentAll();
    for (int y = 0; y < H; y++)
        ASSERT_EQ(0, std::memcmp(static_cast<Uint8*>(screen->pixels) + y * screen->pitch,
                                 static_cast<Uint8*>(by_sdl->pixels) + y * by_sdl->pitch, W * 4))
            << "row " << y;

    // Fullscreen and back: the same picture, with its pixels.
    const std::vector<Uint8> drawn = bytes(picture);
    for (bool on : {true, false}) {
        SDL_Surface* after = presenter.setFullscreen(on);
        ASSERT_EQ(after, picture) << "fullscreen " << on;
        EXPECT_EQ(bytes(after), drawn);
    }
    SDL_FreeSurface(by_sdl);
}

TEST_F(PresenterWindow, AskedToLeaveTheConversionToSdlThePictureIsTheScreen)
{
    setenv("MORVANE_PRESENT", "sdl", 1);
    Presenter presenter;
    SDL_Surface* picture = open(presenter);
    ASSERT_NE(picture, nullptr) << SDL_GetError();
    EXPECT_EQ(presenter.screen(), picture);
    EXPECT_EQ(picture->format->BitsPerPixel, 16);
    EXPECT_EQ(presenter.conversion(), PixelConverter::Method::None);
    unsetenv("MORVANE_PRESENT");
}

TEST_F(PresenterWindow, OpenGlDrawnOnTheCpuGivesWayToTheSoftwareRenderer)
{
    // Xvfb offers no direct rendering: SDL 2's OpenGL renderer would run on
    // Mesa's software rasteriser (or there is no OpenGL at all). The choice
    // is made before video starts: the window is opened once.
    Presenter presenter;
    ASSERT_NE(open(presenter), nullptr) << SDL_GetError();
    if (!on_x11_) GTEST_SKIP() << "the X server turned SDL's connection away";
    EXPECT_EQ(presenter.renderer(), "software");
    EXPECT_STREQ(std::getenv("SDL_RENDER_DRIVER"), "software");
}

TEST_F(PresenterWindow, OtherVideoDriversThanX11KeepTheirRenderer)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    Presenter presenter;
    presenter.prepare();
    unsetenv("SDL_VIDEODRIVER");
    EXPECT_EQ(std::getenv("SDL_RENDER_DRIVER"), nullptr);
}

TEST_F(PresenterWindow, ARendererThePlayerChoseStays)
{
    setenv("SDL_RENDER_DRIVER", "opengl", 1);
    Presenter presenter;
    ASSERT_NE(open(presenter), nullptr) << SDL_GetError();
    const std::string renderer = presenter.renderer();
    unsetenv("SDL_RENDER_DRIVER");
    if (renderer.empty() || renderer == "software") GTEST_SKIP() << "no OpenGL in this X server";
    EXPECT_EQ(renderer, "opengl");
}
