/*
 * Expands 16-bit 5-6-5 pixels to 32 bits with exactly the values SDL's own blit gives. Setup has
 * SDL convert all 65536 possible pixels, splits the result into two 256-entry tables and proves
 * that they rebuild it. The vector loops compute a fixed formula instead, so they are chosen only
 * when SDL's result equals that formula for every pixel. Row conversion then runs the widest
 * chosen loop and finishes with narrower ones and the tables, all agreeing bit for bit. Setup must
 * therefore succeed before a row is converted; only the whole-surface call checks that it did.
 */
#include "platform/PixelConverter.h"

#include "platform/SimdLevel.h"

#include <algorithm>
#include <vector>

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// The target attribute lets single functions use AVX2 in a build that doesn't assume it, so this
// says only that the code exists. The CPU is still asked at run time.
#define MORVANE_CONVERT_AVX2 1
#endif

namespace platform {

namespace {

constexpr Uint32 RED565 = 0xF800, GREEN565 = 0x07E0, BLUE565 = 0x001F;

// Every 5-6-5 value through SDL's blit into a surface of `to`'s format.
bool sdlExpansion(const SDL_PixelFormat& to, std::vector<std::uint32_t>* out)
{
    // Row y, column x holds the pixel y << 8 | x, so 0x1234 sits in row 0x12, column 0x34, and its
    // expansion lands at index 0x1234 of `out`. On failure `out` is left as it was.
    SDL_Surface* all = SDL_CreateRGBSurface(SDL_SWSURFACE, 256, 256, 16, RED565, GREEN565, BLUE565, 0);
    SDL_Surface* wide = SDL_CreateRGBSurface(SDL_SWSURFACE, 256, 256, 32, to.Rmask, to.Gmask, to.Bmask, to.Amask);
    bool ok = all && wide;
    if (ok) {
        for (int y = 0; y < 256; y++) {
            auto* row = reinterpret_cast<Uint16*>(static_cast<Uint8*>(all->pixels) + y * all->pitch);
            for (int x = 0; x < 256; x++) row[x] = static_cast<Uint16>(y << 8 | x);
        }
        // Bits the blit leaves alone read as zero, so they can't vary between entries.
        SDL_FillRect(wide, nullptr, 0);
        ok = SDL_BlitSurface(all, nullptr, wide, nullptr) == 0;
    }
    if (ok) {
        out->resize(65536);
        for (int y = 0; y < 256; y++) {
            // Rows are found by pitch, which may be wider than 256 pixels; `out` has no gaps.
            const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(wide->pixels) + y * wide->pitch);
            std::copy(row, row + 256, out->begin() + y * 256);
        }
    }
    if (all) SDL_FreeSurface(all);
    if (wide) SDL_FreeSurface(wide);
    return ok;
}

// True when red, green and blue are each eight adjacent bits, at any position: 0x00FF0000 shifted
// down by its 16 trailing zeros is 0xFF. Zero is ruled out first because __builtin_ctz is
// undefined for it. Alpha isn't looked at.
bool eightBitFields(const SDL_PixelFormat& f)
{
    for (Uint32 mask : {f.Rmask, f.Gmask, f.Bmask})
        if (mask == 0 || (mask >> __builtin_ctz(mask)) != 0xFF) return false;
    return true;
}

#if defined(__SSE2__)
// Eight pixels: red and blue v * 255 / 31 = 8 v + 7 v / 31 (7 v / 31 as
// v * 29 / 128, the same for every v < 32), green 4 g + g / 24 (g * 43 /
// 1024, the same for every g < 64), the top byte set.
inline void expand8(const std::uint16_t* src, std::uint32_t* dst)
{
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i five = _mm_set1_epi16(31);
    const __m128i r5 = _mm_srli_epi16(p, 11);
    const __m128i b5 = _mm_and_si128(p, five);
    const __m128i g6 = _mm_and_si128(_mm_srli_epi16(p, 5), _mm_set1_epi16(63));
    const __m128i k29 = _mm_set1_epi16(29);
    // The products fit in 16-bit lanes: at most 31 * 29 = 899 here and 63 * 43 = 2709 for green.
    const __m128i r8 = _mm_add_epi16(_mm_slli_epi16(r5, 3), _mm_srli_epi16(_mm_mullo_epi16(r5, k29), 7));
    const __m128i b8 = _mm_add_epi16(_mm_slli_epi16(b5, 3), _mm_srli_epi16(_mm_mullo_epi16(b5, k29), 7));
    const __m128i g8 = _mm_add_epi16(_mm_slli_epi16(g6, 2), _mm_srli_epi16(_mm_mullo_epi16(g6, _mm_set1_epi16(43)), 10));
    const __m128i gb = _mm_or_si128(_mm_slli_epi16(g8, 8), b8);
    const __m128i ar = _mm_or_si128(r8, _mm_set1_epi16(static_cast<short>(0xFF00)));
    // Interleaving puts the green-blue word below the alpha-red word, which makes 0xAARRGGBB in
    // each 32-bit pixel.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_unpacklo_epi16(gb, ar));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4), _mm_unpackhi_epi16(gb, ar));
}
#endif

#if defined(MORVANE_CONVERT_AVX2)
// The same for 16 pixels a step; only called once the CPU said it has AVX2.
// Pixels 0-7 of the 16 at src into *first, 8-15 into *second.
__attribute__((target("avx2"), always_inline)) inline void expand16Avx2(const std::uint16_t* src, __m256i* first,
                                                                          __m256i* second)
{
    const __m256i five = _mm256_set1_epi16(31), six = _mm256_set1_epi16(63);
    const __m256i k29 = _mm256_set1_epi16(29), k43 = _mm256_set1_epi16(43);
    const __m256i alpha = _mm256_set1_epi16(static_cast<short>(0xFF00));
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    const __m256i r5 = _mm256_srli_epi16(p, 11);
    const __m256i b5 = _mm256_and_si256(p, five);
    const __m256i g6 = _mm256_and_si256(_mm256_srli_epi16(p, 5), six);
    const __m256i r8 = _mm256_add_epi16(_mm256_slli_epi16(r5, 3), _mm256_srli_epi16(_mm256_mullo_epi16(r5, k29), 7));
    const __m256i b8 = _mm256_add_epi16(_mm256_slli_epi16(b5, 3), _mm256_srli_epi16(_mm256_mullo_epi16(b5, k29), 7));
    const __m256i g8 = _mm256_add_epi16(_mm256_slli_epi16(g6, 2), _mm256_srli_epi16(_mm256_mullo_epi16(g6, k43), 10));
    const __m256i gb = _mm256_or_si256(_mm256_slli_epi16(g8, 8), b8);
    const __m256i ar = _mm256_or_si256(r8, alpha);
    // Unpacking works within each half: pixels 0-3 and 8-11, then 4-7 and 12-15.
    const __m256i lo = _mm256_unpacklo_epi16(gb, ar), hi = _mm256_unpackhi_epi16(gb, ar);
    *first = _mm256_permute2x128_si256(lo, hi, 0x20);
    *second = _mm256_permute2x128_si256(lo, hi, 0x31);
}

// Converts whole groups of 16 only. The last n & 15 pixels are left to the caller, which goes on
// from n & ~15.
__attribute__((target("avx2"))) void expandRowAvx2(const std::uint16_t* src, std::uint32_t* dst, int n)
{
    for (int x = 0; x + 16 <= n; x += 16) {
        __m256i first, second;
        expand16Avx2(src + x, &first, &second);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), first);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x + 8), second);
    }
}

