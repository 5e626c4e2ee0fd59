#include "platform/Presenter.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {

namespace {

// What sdl12-compat offers beyond the SDL 1.2 interface: its SDL 2 window,
// reached through SDL 2's own functions in the library it has loaded.
struct Sdl2Window {
    void* (*get_window)() = nullptr;
    void (*set_resizable)(void*, int) = nullptr;
    void (*set_minimum_size)(void*, int, int) = nullptr;
    void (*get_size)(void*, int*, int*) = nullptr;
    void* (*get_renderer)(void*) = nullptr;
    // SDL 2's SDL_RendererInfo, of which the name is read.
    struct RendererInfo {
        const char* name;
        Uint32 flags, num_texture_formats, texture_formats[16];
        int max_texture_width, max_texture_height;
    };
    int (*get_renderer_info)(void*, RendererInfo*) = nullptr;

    static const Sdl2Window& get()
    {
        static const Sdl2Window api = [] {
            Sdl2Window a;
            a.get_window = reinterpret_cast<void* (*)()>(dlsym(RTLD_DEFAULT, "SDL12COMPAT_GetWindow"));
            if (void* sdl2 = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD)) {
                a.set_resizable = reinterpret_cast<void (*)(void*, int)>(dlsym(sdl2, "SDL_SetWindowResizable"));
                a.set_minimum_size =
                    reinterpret_cast<void (*)(void*, int, int)>(dlsym(sdl2, "SDL_SetWindowMinimumSize"));
                a.get_size = reinterpret_cast<void (*)(void*, int*, int*)>(dlsym(sdl2, "SDL_GetWindowSize"));
                a.get_renderer = reinterpret_cast<void* (*)(void*)>(dlsym(sdl2, "SDL_GetRenderer"));
                a.get_renderer_info =
                    reinterpret_cast<int (*)(void*, RendererInfo*)>(dlsym(sdl2, "SDL_GetRendererInfo"));
            }
            return a;
        }();
        return api;
    }
};

// The X server of $DISPLAY offers OpenGL no way to the graphics card:
// neither direct rendering (DRI3, DRI2) nor NVIDIA's own GLX. Mesa then
// draws every OpenGL frame on the CPU (llvmpipe), as in Xvfb or on a desktop
// without a graphics driver. Asked over a connection of its own, before SDL
// opens its display; false when no X server answers.
bool xServerDrawsGlOnTheCpu()
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !display[0]) return false;
    // libX11 is loaded for SDL's X11 driver anyway; it stays loaded.
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x11) return false;
    using OpenDisplay = void* (*)(const char*);
    using QueryExtension = int (*)(void*, const char*, int*, int*, int*);
    using CloseDisplay = int (*)(void*);
    auto open_display = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
    auto query_extension = reinterpret_cast<QueryExtension>(dlsym(x11, "XQueryExtension"));
    auto close_display = reinterpret_cast<CloseDisplay>(dlsym(x11, "XCloseDisplay"));
    if (!open_display || !query_extension || !close_display) return false;
    // A loaded X server (Xvfb beside a busy machine) now and then turns a
    // connection away; SDL's own, a moment later, is let in.
    void* connection = nullptr;
    for (int attempt = 0; attempt < 5 && !connection; attempt++) {
        if (attempt > 0) SDL_Delay(20);
        connection = open_display(nullptr);
    }
    if (!connection) return false;
    bool on_cpu = true;
    for (const char* name : {"DRI3", "DRI2", "NV-GLX"}) {
        int opcode = 0, event = 0, error = 0;
        if (query_extension(connection, name, &opcode, &event, &error)) on_cpu = false;
    }
    close_display(connection);
    return on_cpu;
}

// Drivers without a window to scale.
bool windowless(const char* driver)
{
    return !driver || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0;
}

// MORVANE_PRESENT chooses, for measuring, between ways that give the same
// picture: "sdl", "table" or "renderer".
bool presentForced(const char* way)
{
    const char* forced = std::getenv("MORVANE_PRESENT");
    return forced && std::strcmp(forced, way) == 0;
}

}  // namespace

