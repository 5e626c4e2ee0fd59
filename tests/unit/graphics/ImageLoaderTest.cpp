// Decoding, conversion to the template layout, rescaling and the file buffer.
#include "graphics/ImageLoader.h"

#include "GraphicsTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds ImageLoader pictures built in memory and checks what comes back. Valid pictures start as
// raw pixels, go through an encoder and are decoded again, while refused ones are bare headers or
// plain text with sizes the loader must reject. Decoded and rescaled surfaces are compared with
// one fixed 32-bit layout, and the file buffer is followed over a sequence of requests on one
// loader. The size probe is checked on the same hand-made headers.
std::vector<Uint8> gradientRgba(int w, int h)
{
    std::vector<Uint8> v((size_t)w * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Uint8* p = &v[((size_t)y * w + x) * 4];
            p[0] = (Uint8)(x * 9);
            p[1] = (Uint8)(y * 13);
            p[2] = (Uint8)(x + y);
            // In the 7 x 5 picture alpha runs from 0 to 6 * 30 + 4 = 184 with no two pixels alike,
            // so a swapped row or column shows. Wider pictures wrap modulo 256.
            p[3] = (Uint8)(x * 30 + y);
        }
    return v;
}

// The masks describe 0xAARRGGBB pixels. ASSERT_NE returns from this helper, so the format checks
// below it are not reached with a null surface.
void expectTemplateFormat(SDL_Surface* s)
{
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->format->BitsPerPixel, 32);
    EXPECT_EQ(s->format->Rmask, 0x00ff0000u);
    EXPECT_EQ(s->format->Gmask, 0x0000ff00u);
    EXPECT_EQ(s->format->Bmask, 0x000000ffu);
    EXPECT_EQ(s->format->Amask, 0xff000000u);
}

TEST(ImageLoader, PngWithAlphaKeepsEveryChannel)
{
    const int w = 7, h = 5;
    auto rgba = gradientRgba(w, h);
    auto png = encodePng(w, h, rgba, true);
    ImageLoader loader;
    // Starts at the opposite of the expected answer, so the check proves that decode wrote the
    // flag. The BMP test does the same with true.
    bool has_alpha = false;
    SurfacePtr s(loader.decode(png.data(), png.size(), "face.png", &has_alpha));
    expectTemplateFormat(s.get());
    EXPECT_TRUE(has_alpha);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Uint8* p = &rgba[((size_t)y * w + x) * 4];
            // Pixel (1, 2) has R 9, G 26, B 3 and A 32, so it must read 0x20091a03.
            EXPECT_EQ(px32(s.get(), x, y), (Uint32)p[3] << 24 | p[0] << 16 | p[1] << 8 | p[2]);
        }
}

TEST(ImageLoader, BmpHasNoAlphaAndKeepsItsColours)
{
    SurfacePtr src(SDL_CreateRGBSurface(SDL_SWSURFACE, 5, 3, 24, 0xff0000, 0x00ff00, 0x0000ff, 0));
    std::mt19937 rng(1);
    randomize(src.get(), rng);
    auto bmp = encodeBmp(src.get());
    ImageLoader loader;
    bool has_alpha = true;
    SurfacePtr s(loader.decode(bmp.data(), bmp.size(), "bg.bmp", &has_alpha));
    expectTemplateFormat(s.get());
    EXPECT_FALSE(has_alpha);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const Uint8* p = (const Uint8*)src->pixels + y * src->pitch + x * 3;
            Uint32 rgb = (Uint32)p[0] | p[1] << 8 | p[2] << 16;  // little-endian 24-bit
            // The source has no alpha channel, so only the 24 colour bits are compared.
            EXPECT_EQ(px32(s.get(), x, y) & 0xffffff, rgb);
        }
}

TEST(ImageLoader, JpegDecodes)
{
    std::vector<Uint8> rgb(16 * 8 * 3, 0);
    for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 200;
    // The same picture is encoded with and without a JFIF header, and both must decode.
    for (bool jfif : {true, false}) {
        auto jpg = encodeJpeg(16, 8, rgb, jfif);
        ImageLoader loader;
        SurfacePtr s(loader.decode(jpg.data(), jpg.size(), "photo.JPG", nullptr));
        ASSERT_NE(s, nullptr) << jfif;
        EXPECT_EQ(s->w, 16);
        // JPEG is lossy, so red, in bits 16-23, may be off by up to 4.
        EXPECT_NEAR((int)((px32(s.get(), 3, 3) >> 16) & 255), 200, 4);
    }
}

