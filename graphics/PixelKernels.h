// The row loops under every 16-bit blend of the program, in three forms: the
// plain C++ form (the reference every other form must match byte for byte),
// SSE2 (always there on x86-64), AVX2 and AVX-512 (F and BW). The widest
// form the CPU has is chosen once, at the first use;
// MORVANE_SIMD=scalar|sse2|avx2|avx512 in the environment forces one (for
// tests and measurement).
//
// Pixels are RGB565. A weight w is 0-32 and mixes channel by channel as
// d + floor((s - d) * w / 32), which is what blendRgb565 computes.
#pragma once

#include "platform/SimdLevel.h"

#include <cstdint>

using platform::simdLevelName;

struct PixelKernels {
    SimdLevel level;
    // d[i] mixed with s[i] at weight (alpha * sa[i]) >> 11, alpha 0-256.
    void (*blendLayer)(uint16_t* d, const uint16_t* s, const uint8_t* sa, int n, int alpha);
    // blendLayer over `rows` rows of n pixels; each pitch is the distance in
    // bytes from one row to the next.
    void (*blendLayerRows)(uint16_t* d, long d_pitch, const uint16_t* s, long s_pitch, const uint8_t* sa,
                           long sa_pitch, int n, int rows, int alpha);
    // Glyph coverage g[i] laid into a layer picture and its alpha plane: the
    // alpha becomes the union of both, the colour is mixed at g * 32 / alpha.
    void (*glyphIntoLayer)(uint16_t* d, uint8_t* da, const uint8_t* g, int n, uint16_t color);
    // Glyph coverage drawn straight onto a 16-bit picture at weight g >> loss.
    void (*glyphOnto)(uint16_t* d, const uint8_t* g, int n, uint16_t color, int loss);
    // out[i] = before[i] mixed with after[i] at one weight (0-32).
    void (*crossfade)(uint16_t* out, const uint16_t* before, const uint16_t* after, int n, int w);
    // The mask wipe: m[i] & 31 is the mask's level. Where v <= m the result is
    // before; otherwise after at weight 31 (hard) or min(v - m, 31) (soft).
    void (*maskWipe)(uint16_t* out, const uint16_t* before, const uint16_t* after, const uint16_t* m,
                     int n, int v, bool soft);
    // Each pixel becomes table[(77 R8 + 151 G8 + 28 B8) >> 8], the 8-bit
    // channels being the 565 fields shifted up (R << 3, G << 2, B << 3).
    void (*monochrome)(uint16_t* p, int n, const uint16_t table[256]);
    // Each pixel XOR bits.
    void (*negative)(uint16_t* p, int n, uint16_t bits);
};

// The kernels in use.
const PixelKernels& pixelKernels();

// What a MORVANE_SIMD value (nullptr or "" when unset) chooses: the widest
// form the CPU has, or the one named if it has it (a message on stderr when
// the name is unknown or the form missing).
const PixelKernels& choosePixelKernels(const char* forced);

// The kernels of one form, or nullptr when this CPU (or this build) has not
// got it.
const PixelKernels* pixelKernelsOf(SimdLevel level);

// Makes `level` the one in use (tests and benchmarks); false, and nothing
// changed, when it is not available.
bool usePixelKernels(SimdLevel level);


// The forms as each file builds them (nullptr off x86-64).
const PixelKernels& scalarPixelKernels();
const PixelKernels* sse2PixelKernels();
const PixelKernels* avx2PixelKernels();
const PixelKernels* avx512PixelKernels();
