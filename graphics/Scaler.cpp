#include "graphics/Scaler.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Floor division of a window sum by the window's pixel count: a shift for
// powers of two, a lookup for small counts (the division was most of the
// cost), a division otherwise. All three give the same quotient.
template <typename Win>
struct Divider {
    Win n = 0;
    int shift = -1;
    const Uint8* table = nullptr;

    void set(Win count, std::vector<std::vector<Uint8>>& quotients)
    {
        n = count;
        shift = -1;
        table = nullptr;
        if ((count & (count - 1)) == 0) {
            shift = 0;
            while ((Win(1) << shift) != count) ++shift;
        } else if (count < quotients.size()) {
            std::vector<Uint8>& q = quotients[(size_t)count];
            if (q.empty()) {
                q.resize(255 * (size_t)count + 1);
                for (size_t v = 0; v < q.size(); ++v) q[v] = (Uint8)(v / count);
            }
            table = q.data();
        }
    }
    Uint8 operator()(Win sum) const
    {
        if (shift >= 0) return (Uint8)(sum >> shift);
        if (table) return table[sum];
        return (Uint8)(sum / n);
    }
};

}  // namespace

// One work row of the box filter, only at the columns the sampler reads:
// the column sums over the clipped row window for the source bytes those
// columns' windows cover, then each column's window summed directly (the
// windows are as wide as the shrink ratio). Integer sums are exact, so this
// equals a running-sum filter over every source pixel.
// Col holds a column sum of the row window, Win a window sum; BPP is the
// pixel size when known at compile time (the engine's 4), else 0.
template <typename Col, typename Win, int BPP>
void Scaler::filterRow(Uint8* __restrict out, std::vector<Col>& column_sums, const Uint8* src,
                       size_t src_stride, int y, int sh, int my, int runtime_bpp)
{
    if (column_sums.size() < row_bytes) column_sums.resize(row_bytes);
    Col* __restrict sums = column_sums.data();
    const int ya = std::max(0, y - my / 2), yb = std::min(sh - 1, y + (my - my / 2) - 1);
    const size_t bpp = BPP ? BPP : (size_t)runtime_bpp;
    const size_t begin = windows.front().first, end = windows.back().last + bpp;
    const Uint8* r = src + (size_t)ya * src_stride;
    if (ya == yb) {
        for (size_t k = begin; k < end; ++k) sums[k] = r[k];
    } else {
        const Uint8* r1 = r + src_stride;
        for (size_t k = begin; k < end; ++k) sums[k] = (Col)(r[k] + r1[k]);
        r = r1;
        for (int yy = ya + 2; yy <= yb; ++yy) {
            r += src_stride;
            for (size_t k = begin; k < end; ++k) sums[k] += r[k];
        }
    }
    const Win rows = (Win)(yb - ya + 1);
    Divider<Win> divide;
    const size_t count = windows.size();
    for (size_t k = 0; k < count; ++k) {
        const Window& w = windows[k];
        Win s[4] = {0, 0, 0, 0};
        for (size_t b = w.first; b <= w.last; b += bpp)
            for (size_t c = 0; c < bpp; ++c) s[c] += sums[b + c];
        const Win n = rows * (Win)w.count;
        if (n != divide.n) divide.set(n, quotients);
        Uint8* o = out + k * bpp;
        for (size_t c = 0; c < bpp; ++c) o[c] = divide(s[c]);
    }
}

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
    const int mx = std::max(sw / dw, 1), my = std::max(sh / dh, 1);
    row_bytes = (size_t)sw * bpp;

    // Sampling positions: every destination column sits fraction/8 of the
    // way from work column x0 to x1 (held inside the picture: a neighbour
    // beyond the edge has weight 0 when shrinking, and enlarging stays
    // safe).
    columns.resize((size_t)dw);
    for (int j = 0; j < dw; ++j) {
        const long long sx8 = (long long)j * sw * 8 / dw;
        const int x0 = (int)(sx8 >> 3);
        columns[j].offset0 = (size_t)x0 * bpp;
        columns[j].offset1 = (size_t)std::min(x0 + 1, sw - 1) * bpp;
        columns[j].fraction = (int)(sx8 & 7);
    }

    // A window of one pixel averages to the pixel itself: then the work
    // picture is the source. Indices are never averaged.
    const bool filtered = !palette && (mx > 1 || my > 1);
    const Uint8* work = src_buffer;
    size_t wstride = (size_t)src_stride;
    bool direct = false;  // work rows are the destination rows themselves
    enum { Narrow, Wide, Huge } sums = Narrow;
    if (filtered) {
        // The work pixels the sampler reads with a non-zero weight: x0 of
        // every column, and x1 where the fraction is not 0. Each is filtered
        // once per row, into a compact work row, and the columns point there.
        slots.assign((size_t)sw, 0);
        for (const Column& col : columns) {
            slots[col.offset0 / bpp] = 1;
            if (col.fraction) slots[col.offset1 / bpp] = 1;
        }
        windows.clear();
        for (int x = 0; x < sw; ++x) {
            if (!slots[x]) continue;
            slots[x] = windows.size();
            const int xa = std::max(0, x - mx / 2), xb = std::min(sw - 1, x + (mx - mx / 2) - 1);
            windows.push_back({(size_t)xa * bpp, (size_t)xb * bpp, (unsigned)(xb - xa + 1)});
        }
        direct = true;
        for (int j = 0; j < dw; ++j) {
            Column& col = columns[j];
            col.offset0 = slots[col.offset0 / bpp] * bpp;
            col.offset1 = col.fraction ? slots[col.offset1 / bpp] * bpp : col.offset0;
            direct = direct && col.fraction == 0 && col.offset0 == (size_t)j * bpp;
        }
        wstride = (size_t)work_stride;
        if (quotients.empty()) quotients.resize(257);
        // Column sums span my rows; window sums mx times that.
        if ((unsigned long long)255 * mx * my > 0xffffffffull)
            sums = Huge;
        else if (my > 257)
            sums = Wide;
    }
    // Two work rows at most are live: the last two the sampler asked for.
    int slot_row[2] = {-1, -1};
    int next_slot = 0;
    auto filter = [&](Uint8* out, int y) {
        if (sums == Narrow && bpp == 4)
            filterRow<uint16_t, uint32_t, 4>(out, column_sum16, src_buffer, (size_t)src_stride, y, sh, my, bpp);
        else if (sums == Narrow)
            filterRow<uint16_t, uint32_t, 0>(out, column_sum16, src_buffer, (size_t)src_stride, y, sh, my, bpp);
        else if (sums == Wide)
            filterRow<uint32_t, uint32_t, 0>(out, column_sum32, src_buffer, (size_t)src_stride, y, sh, my, bpp);
        else
            filterRow<unsigned long long, unsigned long long, 0>(out, pixel_accum, src_buffer,
                                                                 (size_t)src_stride, y, sh, my, bpp);
    };
    auto workRow = [&](int y, int keep) -> int {
        if (slot_row[0] == y) return 0;
        if (slot_row[1] == y) return 1;
        int s = next_slot;
        if (s == keep) s ^= 1;
        next_slot = s ^ 1;
        slot_row[s] = y;
        filter(work_buffer + (size_t)s * wstride, y);
        return s;
    };

    for (int i = 0; i < dh; ++i) {
        const long long sy8 = (long long)i * sh * 8 / dh;
        const int y0 = (int)(sy8 >> 3), fy = (int)(sy8 & 7);
        const int y1 = std::min(y0 + 1, sh - 1);
        Uint8* d = dst_buffer + (size_t)i * dst_stride;
        std::memset(d + (size_t)dw * bpp, 0, (size_t)dst_stride - (size_t)dw * bpp);
        const Uint8 *r0, *r1;
        if (filtered) {
            if (direct && fy == 0) {
                if (slot_row[0] == y0 || slot_row[1] == y0)
                    std::memcpy(d, work_buffer + (size_t)(slot_row[0] == y0 ? 0 : 1) * wstride,
                                (size_t)dw * bpp);
                else
                    filter(d, y0);
                continue;
            }
            const int s0 = workRow(y0, -1);
            r0 = work_buffer + (size_t)s0 * wstride;
            r1 = fy ? work_buffer + (size_t)workRow(y1, s0) * wstride : r0;
        } else {
            r0 = work + (size_t)y0 * wstride;
            r1 = work + (size_t)y1 * wstride;
        }
        for (int j = 0; j < dw; ++j) {
            const Column& col = columns[j];
            Uint8* out = d + (size_t)j * bpp;
            if (palette) {
                std::memcpy(out, r0 + col.offset0, (size_t)bpp);
                continue;
            }
            const int fx = col.fraction;
            if ((fx | fy) == 0) {
                // Weight 64 on one pixel: the value itself.
                std::memcpy(out, r0 + col.offset0, (size_t)bpp);
                continue;
            }
            const int w00 = (8 - fy) * (8 - fx), w10 = (8 - fy) * fx, w01 = fy * (8 - fx), w11 = fx * fy;
            for (int c = 0; c < bpp; ++c)
                out[c] = (Uint8)((w00 * r0[col.offset0 + c] + w10 * r0[col.offset1 + c] +
                                  w01 * r1[col.offset0 + c] + w11 * r1[col.offset1 + c]) >> 6);
        }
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
    const size_t need = (size_t)src->pitch * (size_t)std::min(src->h, 2);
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