// The same, each pixel ANDed with `keep` and written k times: the eight
// pixels of a register go out as k registers, register b holding pixels
// (8 b + i) / k.
__attribute__((target("avx2"))) void expandRowRepeatedAvx2(const std::uint16_t* src, std::uint32_t* dst, int n, int k,
                                                           std::uint32_t keep)
{
    alignas(32) std::int32_t order[PixelConverter::MAX_REPEAT][8];
    // With k = 3 the registers pick pixels 0 0 0 1 1 1 2 2, then 2 3 3 3 4 4 4 5, then 5 5 6 6 6 7
    // 7 7. `order` has MAX_REPEAT rows, so k must not exceed it.
    for (int b = 0; b < k; b++)
        for (int i = 0; i < 8; i++) order[b][i] = (8 * b + i) / k;
    __m256i pick[PixelConverter::MAX_REPEAT];
    for (int b = 0; b < k; b++) pick[b] = _mm256_load_si256(reinterpret_cast<const __m256i*>(order[b]));
    const __m256i kept = _mm256_set1_epi32(static_cast<int>(keep));
    for (int x = 0; x + 16 <= n; x += 16) {
        __m256i first, second;
        expand16Avx2(src + x, &first, &second);
        first = _mm256_and_si256(first, kept);
        second = _mm256_and_si256(second, kept);
        std::uint32_t* out = dst + x * k;
        for (int b = 0; b < k; b++)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * b), _mm256_permutevar8x32_epi32(first, pick[b]));
        out += 8 * k;
        for (int b = 0; b < k; b++)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * b), _mm256_permutevar8x32_epi32(second, pick[b]));
    }
}
#endif

