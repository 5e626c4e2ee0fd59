#include "graphics/Scaler.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The box filter at source resolution: running sums down the columns and
// along each row, so every source byte is added and removed once per
// direction. Acc is 32-bit whenever a window's sum fits. The averages of
// small windows are looked up instead of divided: the division was most of
// the cost.
// BPP is the pixel size when known at compile time (the engine's 4), else 0.
template <typename Acc>
void addRow(Acc* __restrict sums, const Uint8* __restrict row, size_t n)
{
    for (size_t k = 0; k < n; ++k) sums[k] += row[k];
}

template <typename Acc>
void subtractRow(Acc* __restrict sums, const Uint8* __restrict row, size_t n)
{
    for (size_t k = 0; k < n; ++k) sums[k] -= row[k];
}

template <typename Acc, int BPP>
void boxFilter(Acc* column_sum, Uint8* work, size_t work_stride, const Uint8* src, size_t src_stride,
               int sw, int sh, int runtime_bpp, int mx, int my, std::vector<std::vector<Uint8>>& quotients)
{
    const int bpp = BPP ? BPP : runtime_bpp;
    auto quotientsOf = [&](Acc n) -> const Uint8* {
        if (n >= quotients.size()) return nullptr;
        std::vector<Uint8>& q = quotients[(size_t)n];
        if (q.empty()) {
            q.resize(255 * (size_t)n + 1);
            for (size_t v = 0; v < q.size(); ++v) q[v] = (Uint8)(v / n);
        }
        return q.data();
    };
    const size_t row_bytes = (size_t)sw * bpp;
    const int left = mx / 2, right = mx - mx / 2 - 1;
    const int up = my / 2, down = my - my / 2 - 1;
    std::fill(column_sum, column_sum + row_bytes, Acc(0));
    for (int y = 0; y <= std::min(down, sh - 1); ++y) addRow(column_sum, src + (size_t)y * src_stride, row_bytes);
    for (int y = 0; y < sh; ++y) {
        if (y > 0) {
            if (y + down < sh) addRow(column_sum, src + (size_t)(y + down) * src_stride, row_bytes);
            if (y - up - 1 >= 0) subtractRow(column_sum, src + (size_t)(y - up - 1) * src_stride, row_bytes);
        }
        const Acc rows = (Acc)(std::min(sh - 1, y + down) - std::max(0, y - up) + 1);
        Acc tmp_acc[4] = {0, 0, 0, 0};
        for (int x = 0; x <= std::min(right, sw - 1); ++x)
            for (int c = 0; c < bpp; ++c) tmp_acc[c] += column_sum[(size_t)x * bpp + c];
        Uint8* w = work + (size_t)y * work_stride;
        Acc last_n = 0;
        const Uint8* table = nullptr;
        for (int x = 0; x < sw; ++x) {
            if (x > 0) {
                if (x + right < sw)
                    for (int c = 0; c < bpp; ++c) tmp_acc[c] += column_sum[(size_t)(x + right) * bpp + c];
                if (x - left - 1 >= 0)
                    for (int c = 0; c < bpp; ++c) tmp_acc[c] -= column_sum[(size_t)(x - left - 1) * bpp + c];
            }
            const Acc n = rows * (Acc)(std::min(sw - 1, x + right) - std::max(0, x - left) + 1);
            if (n != last_n) {
                last_n = n;
                table = quotientsOf(n);
            }
            if (table)
                for (int c = 0; c < bpp; ++c) w[(size_t)x * bpp + c] = table[tmp_acc[c]];
            else
                for (int c = 0; c < bpp; ++c) w[(size_t)x * bpp + c] = (Uint8)(tmp_acc[c] / n);
        }
    }
}

}  // namespace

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

    if (!palette) {
        const int mx = std::max(sw / dw, 1), my = std::max(sh / dh, 1);
        const size_t row_bytes = (size_t)sw * bpp;
        if (quotients.empty()) quotients.resize(257);
        // Column sums span my rows; window sums mx times that.
        if ((unsigned long long)255 * mx * my <= 0xffffffffull) {
            column_sum32.resize(row_bytes);
            if (bpp == 4)
                boxFilter<uint32_t, 4>(column_sum32.data(), work_buffer, (size_t)work_stride, src_buffer,
                                       (size_t)src_stride, sw, sh, bpp, mx, my, quotients);
            else
                boxFilter<uint32_t, 0>(column_sum32.data(), work_buffer, (size_t)work_stride, src_buffer,
                                       (size_t)src_stride, sw, sh, bpp, mx, my, quotients);
        } else {
            pixel_accum.resize(row_bytes);
            boxFilter<unsigned long long, 0>(pixel_accum.data(), work_buffer, (size_t)work_stride,
                                          src_buffer, (size_t)src_stride, sw, sh, bpp, mx, my, quotients);
        }
    }

    // Bilinear sampling from the work picture. Neighbours are held inside
    // the picture; when shrinking, a neighbour beyond the edge always has
    // weight 0, so this changes no result and makes enlarging safe too.
    const Uint8* work = palette ? src_buffer : work_buffer;
    const size_t wstride = palette ? (size_t)src_stride : (size_t)work_stride;
    columns.resize((size_t)dw);
    for (int j = 0; j < dw; ++j) {
        const long long sx8 = (long long)j * sw * 8 / dw;
        const int x0 = (int)(sx8 >> 3);
        columns[j].offset0 = (size_t)x0 * bpp;
        columns[j].offset1 = (size_t)std::min(x0 + 1, sw - 1) * bpp;
        columns[j].fraction = (int)(sx8 & 7);
    }
    for (int i = 0; i < dh; ++i) {
        const long long sy8 = (long long)i * sh * 8 / dh;
        const int y0 = (int)(sy8 >> 3), fy = (int)(sy8 & 7);
        const int y1 = std::min(y0 + 1, sh - 1);
        const Uint8* r0 = work + (size_t)y0 * wstride;
        const Uint8* r1 = work + (size_t)y1 * wstride;
        Uint8* d = dst_buffer + (size_t)i * dst_stride;
        for (int j = 0; j < dw; ++j) {
            const Column& col = columns[j];
            const int fx = col.fraction;
            const int w00 = (8 - fy) * (8 - fx), w10 = (8 - fy) * fx, w01 = fy * (8 - fx), w11 = fx * fy;
            Uint8* out = d + (size_t)j * bpp;
            for (int c = 0; c < bpp; ++c) {
                if (palette) {
                    out[c] = r0[col.offset0 + c];
                    continue;
                }
                out[c] = (Uint8)((w00 * r0[col.offset0 + c] + w10 * r0[col.offset1 + c] +
                                  w01 * r1[col.offset0 + c] + w11 * r1[col.offset1 + c]) >> 6);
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