int Presenter::fittingScale(int desktop_w, int desktop_h, int w, int h)
{
    if (desktop_w <= 0 || desktop_h <= 0 || w <= 0 || h <= 0) return 1;
    int scale = 1;
    for (int n = 2; n <= MAX_SCALE; n++)
        if (static_cast<long>(n) * h * 10 <= static_cast<long>(desktop_h) * 9 && static_cast<long>(n) * w <= desktop_w)
            scale = n;
    return scale;
}

bool Presenter::unseenDriver(const char* driver)
{
    if (!driver) return true;
    for (const char* name : {"offscreen", "dummy", "aalib", "caca"})
        if (std::strcmp(driver, name) == 0) return true;
    return false;
}

void Presenter::prepare() const
{
    // sdl12-compat reads the filter as its video starts.
    setenv("SDL12COMPAT_SCALE_METHOD", options_.smooth ? "linear" : "nearest", 1);
    // SDL 2 chooses its renderer as its video starts. OpenGL drawn by the
    // CPU, over a dozen threads, costs about 1 ms a frame at 1x and 8 ms at
    // 4x; SDL 2's software renderer, writing straight into the X window,
    // about a tenth. A renderer the player chose stays; other video drivers
    // than X11 are left alone.
    const char* chosen = std::getenv("SDL_RENDER_DRIVER");
    if (chosen && chosen[0]) return;
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && driver[0] && std::strcmp(driver, "x11") != 0) return;
    if (!xServerDrawsGlOnTheCpu()) return;
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
}

SDL_Surface* Presenter::open(int w, int h, int bpp, bool fullscreen)
{
    width_ = w;
    height_ = h;
    bpp_ = bpp;
    char driver[64] = "";
    const bool has_window = !windowless(SDL_VideoDriverName(driver, sizeof(driver)));
    has_window_ = has_window;
    desktop_bpp_ = 0;
    scale_ = 1;
    if (has_window) {
        // The desktop's size and depth, asked before any mode is set.
        const SDL_VideoInfo* info = SDL_GetVideoInfo();
        desktop_bpp_ = info && info->vfmt ? info->vfmt->BitsPerPixel : 0;
        scale_ = options_.scale > 0 ? std::min(options_.scale, MAX_SCALE)
                                    : fittingScale(info ? info->current_w : 0, info ? info->current_h : 0, w, h);
        // sdl12-compat reads this when it makes the window.
        setenv("SDL12COMPAT_WINDOW_SCALING", std::to_string(scale_).c_str(), 1);
    }
    return setMode(fullscreen);
}

std::string Presenter::renderer() const
{
    const Sdl2Window& api = Sdl2Window::get();
    if (!window_ || !api.get_renderer || !api.get_renderer_info) return "";
    void* renderer = api.get_renderer(window_);
    Sdl2Window::RendererInfo info{};
    if (!renderer || api.get_renderer_info(renderer, &info) != 0 || !info.name) return "";
    return info.name;
}

Presenter::~Presenter()
{
    if (picture_) SDL_FreeSurface(picture_);
}

int Presenter::screenDepth() const
{
    if (presentForced("sdl")) return bpp_;
    return has_window_ && bpp_ == 16 && desktop_bpp_ == 32 ? 32 : bpp_;
}

SDL_Surface* Presenter::setMode(bool fullscreen)
{
    const Uint32 flags = fullscreen ? SDL_FULLSCREEN : 0;
    const int depth = screenDepth();
    SDL_Surface* s = SDL_SetVideoMode(width_, height_, depth, flags);
    if (!s && depth != bpp_) s = SDL_SetVideoMode(width_, height_, bpp_, flags);
    if (!s) return nullptr;
    surface_ = s;
    fullscreen_ = fullscreen;
    findWindow();
    if (!matchPicture()) return nullptr;
    choosePath();
    return surface();
}

void Presenter::choosePath()
{
    direct_.detach();
    direct_checked_ = false;
    renderer_behind_ = false;
    if (presentForced("renderer")) return;
    if (!window_ || !picture_ || options_.smooth || converter_.method() == PixelConverter::Method::None) return;
    if (renderer() != "software" || !direct_.attach(window_, width_, height_)) return;
    // Checked now where the window has a whole scale, else at the first
    // present where it has (after a switch of mode SDL may take the new
    // size only later).
    if (direct_.wholeScale()) checkDirect();
}

void Presenter::checkDirect()
{
    // The renderer shows the whole picture at once; the window's surface
    // must then hold what the direct way would draw there, byte for byte.
    presentThroughRenderer(nullptr, 0);
    if (direct_.shows(picture_, converter_))
        direct_checked_ = true;
    else
        direct_.detach();
}

