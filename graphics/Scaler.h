// The engine's own picture shrinker: a box filter at source resolution
// (window = the integer shrink ratio) followed by bilinear sampling at
// 1/8-pixel steps. All arithmetic is integer, so results are exact and
// repeatable. Only the work pixels the sampler weighs are filtered. The
// engine keeps one Scaler; its buffers only grow.
#pragma once

#include <SDL/SDL.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class Scaler {
public:
    // Scales a raw picture of bytes_per_pixel (1-4) bytes per pixel. The
    // work buffer must hold work_stride x min(src_height, 2) bytes: the two
    // work rows being sampled. With `palette` the bytes are colour indices,
    // which cannot be averaged: each destination pixel takes its nearest
    // source pixel instead (no work buffer needed). The destination's
    // padding bytes come out 0. Invalid sizes or strides leave the
    // destination untouched.
    void resizeImage(Uint8* dst_buffer, int dst_width, int dst_height, int dst_stride,
                     const Uint8* src_buffer, int src_width, int src_height, int src_stride,
                     int bytes_per_pixel, Uint8* work_buffer, int work_stride, bool palette);

    // Scales the 32-bit src into the 32-bit dst (sizes from the surfaces).
    // False when either is not a 32-bit surface with pixels.
    bool resizeSurface(SDL_Surface* src, SDL_Surface* dst);

private:
    struct Column {
        size_t offset0, offset1;  // bytes of the left and right neighbour in a work row
        int fraction;             // eighths of the way to the right neighbour
        int weights;              // 8 - fraction in the low 16 bits, fraction in the high
    };
    struct Window {
        size_t first, last;  // bytes of the first and last source pixel averaged
        unsigned count;      // pixels in the window
    };
    struct Reciprocal {
        bool known = false, exact = false;
        int mul = 0, shift = 0;
    };
    template <typename Col, typename Win, int BPP>
    void filterRow(Uint8* out, std::vector<Col>& column_sums, const Uint8* src, size_t src_stride, int y,
                   int sh, unsigned mx, int my, int runtime_bpp);
    const Reciprocal& reciprocalOf(unsigned n);
    template <int BPP>
    void sampleRow(Uint8* d, const Uint8* r0, const Uint8* r1, int fy, int dw, int runtime_bpp, size_t row_len);

    size_t row_bytes = 0;  // of the source picture being scaled
    // Per source byte of a row: the sum over the current row window.
    std::vector<uint16_t> column_sum16;
    std::vector<uint32_t> column_sum32;
    std::vector<unsigned long long> pixel_accum;
    std::vector<Column> columns;  // sampling position of every destination column
    std::vector<uint16_t> mixed_rows;  // two work rows weighed together
    std::vector<Window> windows;  // of the work columns read, in order
    std::vector<size_t> slots;    // per source column: its place among those
    // quotients[n][v] = v / n for the window sizes met so far (n <= 256).
    std::vector<std::vector<Uint8>> quotients;
    std::vector<Reciprocal> reciprocals;  // per window size, for 16-bit sums
    std::vector<Uint8> resize_buffer;  // work rows of resizeSurface
};
