// Turns rectangles of the 16-bit game picture (5-6-5) into a 32-bit screen
// surface with 8-bit fields, the same bytes SDL's own blit would give.
//
// The expansion is learnt from SDL itself when the converter is set up: a
// 5-6-5 pixel's high byte holds red and the top of green, its low byte the
// rest of green and blue, and SDL's blit is two 256-entry tables combined by
// OR. The tables are read from SDL's blit of those 512 values and then
// checked against SDL's blit of all 65536 pixels; an SDL whose expansion
// cannot be written that way leaves the converter unusable (the caller then
// lets SDL convert). Where the screen is x8-r8-g8-b8 and SDL's expansion is
// the one of SDL 2 (red and blue v * 255 / 31, green 4 g + g / 24, the top
// byte set), a vector loop computes it (AVX2 where the CPU has it, else
// SSE2; MORVANE_SIMD=scalar|sse2 narrows it as for the blend loops);
// otherwise the tables are used.
#ifndef MORVANE_PLATFORM_PIXELCONVERTER_H
#define MORVANE_PLATFORM_PIXELCONVERTER_H

#include <SDL/SDL.h>

#include <cstdint>

namespace platform {

class PixelConverter {
public:
    enum class Method { None, Table, Sse2, Avx2 };

    // Prepares the conversion from `from` (16 bits, 5-6-5) to `to` (32 bits,
    // 8-bit fields). False when the formats are not those, or SDL's
    // expansion is not two tables.
    bool setup(const SDL_PixelFormat& from, const SDL_PixelFormat& to);
    // The loop that runs (the methods are in order of width). use() narrows
    // it to a loop no wider than m (for tests and measuring).
    Method method() const { return method_; }
    void use(Method m)
    {
        if (method_ != Method::None && m != Method::None && m < method_) method_ = m;
    }

    // Converts rect (clipped to both surfaces) of `from` into the same place
    // of `to`.
    void convert(const SDL_Surface* from, SDL_Surface* to, const SDL_Rect& rect) const;
    // One row of n pixels.
    void convertRow(const std::uint16_t* src, std::uint32_t* dst, int n) const;
    // One row of n pixels widened k times (1..MAX_REPEAT): each converted
    // pixel, ANDed with `keep`, written k times in a row (n * k pixels).
    // For a window shown at a whole scale, crisp; the rows below are copies.
    static constexpr int MAX_REPEAT = 8;
    void convertRowRepeated(const std::uint16_t* src, std::uint32_t* dst, int n, int k, std::uint32_t keep) const;

    // SDL 2's expansion of one 5-6-5 pixel to x8-r8-g8-b8, written out.
    static std::uint32_t sdl2Expansion(std::uint16_t p);

private:
    std::uint32_t high_[256] = {};
    std::uint32_t low_[256] = {};
    Method method_ = Method::None;
};

}  // namespace platform

#endif
