/*
 * Tints or inverts a rectangle of a 16-bit surface in place, and builds screen-sized background
 * layers. Both filters first cut the rectangle to the surface, then lock it and work row by row,
 * mostly through the shared pixel kernels. A tint needs its table built beforehand, which can then
 * serve many calls. The backgrounds are prepared as opaque single-cell layers, filled with a
 * colour, and may receive a centred picture on top.
 */
#include "graphics/ColorFilters.h"

#include "graphics/AnimationInfo.h"
#include "graphics/PixelKernels.h"

#include <algorithm>

namespace {

// The rectangle cut to the surface; false when nothing of it is on it or the
// surface is not 16-bit.
bool surfaceArea(SDL_Surface* surface, const SDL_Rect& rect, SDL_Rect* out)
{
    if (!surface || !surface->pixels || surface->format->BytesPerPixel != 2) return false;
    SDL_Rect whole = {0, 0, (Uint16)surface->w, (Uint16)surface->h};
    *out = rect;
    return AnimationInfo::doClipping(out, &whole) == 0;
}

// Decides whether packRgb565() values can be stored in the surface directly.
bool isRgb565(const SDL_PixelFormat* f)
{
    return f->Rmask == 0xF800 && f->Gmask == 0x07E0 && f->Bmask == 0x001F && f->Rloss == 3 &&
           f->Gloss == 2 && f->Bloss == 3;
}

}  // namespace

void buildMonochromeTable(Uint8 table[256][3], Uint8 r, Uint8 g, Uint8 b)
{
    // Entry i is the tint scaled by brightness i / 256: for i 128 and r 200 it holds 100. The top
    // entry falls just short of the tint, as 255 * 255 >> 8 is 254.
    for (int i = 0; i < 256; ++i) {
        table[i][0] = (Uint8)(i * r >> 8);
        table[i][1] = (Uint8)(i * g >> 8);
        table[i][2] = (Uint8)(i * b >> 8);
    }
}

void makeMonochromeSurface(SDL_Surface* surface, SDL_Rect& rect, const Uint8 table[256][3])
{
    SDL_Rect area;
    if (!surfaceArea(surface, rect, &area)) return;
    const SDL_PixelFormat* f = surface->format;
    SDL_LockSurface(surface);
    if (isRgb565(f)) {
        Uint16 packed[256];
        // Packing the 256 colours once spares the row loop from packing a colour for each pixel.
        for (int i = 0; i < 256; ++i) packed[i] = packRgb565(table[i][0], table[i][1], table[i][2]);
        const PixelKernels& k = pixelKernels();
        for (int y = area.y; y < area.y + area.h; ++y)
            k.monochrome((Uint16*)((Uint8*)surface->pixels + (long)y * surface->pitch) + area.x, area.w, packed);
        SDL_UnlockSurface(surface);
        return;
    }
    for (int y = area.y; y < area.y + area.h; ++y) {
        Uint16* p = (Uint16*)((Uint8*)surface->pixels + (long)y * surface->pitch) + area.x;
        for (int x = 0; x < area.w; ++x) {
            const Uint32 r = ((p[x] & f->Rmask) >> f->Rshift) << f->Rloss;
            const Uint32 g = ((p[x] & f->Gmask) >> f->Gshift) << f->Gloss;
            const Uint32 b = ((p[x] & f->Bmask) >> f->Bshift) << f->Bloss;
            // The weights add up to 256, so the index cannot pass 255. White in RGB565 expands to
            // 248, 252, 248 and picks entry 250.
            const Uint8* c = table[(77 * r + 151 * g + 28 * b) >> 8];
            p[x] = (Uint16)((c[0] >> f->Rloss) << f->Rshift | (c[1] >> f->Gloss) << f->Gshift |
                            (c[2] >> f->Bloss) << f->Bshift);
        }
    }
    SDL_UnlockSurface(surface);
}

void makeNegaSurface(SDL_Surface* surface, SDL_Rect& rect)
{
    SDL_Rect area;
    if (!surfaceArea(surface, rect, &area)) return;
    // Only bits that belong to a channel are in the mask; a 5-5-5 surface gives 0x7FFF, without
    // its spare top bit.
    const Uint16 bits = (Uint16)(surface->format->Rmask | surface->format->Gmask | surface->format->Bmask);
    const PixelKernels& k = pixelKernels();
    SDL_LockSurface(surface);
    for (int y = area.y; y < area.y + area.h; ++y)
        k.negative((Uint16*)((Uint8*)surface->pixels + (long)y * surface->pitch) + area.x, area.w, bits);
    SDL_UnlockSurface(surface);
}

namespace {

void prepareBackground(AnimationInfo& background, int screen_w, int screen_h)
{
    // Must precede allocImage(), which divides the width by the cell count to get rect.w.
    background.cell_count = 1;
    background.transparency_mode = AnimationInfo::TRANSPARENCY_COPY;
    background.rect.x = background.rect.y = 0;
    background.allocImage(screen_w, screen_h);
}

}  // namespace

void makeColorBackground(AnimationInfo& background, int screen_w, int screen_h, Uint8 r,
                         Uint8 g, Uint8 b)
{
    prepareBackground(background, screen_w, screen_h);
    background.fill_color[0] = r;
    background.fill_color[1] = g;
    background.fill_color[2] = b;
    background.fill(r, g, b, 255);
}

// Centres the picture, cropping what is too large and leaving black around what is too small. On a
// screen 640 wide, a picture of 800 is read from column 80 and one of 320 is placed at column 160.
// Its alpha plane is ignored. It must not share its image with background, which is filled with
// black first.
void makePictureBackground(AnimationInfo& background, int screen_w, int screen_h,
                           const AnimationInfo& picture)
{
    prepareBackground(background, screen_w, screen_h);
    background.fill(0, 0, 0, 255);
    if (!picture.image || !background.image) return;
    SDL_Rect src = {0, 0, 0, 0}, dst = {0, 0, 0, 0};
    const int pw = picture.image->w, ph = picture.image->h;
    if (pw > screen_w) {
        src.x = (Sint16)((pw - screen_w) / 2);
        src.w = (Uint16)screen_w;
    } else {
        dst.x = (Sint16)((screen_w - pw) / 2);
        src.w = (Uint16)pw;
    }
    if (ph > screen_h) {
        src.y = (Sint16)((ph - screen_h) / 2);
        src.h = (Uint16)screen_h;
    } else {
        dst.y = (Sint16)((screen_h - ph) / 2);
        src.h = (Uint16)ph;
    }
    background.copySurface(picture.image, &src, &dst);
}
