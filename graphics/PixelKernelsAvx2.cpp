// The AVX2 form of the row loops: sixteen pixels a register. This file alone
// is compiled for AVX2 (on x86-64); nothing in it is used before the CPU has
// been asked whether it has AVX2. It includes no header that defines
// functions of its own, so no copy compiled for AVX2 can stand in for one
// used elsewhere.
#include "graphics/PixelKernels.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace {

struct Avx2 {
    using R = __m256i;
    static const int N = 16;
    static R load(const uint16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void store(uint16_t* p, R v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static R loadBytes(const uint8_t* p)
    {
        return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    static void storeBytes(uint8_t* p, R v)
    {
        // packus works within each 128-bit half: the two useful quarters are
        // brought together before the store.
        const R packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(packed));
    }
    static bool bytesZero(const uint8_t* p)
    {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        return _mm_testz_si128(x, x) != 0;
    }
    // Bit k set where byte p[k] is not 0, for 64 bytes.
    static uint64_t nonZero64(const uint8_t* p)
    {
        const __m256i z = _mm256_setzero_si256();
        const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        const uint64_t zero = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, z))) |
                              static_cast<uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, z)))) << 32;
        return ~zero;
    }
    static bool zero256(const uint8_t* p)
    {
        const __m256i* q = reinterpret_cast<const __m256i*>(p);
        __m256i x = _mm256_loadu_si256(q);
        for (int k = 1; k < 8; ++k) x = _mm256_or_si256(x, _mm256_loadu_si256(q + k));
        return _mm256_testz_si256(x, x) != 0;
    }
    static R set1(int x) { return _mm256_set1_epi16(static_cast<short>(x)); }
    static R add(R a, R b) { return _mm256_add_epi16(a, b); }
    static R sub(R a, R b) { return _mm256_sub_epi16(a, b); }
    static R mullo(R a, R b) { return _mm256_mullo_epi16(a, b); }
    static R srai(R a, int k) { return _mm256_srai_epi16(a, k); }
    static R srli(R a, int k) { return _mm256_srli_epi16(a, k); }
    static R srlv(R a, int k) { return _mm256_srl_epi16(a, _mm_cvtsi32_si128(k)); }
    static R slli(R a, int k) { return _mm256_slli_epi16(a, k); }
    static R andv(R a, R b) { return _mm256_and_si256(a, b); }
    static R orv(R a, R b) { return _mm256_or_si256(a, b); }
    static R xorv(R a, R b) { return _mm256_xor_si256(a, b); }
    static R cmpgt(R a, R b) { return _mm256_cmpgt_epi16(a, b); }
    static R minv(R a, R b) { return _mm256_min_epi16(a, b); }
    // As in the SSE2 form; unpack and pack both work within 128-bit halves,
    // so together they keep the lanes in order.
    static R divide(R num, R den)
    {
        const R z = _mm256_setzero_si256();
        const __m256 lo = _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_unpacklo_epi16(num, z)),
                                        _mm256_cvtepi32_ps(_mm256_unpacklo_epi16(den, z)));
        const __m256 hi = _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_unpackhi_epi16(num, z)),
                                        _mm256_cvtepi32_ps(_mm256_unpackhi_epi16(den, z)));
        return _mm256_packs_epi32(_mm256_cvttps_epi32(lo), _mm256_cvttps_epi32(hi));
    }
};

#include "graphics/PixelKernelsVector.inc"

constexpr PixelKernels avx2_kernels = vectorKernels<Avx2>(SimdLevel::Avx2);

}  // namespace

const PixelKernels* avx2PixelKernels() { return &avx2_kernels; }

#else

const PixelKernels* avx2PixelKernels() { return nullptr; }

#endif