// The widest vector loop of the CPU's and the build's, no wider than the
// form MORVANE_SIMD asks for (the one choice of every hand-written loop).
PixelConverter::Method widestVector()
{
    const SimdLevel wanted = wantedSimdLevel();
    if (wanted == SimdLevel::Scalar) return PixelConverter::Method::Table;
#if defined(MORVANE_CONVERT_AVX2)
    if (wanted >= SimdLevel::Avx2 && cpuHas(SimdLevel::Avx2)) return PixelConverter::Method::Avx2;
#endif
#if defined(__SSE2__)
    // No CPU check here: a build with __SSE2__ defined already requires it.
    return PixelConverter::Method::Sse2;
#else
    return PixelConverter::Method::Table;
#endif
}

}  // namespace

// Full green gives 252 + 2 = 254, not 255. For 0x8410 the fields are 16, 32 and 16, which become
// 131, 129 and 131: 0xFF838183.
std::uint32_t PixelConverter::sdl2Expansion(std::uint16_t p)
{
    const std::uint32_t r = p >> 11, g = (p >> 5) & 63, b = p & 31;
    return 0xFF000000u | (r * 255 / 31) << 16 | (4 * g + g / 24) << 8 | (b * 255 / 31);
}

bool PixelConverter::setup(const SDL_PixelFormat& from, const SDL_PixelFormat& to)
{
    // Cleared first, so that after any failed return `convert` does nothing.
    method_ = Method::None;
    if (from.BitsPerPixel != 16 || from.Rmask != RED565 || from.Gmask != GREEN565 || from.Bmask != BLUE565) return false;
    if (to.BitsPerPixel != 32 || to.BytesPerPixel != 4 || !eightBitFields(to)) return false;
    std::vector<std::uint32_t> sdl;
    if (!sdlExpansion(to, &sdl)) return false;
    // Green straddles the two bytes, yet an OR can still join its halves: in the formula g / 24
    // depends only on the upper three bits, since 24 is a multiple of 8. Thus 0x8410 is 0xFF838100
    // | 0xFF000083.
    for (int i = 0; i < 256; i++) {
        high_[i] = sdl[i << 8];
        low_[i] = sdl[i];
    }
    bool separable = true, sdl2 = to.Rmask == 0xFF0000 && to.Gmask == 0xFF00 && to.Bmask == 0xFF;
    for (int p = 0; p < 65536; p++) {
        separable = separable && sdl[p] == (high_[p >> 8] | low_[p & 0xFF]);
        sdl2 = sdl2 && sdl[p] == sdl2Expansion(static_cast<std::uint16_t>(p));
    }
    if (!separable) return false;
    // Another channel order or other rounding still works, through the tables.
    method_ = sdl2 ? widestVector() : Method::Table;
    return true;
}

