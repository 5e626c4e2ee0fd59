// The way from the game picture to the screen. The engine draws into a
// display surface of the game's own size (320 x 240 x 16); the presenter
// opens it, chooses how large the window shows it (a whole scale, crisp or
// smoothed), lets the player resize the window (the picture keeps its shape,
// centred between black bars, and the pointer keeps mapping to game pixels),
// switches fullscreen, and puts changed rectangles on the screen.
//
// On sdl12-compat the scaling, the bars and the mapping of the pointer are
// done by SDL 2's renderer; the presenter sets them up. Under SDL's dummy
// video driver there is no window and the surface is all there is.
//
// In a window on a 32-bit desktop the screen surface has the desktop's own
// depth and the game picture is a 16-bit surface of the presenter's: each
// presented rectangle is turned into the screen's format here (the bytes
// SDL's own conversion gives, see PixelConverter), so SDL hands the screen
// pixels it takes as they are. MORVANE_PRESENT=sdl keeps the picture as the
// screen surface and leaves the conversion to SDL (for measuring).
//
// Where SDL 2 would draw the window with OpenGL on the CPU (Mesa's software
// rasteriser: an X server that offers no direct rendering, as Xvfb or a
// desktop without a graphics driver), its software renderer is chosen before
// video starts, unless SDL_RENDER_DRIVER names one.
//
// Under SDL 2's software renderer, with crisp scaling and the presenter's
// own picture, presented rectangles are written straight into the window's
// surface at any whole scale (see WindowSurface): the same pixels in the
// window, without sdl12-compat's texture and its stretch of the whole
// window at every present. The way is taken only after the window's surface
// was seen to hold what it would draw; a window size of no whole scale goes
// through the renderer, after which sdl12-compat's picture is brought up to
// date once. MORVANE_PRESENT=renderer keeps every present on the renderer
// (for measuring).
#ifndef MORVANE_PLATFORM_PRESENTER_H
#define MORVANE_PLATFORM_PRESENTER_H

#include "platform/PixelConverter.h"
#include "platform/WindowSurface.h"

#include <SDL/SDL.h>

#include <string>

namespace platform {

struct PresentOptions {
    int scale = 0;        // 1..MAX_SCALE, 0 for the largest that fits the desktop
    bool smooth = false;  // filtered instead of nearest-neighbour
};

class Presenter {
public:
    static constexpr int MAX_SCALE = 8;

    Presenter() = default;
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;
    ~Presenter();

    void setScale(int scale) { options_.scale = scale; }
    void setSmooth(bool smooth) { options_.smooth = smooth; }

    // The largest whole scale (1..MAX_SCALE) at which a w x h picture fits a
    // desktop of desktop_w x desktop_h with room for panels: at most nine
    // tenths of its height and all of its width. 1 when the desktop is unknown.
    static int fittingScale(int desktop_w, int desktop_h, int w, int h);
    // Drivers that show the player nothing: no window (SDL 2 falls back to
    // its offscreen driver without a display), or the picture drawn as
    // characters in a text terminal.
    static bool unseenDriver(const char* driver);

    // Before SDL's video starts: the choices SDL reads then (the filter, and
    // the software renderer where OpenGL would be drawn by the CPU).
    void prepare() const;
    // Opens the display surface of w x h x bpp (the game picture), in a
    // window scale() times larger, or fullscreen. Null on failure (SDL's
    // error is set).
    SDL_Surface* open(int w, int h, int bpp, bool fullscreen);
    // Fullscreen on or off; the surface afterwards (perhaps a new one; a
    // picture of the presenter's own stays the same, with its pixels), or
    // null when the mode could not be set.
    SDL_Surface* setFullscreen(bool on);
    // A new surface in the given mode, after a failed switch.
    SDL_Surface* reopen(bool fullscreen);
    bool fullscreen() const { return fullscreen_; }

    // Puts the rectangles of the display surface on the screen.
    void present(const SDL_Rect* rects, int count);
    void presentAll();

    // The game picture (the display surface the engine draws into).
    SDL_Surface* surface() const { return picture_ ? picture_ : surface_; }
    // The surface SDL shows: the picture itself, or the presenter's screen
    // surface of the desktop's depth that presented rectangles are
    // converted into.
    SDL_Surface* screen() const { return surface_; }
    // The loop that converts presented rectangles (None: SDL converts, or
    // nothing needs converting).
    PixelConverter::Method conversion() const { return picture_ ? converter_.method() : PixelConverter::Method::None; }
    // The window's scale chosen at open (1 without a window).
    int scale() const { return scale_; }
    // The window can be resized and has a size of its own.
    bool windowed() const { return window_ != nullptr; }
    // The size of the window's inside (the picture and its bars): asked of
    // the window when there is one, else the picture's size times scale().
    void windowSize(int* w, int* h) const;
    bool smooth() const { return options_.smooth; }
    // The name of SDL 2's renderer that draws the window ("opengl",
    // "software", ...); empty without one.
    std::string renderer() const;
    // Presents go straight into the window's surface where the window's
    // size is a whole scale of the picture.
    bool direct() const { return direct_.attached() && direct_checked_; }
    // The scale and the picture's place in the window of the last direct
    // present (0 before one).
    int directScale() const { return direct_.scale(); }

private:
    SDL_Surface* setMode(bool fullscreen);
    void findWindow();
    // The screen's depth when presented rectangles are converted: the
    // desktop's, when it is 32 bits and the picture 16; else the picture's.
    int screenDepth() const;
    // Makes or drops the picture of the presenter's own after a mode set.
    bool matchPicture();
    // After a mode set: presents into the window's surface where that gives
    // what the renderer shows.
    void choosePath();
    // Shows the whole picture through the renderer and takes the direct way
    // if the window's surface then holds what it would draw.
    void checkDirect();
    // A present the direct way (or the check of it); false when it is for
    // the renderer.
    bool presentDirect(const SDL_Rect* rects, int count, bool whole);
    // Today's way: converted into sdl12-compat's screen surface, then its
    // renderer (the whole picture when the direct way drew since).
    void presentThroughRenderer(const SDL_Rect* rects, int count);

    PresentOptions options_;
    SDL_Surface* surface_ = nullptr;   // SDL's video surface
    SDL_Surface* picture_ = nullptr;   // ours, when surface_ has the desktop's depth
    PixelConverter converter_;
    int desktop_bpp_ = 0;
    bool has_window_ = false;
    int width_ = 0, height_ = 0, bpp_ = 0;
    int scale_ = 1;
    bool fullscreen_ = false;
    void* window_ = nullptr;  // SDL 2's window under sdl12-compat
    WindowSurface direct_;
    // The direct way drew since sdl12-compat's screen surface last went
    // through its renderer.
    bool renderer_behind_ = false;
    bool direct_checked_ = false;  // the window's surface was seen to match
};

}  // namespace platform

#endif
