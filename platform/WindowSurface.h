// The game picture written straight into SDL 2's window surface.
//
// Where SDL 2's software renderer draws the window, the window's surface
// (SDL_GetWindowSurface) is the very memory the renderer draws into and
// SDL_UpdateWindowSurfaceRects puts chosen rectangles of it on the screen
// (X11: shared memory). At a whole scale k (the window's inside k times the
// picture on one side and at least that on the other) each presented
// rectangle is converted here, every pixel k x k, into its place between the
// bars, and only those rectangles go to the screen (narrowed to the pixels
// that differ from those it shows): none of sdl12-compat's
// texture upload and stretch of the whole window. The bytes are the ones the
// renderer's way leaves in the window (checked against it when the way is
// taken, see Presenter). Any other size of the window is left to the renderer.
//
// A change of the window's size, an exposure or a new surface makes the next
// present draw the whole window, bars and all; a surface SDL no longer
// takes is asked for again.
#ifndef MORVANE_PLATFORM_WINDOWSURFACE_H
#define MORVANE_PLATFORM_WINDOWSURFACE_H

#include "platform/PixelConverter.h"

#include <SDL/SDL.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace platform {

class WindowSurface {
public:
    WindowSurface() = default;
    WindowSurface(const WindowSurface&) = delete;
    WindowSurface& operator=(const WindowSurface&) = delete;
    ~WindowSurface() { detach(); }

    // Presents into `window` (SDL 2's) a picture of w x h from now on. False
    // when SDL 2's functions for it cannot be found.
    bool attach(void* window, int w, int h);
    void detach();
    bool attached() const { return window_ != nullptr; }

    // Puts `rects` of the 16-bit picture into the window and on the screen
    // (all of it, bars too, when `whole` or the window changed). False when
    // the window's inside is no whole multiple of the picture or its surface
    // cannot be had: nothing was drawn then.
    bool present(const SDL_Surface* picture, const PixelConverter& converter, const SDL_Rect* rects, int count,
                 bool whole);
    // The window's inside is now a whole multiple of the picture.
    bool wholeScale();
    // Whether the window's surface holds exactly what present(whole) would
    // draw for `picture`: the renderer's way leaves the same bytes. False
    // when the window's size is no whole multiple.
    bool shows(const SDL_Surface* picture, const PixelConverter& converter);

    // The scale and the picture's place of the last present (scale 0 when
    // it did not go into the window's surface).
    int scale() const { return scale_; }
    int left() const { return left_; }
    int top() const { return top_; }

    // SDL 2's window events (called by SDL on any thread).
    static int watchEvents(void* self, void* event);

private:
    struct Placement;
    bool place(Placement* at);
    // Narrows the rectangle to the box of the picture's pixels that differ
    // from those the window shows; false when none does.
    bool changedPart(const SDL_Surface* picture, int* x0, int* y0, int* x1, int* y1) const;
    // Notes the picture's pixels of [x0, x1) x [y0, y1) as the ones the window shows.
    void remember(const SDL_Surface* picture, int x0, int y0, int x1, int y1);
    void drawRect(const Placement& at, const SDL_Surface* picture, const PixelConverter& converter, int x, int y, int w,
                  int h) const;

    void* window_ = nullptr;
    int width_ = 0, height_ = 0;
    std::atomic<bool> changed_{true};
    // The surface last drawn into, so that a new one is drawn whole.
    const void* surface_ = nullptr;
    const void* pixels_ = nullptr;
    int surface_w_ = 0, surface_h_ = 0, pitch_ = 0;
    int scale_ = 0, left_ = 0, top_ = 0;
    std::uint32_t keep_ = 0;  // the window's colour bits; the others stay 0
    std::vector<int> pushed_;  // SDL 2's rectangles (x, y, w, h ints)
    // The 16-bit pixels the window shows (since its last whole drawing).
    std::vector<std::uint16_t> shown_;
};

}  // namespace platform

#endif
