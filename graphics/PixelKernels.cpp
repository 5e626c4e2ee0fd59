// The plain C++ row loops (the reference form) and the choice of the form in
// use.
#include "graphics/PixelKernels.h"

#include "graphics/AnimationInfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

void blendLayerScalar(uint16_t* d, const uint16_t* s, const uint8_t* sa, int n, int alpha)
{
    for (int i = 0; i < n; ++i) {
        // Two 8-bit alphas are reduced to a five-bit weight: 255 * 255 >> 11 is 31, and 128 * 255
        // >> 11 is 15.
        const Uint32 w = (Uint32)(alpha * sa[i]) >> 11;
        // Fully transparent pixels (most of a text layer) leave d as is.
        if (w) d[i] = blendRgb565(d[i], s[i], w);
    }
}

void blendLayerRowsScalar(uint16_t* d, long d_pitch, const uint16_t* s, long s_pitch, const uint8_t* sa,
                          long sa_pitch, int n, int rows, int alpha)
{
    // Pitches are in bytes, so the row pointers are stepped as byte pointers before being cast
    // back to 16-bit pixels.
    for (int j = 0; j < rows; ++j)
        blendLayerScalar((uint16_t*)((uint8_t*)d + j * d_pitch), (const uint16_t*)((const uint8_t*)s + j * s_pitch),
                         sa + j * sa_pitch, n, alpha);
}

void glyphIntoLayerScalar(uint16_t* d, uint8_t* da, const uint8_t* g, int n, uint16_t color)
{
    for (int j = 0; j < n; ++j) {
        const Uint32 c = g[j];
        // The union of both alphas; never 0, so the division below is safe.
        const Uint32 na = (((255 - c) * (255 - da[j])) ^ 0xFF00) >> 8;
        da[j] = (Uint8)na;
        // The weight is the glyph's share of the combined alpha. For c = 128 over an empty pixel,
        // na is 129 and the weight 31; over da = 128, na is 192 and the weight 21, so more of the
        // old colour stays.
        d[j] = blendRgb565(d[j], color, c * 32 / na);
    }
}

void glyphOntoScalar(uint16_t* d, const uint8_t* g, int n, uint16_t color, int loss)
{
    for (int j = 0; j < n; ++j) d[j] = blendRgb565(d[j], color, (Uint32)g[j] >> loss);
}

void crossfadeScalar(uint16_t* out, const uint16_t* before, const uint16_t* after, int n, int w)
{
    for (int x = 0; x < n; ++x) out[x] = blendRgb565(before[x], after[x], (Uint32)w);
}

void maskWipeScalar(uint16_t* out, const uint16_t* before, const uint16_t* after, const uint16_t* m,
                    int n, int v, bool soft)
{
    const Uint32 uv = (Uint32)v;
    for (int x = 0; x < n; ++x) {
        // The mask's level is its lowest five bits, the blue part of an RGB565 pixel.
        const Uint32 level = m[x] & 31u;
        Uint32 weight;
        // This test comes first because uv - level is unsigned and would wrap to a huge number.
        // For level 5 in the soft form, v = 20 gives weight 15, and v = 40 gives 35, held to 31.
        if (uv <= level)
            weight = 0;
        else if (!soft)
            weight = 31;
        else
            weight = (uv - level < 32) ? uv - level : 31;
        out[x] = blendRgb565(before[x], after[x], weight);
    }
}

void monochromeScalar(uint16_t* p, int n, const uint16_t table[256])
{
    for (int x = 0; x < n; ++x) {
        const Uint32 r = (Uint32)(p[x] >> 11) << 3;
        const Uint32 g = (Uint32)((p[x] >> 5) & 63) << 2;
        const Uint32 b = (Uint32)(p[x] & 31) << 3;
        // The three factors add up to 256, so the shift yields a weighted mean. White comes in as
        // 248, 252 and 248 and gives 250, well inside the table.
        p[x] = table[(77 * r + 151 * g + 28 * b) >> 8];
    }
}

void negativeScalar(uint16_t* p, int n, uint16_t bits)
{
    // Applying the same bits a second time restores the picture.
    for (int x = 0; x < n; ++x) p[x] ^= bits;
}

const PixelKernels scalar_kernels = {SimdLevel::Scalar, blendLayerScalar, blendLayerRowsScalar,
                                     glyphIntoLayerScalar, glyphOntoScalar, crossfadeScalar,
                                     maskWipeScalar, monochromeScalar, negativeScalar};

const PixelKernels*& current()
{
    // The environment is read once, on first use. Returning the pointer by reference lets
    // usePixelKernels replace the choice later.
    static const PixelKernels* in_use = &choosePixelKernels(std::getenv("MORVANE_SIMD"));
    return in_use;
}

}  // namespace

const PixelKernels& choosePixelKernels(const char* forced)
{
    const PixelKernels* best = &scalar_kernels;
    // The list runs from the narrowest to the widest form, so the last one available wins; the
    // scalar form remains if none is.
    for (SimdLevel l : {SimdLevel::Sse2, SimdLevel::Avx2, SimdLevel::Avx512})
        if (const PixelKernels* k = pixelKernelsOf(l)) best = k;
    if (!forced || !*forced) return *best;
    // A known name that cannot run here and an unknown one both fall back to the best form, with
    // different messages.
    if (SimdLevel named; platform::simdLevelNamed(forced, &named)) {
        if (const PixelKernels* k = pixelKernelsOf(named)) return *k;
        std::fprintf(stderr, "MORVANE_SIMD=%s: not available here, using %s\n", forced,
                     simdLevelName(best->level));
        return *best;
    }
    std::fprintf(stderr, "MORVANE_SIMD=%s: unknown (scalar, sse2, avx2 or avx512), using %s\n", forced,
                 simdLevelName(best->level));
    return *best;
}

const PixelKernels& scalarPixelKernels() { return scalar_kernels; }

const PixelKernels* pixelKernelsOf(SimdLevel level)
{
    // The processor is asked first, so a form it cannot execute is never handed out. Null can also
    // come from the calls below, and callers have to test for it.
    if (!platform::cpuHas(level)) return nullptr;
    switch (level) {
    case SimdLevel::Scalar: return &scalar_kernels;
    case SimdLevel::Sse2: return sse2PixelKernels();
    case SimdLevel::Avx2: return avx2PixelKernels();
    case SimdLevel::Avx512: return avx512PixelKernels();
    }
    return nullptr;
}

const PixelKernels& pixelKernels() { return *current(); }

bool usePixelKernels(SimdLevel level)
{
    const PixelKernels* k = pixelKernelsOf(level);
    // On failure the form already in use stays in place.
    if (!k) return false;
    current() = k;
    return true;
}
