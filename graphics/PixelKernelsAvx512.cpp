// The AVX-512 form of the row loops: thirty-two pixels a register (AVX-512F
// and BW). As with the AVX2 form, this file alone is compiled for it and
// nothing in it runs before the CPU has said it has both; it includes no
// header that defines functions of its own.
#include "graphics/PixelKernels.h"

#if defined(__AVX512F__) && defined(__AVX512BW__)
#include <immintrin.h>

namespace {

struct Avx512 {
    using R = __m512i;
    static const int N = 32;
    static R load(const uint16_t* p) { return _mm512_loadu_si512(p); }
    static void store(uint16_t* p, R v) { _mm512_storeu_si512(p, v); }
    static R loadBytes(const uint8_t* p)
    {
        return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    }
    // The lanes hold 0-255 here, so keeping their low bytes is the unsigned
    // saturation the narrower forms use. (The zero-masked forms of the
    // conversions, with every lane kept, are the plain ones without the
    // undefined merge source that GCC 12 warns about.)
    static void storeBytes(uint8_t* p, R v)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm512_maskz_cvtepi16_epi8(~__mmask32{0}, v));
    }
    static bool bytesZero(const uint8_t* p)
    {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        return _mm256_testz_si256(x, x) != 0;
    }
    // Bit k set where byte p[k] is not 0, for 64 bytes.
    static uint64_t nonZero64(const uint8_t* p)
    {
        const __m512i x = _mm512_loadu_si512(p);
        return _mm512_test_epi8_mask(x, x);
    }
    static bool zero256(const uint8_t* p)
    {
        const __m512i x = _mm512_or_si512(_mm512_or_si512(_mm512_loadu_si512(p), _mm512_loadu_si512(p + 64)),
                                          _mm512_or_si512(_mm512_loadu_si512(p + 128), _mm512_loadu_si512(p + 192)));
        return _mm512_test_epi8_mask(x, x) == 0;
    }
    static R set1(int x) { return _mm512_set1_epi16(static_cast<short>(x)); }
    static R add(R a, R b) { return _mm512_add_epi16(a, b); }
    static R sub(R a, R b) { return _mm512_sub_epi16(a, b); }
    static R mullo(R a, R b) { return _mm512_mullo_epi16(a, b); }
    static R srai(R a, int k) { return _mm512_srai_epi16(a, k); }
    static R srli(R a, int k) { return _mm512_srli_epi16(a, k); }
    static R srlv(R a, int k) { return _mm512_srl_epi16(a, _mm_cvtsi32_si128(k)); }
    static R slli(R a, int k) { return _mm512_slli_epi16(a, k); }
    static R andv(R a, R b) { return _mm512_and_si512(a, b); }
    static R orv(R a, R b) { return _mm512_or_si512(a, b); }
    static R xorv(R a, R b) { return _mm512_xor_si512(a, b); }
    static R cmpgt(R a, R b) { return _mm512_movm_epi16(_mm512_cmpgt_epi16_mask(a, b)); }
    static R minv(R a, R b) { return _mm512_min_epi16(a, b); }
    // As in the SSE2 form; unpack and pack work within 128-bit quarters, so
    // together they keep the lanes in order.
    static R divide(R num, R den)
    {
        const R z = _mm512_setzero_si512();
        const __mmask16 all = ~__mmask16{0};
        const __m512 lo = _mm512_div_ps(_mm512_maskz_cvtepi32_ps(all, _mm512_unpacklo_epi16(num, z)),
                                        _mm512_maskz_cvtepi32_ps(all, _mm512_unpacklo_epi16(den, z)));
        const __m512 hi = _mm512_div_ps(_mm512_maskz_cvtepi32_ps(all, _mm512_unpackhi_epi16(num, z)),
                                        _mm512_maskz_cvtepi32_ps(all, _mm512_unpackhi_epi16(den, z)));
        return _mm512_packs_epi32(_mm512_maskz_cvttps_epi32(all, lo), _mm512_maskz_cvttps_epi32(all, hi));
    }
};

#include "graphics/PixelKernelsVector.inc"

constexpr PixelKernels avx512_kernels = vectorKernels<Avx512>(SimdLevel::Avx512);

}  // namespace

const PixelKernels* avx512PixelKernels() { return &avx512_kernels; }

#else

const PixelKernels* avx512PixelKernels() { return nullptr; }

#endif
