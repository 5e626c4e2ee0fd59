#include "platform/PixelConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

using platform::PixelConverter;

namespace {

struct Masks {
    Uint32 r, g, b, a;
};

// The 32-bit screen formats a desktop may have.
const Masks SCREENS[] = {
    {0x00FF0000, 0x0000FF00, 0x000000FF, 0},           // x8-r8-g8-b8 (X11, most desktops)
    {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},  // a8-r8-g8-b8
    {0x000000FF, 0x0000FF00, 0x00FF0000, 0},           // x8-b8-g8-r8
    {0xFF000000, 0x00FF0000, 0x0000FF00, 0},           // r8-g8-b8-x8
};

SDL_Surface* picture(int w, int h) { return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 16, 0xF800, 0x07E0, 0x001F, 0); }
SDL_Surface* screen(int w, int h, const Masks& m) { return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, m.r, m.g, m.b, m.a); }

Uint16& px16(SDL_Surface* s, int x, int y) { return reinterpret_cast<Uint16*>(static_cast<Uint8*>(s->pixels) + y * s->pitch)[x]; }
Uint32& px32(SDL_Surface* s, int x, int y) { return reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch)[x]; }

class PixelConverterTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SDL_Init(0), 0) << SDL_GetError(); }
    void TearDown() override { SDL_Quit(); }
};

}  // namespace

