/*
 * Draws a 16-bit picture at a whole scale into a window's 32-bit surface and pushes the parts that
 * changed. After a successful attach, an event watch raises changed_, which the next present
 * consumes. present asks place for the current surface and geometry, compares them with those of
 * the last drawing, and draws either everything or just the differing pixels. drawRect writes an
 * area and remember copies the same area into shown_; the two must go together or later
 * comparisons go wrong. place also sets keep_, which drawRect and shows convert with, so it has to
 * run first.
 */
#include "platform/WindowSurface.h"

#include "platform/Sdl2.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

using EventWatch = int (*)(void*, void*);
// SDL 2's functions for the window's surface.
struct Api {
    sdl2::Surface* (*get_surface)(void*) = nullptr;
    int (*update_rects)(void*, const int*, int) = nullptr;
    void (*add_watch)(EventWatch, void*) = nullptr;
    void (*del_watch)(EventWatch, void*) = nullptr;

    // attach refuses unless all four were found, so the later calls go through these pointers
    // without testing them.
    bool complete() const { return get_surface && update_rects && add_watch && del_watch; }

    static const Api& get()
    {
        static const Api api = [] {
            Api a;
            a.get_surface = reinterpret_cast<sdl2::Surface* (*)(void*)>(sdl2::function("SDL_GetWindowSurface"));
            a.update_rects =
                reinterpret_cast<int (*)(void*, const int*, int)>(sdl2::function("SDL_UpdateWindowSurfaceRects"));
            a.add_watch = reinterpret_cast<void (*)(EventWatch, void*)>(sdl2::function("SDL_AddEventWatch"));
            a.del_watch = reinterpret_cast<void (*)(EventWatch, void*)>(sdl2::function("SDL_DelEventWatch"));
            return a;
        }();
        return api;
    }
};

}  // namespace

// Where the picture goes, for the length of one call: k surface pixels per picture pixel each way,
// left and top in surface pixels. The surface belongs to SDL and can be replaced, so place asks
// for it afresh.
struct WindowSurface::Placement {
    sdl2::Surface* surface;
    int k, left, top;
};

int WindowSurface::watchEvents(void* self, void* event)
{
    const auto* e = static_cast<const sdl2::WindowEvent*>(event);
    if (e->type != sdl2::WINDOWEVENT) return 1;
    switch (e->event) {
    case sdl2::SHOWN:
    case sdl2::EXPOSED:
    case sdl2::RESIZED:
    case sdl2::SIZE_CHANGED:
    case sdl2::MAXIMIZED:
    case sdl2::RESTORED:
        // Just the atomic flag is set here, because none of the drawing state is locked; the next
        // present does the work.
        static_cast<WindowSurface*>(self)->changed_ = true;
        break;
    default:
        break;
    }
    return 1;
}

bool WindowSurface::attach(void* window, int w, int h)
{
    // Drops the watch of an earlier attach, which would otherwise stay registered beside the new
    // one. A refused attach thus leaves the object detached.
    detach();
    const Api& api = Api::get();
    if (!window || w <= 0 || h <= 0 || !api.complete()) return false;
    window_ = window;
    width_ = w;
    height_ = h;
    // Makes the first present draw whole, which also refills shown_: it may still hold the pixels
    // of an earlier window.
    changed_ = true;
    surface_ = pixels_ = nullptr;
    scale_ = left_ = top_ = 0;
    api.add_watch(&WindowSurface::watchEvents, this);
    return true;
}

void WindowSurface::detach()
{
    if (!window_) return;
    Api::get().del_watch(&WindowSurface::watchEvents, this);
    window_ = nullptr;
}

bool WindowSurface::place(Placement* at)
{
    sdl2::Surface* s = Api::get().get_surface(window_);
    // drawRect writes 32-bit pixels straight into memory without locking, which a run-length
    // encoded surface does not allow.
    if (!s || !s->pixels || !s->format || s->format->BytesPerPixel != 4 || (s->flags & sdl2::RLEACCEL)) return false;
    // The picture's 32-bit pixels as the converter gives them (x8-r8-g8-b8).
    if (s->format->Rmask != 0xFF0000 || s->format->Gmask != 0xFF00 || s->format->Bmask != 0xFF) return false;
    // The smaller ratio is the scale, and one side must then fit exactly. For a 640 x 480 picture,
    // 1920 x 960 gives min(3, 2) = 2 with the height matching and left = (1920 - 1280) / 2 = 320;
    // 1920 x 1080 also gives 2 but matches neither 1280 nor 960 and is refused.
    const int k = std::min(s->w / width_, s->h / height_);
    if (k < 1 || k > PixelConverter::MAX_REPEAT || (s->w != width_ * k && s->h != height_ * k)) return false;
    at->surface = s;
    at->k = k;
    at->left = (s->w - width_ * k) / 2;
    at->top = (s->h - height_ * k) / 2;
    keep_ = s->format->Rmask | s->format->Gmask | s->format->Bmask;
    return true;
}

