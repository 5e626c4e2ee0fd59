// Game pictures written as PNG decode back to the same colours.
#include "graphics/PngWriter.h"

#include <SDL/SDL_image.h>
#include <gtest/gtest.h>

namespace {

// Encodes a small 16-bit picture in memory, decodes it with SDL_image and compares each pixel as
// 8-bit RGB, so the two surfaces may differ in layout. Surface frees its picture at the end of the
// scope, and readPixel fetches the raw value at the depth the decoder chose. A null picture must
// give no bytes and a failed write.
struct Surface {
    SDL_Surface* s;
    explicit Surface(SDL_Surface* p) : s(p) {}
    ~Surface() { SDL_FreeSurface(s); }
};

Uint32 readPixel(SDL_Surface* s, int x, int y)
{
    const Uint8* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
    Uint32 v = 0;
    // On a little-endian machine the bytes 11 22 33 give 0x332211.
    for (int i = 0; i < s->format->BytesPerPixel; i++)
        v |= static_cast<Uint32>(p[i]) << (SDL_BYTEORDER == SDL_LIL_ENDIAN ? 8 * i : 8 * (s->format->BytesPerPixel - 1 - i));
    return v;
}

}  // namespace

TEST(PngWriter, A565PictureDecodesToItsOwnColours)
{
    Surface game(SDL_CreateRGBSurface(SDL_SWSURFACE, 7, 5, 16, 0xf800, 0x07e0, 0x001f, 0));
    ASSERT_NE(game.s, nullptr);
    for (int y = 0; y < 5; y++)
        for (int x = 0; x < 7; x++)
            reinterpret_cast<Uint16*>(static_cast<Uint8*>(game.s->pixels) + y * game.s->pitch)[x] =
                static_cast<Uint16>(x * 0x1234 + y * 0x0f0f);

    std::vector<Uint8> bytes = png::encode(game.s);
    ASSERT_GT(bytes.size(), 8u);
    // The final 1 makes IMG_Load_RW close the stream; bytes must stay alive until then.
    Surface back(IMG_Load_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1));
    ASSERT_NE(back.s, nullptr) << IMG_GetError();
    ASSERT_EQ(back.s->w, 7);
    ASSERT_EQ(back.s->h, 5);
    for (int y = 0; y < 5; y++)
        for (int x = 0; x < 7; x++) {
            // Must repeat the fill formula above: pixel (6, 4) is 0x6d38 + 0x3c3c = 0xa974.
            Uint16 v = static_cast<Uint16>(x * 0x1234 + y * 0x0f0f);
            Uint8 r, g, b, r2, g2, b2;
            SDL_GetRGB(v, game.s->format, &r, &g, &b);
            SDL_GetRGB(readPixel(back.s, x, y), back.s->format, &r2, &g2, &b2);
            EXPECT_EQ(r, r2) << x << "," << y;
            EXPECT_EQ(g, g2) << x << "," << y;
            EXPECT_EQ(b, b2) << x << "," << y;
        }
}

TEST(PngWriter, NothingIsEncodedForNoPicture)
{
    EXPECT_TRUE(png::encode(nullptr).empty());
    EXPECT_FALSE(png::writeFile(nullptr, "never-written.png"));
}
