/*
 * Clips the area to the surface, then multiplies each channel of every pixel in it by the matching
 * colour byte, using the surface's own masks and shifts so that different 16-bit layouts work.
 */
#include "text/WindowShade.h"

#include <algorithm>

void shadeWindowArea(SDL_Surface* dst, SDL_Rect area, const unsigned char color[3])
{
    if (!dst || !dst->pixels || dst->format->BytesPerPixel != 2) return;
    // An area with x = -10 and w = 50 becomes columns 0 to 39.
    const long x0 = std::max<long>(area.x, 0);
    const long y0 = std::max<long>(area.y, 0);
    const long x1 = std::min<long>(static_cast<long>(area.x) + area.w, dst->w);
    const long y1 = std::min<long>(static_cast<long>(area.y) + area.h, dst->h);
    if (x0 >= x1 || y0 >= y1) return;

    const SDL_PixelFormat* f = dst->format;
    // Factor c >> loss applied to a channel of 8 - loss bits, then shifted
    // back by 8 - loss: the channel scaled by about color / 256.
    const Uint32 fr = color[0] >> f->Rloss, fg = color[1] >> f->Gloss, fb = color[2] >> f->Bloss;
    const int sr = 8 - f->Rloss, sg = 8 - f->Gloss, sb = 8 - f->Bloss;

    SDL_LockSurface(dst);
    for (long y = y0; y < y1; ++y) {
        // Pitch counts bytes, so the row is found before the cast and x0 is added in pixels.
        Uint16* p = reinterpret_cast<Uint16*>(static_cast<Uint8*>(dst->pixels) + y * dst->pitch) + x0;
        for (long x = x0; x < x1; ++x, ++p) {
            const Uint32 v = *p;
            // With a 5-bit channel and colour 128, the factor is 16 and a full 31 becomes 31 * 16
            // >> 5 = 15; colour 255 gives 30.
            const Uint32 r = ((((v & f->Rmask) >> f->Rshift) * fr) >> sr) << f->Rshift;
            const Uint32 g = ((((v & f->Gmask) >> f->Gshift) * fg) >> sg) << f->Gshift;
            const Uint32 b = ((((v & f->Bmask) >> f->Bshift) * fb) >> sb) << f->Bshift;
            *p = static_cast<Uint16>(r | g | b);
        }
    }
    SDL_UnlockSurface(dst);
}
