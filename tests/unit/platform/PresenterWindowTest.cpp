// The presenter in a real X window (the test runs under Xvfb): the picture
// the engine draws into stays 16 bits, the screen surface has the desktop's
// depth and shows, in every presented rectangle, the bytes SDL's own blit
// would give; and a window SDL 2 would draw with OpenGL on the CPU is drawn
// by its software renderer.
#include "platform/Presenter.h"
#include "platform/Sdl2.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

// Xlib (for reading the window back) names a constant None, as the
// converter names its lack of a loop.
#include <SDL/SDL_syswm.h>
#undef None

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
    SDL_Surface* open(Presenter& presenter, int scale = 1)
    {
        presenter.setScale(scale);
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
    // Through sdl12-compat's renderer, which shows its screen surface (the
    // direct way into the window is compared with this one below).
    setenv("MORVANE_PRESENT", "renderer", 1);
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

namespace {

// What the window shows: SDL 2's window surface (all 32 bits of each pixel)
// and the X server's picture of the window (its 24 bits).
struct Shot {
    int w = 0, h = 0;
    std::vector<Uint32> surface, x_image;
    int direct_scale = 0;  // the direct way's scale at the shot, 0 when it was not taken
};

struct Sdl2Calls {
    platform::sdl2::Surface* (*get_surface)(void*) =
        reinterpret_cast<platform::sdl2::Surface* (*)(void*)>(platform::sdl2::function("SDL_GetWindowSurface"));
    void (*set_size)(void*, int, int) =
        reinterpret_cast<void (*)(void*, int, int)>(platform::sdl2::function("SDL_SetWindowSize"));
    void (*get_size)(void*, int*, int*) =
        reinterpret_cast<void (*)(void*, int*, int*)>(platform::sdl2::function("SDL_GetWindowSize"));
    void* (*get_window)() = reinterpret_cast<void* (*)()>(dlsym(RTLD_DEFAULT, "SDL12COMPAT_GetWindow"));
    bool complete() const { return get_surface && set_size && get_size && get_window; }
};

// libX11, over a connection of the test's own.
struct XReader {
    void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    Display* (*open_display)(const char*) = lib ? reinterpret_cast<Display* (*)(const char*)>(dlsym(lib, "XOpenDisplay")) : nullptr;
    int (*close_display)(Display*) = lib ? reinterpret_cast<int (*)(Display*)>(dlsym(lib, "XCloseDisplay")) : nullptr;
    XImage* (*get_image)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int) =
        lib ? reinterpret_cast<XImage* (*)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int)>(
                  dlsym(lib, "XGetImage"))
            : nullptr;
    int (*clear_area)(Display*, Window, int, int, unsigned, unsigned, Bool) =
        lib ? reinterpret_cast<int (*)(Display*, Window, int, int, unsigned, unsigned, Bool)>(dlsym(lib, "XClearArea"))
            : nullptr;
    int (*sync)(Display*, Bool) = lib ? reinterpret_cast<int (*)(Display*, Bool)>(dlsym(lib, "XSync")) : nullptr;
    Status (*attributes)(Display*, Window, XWindowAttributes*) =
        lib ? reinterpret_cast<Status (*)(Display*, Window, XWindowAttributes*)>(dlsym(lib, "XGetWindowAttributes"))
            : nullptr;
    GC (*create_gc)(Display*, Drawable, unsigned long, XGCValues*) =
        lib ? reinterpret_cast<GC (*)(Display*, Drawable, unsigned long, XGCValues*)>(dlsym(lib, "XCreateGC"))
            : nullptr;
    int (*free_gc)(Display*, GC) = lib ? reinterpret_cast<int (*)(Display*, GC)>(dlsym(lib, "XFreeGC")) : nullptr;
    int (*set_foreground)(Display*, GC, unsigned long) =
        lib ? reinterpret_cast<int (*)(Display*, GC, unsigned long)>(dlsym(lib, "XSetForeground")) : nullptr;
    int (*fill_rectangle)(Display*, Drawable, GC, int, int, unsigned, unsigned) =
        lib ? reinterpret_cast<int (*)(Display*, Drawable, GC, int, int, unsigned, unsigned)>(
                  dlsym(lib, "XFillRectangle"))
            : nullptr;
    Display* display = open_display ? open_display(nullptr) : nullptr;
    ~XReader()
    {
        if (display) close_display(display);
    }
    bool usable() const
    {
        return display && get_image && clear_area && sync && attributes && create_gc && free_gc && set_foreground &&
               fill_rectangle;
    }
};

