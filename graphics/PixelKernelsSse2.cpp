// The SSE2 form of the row loops: eight pixels a register.
#include "graphics/PixelKernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstring>

namespace {

// Each member wraps one register operation under the name the AVX2 and AVX-512 structs also use,
// so vectorKernels can be instantiated with any of the three. A change of meaning here has to be
// made in the others too, or the forms stop agreeing.
struct Sse2 {
    using R = __m128i;
    static const int N = 8;
    static R load(const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(uint16_t* p, R v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static R loadBytes(const uint8_t* p)
    {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
    }
    // packus clamps each signed lane to 0-255. Only the low eight bytes are written, so the bytes
    // after p[7] keep their values.
    static void storeBytes(uint8_t* p, R v)
    {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(v, v));
    }
    static bool bytesZero(const uint8_t* p)
    {
        // Eight bytes, one for each pixel of a register; memcpy makes the read valid at any
        // alignment.
        uint64_t x;
        std::memcpy(&x, p, sizeof x);
        return x == 0;
    }
    // Bit k set where byte p[k] is not 0, for 64 bytes.
    static uint64_t nonZero64(const uint8_t* p)
    {
        const __m128i z = _mm_setzero_si128();
        uint64_t zero = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
            // Each round yields 16 bits, set where a byte is zero. They are widened to 64 bits
            // before the shift, which reaches 48 in the last round.
            zero |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, z)))) << (16 * k);
        }
        return ~zero;
    }
    static bool zero256(const uint8_t* p)
    {
        const __m128i* q = reinterpret_cast<const __m128i*>(p);
        __m128i x = _mm_loadu_si128(q);
        // A bit set anywhere in the 256 bytes survives the OR, so one comparison at the end
        // settles them all.
        for (int k = 1; k < 16; ++k) x = _mm_or_si128(x, _mm_loadu_si128(q + k));
        return _mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_setzero_si128())) == 0xFFFF;
    }
    static R set1(int x) { return _mm_set1_epi16(static_cast<short>(x)); }
    static R add(R a, R b) { return _mm_add_epi16(a, b); }
    static R sub(R a, R b) { return _mm_sub_epi16(a, b); }
    static R mullo(R a, R b) { return _mm_mullo_epi16(a, b); }
    static R srai(R a, int k) { return _mm_srai_epi16(a, k); }
    static R srli(R a, int k) { return _mm_srli_epi16(a, k); }
    static R srlv(R a, int k) { return _mm_srl_epi16(a, _mm_cvtsi32_si128(k)); }
    static R slli(R a, int k) { return _mm_slli_epi16(a, k); }
    static R andv(R a, R b) { return _mm_and_si128(a, b); }
    static R orv(R a, R b) { return _mm_or_si128(a, b); }
    static R xorv(R a, R b) { return _mm_xor_si128(a, b); }
    // The comparison is signed: a lane of 0x8000 or more counts as negative. True lanes become all
    // ones, ready for use as a mask.
    static R cmpgt(R a, R b) { return _mm_cmpgt_epi16(a, b); }
    static R minv(R a, R b) { return _mm_min_epi16(a, b); }
    // Lane by lane num / den truncated, num at most 8160 and den 1-255: the
    // rounded float quotient is never close enough to the next integer to
    // cross it, so truncating it gives the integer quotient.
    static R divide(R num, R den)
    {
        const R z = _mm_setzero_si128();
        // Interleaving with zero widens the lanes to 32 bits for the float conversion. For example
        // 8159 / 255 is about 31.996 and truncates to 31, while 8160 / 255 gives exactly 32. A den
        // of 0 yields no usable quotient.
        const __m128 lo = _mm_div_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(num, z)),
                                     _mm_cvtepi32_ps(_mm_unpacklo_epi16(den, z)));
        const __m128 hi = _mm_div_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(num, z)),
                                     _mm_cvtepi32_ps(_mm_unpackhi_epi16(den, z)));
        return _mm_packs_epi32(_mm_cvttps_epi32(lo), _mm_cvttps_epi32(hi));
    }
};

#include "graphics/PixelKernelsVector.inc"

constexpr PixelKernels sse2_kernels = vectorKernels<Sse2>(SimdLevel::Sse2);

}  // namespace

const PixelKernels* sse2PixelKernels() { return &sse2_kernels; }

#else

const PixelKernels* sse2PixelKernels() { return nullptr; }

#endif