// Every 5-6-5 value gives the bytes of SDL's own blit, in each screen format
// and with each loop the converter has for it.
TEST_F(PixelConverterTest, EveryPixelIsWhatSdlsBlitGives)
{
    for (const Masks& m : SCREENS) {
        SCOPED_TRACE(::testing::Message() << std::hex << m.r << " " << m.g << " " << m.b << " " << m.a);
        SDL_Surface* from = picture(256, 256);
        SDL_Surface* by_sdl = screen(256, 256, m);
        SDL_Surface* ours = screen(256, 256, m);
        ASSERT_TRUE(from && by_sdl && ours);
        for (int p = 0; p < 65536; p++) px16(from, p & 0xFF, p >> 8) = static_cast<Uint16>(p);
        SDL_FillRect(by_sdl, nullptr, 0);
        ASSERT_EQ(SDL_BlitSurface(from, nullptr, by_sdl, nullptr), 0);

        PixelConverter converter;
        ASSERT_TRUE(converter.setup(*from->format, *ours->format));
        // The chosen loop, then each narrower one.
        for (PixelConverter::Method method :
             {PixelConverter::Method::Avx2, PixelConverter::Method::Sse2, PixelConverter::Method::Table}) {
            if (method > converter.method()) continue;
            converter.use(method);
            ASSERT_EQ(converter.method(), method);
            SCOPED_TRACE(::testing::Message() << "method " << static_cast<int>(converter.method()));
            SDL_FillRect(ours, nullptr, 0x5A5A5A5A);
            converter.convert(from, ours, SDL_Rect{0, 0, 256, 256});
            int wrong = 0;
            for (int p = 0; p < 65536; p++)
                if (px32(ours, p & 0xFF, p >> 8) != px32(by_sdl, p & 0xFF, p >> 8) && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << std::hex << p << ": " << px32(ours, p & 0xFF, p >> 8) << " against SDL's "
                                  << px32(by_sdl, p & 0xFF, p >> 8);
            EXPECT_EQ(wrong, 0);
        }
        SDL_FreeSurface(from);
        SDL_FreeSurface(by_sdl);
        SDL_FreeSurface(ours);
    }
}

// The SDL this runs on expands as SDL 2 does on the usual screen, so the
// vector loop is the one chosen there; its formula, written out, agrees with
// independent arithmetic at the ends and the steps of each field.
TEST_F(PixelConverterTest, TheUsualScreenGetsTheVectorLoopWhereSdlExpandsAsSdl2)
{
    struct Case {
        Uint16 pixel;
        Uint32 expanded;
    };
    const Case cases[] = {
        {0x0000, 0xFF000000}, {0xFFFF, 0xFFFFFEFF},  // green 63 -> 254
        {0x0800, 0xFF080000},                        // red 1 -> 8
        {0x2000, 0xFF200000},                        // red 4 -> 32 (not 33)
        {0x0300, 0xFF006100},                        // green 24 -> 97
        {0x05E0, 0xFF00BD00},                        // green 47 -> 189
        {0x0600, 0xFF00C200},                        // green 48 -> 194
        {0x0005, 0xFF000029},                        // blue 5 -> 41
        {0x001F, 0xFF0000FF},
    };
    for (const Case& c : cases) EXPECT_EQ(PixelConverter::sdl2Expansion(c.pixel), c.expanded) << std::hex << c.pixel;

    SDL_Surface* from = picture(8, 8);
    SDL_Surface* to = screen(8, 8, SCREENS[0]);
    ASSERT_TRUE(from && to);
    PixelConverter converter;
    ASSERT_TRUE(converter.setup(*from->format, *to->format));
    // Test the vector loop wherever SDL's blit is SDL 2's (which the exact
    // comparison above holds either way).
    bool sdl2 = true;
    for (const Case& c : cases) {
        px16(from, 0, 0) = c.pixel;
        SDL_BlitSurface(from, nullptr, to, nullptr);
        sdl2 = sdl2 && px32(to, 0, 0) == c.expanded;
    }
#if defined(__SSE2__)
    if (sdl2) {
        EXPECT_GE(converter.method(), PixelConverter::Method::Sse2);
    }
#endif
    if (!sdl2) {
        EXPECT_EQ(converter.method(), PixelConverter::Method::Table);
    }
    SDL_FreeSurface(from);
    SDL_FreeSurface(to);
}

// Random rectangles (odd places and widths, partly outside, empty) change
// exactly their pixels, as SDL's blit of the same rectangle does.
TEST_F(PixelConverterTest, RectanglesChangeOnlyTheirPixels)
{
    constexpr int W = 53, H = 37;
    SDL_Surface* from = picture(W, H);
    SDL_Surface* ours = screen(W + 7, H + 3, SCREENS[0]);
    SDL_Surface* by_sdl = screen(W + 7, H + 3, SCREENS[0]);
    ASSERT_TRUE(from && ours && by_sdl);
    std::mt19937 rng(18);
    const PixelConverter::Method methods[] = {PixelConverter::Method::Avx2, PixelConverter::Method::Sse2,
                                              PixelConverter::Method::Table};
    for (int round = 0; round < 600; round++) {
        // Each loop in turn (those the CPU has).
        PixelConverter converter;
        ASSERT_TRUE(converter.setup(*from->format, *ours->format));
        converter.use(methods[round % 3]);
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) px16(from, x, y) = static_cast<Uint16>(rng());
        const Uint32 fill = rng();
        SDL_FillRect(ours, nullptr, fill);
        SDL_FillRect(by_sdl, nullptr, fill);
        SDL_Rect r;
        r.x = static_cast<Sint16>(static_cast<int>(rng() % (W + 20)) - 10);
        r.y = static_cast<Sint16>(static_cast<int>(rng() % (H + 20)) - 10);
        r.w = static_cast<Uint16>(rng() % (W + 10));
        r.h = static_cast<Uint16>(rng() % (H + 10));
        converter.convert(from, ours, r);
        SDL_Rect src = r, dst = r;
        SDL_SetClipRect(by_sdl, nullptr);
        // SDL's blit of the same rectangle, clipped to the picture.
        if (src.x < 0) { src.w = static_cast<Uint16>(std::max(0, src.w + src.x)); dst.x = src.x = 0; }
        if (src.y < 0) { src.h = static_cast<Uint16>(std::max(0, src.h + src.y)); dst.y = src.y = 0; }
        if (src.w && src.h) SDL_BlitSurface(from, &src, by_sdl, &dst);
        SCOPED_TRACE(::testing::Message() << "round " << round << ", method " << static_cast<int>(converter.method()) << ": " << r.x << "," << r.y << " " << r.w << "x" << r.h);
        ASSERT_EQ(0, std::memcmp(ours->pixels, by_sdl->pixels, static_cast<size_t>(ours->pitch) * ours->h));
    }
    SDL_FreeSurface(from);
    SDL_FreeSurface(ours);
    SDL_FreeSurface(by_sdl);
}