Window xWindow()
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    return SDL_GetWMInfo(&info) == 1 ? info.info.x11.window : 0;
}

// Random pictures, rectangles and window sizes, played the same way
// through the renderer and through the window's surface.
class Play {
public:
    Play(Presenter& presenter, int scale) : presenter_(presenter), scale_(scale) {}

    bool start()
    {
        picture_ = presenter_.surface();
        window_ = sdl2_.complete() ? sdl2_.get_window() : nullptr;
        x_window_ = xWindow();
        return picture_ && window_ && x_window_ && x_.usable();
    }

    // New pixels in a few random rectangles of the picture.
    void scribble(int n)
    {
        for (int i = 0; i < n; i++) {
            const SDL_Rect r = randomRect();
            for (int y = r.y; y < r.y + r.h; y++)
                for (int x = r.x; x < r.x + r.w; x++) pixel(x, y) = static_cast<Uint16>(rng_());
        }
    }

    // Presents of random rectangles, each after new pixels in all of them or
    // in a few places (or none); with
    // `unshown`, also pixels changed that no present names (they stay off the
    // screen until the whole picture is shown).
    void presents(int n, bool unshown)
    {
        for (int i = 0; i < n; i++) {
            SDL_Rect rects[4];
            const int count = 1 + static_cast<int>(rng_() % 4);
            for (int j = 0; j < count; j++) {
                rects[j] = randomRect();
                const SDL_Rect& r = rects[j];
                if (rng_() % 2) {
                    for (int y = r.y; y < r.y + r.h; y++)
                        for (int x = r.x; x < r.x + r.w; x++) pixel(x, y) = static_cast<Uint16>(rng_());
                } else {
                    // A few pixels anywhere in it, or none.
                    for (int left = static_cast<int>(rng_() % 5); left > 0; left--)
                        pixel(r.x + static_cast<int>(rng_() % r.w), r.y + static_cast<int>(rng_() % r.h)) =
                            static_cast<Uint16>(rng_());
                }
            }
            if (unshown) scribble(1);
            presenter_.present(rects, count);
            direct_scale_ = presenter_.direct() ? presenter_.directScale() : 0;
        }
    }

    // As the engine's event loop: an exposure or regained focus shows the
    // whole picture. Until nothing has come for a while.
    void settle()
    {
        Uint32 quiet_since = SDL_GetTicks();
        const Uint32 started = quiet_since;
        while (SDL_GetTicks() - quiet_since < 250 && SDL_GetTicks() - started < 3000) {
            SDL_Event event;
            while (SDL_PollEvent(&event)) {
                quiet_since = SDL_GetTicks();
                if (event.type == SDL_VIDEOEXPOSE || (event.type == SDL_ACTIVEEVENT && event.active.gain))
                    presenter_.presentAll();
            }
            SDL_Delay(10);
        }
    }

    bool resize(int w, int h)
    {
        sdl2_.set_size(window_, w, h);
        for (int i = 0; i < 300; i++) {
            settle();
            int now_w = 0, now_h = 0;
            sdl2_.get_size(window_, &now_w, &now_h);
            if (now_w == w && now_h == h) return true;
        }
        return false;
    }

    // An exposure of the whole window, after its surface and the window
    // itself were written over (as if their memory had been lost): the
    // whole window is drawn again.
    void expose()
    {
        platform::sdl2::Surface* s = sdl2_.get_surface(window_);
        if (s) std::memset(s->pixels, 0x55, static_cast<size_t>(s->pitch) * s->h);
        if (GC gc = x_.create_gc(x_.display, x_window_, 0, nullptr)) {
            x_.set_foreground(x_.display, gc, 0x555555);
            x_.fill_rectangle(x_.display, x_window_, gc, 0, 0, 4096, 4096);
            x_.free_gc(x_.display, gc);
        }
        x_.clear_area(x_.display, x_window_, 0, 0, 0, 0, True);
        x_.sync(x_.display, False);
        settle();
    }

