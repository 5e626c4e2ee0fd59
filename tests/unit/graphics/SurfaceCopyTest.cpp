// The background copy gives what SDL's own blit gives, whatever the sizes,
// clip rectangle, colour key or format.
#include "graphics/SurfaceBlend.h"

#include "GraphicsTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Copies one rectangle from a random picture into two identical random RGB565 targets, once with
// copySameRect and once with SDL_BlitSurface, and requires both targets to end up byte for byte
// equal. The table rows vary sizes, rectangle, clip, colour key and source depth, and all rows
// draw from one fixed-seed generator.
struct CopyCase {
    const char* what;
    int src_w, src_h, dst_w, dst_h;
    SDL_Rect rect;
    bool dst_clip, color_key, src32;
};

TEST(CopySameRect, GivesTheBytesOfSdlsBlit)
{
    const CopyCase cases[] = {
        {"whole screen", 32, 24, 32, 24, {0, 0, 32, 24}, false, false, false},
        {"inner rectangle", 32, 24, 32, 24, {5, 3, 17, 9}, false, false, false},
        {"rectangle past the edges", 32, 24, 32, 24, {20, 10, 40, 40}, false, false, false},
        {"smaller picture", 10, 7, 32, 24, {0, 0, 32, 24}, false, false, false},
        {"larger picture", 50, 40, 32, 24, {3, 4, 60, 60}, false, false, false},
        {"clip rectangle on the target", 32, 24, 32, 24, {0, 0, 32, 24}, true, false, false},
        {"colour key on the picture", 32, 24, 32, 24, {0, 0, 32, 24}, false, true, false},
        {"32-bit picture", 32, 24, 32, 24, {2, 2, 20, 20}, false, false, true},
    };
    std::mt19937 rng(3);
    for (const CopyCase& c : cases) {
        SurfacePtr src = c.src32 ? make32(c.src_w, c.src_h) : make565(c.src_w, c.src_h);
        randomize(src.get(), rng);
        // The key is the picture's own first pixel, so at least one pixel is transparent. The
        // Uint16 read suits a 565 source; no row combines color_key with src32.
        if (c.color_key) SDL_SetColorKey(src.get(), SDL_SRCCOLORKEY, ((Uint16*)src->pixels)[0]);
        SurfacePtr ours = make565(c.dst_w, c.dst_h), theirs = make565(c.dst_w, c.dst_h);
        randomize(ours.get(), rng);
        // Pixels outside the copied area are compared too, so both targets must start out equal.
        std::memcpy(theirs->pixels, ours->pixels, (size_t)ours->pitch * ours->h);
        if (c.dst_clip) {
            SDL_Rect clip = {4, 5, 11, 7};
            SDL_SetClipRect(ours.get(), &clip);
            SDL_SetClipRect(theirs.get(), &clip);
        }
        copySameRect(src.get(), ours.get(), c.rect);
        // SDL_BlitSurface may write the clipped rectangle back, so it gets copies.
        SDL_Rect from = c.rect, to = c.rect;
        SDL_BlitSurface(src.get(), &from, theirs.get(), &to);
        EXPECT_EQ(bytesOf(ours.get()), bytesOf(theirs.get())) << c.what;
    }
}

}  // namespace