bool Presenter::presentDirect(const SDL_Rect* rects, int count, bool whole)
{
    if (!direct_.attached()) return false;
    if (!direct_checked_) {
        if (!direct_.wholeScale()) return false;
        checkDirect();  // shows the whole picture
        return true;
    }
    if (!direct_.present(picture_, converter_, rects, count, whole)) return false;
    renderer_behind_ = true;
    return true;
}

bool Presenter::matchPicture()
{
    const SDL_Rect all = {0, 0, static_cast<Uint16>(width_), static_cast<Uint16>(height_)};
    if (surface_->format->BitsPerPixel != bpp_) {
        if (!picture_) {
            picture_ = SDL_CreateRGBSurface(SDL_SWSURFACE, width_, height_, 16, 0xF800, 0x07E0, 0x001F, 0);
            if (picture_) SDL_FillRect(picture_, nullptr, 0);
        }
        if (picture_ && converter_.setup(*picture_->format, *surface_->format)) {
            if (presentForced("table")) converter_.use(PixelConverter::Method::Table);
            converter_.convert(picture_, surface_, all);
            return true;
        }
        // No conversion of ours: SDL's display surface of the picture's depth.
        SDL_Surface* s = SDL_SetVideoMode(width_, height_, bpp_, fullscreen_ ? SDL_FULLSCREEN : 0);
        if (!s) return false;
        surface_ = s;
        findWindow();
    }
    if (picture_) {
        // What the picture held goes on in the new display surface.
        SDL_BlitSurface(picture_, nullptr, surface_, nullptr);
        SDL_FreeSurface(picture_);
        picture_ = nullptr;
    }
    return true;
}

void Presenter::findWindow()
{
    window_ = nullptr;
    char driver[64] = "";
    if (windowless(SDL_VideoDriverName(driver, sizeof(driver)))) return;
    const Sdl2Window& api = Sdl2Window::get();
    if (!api.get_window || !api.set_resizable) return;
    window_ = api.get_window();
    if (!window_) return;
    api.set_resizable(window_, 1);
    if (api.set_minimum_size) api.set_minimum_size(window_, width_, height_);
}

SDL_Surface* Presenter::setFullscreen(bool on)
{
    if (!surface_) return nullptr;
    if (on == fullscreen_) return surface_;
    // The same surface in the other mode where SDL can; else a new one.
    if (SDL_WM_ToggleFullScreen(surface_)) {
        fullscreen_ = on;
        choosePath();
        return surface();
    }
    return setMode(on);
}

SDL_Surface* Presenter::reopen(bool fullscreen)
{
    return setMode(fullscreen);
}

void Presenter::present(const SDL_Rect* rects, int count)
{
    if (!surface_ || !rects || count <= 0) return;
    if (!presentDirect(rects, count, false)) presentThroughRenderer(rects, count);
}

void Presenter::presentThroughRenderer(const SDL_Rect* rects, int count)
{
    if (!rects || renderer_behind_) {
        if (picture_)
            converter_.convert(picture_, surface_, SDL_Rect{0, 0, static_cast<Uint16>(width_), static_cast<Uint16>(height_)});
        SDL_UpdateRect(surface_, 0, 0, 0, 0);
        renderer_behind_ = false;
        return;
    }
    if (picture_)
        for (int i = 0; i < count; i++) converter_.convert(picture_, surface_, rects[i]);
    SDL_UpdateRects(surface_, count, const_cast<SDL_Rect*>(rects));
}

void Presenter::windowSize(int* w, int* h) const
{
    *w = width_ * scale_;
    *h = height_ * scale_;
    const Sdl2Window& api = Sdl2Window::get();
    if (window_ && api.get_size) {
        int ww = 0, wh = 0;
        api.get_size(window_, &ww, &wh);
        if (ww > 0 && wh > 0) {
            *w = ww;
            *h = wh;
        }
    }
}

void Presenter::presentAll()
{
    if (!surface_) return;
    const SDL_Rect all = {0, 0, static_cast<Uint16>(width_), static_cast<Uint16>(height_)};
    if (!presentDirect(&all, 1, true)) presentThroughRenderer(nullptr, 0);
}

}  // namespace platform
