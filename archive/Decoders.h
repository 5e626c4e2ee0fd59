// Sizes that the decoders and the archive readers must agree on.
#pragma once

#include <cstdint>

namespace decoders {

// SPB images become 24-bit BMP files whose rows are padded to 4 bytes.
inline uint64_t spbStride(uint32_t width) { return uint64_t(width) * 3 + (width & 3); }
inline uint64_t spbBmpSize(uint32_t width, uint32_t height) { return spbStride(width) * height + 54; }

// The fewest bits a well-formed SPB stream spends on a picture: each of the
// three planes opens with 8 raw bits, then 3 bits for every group of 4 samples.
inline uint64_t spbMinimumBits(uint32_t width, uint32_t height)
{
    uint64_t samples = uint64_t(width) * height;
    uint64_t groups = samples > 1 ? (samples - 1 + 3) / 4 : 0;
    return 3 * (8 + 3 * groups);
}

// The most bytes an LZSS stream of `bytes` bytes can produce: a copy token of
// 13 bits gives at most 17 bytes.
inline uint64_t lzssMaximumOutput(uint64_t bytes) { return (bytes * 8 / 13 + 1) * 17; }

}  // namespace decoders