// A row widened k times is each pixel of SDL's blit, masked, k times in a
// row: every loop, every k, row lengths around the vector widths, and not
// a pixel written beyond the row (the guard pixels keep their value).
TEST_F(PixelConverterTest, RepeatedRowsAreEachPixelKTimes)
{
    SDL_Surface* from = picture(80, 1);
    SDL_Surface* by_sdl = screen(80, 1, SCREENS[0]);
    ASSERT_TRUE(from && by_sdl);
    std::mt19937 rng(29);
    PixelConverter converter;
    ASSERT_TRUE(converter.setup(*from->format, *by_sdl->format));
    constexpr Uint32 GUARD = 0xA5A5A5A5;
    int cases = 0;
    for (PixelConverter::Method method :
         {PixelConverter::Method::Avx2, PixelConverter::Method::Sse2, PixelConverter::Method::Table}) {
        if (method > converter.method()) continue;
        converter.use(method);
        for (int k = 1; k <= PixelConverter::MAX_REPEAT; k++)
            for (int n : {1, 2, 7, 8, 15, 16, 17, 31, 32, 33, 47, 64, 79, 80})
                for (Uint32 keep : {0x00FFFFFFu, 0xFFFFFFFFu}) {
                    SCOPED_TRACE(::testing::Message() << "method " << static_cast<int>(method) << ", k " << k << ", n "
                                                      << n << ", keep " << std::hex << keep);
                    for (int x = 0; x < 80; x++) px16(from, x, 0) = static_cast<Uint16>(rng());
                    SDL_FillRect(by_sdl, nullptr, 0);
                    ASSERT_EQ(SDL_BlitSurface(from, nullptr, by_sdl, nullptr), 0);
                    std::vector<Uint32> out(static_cast<size_t>(n) * k + 2, GUARD);
                    converter.convertRowRepeated(static_cast<const std::uint16_t*>(from->pixels), out.data() + 1, n, k,
                                                 keep);
                    ASSERT_EQ(out.front(), GUARD);
                    ASSERT_EQ(out.back(), GUARD);
                    for (int i = 0; i < n * k; i++)
                        ASSERT_EQ(out[1 + i], px32(by_sdl, i / k, 0) & keep) << "pixel " << i;
                    cases++;
                }
    }
    EXPECT_GE(cases, 8 * 14 * 2);
    SDL_FreeSurface(from);
    SDL_FreeSurface(by_sdl);
}

TEST_F(PixelConverterTest, FormatsItCannotTakeAreRefused)
{
    struct Case {
        int from_bpp;
        Uint32 fr, fg, fb;
        int to_bpp;
        Masks to;
    };
    const Case cases[] = {
        {16, 0x7C00, 0x03E0, 0x001F, 32, SCREENS[0]},            // 5-5-5 picture
        {32, 0xFF0000, 0xFF00, 0xFF, 32, SCREENS[0]},            // a 32-bit picture
        {16, 0xF800, 0x07E0, 0x001F, 16, {0xF800, 0x07E0, 0x001F, 0}},  // a 16-bit screen
        {16, 0xF800, 0x07E0, 0x001F, 24, {0xFF0000, 0xFF00, 0xFF, 0}},  // three bytes a pixel
    };
    for (const Case& c : cases) {
        SDL_Surface* from = SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 4, c.from_bpp, c.fr, c.fg, c.fb, 0);
        SDL_Surface* to = SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 4, c.to_bpp, c.to.r, c.to.g, c.to.b, c.to.a);
        ASSERT_TRUE(from && to);
        PixelConverter converter;
        EXPECT_FALSE(converter.setup(*from->format, *to->format)) << c.from_bpp << " -> " << c.to_bpp << " " << std::hex << c.to.r;
        EXPECT_EQ(converter.method(), PixelConverter::Method::None);
        // Converting with it changes nothing.
        SDL_FillRect(to, nullptr, 0x1234);
        const std::vector<Uint8> before(static_cast<Uint8*>(to->pixels), static_cast<Uint8*>(to->pixels) + to->pitch * 4);
        converter.convert(from, to, SDL_Rect{0, 0, 4, 4});
        EXPECT_EQ(0, std::memcmp(to->pixels, before.data(), before.size()));
        SDL_FreeSurface(from);
        SDL_FreeSurface(to);
    }
}