void WindowSurface::drawRect(const Placement& at, const SDL_Surface* picture, const PixelConverter& converter, int x,
                             int y, int w, int h) const
{
    const sdl2::Surface* s = at.surface;
    const int k = at.k;
    const size_t row_bytes = static_cast<size_t>(w) * k * 4;
    for (int r = y; r < y + h; r++) {
        const auto* src =
            reinterpret_cast<const std::uint16_t*>(static_cast<const Uint8*>(picture->pixels) + r * picture->pitch) + x;
        // With k = 2, left = 320 and top = 0, picture pixel (10, 5) lands at (340, 10). The row is
        // converted once; its k - 1 repeats below are plain memory copies.
        Uint8* first = static_cast<Uint8*>(s->pixels) + static_cast<size_t>(at.top + r * k) * s->pitch +
                       static_cast<size_t>(at.left + x * k) * 4;
        converter.convertRowRepeated(src, reinterpret_cast<std::uint32_t*>(first), w, k, keep_);
        for (int c = 1; c < k; c++) std::memcpy(first + static_cast<size_t>(c) * s->pitch, first, row_bytes);
    }
}

bool WindowSurface::changedPart(const SDL_Surface* picture, int* x0, int* y0, int* x1, int* y1) const
{
    // The box starts inside out, so the first differing row sets all four sides, and a rectangle
    // without one leaves bottom <= top.
    int left = *x1, right = *x0, top = *y1, bottom = *y0;
    const size_t n = static_cast<size_t>(*x1 - *x0);
    for (int r = *y0; r < *y1; r++) {
        const auto* now =
            reinterpret_cast<const std::uint16_t*>(static_cast<const Uint8*>(picture->pixels) + r * picture->pitch) + *x0;
        const std::uint16_t* was = &shown_[static_cast<size_t>(r) * width_ + *x0];
        if (std::memcmp(now, was, n * 2) == 0) continue;
        // The rows are known to differ, so both scans stop inside the row. With *x0 = 100 and
        // differences at 3 and 7, left becomes 103 and right 108, one past the last.
        size_t first = 0, last = n - 1;
        while (now[first] == was[first]) first++;
        while (now[last] == was[last]) last--;
        left = std::min(left, *x0 + static_cast<int>(first));
        right = std::max(right, *x0 + static_cast<int>(last) + 1);
        top = std::min(top, r);
        bottom = r + 1;
    }
    if (bottom <= top) return false;
    *x0 = left;
    *x1 = right;
    *y0 = top;
    *y1 = bottom;
    return true;
}

void WindowSurface::remember(const SDL_Surface* picture, int x0, int y0, int x1, int y1)
{
    for (int r = y0; r < y1; r++)
        std::memcpy(&shown_[static_cast<size_t>(r) * width_ + x0],
                    reinterpret_cast<const std::uint16_t*>(static_cast<const Uint8*>(picture->pixels) +
                                                           r * picture->pitch) + x0,
                    static_cast<size_t>(x1 - x0) * 2);
}

