// The common kind of PNG decoded straight into the template layout gives
// the bytes of SDL_image's decoding and SDL's conversion; every other kind,
// and every damaged file, is left to SDL_image.
#include "graphics/ImageLoader.h"
#include "graphics/PngDirect.h"

#include "GraphicsTestSupport.h"

#include <SDL/SDL_image.h>
#include <gtest/gtest.h>
#include <png.h>

#include <random>
#include <string>

namespace {

// SDL_image's decoding and the conversion to the template layout, as the
// loader did it for every file.
SurfacePtr byLibraries(const std::vector<Uint8>& file, bool* has_alpha)
{
    SDL_RWops* rw = SDL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
    SurfacePtr decoded(IMG_Load_RW(rw, 1));
    if (!decoded) return nullptr;
    *has_alpha = decoded->format->Amask != 0;
    ImageLoader loader;
    return SurfacePtr(SDL_ConvertSurface(decoded.get(), loader.format_template_surface->format, SDL_SWSURFACE));
}

std::vector<Uint32> pixelsOf(SDL_Surface* s)
{
    std::vector<Uint32> v;
    for (int y = 0; y < s->h; y++)
        for (int x = 0; x < s->w; x++) v.push_back(px32(s, x, y));
    return v;
}

std::vector<Uint8> randomRgba(int w, int h, std::mt19937& rng, bool smooth)
{
    std::vector<Uint8> v(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < v.size(); i++)
        v[i] = smooth ? static_cast<Uint8>((i / 4 % w) * 3 + (i / 4 / w) * 2 + (i % 4) * 40 + rng() % 5)
                      : static_cast<Uint8>(rng());
    return v;
}

}  // namespace

// Random pictures of every size class through every filter, level and
// chunk size: the loader's picture is the libraries' one, bit for bit.
TEST(PngDirect, TheCommonKindGivesTheLibrariesBytes)
{
    std::mt19937 rng(2026);
    const int filters[] = {0, PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH,
                           PNG_ALL_FILTERS};
    int cases = 0;
    for (int type : {PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGBA})
        for (int filter : filters)
            for (int round = 0; round < 6; round++) {
                const int w = 1 + static_cast<int>(rng() % (round < 3 ? 9 : 300));
                const int h = 1 + static_cast<int>(rng() % (round < 3 ? 9 : 200));
                PngKind kind;
                kind.color_type = type;
                kind.filters = filter;
                kind.level = static_cast<int>(rng() % 10);
                kind.chunk_bytes = round % 2 ? 64 + rng() % 400 : 0;
                kind.gamma = round == 4;
                kind.text = round == 5;
                const std::vector<Uint8> file = encodePngAs(w, h, randomRgba(w, h, rng, round % 3 == 0), kind);
                SCOPED_TRACE(::testing::Message() << "type " << type << " filter " << filter << " " << w << "x" << h
                                                  << " round " << round);
                bool direct_alpha = false, alpha = !direct_alpha;
                SurfacePtr direct(decodePngDirect(file.data(), file.size(), &direct_alpha));
                ASSERT_NE(direct, nullptr) << "not taken straight";
                SurfacePtr want = byLibraries(file, &alpha);
                ASSERT_NE(want, nullptr);
                EXPECT_EQ(direct->w, want->w);
                EXPECT_EQ(direct->h, want->h);
                EXPECT_EQ(direct->format->Amask, want->format->Amask);
                EXPECT_EQ(pixelsOf(direct.get()), pixelsOf(want.get()));
                EXPECT_EQ(direct_alpha, alpha);
                cases++;
            }
    EXPECT_EQ(cases, 2 * 7 * 6);
}

// Other kinds go to SDL_image: the loader still gives its picture.
TEST(PngDirect, OtherKindsAreLeftToSdlImage)
{
    std::mt19937 rng(7);
    struct Other {
        const char* what;
        PngKind kind;
    };
    auto kindOf = [](int type, int depth, bool interlace, bool transparency) {
        PngKind k;
        k.color_type = type;
        k.bit_depth = depth;
        k.interlace = interlace;
        k.transparency = transparency;
        return k;
    };
    const Other others[] = {
        {"16-bit RGB", kindOf(PNG_COLOR_TYPE_RGB, 16, false, false)},
        {"16-bit RGBA", kindOf(PNG_COLOR_TYPE_RGBA, 16, false, false)},
        {"interlaced RGB", kindOf(PNG_COLOR_TYPE_RGB, 8, true, false)},
        {"interlaced RGBA", kindOf(PNG_COLOR_TYPE_RGBA, 8, true, false)},
        {"RGB with a transparent colour", kindOf(PNG_COLOR_TYPE_RGB, 8, false, true)},
        {"palette", kindOf(PNG_COLOR_TYPE_PALETTE, 8, false, false)},
        {"palette with alphas", kindOf(PNG_COLOR_TYPE_PALETTE, 8, false, true)},
        {"gray", kindOf(PNG_COLOR_TYPE_GRAY, 8, false, false)},
        {"gray and alpha", kindOf(PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false)},
    };
    for (const Other& o : others) {
        SCOPED_TRACE(o.what);
        const std::vector<Uint8> file = encodePngAs(23, 17, randomRgba(23, 17, rng, false), o.kind);
        EXPECT_EQ(decodePngDirect(file.data(), file.size(), nullptr), nullptr);
        bool alpha = false, want_alpha = !alpha;
        ImageLoader loader;
        SurfacePtr got(loader.decode(file.data(), file.size(), "x.png", &alpha));
        SurfacePtr want = byLibraries(file, &want_alpha);
        ASSERT_NE(got, nullptr);
        ASSERT_NE(want, nullptr);
        EXPECT_EQ(pixelsOf(got.get()), pixelsOf(want.get()));
        EXPECT_EQ(alpha, want_alpha);
    }
}

// A damaged file is never taken straight (SDL_image decodes or refuses it
// as before): each byte of a small file changed, the file cut anywhere.
TEST(PngDirect, ADamagedFileIsLeftToSdlImage)
{
    std::mt19937 rng(11);
    PngKind kind;
    kind.chunk_bytes = 100;
    const std::vector<Uint8> file = encodePngAs(20, 12, randomRgba(20, 12, rng, false), kind);
    bool alpha = false;
    SurfacePtr whole(decodePngDirect(file.data(), file.size(), &alpha));
    ASSERT_NE(whole, nullptr);
    const std::vector<Uint32> pixels = pixelsOf(whole.get());
    int taken = 0;
    for (size_t i = 8; i < file.size(); i++) {
        std::vector<Uint8> changed = file;
        changed[i] ^= static_cast<Uint8>(1 + rng() % 255);
        SurfacePtr got(decodePngDirect(changed.data(), changed.size(), &alpha));
        // Only a change the file's checks cannot see (the bytes after the
        // end chunk) may still be taken, and then with the same picture.
        if (got) {
            taken++;
            EXPECT_EQ(pixelsOf(got.get()), pixels) << "byte " << i;
        }
    }
    EXPECT_EQ(taken, 0);
    for (size_t n = 0; n < file.size(); n++) {
        SurfacePtr got(decodePngDirect(file.data(), n, &alpha));
        EXPECT_EQ(got, nullptr) << "cut at " << n;
    }
}
