#include "graphics/Scaler.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// sums[k] (= or +=) the bytes k of `count` rows (1-4) `stride` apart.
template <typename Col>
void addRows(Col* __restrict sums, const Uint8* __restrict row, size_t stride, int count, size_t n, bool first)
{
    const Uint8* __restrict r1 = count > 1 ? row + stride : row;
    const Uint8* __restrict r2 = count > 2 ? r1 + stride : row;
    const Uint8* __restrict r3 = count > 3 ? r2 + stride : row;
    switch (count * 2 + (first ? 1 : 0)) {
    case 3: for (size_t k = 0; k < n; ++k) sums[k] = (Col)row[k]; break;
    case 2: for (size_t k = 0; k < n; ++k) sums[k] += row[k]; break;
    case 5: for (size_t k = 0; k < n; ++k) sums[k] = (Col)(row[k] + r1[k]); break;
    case 4: for (size_t k = 0; k < n; ++k) sums[k] += (Col)(row[k] + r1[k]); break;
    case 7: for (size_t k = 0; k < n; ++k) sums[k] = (Col)(row[k] + r1[k] + r2[k]); break;
    case 6: for (size_t k = 0; k < n; ++k) sums[k] += (Col)(row[k] + r1[k] + r2[k]); break;
    case 9: for (size_t k = 0; k < n; ++k) sums[k] = (Col)(row[k] + r1[k] + r2[k] + r3[k]); break;
    default: for (size_t k = 0; k < n; ++k) sums[k] += (Col)(row[k] + r1[k] + r2[k] + r3[k]); break;
    }
}

#if defined(__SSE2__)
// The four 16-bit sums of a window of MX pixels (MX 0: of `count`
// pixels) starting at p, in the low half.
template <int MX>
inline __m128i windowSum(const uint16_t* p, unsigned count)
{
    const unsigned n = MX ? MX : count;
    __m128i acc = _mm_setzero_si128();
    unsigned i = 0;
    for (; i + 1 < n; i += 2) acc = _mm_add_epi16(acc, _mm_loadu_si128((const __m128i*)(p + 4 * i)));
    acc = _mm_add_epi16(acc, _mm_srli_si128(acc, 8));
    if (n & 1) acc = _mm_add_epi16(acc, _mm_loadl_epi64((const __m128i*)(p + 4 * i)));
    return acc;
}

// Windows k, k+1, ... of the full width MX, two at a time: their sums in one
// register, divided by floor((sum * mul) >> 16) >> shift (mul 0: by the
// shift alone), packed and stored as two pixels. Returns the first window
// left for the caller.
template <int MX, typename Window>
size_t fullWindowPairs(Uint8* out, const uint16_t* sums, const Window* windows, size_t k, size_t count,
                       unsigned mx, int mul, int shift)
{
    const __m128i m = _mm_set1_epi16((short)mul), sh = _mm_cvtsi32_si128(shift);
    for (; k + 1 < count && windows[k].count == mx && windows[k + 1].count == mx; k += 2) {
        __m128i v = _mm_unpacklo_epi64(windowSum<MX>(sums + windows[k].first, mx),
                                       windowSum<MX>(sums + windows[k + 1].first, mx));
        if (mul) v = _mm_mulhi_epu16(v, m);
        v = _mm_srl_epi16(v, sh);
        _mm_storel_epi64((__m128i*)(out + k * 4), _mm_packus_epi16(v, v));
    }
    return k;
}

// The same for windows of 2 x 2 read from the two source rows: each
// window's eight bytes of both rows widened, added, and its two pixels
// folded together.
template <typename Window>
size_t twoByTwoPairs(Uint8* out, const Uint8* r0, const Uint8* r1, const Window* windows, size_t k, size_t count,
                     int mul, int shift)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i m = _mm_set1_epi16((short)mul), sh = _mm_cvtsi32_si128(shift);
    for (; k + 1 < count && windows[k].count == 2 && windows[k + 1].count == 2; k += 2) {
        const size_t a = windows[k].first, b = windows[k + 1].first;
        __m128i top, bottom;
        if (b == a + 8) {  // side by side, as in an exact shrink by 2
            top = _mm_loadu_si128((const __m128i*)(r0 + a));
            bottom = _mm_loadu_si128((const __m128i*)(r1 + a));
        } else {
            top = _mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i*)(r0 + a)),
                                     _mm_loadl_epi64((const __m128i*)(r0 + b)));
            bottom = _mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i*)(r1 + a)),
                                        _mm_loadl_epi64((const __m128i*)(r1 + b)));
        }
        const __m128i first = _mm_add_epi16(_mm_unpacklo_epi8(top, zero), _mm_unpacklo_epi8(bottom, zero));
        const __m128i second = _mm_add_epi16(_mm_unpackhi_epi8(top, zero), _mm_unpackhi_epi8(bottom, zero));
        __m128i v = _mm_add_epi16(_mm_unpacklo_epi64(first, second), _mm_unpackhi_epi64(first, second));
        if (mul) v = _mm_mulhi_epu16(v, m);
        v = _mm_srl_epi16(v, sh);
        _mm_storel_epi64((__m128i*)(out + k * 4), _mm_packus_epi16(v, v));
    }
    return k;
}
#endif

}  // namespace