// One input that decode must turn down, under the file name that appears in its messages. The
// bytes are a std::string because the headers contain zeros.
struct Refusal {
    const char* name;
    std::string bytes;
    bool forced;  // the JPEG retry is announced
};

// Signature, IHDR length and tag take 16 bytes, then come big-endian width and height: 100000 is
// written 00 01 86 a0. The literals need explicit lengths, since they would otherwise end at their
// first zero. Zeros stand where the checksum and picture data would follow.
std::string pngHeader(uint32_t w, uint32_t h)
{
    std::string s("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (uint32_t v : {w, h})
        for (int k = 3; k >= 0; --k) s += (char)(v >> (8 * k));
    s += std::string("\x08\x06\0\0\0", 5);
    s += std::string(64, '\0');
    return s;
}

// A 14-byte file header with only its "BM" filled in, then a 40-byte info header in little-endian
// order. A negative height is stored as two's complement, so -9 becomes f7 ff ff ff.
std::string bmpHeader(int32_t w, int32_t h)
{
    std::string s = "BM";
    s += std::string(12, '\0');
    auto le = [&](uint32_t v) {
        for (int k = 0; k < 4; ++k) s += (char)(v >> (8 * k));
    };
    le(40);
    le((uint32_t)w);
    le((uint32_t)h);
    s += std::string("\x01\0\x18\0", 4);
    s += std::string(64, '\0');
    return s;
}

TEST(ImageLoader, RefusesDamagedOrOversizedPicturesWithTheMessage)
{
    // The retry is expected for names ending in .jpg or .JPG exactly; .jpeg and .Jpg get the
    // refusal alone.
    const Refusal cases[] = {
        {"noise.png", "this is not a picture at all", false},
        {"noise.jpg", "this is not a picture at all", true},
        {"noise.JPG", "\xff\xd8\xff", true},
        {"noise.jpeg", "this is not a picture at all", false},
        {"noise.Jpg", "this is not a picture at all", false},
        {"huge.png", pngHeader(100000, 100000), false},
        {"wide.png", pngHeader(20000, 1), false},
        {"zero.png", pngHeader(0, 10), false},
        {"huge.bmp", bmpHeader(30000, -30000), false},
        {"cut.png", pngHeader(10, 10).substr(0, 30), false},
        {"tiny.gif", std::string("GIF89a\x01\0\x01\0\0\0\0\x2c\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0\x3b", 26), false},
        {"empty.bmp", "", false},
    };
    for (const Refusal& c : cases) {
        ImageLoader loader;
        ::testing::internal::CaptureStderr();
        SDL_Surface* s = loader.decode((const Uint8*)c.bytes.data(), c.bytes.size(), c.name, nullptr);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(s, nullptr) << c.name;
        if (s) SDL_FreeSurface(s);
        EXPECT_NE(err.find(std::string(" *** can't load file [") + c.name + "] ***\n"), std::string::npos) << err;
        // Checked in both directions: the retry line must appear when forced is set and be absent
        // when it is not.
        EXPECT_EQ(err.find(std::string(" *** force-loading a JPG image [") + c.name + "]\n") != std::string::npos,
                  c.forced)
            << c.name;
    }
}

TEST(ImageLoader, RescalesLooseFilesAndArchivedOnesOnlyWhenAllowed)
{
    // With disable set, an archived picture (loose false) keeps its size; the other combinations
    // listed shrink. 2 x 1 at 2/5 would truncate to 0 x 0, and each side is held at 1.
    struct Case {
        int w, h, num, den;
        bool disable, loose;
        int out_w, out_h;
    } cases[] = {
        {640, 480, 1, 2, true, true, 320, 240},   {640, 480, 1, 2, true, false, 640, 480},
        {640, 480, 1, 2, false, false, 320, 240}, {800, 600, 2, 5, false, true, 320, 240},
        {2, 1, 2, 5, false, true, 1, 1},          {640, 480, 1, 1, false, true, 640, 480},
    };
    for (auto& c : cases) {
        ImageLoader loader;
        // The picture is first brought to the loader's template layout. It is then handed over to
        // rescale, and the test frees only the result.
        SDL_Surface* pic = SDL_ConvertSurface(make32(c.w, c.h).get(), loader.format_template_surface->format, SDL_SWSURFACE);
        SurfacePtr out(loader.rescale(pic, c.num, c.den, c.disable, c.loose));
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->w, c.out_w);
        EXPECT_EQ(out->h, c.out_h);
        expectTemplateFormat(out.get());
    }
}

