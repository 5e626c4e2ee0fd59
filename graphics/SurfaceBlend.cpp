/*
 * Puts 16-bit surfaces together row by row: a transition between two pictures, a glyph drawn from
 * 8-bit coverage, and a copy of a rectangle to the same place on another surface. Rectangles are
 * cut to the surfaces before the row loops run, because the loops do no bounds checks, and the
 * locks are held around those loops. The blending arithmetic is left to the kernels from
 * pixelKernels(), which take pointers to a run of pixels and its length. Masks and turned glyphs
 * that do not lie in memory as the kernels read them go through a one-row buffer first.
 */
#include "graphics/SurfaceBlend.h"

#include "graphics/AnimationInfo.h"
#include "graphics/PixelKernels.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

bool is16(SDL_Surface* s) { return s && s->pixels && s->format->BytesPerPixel == 2; }

// `r` cut to the surface; false when nothing of it is on it.
bool clipToSurface(SDL_Surface* s, SDL_Rect& r)
{
    SDL_Rect whole = {0, 0, static_cast<Uint16>(s->w), static_cast<Uint16>(s->h)};
    return AnimationInfo::doClipping(&r, &whole) == 0 && r.w > 0 && r.h > 0;
}

Uint16* row16(SDL_Surface* s, int y)
{
    // The pitch counts bytes and can exceed the width in pixels, so the row offset is added to a
    // byte pointer before the cast.
    return reinterpret_cast<Uint16*>(static_cast<Uint8*>(s->pixels) + static_cast<long>(y) * s->pitch);
}

Uint32 pixelAt(SDL_Surface* s, int x, int y)
{
    const Uint8* row = static_cast<const Uint8*>(s->pixels) + static_cast<long>(y) * s->pitch;
    switch (s->format->BytesPerPixel) {
    case 1: return row[x];
    case 2: return reinterpret_cast<const Uint16*>(row)[x];
    case 4: return reinterpret_cast<const Uint32*>(row)[x];
    default: return 0;
    }
}

// The blue channel of a mask pixel in 5 bits, whatever the mask's format.
Uint32 blue5(SDL_Surface* s, int x, int y)
{
    const SDL_PixelFormat* f = s->format;
    Uint32 p = pixelAt(s, x, y);
    if (f->BytesPerPixel == 1) {
        // An index beyond the palette reads as level 0 instead of running off the colour table.
        if (!f->palette || static_cast<int>(p) >= f->palette->ncolors) return 0;
        return f->palette->colors[p].b >> 3;
    }
    // The loss widens the channel to 8 bits before the cut to 5, so formats agree: 31 in a 5-bit
    // channel becomes 248 and then 31, and 255 in an 8-bit channel also gives 31.
    return (((p & f->Bmask) >> f->Bshift) << f->Bloss) >> 3;
}

// A 16-bit mask whose low five bits are its blue channel is read as it is;
// any other is turned into levels row by row.
bool blueInLowBits(SDL_Surface* s)
{
    const SDL_PixelFormat* f = s->format;
    return f->BytesPerPixel == 2 && f->Bmask == 0x1F && f->Bshift == 0 && f->Bloss == 3;
}

}  // namespace

void blendTransition(SDL_Surface* out, SDL_Surface* before, SDL_Surface* after, SDL_Surface* mask,
                     int mode, unsigned value, SDL_Rect r)
{
    if (!is16(out) || !is16(before) || !is16(after)) return;
    // Each pass narrows r further, so what remains lies on all three surfaces and one pair of
    // coordinates is valid in each.
    for (SDL_Surface* s : {out, before, after})
        if (!clipToSurface(s, r)) return;
    const bool masked = mode == TRANSITION_MASK || mode == TRANSITION_SOFT_MASK;
    // The mask's width and height are divisors of the % below, so neither may be 0.
    if (masked && (!mask || !mask->pixels || mask->w <= 0 || mask->h <= 0)) return;

    const PixelKernels& k = pixelKernels();
    const int weight = transitionWeight(mode, value, out->format);
    SDL_LockSurface(out);
    SDL_LockSurface(before);
    SDL_LockSurface(after);
    if (masked) SDL_LockSurface(mask);
    const bool direct = masked && blueInLowBits(mask);
    std::vector<Uint16> levels(masked && !direct ? mask->w : 0);
    for (int y = r.y; y < r.y + r.h; y++) {
        Uint16* o = row16(out, y) + r.x;
        const Uint16* b = row16(before, y) + r.x;
        const Uint16* a = row16(after, y) + r.x;
        if (!masked) {
            k.crossfade(o, b, a, r.w, weight);
            continue;
        }
        // The mask is tiled from the surface's origin, not from the corner of r, so areas drawn by
        // separate calls continue the same pattern.
        const int my = y % mask->h;
        const Uint16* m = nullptr;
        if (direct) {
            m = row16(mask, my);
        }
        else {
            for (int x = 0; x < mask->w; x++) levels[x] = static_cast<Uint16>(blue5(mask, x, my));
            m = levels.data();
        }
        // The mask repeats every mask->w columns: one call per stretch of it.
        for (int x = 0; x < r.w;) {
            // With a mask 100 wide, r.x = 250 and r.w = 120, the first run starts at mask column
            // 50 and takes 50 pixels, and the second starts at column 0 and takes the other 70.
            const int mx = (r.x + x) % mask->w;
            const int n = std::min<int>(r.w - x, mask->w - mx);
            k.maskWipe(o + x, b + x, a + x, m + mx, n, weight, mode == TRANSITION_SOFT_MASK);
            x += n;
        }
    }
    if (masked) SDL_UnlockSurface(mask);
    SDL_UnlockSurface(after);
    SDL_UnlockSurface(before);
    SDL_UnlockSurface(out);
}