bool WindowSurface::present(const SDL_Surface* picture, const PixelConverter& converter, const SDL_Rect* rects,
                            int count, bool whole)
{
    if (!window_ || !picture || picture->w != width_ || picture->h != height_ || picture->format->BytesPerPixel != 2)
        return false;
    const Api& api = Api::get();
    shown_.resize(static_cast<size_t>(width_) * height_);
    for (int attempt = 0; attempt < 2; attempt++) {
        Placement at{};
        if (!place(&at)) {
            // The window may be drawn by other means until the scale is whole again, so the next
            // drawing here must be a whole one.
            changed_ = true;
            scale_ = 0;
            return false;
        }
        sdl2::Surface* s = at.surface;
        // Read and cleared in one step before drawing, so an event that arrives during the drawing
        // is kept for the next present.
        const bool changed = changed_.exchange(false);
        const bool all = whole || changed || s != surface_ || s->pixels != pixels_ ||
                         s->w != surface_w_ || s->h != surface_h_ || s->pitch != pitch_ || at.k != scale_;
        surface_ = s;
        pixels_ = s->pixels;
        surface_w_ = s->w;
        surface_h_ = s->h;
        pitch_ = s->pitch;
        scale_ = at.k;
        left_ = at.left;
        top_ = at.top;
        pushed_.clear();
        if (all) {
            // The bars black, as the renderer clears them, then the picture.
            const int right = at.left + width_ * at.k, bottom = at.top + height_ * at.k;
            for (int r = 0; r < s->h; r++) {
                Uint8* row = static_cast<Uint8*>(s->pixels) + static_cast<size_t>(r) * s->pitch;
                if (r < at.top || r >= bottom) {
                    std::memset(row, 0, static_cast<size_t>(s->w) * 4);
                } else {
                    std::memset(row, 0, static_cast<size_t>(at.left) * 4);
                    std::memset(row + static_cast<size_t>(right) * 4, 0, static_cast<size_t>(s->w - right) * 4);
                }
            }
            drawRect(at, picture, converter, 0, 0, width_, height_);
            remember(picture, 0, 0, width_, height_);
            pushed_.insert(pushed_.end(), {0, 0, s->w, s->h});
        } else {
            for (int i = 0; i < count; i++) {
                // Clipped to the picture: x = -5 with w = 20 becomes 0 to 15. changedPart needs a
                // rectangle that is not empty, hence the size test before it.
                int x0 = std::max<int>(rects[i].x, 0), y0 = std::max<int>(rects[i].y, 0);
                int x1 = std::min<int>(rects[i].x + rects[i].w, width_);
                int y1 = std::min<int>(rects[i].y + rects[i].h, height_);
                // Only what differs from the pixels the window shows.
                if (x1 <= x0 || y1 <= y0 || !changedPart(picture, &x0, &y0, &x1, &y1)) continue;
                drawRect(at, picture, converter, x0, y0, x1 - x0, y1 - y0);
                remember(picture, x0, y0, x1, y1);
                pushed_.insert(pushed_.end(),
                               {at.left + x0 * at.k, at.top + y0 * at.k, (x1 - x0) * at.k, (y1 - y0) * at.k});
            }
        }
        if (pushed_.empty()) return true;
        // SDL reads four ints per rectangle, and 0 means success. After a failure the second
        // attempt draws everything, since changed_ is raised again.
        if (api.update_rects(window_, pushed_.data(), static_cast<int>(pushed_.size() / 4)) == 0) return true;
        // SDL no longer takes this surface (the window changed meanwhile):
        // a new one, drawn whole.
        changed_ = true;
    }
    scale_ = 0;
    return false;
}

bool WindowSurface::wholeScale()
{
    Placement at{};
    return window_ && place(&at);
}

bool WindowSurface::shows(const SDL_Surface* picture, const PixelConverter& converter)
{
    if (!window_ || !picture || picture->w != width_ || picture->h != height_) return false;
    Placement at{};
    if (!place(&at)) return false;
    const sdl2::Surface* s = at.surface;
    std::vector<std::uint32_t> row(static_cast<size_t>(width_) * at.k);
    for (int r = 0; r < s->h; r++) {
        const auto* shown = reinterpret_cast<const std::uint32_t*>(static_cast<const Uint8*>(s->pixels) +
                                                                   static_cast<size_t>(r) * s->pitch);
        const int y = r - at.top;
        const bool in_rows = y >= 0 && y < height_ * at.k;
        if (in_rows) {
            const auto* src = reinterpret_cast<const std::uint16_t*>(static_cast<const Uint8*>(picture->pixels) +
                                                                      (y / at.k) * picture->pitch);
            converter.convertRowRepeated(src, row.data(), width_, at.k, keep_);
        }
        for (int x = 0; x < s->w; x++) {
            const int px = x - at.left;
            const bool inside = in_rows && px >= 0 && px < width_ * at.k;
            // All 32 bits are compared, so a stray value in a bar or in the unused top byte counts
            // as a difference.
            if (shown[x] != (inside ? row[px] : 0u)) return false;
        }
    }
    return true;
}

}  // namespace platform