// floor(v / n) as (v * mul) >> (16 + shift) for every v <= 255 n: the
// smallest shift whose rounded-up reciprocal is exact over the whole range
// (checked once per n), or none.
const Scaler::Reciprocal& Scaler::reciprocalOf(unsigned n)
{
    if (reciprocals.size() <= n) reciprocals.resize(n + 1);
    Reciprocal& r = reciprocals[n];
    if (r.known) return r;
    r.known = true;
    for (int shift = 0; shift < 16 && !r.exact; ++shift) {
        const unsigned long long mul = ((1ull << (16 + shift)) + n - 1) / n;
        if (mul >= 65536) break;
        bool exact = true;
        for (unsigned long long v = 0; v <= 255ull * n && exact; ++v)
            exact = ((v * mul) >> (16 + shift)) == v / n;
        if (exact) {
            r.exact = true;
            r.mul = (int)mul;
            r.shift = shift;
        }
    }
    return r;
}

// One work row of the box filter, only at the columns the sampler reads:
// the column sums over the clipped row window for the source bytes those
// columns' windows cover, then each column's window summed directly (the
// windows are as wide as the shrink ratio). Integer sums are exact, so this
// equals a running-sum filter over every source pixel.
// Col holds a column sum of the row window, Win a window sum; BPP is the
// pixel size when known at compile time (the engine's 4), else 0.
template <typename Col, typename Win, int BPP>
void Scaler::filterRow(Uint8* __restrict out, std::vector<Col>& column_sums, const Uint8* src,
                       size_t src_stride, int y, int sh, unsigned mx, int my, int runtime_bpp)
{
    if (column_sums.size() < row_bytes) column_sums.resize(row_bytes);
    Col* __restrict sums = column_sums.data();
    const int ya = std::max(0, y - my / 2), yb = std::min(sh - 1, y + (my - my / 2) - 1);
    const size_t bpp = BPP ? BPP : (size_t)runtime_bpp;
    const size_t begin = windows.front().first, end = windows.back().last + bpp;
    const Uint8* r = src + (size_t)ya * src_stride;
#if defined(__SSE2__)
    // Windows of 2 x 2 (the common shrinks by 2 to 2.99) are summed
    // straight from the two source rows, without column sums.
    const bool two_by_two = BPP == 4 && sizeof(Col) == 2 && sizeof(Win) == 2 && mx == 2 && yb == ya + 1;
#else
    const bool two_by_two = false;
#endif
    if (!two_by_two) {
        if (ya == yb) {
            for (size_t k = begin; k < end; ++k) sums[k] = r[k];
        } else if (yb == ya + 1) {
            const Uint8* r1 = r + src_stride;
            for (size_t k = begin; k < end; ++k) sums[k] = (Col)(r[k] + r1[k]);
        } else {
            // Up to four rows a pass, so that the sums are stored once a pass.
            for (int yy = ya; yy <= yb; yy += 4)
                addRows(sums + begin, src + (size_t)yy * src_stride + begin, src_stride,
                        std::min(4, yb - yy + 1), end - begin, yy == ya);
        }
    }
    const Win rows = (Win)(yb - ya + 1);
    Divider<Win> divide;
    const size_t count = windows.size();
#if defined(__SSE2__)
    if constexpr (BPP == 4 && sizeof(Col) == 2 && sizeof(Win) == 2) {
        // A pixel's four sums in one register; the window sums fit 16 bits.
        // The windows of full width come two at a time; those cut by the
        // edges, and divisors with no exact 16-bit reciprocal, one by one.
        int mul = 0, shift = -1;
        const Win full = (Win)(rows * mx);
        if ((full & (full - 1)) == 0) {
            shift = 0;
            while ((1 << shift) != full) ++shift;
        } else {
            const Reciprocal& reciprocal = reciprocalOf(full);
            if (reciprocal.exact) mul = reciprocal.mul, shift = reciprocal.shift;
        }
        __m128i lane_shift = _mm_setzero_si128();
        size_t k = 0;
        while (k < count) {
            if (two_by_two && shift >= 0) {
                k = twoByTwoPairs(out, r, r + src_stride, windows.data(), k, count, mul, shift);
                if (k == count) break;
            } else if (shift >= 0) {
                switch (mx) {
                case 1: k = fullWindowPairs<1>(out, sums, windows.data(), k, count, mx, mul, shift); break;
                case 2: k = fullWindowPairs<2>(out, sums, windows.data(), k, count, mx, mul, shift); break;
                case 3: k = fullWindowPairs<3>(out, sums, windows.data(), k, count, mx, mul, shift); break;
                case 4: k = fullWindowPairs<4>(out, sums, windows.data(), k, count, mx, mul, shift); break;
                default: k = fullWindowPairs<0>(out, sums, windows.data(), k, count, mx, mul, shift); break;
                }
                if (k == count) break;
            }
            const Window& w = windows[k];
            __m128i sum;
            if (two_by_two) {
                alignas(16) uint16_t lanes[8] = {};
                for (size_t b = w.first; b <= w.last; b += 4)
                    for (int c = 0; c < 4; ++c) lanes[c] += (uint16_t)(r[b + c] + r[src_stride + b + c]);
                sum = _mm_load_si128((const __m128i*)lanes);
            } else {
                sum = windowSum<0>(sums + w.first, w.count);
            }
            const Win n = (Win)(rows * w.count);
            if (n != divide.n) {
                divide.set(n, quotients);
                lane_shift = _mm_cvtsi32_si128(divide.shift);
            }
            Uint8* o = out + k * 4;
            if (divide.shift >= 0) {
                const int v = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_srl_epi16(sum, lane_shift), sum));
                std::memcpy(o, &v, 4);
            } else {
                alignas(16) uint16_t lanes[8];
                _mm_store_si128((__m128i*)lanes, sum);
                for (int c = 0; c < 4; ++c) o[c] = divide(lanes[c]);
            }
            ++k;
        }
        return;
    }