void PixelConverter::convertRow(const std::uint16_t* src, std::uint32_t* dst, int n) const
{
    int x = 0;
#if defined(MORVANE_CONVERT_AVX2)
    if (method_ == Method::Avx2) {
        expandRowAvx2(src, dst, n);
        // Of 29 pixels, AVX2 takes 16, SSE2 the next 8 and the tables the last 5.
        x = n & ~15;
    }
#endif
#if defined(__SSE2__)
    if (method_ == Method::Sse2 || method_ == Method::Avx2)
        for (; x + 8 <= n; x += 8) expand8(src + x, dst + x);
#endif
    for (; x < n; x++) dst[x] = high_[src[x] >> 8] | low_[src[x] & 0xFF];
}

// `dst` needs room for n * k pixels. Without AVX2 the whole row goes through the spreading step
// below.
void PixelConverter::convertRowRepeated(const std::uint16_t* src, std::uint32_t* dst, int n, int k,
                                        std::uint32_t keep) const
{
    if (k < 1 || k > MAX_REPEAT || n <= 0) return;
    int x = 0;
#if defined(MORVANE_CONVERT_AVX2)
    if (method_ == Method::Avx2) {
        expandRowRepeatedAvx2(src, dst, n, k, keep);
        x = n & ~15;
    }
#endif
    // The rest converted into the end of its widened stretch, then spread
    // from the left: no write reaches a converted pixel not yet read.
    const int rest = n - x;
    std::uint32_t* out = dst + x * k;
    std::uint32_t* tail = out + rest * (k - 1);
    convertRow(src + x, tail, rest);
    for (int i = 0; i < rest; i++) {
        // Copied out before writing, because the last pixel's own copies cover its place in
        // `tail`. With rest = 3 and k = 2, pixels wait in slots 3 to 5; the second writes slots 2
        // and 3, and slot 3 was already read.
        const std::uint32_t v = tail[i] & keep;
        for (int c = 0; c < k; c++) out[i * k + c] = v;
    }
}

// The same rectangle is used in both surfaces, cut to what both hold: x = -4 with w = 10 converts
// columns 0 to 5. The surfaces must have the formats given to `setup`, as they aren't compared
// again here. If a lock fails nothing is converted, and the caller isn't told.
void PixelConverter::convert(const SDL_Surface* from, SDL_Surface* to, const SDL_Rect& rect) const
{
    if (method_ == Method::None || !from || !to) return;
    const int x0 = std::max<int>(rect.x, 0), y0 = std::max<int>(rect.y, 0);
    const int x1 = std::min({rect.x + rect.w, from->w, to->w});
    const int y1 = std::min({rect.y + rect.h, from->h, to->h});
    if (x1 <= x0 || y1 <= y0) return;
    const bool lock_from = SDL_MUSTLOCK(from), lock_to = SDL_MUSTLOCK(to);
    if (lock_from && SDL_LockSurface(const_cast<SDL_Surface*>(from)) < 0) return;
    if (lock_to && SDL_LockSurface(to) < 0) {
        // The source lock is already held here and must be given back.
        if (lock_from) SDL_UnlockSurface(const_cast<SDL_Surface*>(from));
        return;
    }
    for (int y = y0; y < y1; y++) {
        const auto* src = reinterpret_cast<const std::uint16_t*>(static_cast<const Uint8*>(from->pixels) + y * from->pitch);
        auto* dst = reinterpret_cast<std::uint32_t*>(static_cast<Uint8*>(to->pixels) + y * to->pitch);
        convertRow(src + x0, dst + x0, x1 - x0);
    }
    if (lock_to) SDL_UnlockSurface(to);
    if (lock_from) SDL_UnlockSurface(const_cast<SDL_Surface*>(from));
}

}  // namespace platform