    Shot shot()
    {
        Shot shot;
        shot.direct_scale = direct_scale_;
        const platform::sdl2::Surface* s = sdl2_.get_surface(window_);
        if (!s) return shot;
        shot.w = s->w;
        shot.h = s->h;
        for (int y = 0; y < s->h; y++) {
            const Uint32* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
            shot.surface.insert(shot.surface.end(), row, row + s->w);
        }
        // The X window as it is now (a switch of mode may give a new one),
        // once it is shown at the surface's size: X refuses to read others.
        bool readable = false;
        for (int i = 0; i < 8 && !readable; i++) {
            x_window_ = xWindow();
            x_.sync(x_.display, False);
            XWindowAttributes a{};
            readable = x_window_ && x_.attributes(x_.display, x_window_, &a) && a.map_state == IsViewable &&
                       a.width == s->w && a.height == s->h;
            if (!readable) settle();
        }
        if (!readable) return shot;
        if (XImage* image = x_.get_image(x_.display, x_window_, 0, 0, s->w, s->h, AllPlanes, ZPixmap)) {
            if (image->bits_per_pixel == 32)
                for (int y = 0; y < s->h; y++) {
                    const Uint32* row = reinterpret_cast<const Uint32*>(image->data + y * image->bytes_per_line);
                    for (int x = 0; x < s->w; x++) shot.x_image.push_back(row[x] & 0xFFFFFF);
                }
            image->f.destroy_image(image);
        }
        return shot;
    }

private:
    Uint16& pixel(int x, int y)
    {
        return reinterpret_cast<Uint16*>(static_cast<Uint8*>(picture_->pixels) + y * picture_->pitch)[x];
    }

    SDL_Rect randomRect()
    {
        const int x = static_cast<int>(rng_() % W), y = static_cast<int>(rng_() % H);
        const int w = 1 + static_cast<int>(rng_() % std::min(W - x, 90));
        const int h = 1 + static_cast<int>(rng_() % std::min(H - y, 70));
        return SDL_Rect{static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w), static_cast<Uint16>(h)};
    }

    Presenter& presenter_;
    int scale_;
    SDL_Surface* picture_ = nullptr;
    void* window_ = nullptr;
    Window x_window_ = 0;
    Sdl2Calls sdl2_;
    XReader x_;
    std::mt19937 rng_{1234};
    int direct_scale_ = 0;
};

// The number of pixels that differ (-1 for pictures of other sizes), and
// where the first one is.
int differing(const std::vector<Uint32>& a, const std::vector<Uint32>& b, int w, std::string* first)
{
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i] != b[i] && n++ == 0 && w > 0)
            *first = "first at (" + std::to_string(i % w) + ", " + std::to_string(i / w) + ")";
    return n;
}

}  // namespace

