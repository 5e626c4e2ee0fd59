#include "graphics/Scaler.h"

#include <algorithm>
#include <cstring>

void Scaler::resizeImage(Uint8* dst_buffer, int dst_width, int dst_height, int dst_stride,
                         const Uint8* src_buffer, int src_width, int src_height, int src_stride,
                         int bytes_per_pixel, Uint8* work_buffer, int work_stride, bool palette)
{
    const int bpp = bytes_per_pixel;
    if (dst_width <= 0 || dst_height <= 0 || src_width <= 0 || src_height <= 0) return;
    if (bpp < 1 || bpp > 4 || !dst_buffer || !src_buffer) return;
    if ((long long)dst_stride < (long long)dst_width * bpp ||
        (long long)src_stride < (long long)src_width * bpp)
        return;
    if (!palette && (!work_buffer || (long long)work_stride < (long long)src_width * bpp)) return;

    const int sw = src_width, sh = src_height, dw = dst_width, dh = dst_height;
    const size_t row_bytes = (size_t)sw * bpp;

    if (!palette) {
        // Box filter: running sums down the columns and along each row, so
        // every source byte is added and removed once per direction.
        const int mx = std::max(sw / dw, 1), my = std::max(sh / dh, 1);
        const int left = mx / 2, right = mx - mx / 2 - 1;
        const int up = my / 2, down = my - my / 2 - 1;
        pixel_accum.assign(row_bytes, 0);
        auto add_row = [&](int y, int sign) {
            const Uint8* s = src_buffer + (size_t)y * src_stride;
            for (size_t k = 0; k < row_bytes; ++k) pixel_accum[k] += sign * s[k];
        };
        for (int y = 0; y <= std::min(down, sh - 1); ++y) add_row(y, 1);
        for (int y = 0; y < sh; ++y) {
            if (y > 0) {
                if (y + down < sh) add_row(y + down, 1);
                if (y - up - 1 >= 0) add_row(y - up - 1, -1);
            }
            const long long rows = std::min(sh - 1, y + down) - std::max(0, y - up) + 1;
            long long tmp_acc[4] = {0, 0, 0, 0};
            for (int x = 0; x <= std::min(right, sw - 1); ++x)
                for (int c = 0; c < bpp; ++c) tmp_acc[c] += pixel_accum[(size_t)x * bpp + c];
            Uint8* w = work_buffer + (size_t)y * work_stride;
            for (int x = 0; x < sw; ++x) {
                if (x > 0) {
                    if (x + right < sw)
                        for (int c = 0; c < bpp; ++c) tmp_acc[c] += pixel_accum[(size_t)(x + right) * bpp + c];
                    if (x - left - 1 >= 0)
                        for (int c = 0; c < bpp; ++c) tmp_acc[c] -= pixel_accum[(size_t)(x - left - 1) * bpp + c];
                }
                const long long n = rows * (std::min(sw - 1, x + right) - std::max(0, x - left) + 1);
                for (int c = 0; c < bpp; ++c) w[(size_t)x * bpp + c] = (Uint8)(tmp_acc[c] / n);
            }
        }
    }

    // Bilinear sampling from the work picture. Neighbours are held inside
    // the picture; when shrinking, a neighbour beyond the edge always has
    // weight 0, so this changes no result and makes enlarging safe too.
    const Uint8* work = palette ? src_buffer : work_buffer;
    const size_t wstride = palette ? (size_t)src_stride : (size_t)work_stride;
    for (int i = 0; i < dh; ++i) {
        const long long sy8 = (long long)i * sh * 8 / dh;
        const int y0 = (int)(sy8 >> 3), fy = (int)(sy8 & 7);
        const int y1 = std::min(y0 + 1, sh - 1);
        const Uint8* r0 = work + (size_t)y0 * wstride;
        const Uint8* r1 = work + (size_t)y1 * wstride;
        Uint8* d = dst_buffer + (size_t)i * dst_stride;
        for (int j = 0; j < dw; ++j) {
            const long long sx8 = (long long)j * sw * 8 / dw;
            const int x0 = (int)(sx8 >> 3), fx = (int)(sx8 & 7);
            const int x1 = std::min(x0 + 1, sw - 1);
            for (int c = 0; c < bpp; ++c) {
                if (palette) {
                    d[(size_t)j * bpp + c] = r0[(size_t)x0 * bpp + c];
                    continue;
                }
                const int v = ((8 - fy) * (8 - fx) * r0[(size_t)x0 * bpp + c] +
                               (8 - fy) * fx * r0[(size_t)x1 * bpp + c] +
                               fy * (8 - fx) * r1[(size_t)x0 * bpp + c] +
                               fx * fy * r1[(size_t)x1 * bpp + c]) >> 6;
                d[(size_t)j * bpp + c] = (Uint8)v;
            }
        }
        std::memset(d + (size_t)dw * bpp, 0, (size_t)dst_stride - (size_t)dw * bpp);
    }

    // The corners are taken from the source unfiltered, so edges line up
    // exactly with pictures drawn next to them.
    auto corner = [&](int dx, int dy, int sx, int sy) {
        std::memcpy(dst_buffer + (size_t)dy * dst_stride + (size_t)dx * bpp,
                    src_buffer + (size_t)sy * src_stride + (size_t)sx * bpp, bpp);
    };
    corner(0, 0, 0, 0);
    corner(dw - 1, 0, sw - 1, 0);
    corner(0, dh - 1, 0, sh - 1);
    corner(dw - 1, dh - 1, sw - 1, sh - 1);
}

bool Scaler::resizeSurface(SDL_Surface* src, SDL_Surface* dst)
{
    if (!src || !dst || !src->pixels || !dst->pixels || src->format->BytesPerPixel != 4 ||
        dst->format->BytesPerPixel != 4)
        return false;
    // One spare row and a word beyond the picture, as the sampler was first
    // written to read a zero-weight neighbour past the last row.
    const size_t need = (size_t)src->w * (4 * (size_t)src->h + 4) + 4;
    if (resize_buffer.size() < need) {
        std::vector<Uint8> grown;
        try {
            grown.resize(need);
        } catch (const std::bad_alloc&) {
            return false;
        }
        resize_buffer.swap(grown);
    }
    SDL_LockSurface(src);
    SDL_LockSurface(dst);
    resizeImage((Uint8*)dst->pixels, dst->w, dst->h, dst->pitch, (const Uint8*)src->pixels, src->w,
                src->h, src->pitch, 4, resize_buffer.data(), src->pitch, false);
    SDL_UnlockSurface(dst);
    SDL_UnlockSurface(src);
    return true;
}