int transitionWeight(int mode, unsigned value, const SDL_PixelFormat* format)
{
    // Brings the value down to the scale of the blue channel: with a loss of 3, 255 becomes 31.
    const Uint32 v = value >> format->Bloss;
    if (mode == TRANSITION_MASK || mode == TRANSITION_SOFT_MASK)
        // Held to 64: past it every masked weight is 31 already.
        return static_cast<int>(std::min<Uint32>(v, 64));
    // Only the low five bits count here, so with a loss of 3 a value of 256 gives 0 again.
    return static_cast<int>(v & 31);
}

void blendGlyphOnSurface(SDL_Surface* dst, SDL_Rect rect, SDL_Surface* coverage, const SDL_Color& color,
                         const SDL_Rect* clip, bool rotate)
{
    if (!is16(dst) || !coverage || !coverage->pixels || coverage->format->BytesPerPixel != 1) return;
    // No more of the rectangle than the coverage covers is read.
    const int cover_w = rotate ? coverage->h : coverage->w;
    const int cover_h = rotate ? coverage->w : coverage->h;
    rect.w = static_cast<Uint16>(std::min<int>(rect.w, cover_w));
    rect.h = static_cast<Uint16>(std::min<int>(rect.h, cover_h));
    int off_x = 0, off_y = 0;
    SDL_Rect cut;
    if (clip) {
        SDL_Rect c = *clip;
        // The cut tells how far the left and top edges moved; both clippings add to the offsets,
        // which keeps the coverage in step with the part still drawn.
        if (AnimationInfo::doClipping(&rect, &c, &cut) != 0) return;
        off_x += cut.x;
        off_y += cut.y;
    }
    SDL_Rect whole = {0, 0, static_cast<Uint16>(dst->w), static_cast<Uint16>(dst->h)};
    if (AnimationInfo::doClipping(&rect, &whole, &cut) != 0) return;
    off_x += cut.x;
    off_y += cut.y;

    const PixelKernels& k = pixelKernels();
    const Uint16 c = packRgb565(color.r, color.g, color.b);
    const int loss = dst->format->Bloss;
    const Uint8* cov = static_cast<const Uint8*>(coverage->pixels);
    const int pitch = coverage->pitch;
    // Gathers a turned row into adjacent bytes for the kernel. With coverage 10 wide and 20 high
    // and nothing cut, destination pixel (0, 0) reads row 19, column 0, and pixel (19, 9) reads
    // row 0, column 9.
    std::vector<Uint8> column(rotate ? rect.w : 0);
    SDL_LockSurface(dst);
    SDL_LockSurface(coverage);
    for (int i = 0; i < rect.h; i++) {
        Uint16* d = row16(dst, rect.y + i) + rect.x;
        const Uint8* g = cov + static_cast<long>(off_y + i) * pitch + off_x;
        if (rotate) {
            // Turned 90 degrees clockwise, a destination row walks down a
            // coverage column and a destination column walks up the rows.
            for (int j = 0; j < rect.w; j++)
                column[j] = cov[static_cast<long>(coverage->h - 1 - (off_x + j)) * pitch + off_y + i];
            g = column.data();
        }
        k.glyphOnto(d, g, rect.w, c, loss);
    }
    SDL_UnlockSurface(coverage);
    SDL_UnlockSurface(dst);
}

void copySameRect(SDL_Surface* src, SDL_Surface* dst, SDL_Rect r)
{
    if (!src || !dst) return;
    const SDL_PixelFormat* a = src->format;
    const SDL_PixelFormat* b = dst->format;
    // Bytes can be copied as they are only when the colour masks match and the source has no
    // colour key or alpha to apply; otherwise SDL's blit does the work.
    const bool same = is16(src) && is16(dst) && a->Rmask == b->Rmask && a->Gmask == b->Gmask &&
                      a->Bmask == b->Bmask && !(src->flags & (SDL_SRCCOLORKEY | SDL_SRCALPHA));
    // The row copy ignores the destination's clip rectangle, which a blit obeys, so it is used
    // only when that rectangle spans the whole surface.
    const SDL_Rect& c = dst->clip_rect;
    const bool whole_clip = c.x == 0 && c.y == 0 && c.w == dst->w && c.h == dst->h;
    if (!same || !whole_clip) {
        SDL_Rect from = r, to = r;
        SDL_BlitSurface(src, &from, dst, &to);
        return;
    }
    if (!clipToSurface(src, r) || !clipToSurface(dst, r)) return;
    SDL_LockSurface(src);
    SDL_LockSurface(dst);
    for (int y = r.y; y < r.y + r.h; y++)
        std::memcpy(row16(dst, y) + r.x, row16(src, y) + r.x, static_cast<size_t>(r.w) * 2);
    SDL_UnlockSurface(dst);
    SDL_UnlockSurface(src);
}
