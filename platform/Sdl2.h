// The few parts of SDL 2 the presenter uses beyond sdl12-compat's SDL 1.2
// interface, as SDL 2's stable ABI lays them out (the program is built
// against SDL 1.2's headers), and its functions found at run time.
#ifndef MORVANE_PLATFORM_SDL2_H
#define MORVANE_PLATFORM_SDL2_H

#include <SDL/SDL.h>

namespace platform::sdl2 {

struct PixelFormat {
    Uint32 format;
    void* palette;
    Uint8 BitsPerPixel, BytesPerPixel, padding[2];
    Uint32 Rmask, Gmask, Bmask, Amask;
};
// The leading members of SDL_Surface.
struct Surface {
    Uint32 flags;
    PixelFormat* format;
    int w, h, pitch;
    void* pixels;
};
struct WindowEvent {
    Uint32 type, timestamp, windowID;
    Uint8 event, padding1, padding2, padding3;
    Sint32 data1, data2;
};
constexpr Uint32 WINDOWEVENT = 0x200;
// SDL_WindowEventID values.
constexpr Uint8 SHOWN = 1, EXPOSED = 3, RESIZED = 5, SIZE_CHANGED = 6, MAXIMIZED = 8, RESTORED = 9;
constexpr Uint32 RLEACCEL = 0x00000002;

// SDL 2's function `name`: the one of the process's own scope first (one a
// tracer put before SDL), else the one of the libSDL2 sdl12-compat loaded;
// null when neither has it.
void* function(const char* name);

}  // namespace platform::sdl2

#endif