#endif
    (void)mx;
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

// One destination row from the work rows r0 and r1, fy eighths of the way
// from r0 to r1 (r1 is r0 when fy is 0: its weights are then 0).
// The bilinear weights are separable, so with SSE2 the two rows are first
// mixed into 16-bit sums (8 - fy) r0 + fy r1 over the `row_len` bytes the
// columns read, and each column then mixes its left and right neighbour:
// the same integer sum as the four weights at once.
template <int BPP>
void Scaler::sampleRow(Uint8* __restrict d, const Uint8* r0, const Uint8* r1, int fy, int dw, int runtime_bpp,
                       size_t row_len)
{
    const size_t bpp = BPP ? BPP : (size_t)runtime_bpp;
    const Column* cols = columns.data();
#if defined(__SSE2__)
    if constexpr (BPP == 4) {
        // fy 0: the left and right bytes interleaved per channel, weighed
        // by (8 - fx, fx) in one multiply-add, / 8 (the vertical weight 8
        // of the one row). Else the same over the mixed rows, / 64.
        const __m128i zero = _mm_setzero_si128();
        if (fy == 0) {
            for (int j = 0; j < dw; ++j) {
                const Column& col = cols[j];
                Uint8* out = d + (size_t)j * 4;
                if (col.fraction == 0) {
                    std::memcpy(out, r0 + col.offset0, 4);  // weight 64 on one pixel: the value
                    continue;
                }
                int a, b;
                std::memcpy(&a, r0 + col.offset0, 4);
                std::memcpy(&b, r0 + col.offset1, 4);
                const __m128i ab = _mm_unpacklo_epi8(_mm_unpacklo_epi8(_mm_cvtsi32_si128(a), _mm_cvtsi32_si128(b)), zero);
                const __m128i v = _mm_srli_epi32(_mm_madd_epi16(ab, _mm_set1_epi32(col.weights)), 3);
                const __m128i v16 = _mm_packs_epi32(v, v);
                const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(v16, v16));
                std::memcpy(out, &bytes, 4);
            }
            return;
        }
        if (mixed_rows.size() < row_len + 8) mixed_rows.resize(row_len + 8);
        uint16_t* __restrict mixed = mixed_rows.data();
        const __m128i w0 = _mm_set1_epi16((short)(8 - fy)), w1 = _mm_set1_epi16((short)fy);
        size_t k = 0;
        for (; k + 16 <= row_len; k += 16) {
            const __m128i a = _mm_loadu_si128((const __m128i*)(r0 + k)), b = _mm_loadu_si128((const __m128i*)(r1 + k));
            const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), w0),
                                             _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), w1));
            const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), w0),
                                             _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), w1));
            _mm_storeu_si128((__m128i*)(mixed + k), lo);
            _mm_storeu_si128((__m128i*)(mixed + k + 8), hi);
        }
        for (; k < row_len; ++k) mixed[k] = (uint16_t)((8 - fy) * r0[k] + fy * r1[k]);
        for (int j = 0; j < dw; ++j) {
            const Column& col = cols[j];
            const __m128i ab = _mm_unpacklo_epi16(_mm_loadl_epi64((const __m128i*)(mixed + col.offset0)),
                                                  _mm_loadl_epi64((const __m128i*)(mixed + col.offset1)));
            const __m128i v = _mm_srli_epi32(_mm_madd_epi16(ab, _mm_set1_epi32(col.weights)), 6);
            const __m128i v16 = _mm_packs_epi32(v, v);
            const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(v16, v16));
            std::memcpy(d + (size_t)j * 4, &bytes, 4);
        }
        return;
    }