TEST(ImageLoader, LoadDecodesAndShrinks)
{
    auto png = encodePng(40, 30, gradientRgba(40, 30), true);
    ImageLoader loader;
    SurfacePtr s(loader.load(png.data(), png.size(), "x.png", nullptr, 1, 2, true, true));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->w, 20);
    EXPECT_EQ(s->h, 15);
}

TEST(ImageLoader, FileBufferFollowsTheRunningMean)
{
    // The sizes fit a mean plus one fifth: 1000 gives 1200, the mean of 1000 and 5000 is 3000 and
    // gives 3600, and a further 3000 leaves it there.
    ImageLoader loader;
    Uint8* a = loader.fileBuffer(1000);  // mean 1200: the kept buffer
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, loader.image_buffer);
    EXPECT_EQ(loader.image_buffer_size, 1200u);
    a[999] = 1;
    loader.releaseFileBuffer(a);
    Uint8* b = loader.fileBuffer(5000);  // mean 3600: too small, a temporary
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, loader.image_buffer);
    EXPECT_EQ(loader.image_buffer_size, 3600u);
    // Writing the last byte requested shows that the temporary really holds 5000 bytes, although
    // the kept size is 3600.
    b[4999] = 1;
    loader.releaseFileBuffer(b);
    Uint8* c = loader.fileBuffer(3000);  // mean 3600 again fits
    EXPECT_EQ(c, loader.image_buffer);
    loader.releaseFileBuffer(c);
    EXPECT_EQ(loader.fileBuffer(0), nullptr);
    EXPECT_EQ(loader.fileBuffer(ImageLoader::MAX_FILE_BYTES + 1), nullptr);
}

TEST(ImageLoader, ProbeReadsTheStatedSizes)
{
    int w = 0, h = 0;
    std::string png = pngHeader(123, 45);
    EXPECT_TRUE(probeImageSize((const Uint8*)png.data(), png.size(), &w, &h));
    EXPECT_EQ(w, 123);
    EXPECT_EQ(h, 45);
    // A negative height marks a BMP stored top row first; the probe must report its magnitude, 9.
    std::string bmp = bmpHeader(17, -9);
    EXPECT_TRUE(probeImageSize((const Uint8*)bmp.data(), bmp.size(), &w, &h));
    EXPECT_EQ(w, 17);
    EXPECT_EQ(h, 9);
    std::vector<Uint8> rgb(24 * 10 * 3, 50);
    auto jpg = encodeJpeg(24, 10, rgb, false);
    EXPECT_TRUE(probeImageSize(jpg.data(), jpg.size(), &w, &h));
    EXPECT_EQ(w, 24);
    EXPECT_EQ(h, 10);
    const char gif[] = "GIF89a\x05\0\x05\0\x80\0\0" "\0\0\0\xff\xff\xff" "\x2c\0\0\0\0\x03\0\x02\0\0";
    EXPECT_FALSE(probeImageSize((const Uint8*)gif, sizeof gif - 1, &w, &h));  // not accepted
    // Cuts the header at every fifth length from 0. The results are ignored: the calls only have
    // to return on short input.
    for (size_t cut = 0; cut < png.size(); cut += 5) probeImageSize((const Uint8*)png.data(), cut, &w, &h);
    EXPECT_FALSE(probeImageSize((const Uint8*)"P6 10 10 255", 12, &w, &h));
}

}  // namespace
