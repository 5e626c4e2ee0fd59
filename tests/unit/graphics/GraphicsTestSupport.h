// Surfaces, pixel access and straightforward per-channel references for the
// graphics tests.
#pragma once

#include <SDL/SDL.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

SurfacePtr make565(int w, int h);
SurfacePtr make32(int w, int h);
SurfacePtr make8(int w, int h);

inline Uint16& px16(SDL_Surface* s, int x, int y)
{
    return ((Uint16*)((Uint8*)s->pixels + y * s->pitch))[x];
}
inline Uint32& px32(SDL_Surface* s, int x, int y)
{
    return ((Uint32*)((Uint8*)s->pixels + y * s->pitch))[x];
}
inline Uint8& px8(SDL_Surface* s, int x, int y) { return ((Uint8*)s->pixels + y * s->pitch)[x]; }

// Every byte of the surface, padding included, is random.
void randomize(SDL_Surface* s, std::mt19937& rng);
std::vector<Uint8> bytesOf(SDL_Surface* s);

// Channel by channel: c = d + floor((s - d) * w / 32), for 5/6/5 bits.
Uint16 referenceBlend(Uint16 d, Uint16 s, int w);

Uint16 rgb565(int r, int g, int b);

// Encoders for the loader tests.
std::vector<Uint8> encodeBmp(SDL_Surface* s);
// rgba: w*h*4 bytes R, G, B, A; with_alpha false writes an RGB PNG.
std::vector<Uint8> encodePng(int w, int h, const std::vector<Uint8>& rgba, bool with_alpha);
// The same with the PNG's kind and the encoder's choices: colour type
// (libpng's PNG_COLOR_TYPE_*; gray takes R, a palette of 16 colours takes
// R's low 4 bits as the index), 8 or 16 bits, interlacing, the filters
// allowed (PNG_FILTER_* bits, 0: libpng's choice), the zlib level, the
// largest data chunk (0: libpng's), and extra chunks.
struct PngKind {
    int color_type = 2;
    int bit_depth = 8;
    bool interlace = false;
    int filters = 0;
    int level = -1;
    size_t chunk_bytes = 0;
    bool gamma = false, text = false, transparency = false;
};
std::vector<Uint8> encodePngAs(int w, int h, const std::vector<Uint8>& rgba, const PngKind& kind);
std::vector<Uint8> encodeJpeg(int w, int h, const std::vector<Uint8>& rgb, bool jfif_header);
