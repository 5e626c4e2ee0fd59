/*
 * Turns computed pixels into BMP files, reads BMP and PNG files back into the same Image type, and
 * compares two such images. Both loaders go through imageOf, which brings whatever format SDL read
 * to plain 8-bit RGB, so compareImages needs no knowledge of file formats. writeClickCursors puts
 * the BMP writer to use for a game folder.
 */
#include "tests/support/ImageFixtures.h"

#include "tests/support/GameHarness.h"

#include <SDL/SDL_image.h>

#include <algorithm>
#include <filesystem>
#include <cstdlib>
#include <sstream>

namespace gametest {

namespace {

void put16(std::string& s, unsigned v)
{
    s += static_cast<char>(v & 0xff);
    s += static_cast<char>((v >> 8) & 0xff);
}

// Low half first, and put16 writes the low byte first, so the whole value comes out little-endian
// as BMP wants it.
void put32(std::string& s, unsigned v)
{
    put16(s, v & 0xffff);
    put16(s, v >> 16);
}

}  // namespace

void Image::fillRect(int x, int y, int rw, int rh, Rgb c)
{
    // Clipped to the image because at() does not check its bounds: x = -5 with rw = 10 fills
    // columns 0 to 4.
    for (int j = std::max(0, y); j < std::min(h, y + rh); j++)
        for (int i = std::max(0, x); i < std::min(w, x + rw); i++) at(i, j) = c;
}

std::string bmpBytes(const Image& image)
{
    // BMP rows are padded to a multiple of 4 bytes: a width of 3 gives 9 bytes of pixels and a row
    // of 12, a width of 48 gives exactly 144.
    const unsigned row = static_cast<unsigned>((image.w * 3 + 3) & ~3);
    const unsigned data = row * static_cast<unsigned>(image.h);
    std::string s = "BM";
    // The pixels start after 54 bytes, the 14 of the file header and the 40 of the info header, so
    // this is the size of the whole file.
    put32(s, 54 + data);
    put32(s, 0);
    put32(s, 54);
    put32(s, 40);
    put32(s, static_cast<unsigned>(image.w));
    put32(s, static_cast<unsigned>(image.h));
    put16(s, 1);
    put16(s, 24);
    put32(s, 0);
    put32(s, data);
    put32(s, 2835);
    put32(s, 2835);
    put32(s, 0);
    put32(s, 0);
    // A positive height in the header means that the bottom row is stored first, while Image keeps
    // the top row first.
    for (int y = image.h - 1; y >= 0; y--) {
        for (int x = 0; x < image.w; x++) {
            const Rgb& c = image.at(x, y);
            s += static_cast<char>(c.b);
            s += static_cast<char>(c.g);
            s += static_cast<char>(c.r);
        }
        s.append(row - static_cast<unsigned>(image.w * 3), '\0');
    }
    return s;
}

namespace {

// The picture of a surface SDL has read, as 8-bit RGB; takes the surface.
Image imageOf(SDL_Surface* loaded)
{
    if (!loaded) return Image();
    // The masks fix where each channel sits in the 32-bit pixel, which is what the shifts by 16, 8
    // and 0 below rely on.
    SDL_Surface* rgb = SDL_CreateRGBSurface(SDL_SWSURFACE, loaded->w, loaded->h, 32, 0x00ff0000, 0x0000ff00,
                                            0x000000ff, 0);
    Image image;
    // When the surface can't be made or the blit fails, the image stays empty, and both surfaces
    // are still released below.
    if (rgb && SDL_BlitSurface(loaded, nullptr, rgb, nullptr) == 0) {
        image = Image(loaded->w, loaded->h);
        SDL_LockSurface(rgb);
        for (int y = 0; y < rgb->h; y++) {
            const Uint32* p = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(rgb->pixels) + y * rgb->pitch);
            for (int x = 0; x < rgb->w; x++)
                image.at(x, y) = Rgb{static_cast<Uint8>(p[x] >> 16), static_cast<Uint8>(p[x] >> 8),
                                     static_cast<Uint8>(p[x])};
        }
        SDL_UnlockSurface(rgb);
    }
    if (rgb) SDL_FreeSurface(rgb);
    SDL_FreeSurface(loaded);
    return image;
}

}  // namespace

Image loadBmp(const std::string& path) { return imageOf(SDL_LoadBMP(path.c_str())); }

Image loadPng(const std::string& path)
{
    return imageOf(IMG_Load(path.c_str()));
}

std::vector<std::string> pngFilesIn(const std::string& dir)
{
    std::vector<std::pair<std::filesystem::file_time_type, std::string>> found;
    std::error_code ec;
    // With the error code given, a folder that can't be opened yields an end iterator, so the loop
    // does not run and the list comes back empty.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.path().extension() == ".png") found.emplace_back(entry.last_write_time(ec), entry.path().string());
    // Pairs sort by time first and by path second, so files with equal time stamps still come in a
    // fixed order.
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    for (const auto& f : found) paths.push_back(f.second);
    return paths;
}

Rgb throughRgb565(Rgb c)
{
    // The low bits are dropped and refilled from the high ones, so 255 stays 255 and 0 stays 0;
    // 100 becomes 99 with 5 bits and 101 with 6.
    auto widen5 = [](Uint8 v) { return static_cast<Uint8>((v & 0xf8) | (v >> 5)); };
    auto widen6 = [](Uint8 v) { return static_cast<Uint8>((v & 0xfc) | (v >> 6)); };
    return Rgb{widen5(c.r), widen6(c.g), widen5(c.b)};
}

ImageDiff compareImages(const Image& expected, const Image& actual, int tolerance)
{
    ImageDiff diff;
    diff.expected_w = expected.w;
    diff.expected_h = expected.h;
    diff.actual_w = actual.w;
    diff.actual_h = actual.h;
    // The loop below indexes both images by the expected size, so differing sizes must return
    // before it.
    if (expected.w != actual.w || expected.h != actual.h) {
        diff.same_size = false;
        return diff;
    }
    for (int y = 0; y < expected.h; y++) {
        for (int x = 0; x < expected.w; x++) {
            const Rgb& e = expected.at(x, y);
            const Rgb& a = actual.at(x, y);
            int d = std::max({std::abs(e.r - a.r), std::abs(e.g - a.g), std::abs(e.b - a.b)});
            // Taken before the tolerance check, so the largest difference also covers pixels that
            // pass: with a tolerance of 8, matching images may still report 8.
            diff.max_difference = std::max(diff.max_difference, d);
            if (d <= tolerance) continue;
            if (diff.mismatches++ == 0) {
                diff.first_x = x;
                diff.first_y = y;
                diff.expected = e;
                diff.actual = a;
            }
        }
    }
    return diff;
}

std::string ImageDiff::describe() const
{
    std::ostringstream s;
    if (!same_size) {
        s << "the images differ in size: expected " << expected_w << "x" << expected_h << ", got " << actual_w << "x"
          << actual_h;
        return s.str();
    }
    s << mismatches << " pixels differ (largest difference " << max_difference << ")";
    if (mismatches > 0)
        s << "; first at (" << first_x << ", " << first_y << "): expected " << int(expected.r) << "," << int(expected.g)
          << "," << int(expected.b) << " got " << int(actual.r) << "," << int(actual.g) << "," << int(actual.b);
    return s.str();
}

void writeClickCursors(const GameDir& game)
{
    const std::string cursor = bmpBytes(Image(48, 16, Rgb{255, 0, 255}));
    game.write("cursor0.bmp", cursor);
    game.write("cursor1.bmp", cursor);
}

}  // namespace gametest
