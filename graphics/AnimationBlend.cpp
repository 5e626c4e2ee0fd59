// The blend loops of a layer: onto a 16-bit surface plainly and through the
// affine transform, and glyph coverage into the layer's own picture. These
// are the hot path of the program: each locks its surfaces once and hands
// whole rows to the row loops of graphics/PixelKernels.h.
#include "graphics/AnimationInfo.h"

#include "graphics/PixelKernels.h"

#include <algorithm>
#include <vector>

namespace {

bool is16(SDL_Surface* s) { return s && s->pixels && s->format->BytesPerPixel == 2; }

// The caller's clip cut to the surface, so no clip rectangle can lead a loop
// outside the destination.
bool clipToSurface(SDL_Surface* dst, const SDL_Rect& clip, SDL_Rect* out)
{
    SDL_Rect whole = {0, 0, (Uint16)dst->w, (Uint16)dst->h};
    *out = clip;
    return AnimationInfo::doClipping(out, &whole) == 0;
}

// Layer opacity is 0-256; anything else would push the weight past 32 and
// spill one channel into the next.
inline int clampAlpha(int alpha) { return std::max(0, std::min(alpha, 256)); }

}  // namespace

void AnimationInfo::blendOnSurface(SDL_Surface* dst, int x, int y, SDL_Rect& clip, int layer_alpha)
{
    if (!image || !alpha_plane || !is16(dst)) return;
    SDL_Rect area;
    if (!clipToSurface(dst, clip, &area)) return;

    const int offset = cellOffset();
    SDL_Rect cell = {(Sint16)x, (Sint16)y,
                     (Uint16)std::min<int>(rect.w, image->w - offset),
                     (Uint16)std::min<int>(rect.h, image->h)};
    SDL_Rect cut;
    if (doClipping(&cell, &area, &cut) != 0 || cell.w == 0 || cell.h == 0) return;

    const int a = clampAlpha(layer_alpha);
    const PixelKernels& k = pixelKernels();
    SDL_LockSurface(dst);
    SDL_LockSurface(image);
    const Uint16* s = (const Uint16*)((const Uint8*)image->pixels + (long)cut.y * image->pitch) + offset + cut.x;
    const Uint8* sa = alpha_plane + (size_t)cut.y * image->w + offset + cut.x;
    Uint16* d = (Uint16*)((Uint8*)dst->pixels + (long)cell.y * dst->pitch) + cell.x;
    k.blendLayerRows(d, dst->pitch, s, image->pitch, sa, image->w, cell.w, cell.h, a);
    SDL_UnlockSurface(image);
    SDL_UnlockSurface(dst);
}