// The window shows, pixel for pixel, what the renderer's way shows: after
// presents of random rectangles (with other pixels changed unshown), in a
// window resized to a whole scale with bars beside or above the picture, in
// one of no whole scale (the renderer draws it) and back, after an exposure
// of a window whose surface was lost, fullscreen (4 times with bars above
// and below on the test's screen) and back.
TEST_F(PresenterWindow, TheWindowsSurfaceShowsWhatTheRendererShows)
{
    enum class Act { Stay, Resize, Uncover, Fullscreen, Back };
    struct Stage {
        const char* what;
        Act act;
        int extra_w, extra_h;  // the window's size: the picture's times the scale, and this
    };
    const Stage stages[] = {
        {"opened", Act::Stay, 0, 0},
        {"bars left and right", Act::Resize, 41, 0},
        {"no whole scale", Act::Resize, 41, 17},
        {"bars above and below", Act::Resize, 0, 31},
        {"exposed", Act::Uncover, 0, 31},
        // The screen's size (the test's Xvfb: 1280 x 1024, 4 times the
        // picture with bars above and below).
        {"fullscreen", Act::Fullscreen, 0, 0},
        // Back, then resized to the scale it opened at.
        {"fullscreen and back", Act::Back, 0, 0},
    };
    // The direct way's scale for a window of w x h, 0 where the renderer draws.
    auto wholeScale = [](int w, int h) {
        const int k = std::min(w / W, h / H);
        return k >= 1 && (w == k * W || h == k * H) ? k : 0;
    };
    for (int scale : {1, 3}) {
        SCOPED_TRACE(::testing::Message() << "scale " << scale);
        std::vector<Shot> shots[2];
        for (int way = 0; way < 2; way++) {
            SCOPED_TRACE(way == 0 ? "through the renderer" : "into the window's surface");
            if (way == 0) setenv("MORVANE_PRESENT", "renderer", 1);
            else unsetenv("MORVANE_PRESENT");
            {
                Presenter presenter;
                presenter.setScale(scale);
                ASSERT_NE(open(presenter, scale), nullptr) << SDL_GetError();
                if (!on_x11_ || presenter.renderer() != "software") GTEST_SKIP() << "not SDL 2's software renderer on X11";
                if (presenter.conversion() == PixelConverter::Method::None) GTEST_SKIP() << "the desktop is not 32 bits";
                EXPECT_EQ(presenter.direct(), way == 1);
                Play play(presenter, scale);
                ASSERT_TRUE(play.start()) << "no SDL 2 window or X connection";
                play.settle();
                for (const Stage& stage : stages) {
                    SCOPED_TRACE(stage.what);
                    switch (stage.act) {
                    case Act::Stay:
                        break;
                    case Act::Resize:
                        ASSERT_TRUE(play.resize(W * scale + stage.extra_w, H * scale + stage.extra_h));
                        break;
                    case Act::Uncover:
                        play.expose();
                        break;
                    case Act::Fullscreen:
                        ASSERT_EQ(presenter.setFullscreen(true), presenter.surface());
                        play.settle();
                        break;
                    case Act::Back:
                        ASSERT_EQ(presenter.setFullscreen(false), presenter.surface());
                        ASSERT_TRUE(play.resize(W * scale, H * scale));
                        break;
                    }
                    // Unshown changes only before the first change of the
                    // window (an exposure shows them, whenever it comes).
                    play.presents(40, &stage == &stages[0]);
                    play.settle();
                    shots[way].push_back(play.shot());
                    const Shot& shot = shots[way].back();
                    EXPECT_EQ(shot.direct_scale, way == 1 ? wholeScale(shot.w, shot.h) : 0);
                }
            }
            SDL_Quit();
        }
        for (size_t i = 0; i < shots[0].size(); i++) {
            SCOPED_TRACE(stages[i].what);
            const Shot &by_renderer = shots[0][i], &direct = shots[1][i];
            if (stages[i].act != Act::Fullscreen) {
                EXPECT_EQ(direct.w, W * scale + stages[i].extra_w);
                EXPECT_EQ(direct.h, H * scale + stages[i].extra_h);
            }
            // The stages at a whole scale were drawn the direct way.
            if (stages[i].act != Act::Fullscreen && std::strcmp(stages[i].what, "no whole scale") != 0) {
                EXPECT_EQ(direct.direct_scale, scale);
            }
            EXPECT_EQ(direct.w, by_renderer.w);
            EXPECT_EQ(direct.h, by_renderer.h);
            EXPECT_FALSE(by_renderer.surface.empty());
            // Fullscreen without a window manager (a bare Xvfb) leaves the X
            // window at its size while SDL draws the screen's: nothing to
            // read from the X server then.
            if (stages[i].act != Act::Fullscreen || !by_renderer.x_image.empty() || !direct.x_image.empty()) {
                EXPECT_EQ(by_renderer.x_image.size(), by_renderer.surface.size()) << "no picture from the X server";
            }
            std::string where;
            EXPECT_EQ(differing(direct.surface, by_renderer.surface, direct.w, &where), 0)
                << "window surface pixels differ, " << where;
            EXPECT_EQ(differing(direct.x_image, by_renderer.x_image, direct.w, &where), 0)
                << "X server pixels differ, " << where;
        }
    }
}