#endif
    (void)row_len;
    for (int j = 0; j < dw; ++j) {
        const Column& col = cols[j];
        Uint8* out = d + (size_t)j * bpp;
        const int fx = col.fraction;
        if ((fx | fy) == 0) {
            // Weight 64 on one pixel: the value itself.
            std::memcpy(out, r0 + col.offset0, bpp);
            continue;
        }
        const int w00 = (8 - fy) * (8 - fx), w10 = (8 - fy) * fx, w01 = fy * (8 - fx), w11 = fx * fy;
        for (size_t c = 0; c < bpp; ++c)
            out[c] = (Uint8)((w00 * r0[col.offset0 + c] + w10 * r0[col.offset1 + c] +
                              w01 * r1[col.offset0 + c] + w11 * r1[col.offset1 + c]) >> 6);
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
        columns[j].weights = (int)(sx8 & 7) << 16 | (8 - (int)(sx8 & 7));
    }

    // A window of one pixel averages to the pixel itself: then the work
    // picture is the source. Indices are never averaged.
    const bool filtered = !palette && (mx > 1 || my > 1);
    const Uint8* work = src_buffer;
    size_t wstride = (size_t)src_stride;
    bool direct = false;  // work rows are the destination rows themselves
    enum { Short, Narrow, Wide, Huge } sums = Narrow;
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
        else if ((long long)mx * my <= 257)
            sums = Short;
    }
    size_t sampled_bytes = 0;  // of a work row, up to the last the columns read
    for (const Column& col : columns) sampled_bytes = std::max(sampled_bytes, std::max(col.offset0, col.offset1) + bpp);
    // Two work rows at most are live: the last two the sampler asked for.
    int slot_row[2] = {-1, -1};
    int next_slot = 0;
    auto filter = [&](Uint8* out, int y) {
        const size_t stride = (size_t)src_stride;
        if (sums == Short && bpp == 4)
            filterRow<uint16_t, uint16_t, 4>(out, column_sum16, src_buffer, stride, y, sh, mx, my, bpp);
        else if (sums == Narrow && bpp == 4)
            filterRow<uint16_t, uint32_t, 4>(out, column_sum16, src_buffer, stride, y, sh, mx, my, bpp);
        else if (sums == Short || sums == Narrow)
            filterRow<uint16_t, uint32_t, 0>(out, column_sum16, src_buffer, stride, y, sh, mx, my, bpp);
        else if (sums == Wide)
            filterRow<uint32_t, uint32_t, 0>(out, column_sum32, src_buffer, stride, y, sh, mx, my, bpp);
        else
            filterRow<unsigned long long, unsigned long long, 0>(out, pixel_accum, src_buffer, stride, y, sh, mx,
                                                                 my, bpp);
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
        if (palette) {
            for (int j = 0; j < dw; ++j) std::memcpy(d + (size_t)j * bpp, r0 + columns[j].offset0, (size_t)bpp);
        } else if (bpp == 4) {
            sampleRow<4>(d, r0, r1, fy, dw, bpp, sampled_bytes);
        } else {
            sampleRow<0>(d, r0, r1, fy, dw, bpp, sampled_bytes);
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