void AnimationInfo::blendOnSurface2(SDL_Surface* dst, int cx, int cy, SDL_Rect& clip, int layer_alpha)
{
    if (!image || !alpha_plane || !is16(dst) || scale_x == 0 || scale_y == 0) return;
    SDL_Rect area;
    if (!clipToSurface(dst, clip, &area)) return;

    const int y_first = std::max<int>(bounds.y, area.y);
    const int y_last = std::min<int>(bounds.y + bounds.h - 1, area.y + area.h - 1);
    if (y_first > y_last) return;
    const int x_first = std::max<int>(bounds.x, area.x);
    const int x_last = std::min<int>(bounds.x + bounds.w - 1, area.x + area.w - 1);
    if (x_first > x_last) return;

    const int w = rect.w, h = rect.h;
    const int cells = cellDivisor();
    const long long base = (long long)std::max(0, std::min(cell_index, cells - 1)) * w;
    if (base >= image->w) return;
    // Source columns and rows that really exist in the picture: the cell
    // size alone could point past it.
    const long long w_limit = std::min<long long>(w, image->w - base);
    const long long h_limit = std::min<long long>(h, image->h);
    const long long i00 = inverse[0][0], i01 = inverse[0][1], i10 = inverse[1][0], i11 = inverse[1][1];
    const int a = clampAlpha(layer_alpha);

    SDL_LockSurface(dst);
    SDL_LockSurface(image);
    for (int Y = y_first; Y <= y_last; ++Y) {
        long long L = x_first, R = x_last;
        for (int e = 0; e < 4; ++e) {
            const int* P = corners[e];
            const int* Q = corners[(e + 1) & 3];
            if (P[1] == Q[1]) continue;
            const long long xe = P[0] + (long long)(Y - P[1]) * (Q[0] - P[0]) / (Q[1] - P[1]);
            if (Q[1] > P[1])
                L = std::max(L, xe);
            else
                R = std::min(R, xe);
        }
        if (L > R) continue;
        Uint16* d = (Uint16*)((Uint8*)dst->pixels + (long)Y * dst->pitch);
        const long long dy = Y - cy;
        const long long row_x = dy * i01 / 1000 + w / 2;
        const long long row_y = dy * i11 / 1000 + h / 2;
        for (long long X = L; X <= R; ++X) {
            const long long dx = X - cx;
            const long long sx = row_x + dx * i00 / 1000;
            const long long sy = row_y + dx * i10 / 1000;
            if (sx < 0 || sx >= w_limit || sy < 0 || sy >= h_limit) continue;
            const long long col = base + sx;
            const Uint16 s = *((const Uint16*)((const Uint8*)image->pixels + sy * image->pitch) + col);
            const Uint32 wt = (Uint32)(a * alpha_plane[sy * image->w + col]) >> 11;
            d[X] = blendRgb565(d[X], s, wt);
        }
    }
    SDL_UnlockSurface(image);
    SDL_UnlockSurface(dst);
}

void AnimationInfo::blendBySurface(SDL_Surface* coverage, int x, int y, SDL_Color& color,
                                   SDL_Rect* clip, bool rotate)
{
    if (!coverage || !coverage->pixels || coverage->format->BytesPerPixel != 1 || !image ||
        !alpha_plane)
        return;
    const int offset = cellOffset();
    SDL_Rect glyph = {(Sint16)x, (Sint16)y, (Uint16)(rotate ? coverage->h : coverage->w),
                      (Uint16)(rotate ? coverage->w : coverage->h)};
    int off_x = 0, off_y = 0;
    SDL_Rect cut;
    if (clip) {
        if (doClipping(&glyph, clip, &cut) != 0) return;
        off_x += cut.x;
        off_y += cut.y;
    }
    // Measured from the current cell, so the picture ends image.w - offset
    // columns on.
    SDL_Rect picture = {0, 0, (Uint16)(image->w - offset), (Uint16)image->h};
    if (doClipping(&glyph, &picture, &cut) != 0) return;
    off_x += cut.x;
    off_y += cut.y;

    const Uint16 c = packRgb565(color.r, color.g, color.b);
    const PixelKernels& k = pixelKernels();
    std::vector<Uint8> column(rotate ? glyph.w : 0);
    SDL_LockSurface(coverage);
    SDL_LockSurface(image);
    const Uint8* cov = (const Uint8*)coverage->pixels;
    const int pitch = coverage->pitch;
    for (int i = 0; i < glyph.h; ++i) {
        const int row = glyph.y + i;
        Uint16* d = (Uint16*)((Uint8*)image->pixels + (long)row * image->pitch) + offset + glyph.x;
        Uint8* da = alpha_plane + (size_t)row * image->w + offset + glyph.x;
        const Uint8* g = cov + (long)(off_y + i) * pitch + off_x;
        if (rotate) {
            // Turned 90 degrees clockwise, a destination row walks down a
            // coverage column and a destination column walks up the rows.
            for (int j = 0; j < glyph.w; ++j)
                column[j] = cov[(long)(coverage->h - 1 - (off_x + j)) * pitch + off_y + i];
            g = column.data();
        }
        k.glyphIntoLayer(d, da, g, glyph.w, c);
    }
    SDL_UnlockSurface(image);
    SDL_UnlockSurface(coverage);
}
