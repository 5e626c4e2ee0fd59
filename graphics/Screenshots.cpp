/*
 * Saves pictures as PNG files named after the local time, and separately fits a picture into a
 * frame of a given size. For a save, the folder is made first, then an unused name is looked up in
 * it, and the encoded picture is written there; the caller gets the full path, or an empty string
 * on failure. The fitted picture is a new surface that the caller must free.
 */
#include "graphics/Screenshots.h"

#include "graphics/PngWriter.h"
#include "platform/SaveFolder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace screenshots {

namespace {

bool taken(const std::string& path)
{
    struct stat st;
    // lstat does not follow links, so a symbolic link whose target is gone still counts as taken.
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

// Returns the file name alone, without the folder. An empty dir means the current directory, so no
// slash is put before the name.
std::string freeName(const std::string& dir, const std::tm& when)
{
    char stamp[96];
    std::snprintf(stamp, sizeof(stamp), "morvane-%04d%02d%02d-%02d%02d%02d", when.tm_year + 1900, when.tm_mon + 1,
                  when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
    std::string base = dir;
    if (!base.empty() && base.back() != '/') base += '/';
    std::string name = std::string(stamp) + ".png";
    // Several shots in one second each get a name of their own, which sorts
    // after the first ('_' comes after '.').
    for (int n = 2; taken(base + name) && n < 10000; n++) name = std::string(stamp) + "_" + std::to_string(n) + ".png";
    return name;
}

SDL_Surface* fitPicture(SDL_Surface* picture, int w, int h, bool smooth)
{
    if (!picture || picture->w <= 0 || picture->h <= 0 || w <= 0 || h <= 0 || w > 16384 || h > 16384)
        return nullptr;
    SDL_Surface* out = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0x00ff0000, 0x0000ff00, 0x000000ff, 0);
    if (!out) return nullptr;
    // Black stays visible wherever the scaled picture does not reach, as bars at the sides or
    // above and below.
    SDL_FillRect(out, nullptr, 0);

    const int pw = picture->w, ph = picture->h;
    // The largest size of the picture's shape inside w x h.
    int dw = w, dh = static_cast<int>(static_cast<long long>(ph) * w / pw);
    // The full width is tried first, and the height decides if that is too tall. A 640x480 picture
    // in 1920x1080 would be 1440 high, so it becomes 1440x1080 with ox = 240 and oy = 0. A very
    // thin picture can round to a size of 0; the loops below then draw nothing and never divide by
    // it.
    if (dh > h) {
        dh = h;
        dw = static_cast<int>(static_cast<long long>(pw) * h / ph);
    }
    const int ox = (w - dw) / 2, oy = (h - dh) / 2;

    // The picture's pixels as 8-bit RGB, read once.
    std::vector<Uint8> rgb(static_cast<size_t>(pw) * ph * 3);
    if (SDL_MUSTLOCK(picture) && SDL_LockSurface(picture) != 0) {
        // Nothing else holds the new surface yet, so it has to be freed before leaving.
        SDL_FreeSurface(out);
        return nullptr;
    }
    const int bpp = picture->format->BytesPerPixel;
    for (int y = 0; y < ph; y++)
        for (int x = 0; x < pw; x++) {
            const Uint8* p = static_cast<const Uint8*>(picture->pixels) + static_cast<size_t>(y) * picture->pitch +
                             static_cast<size_t>(x) * bpp;
            Uint32 v = 0;
            // Just bpp bytes are copied: a 32-bit read of a narrower pixel could run past the end
            // of the last row.
            std::memcpy(&v, p, static_cast<size_t>(bpp));
            Uint8* d = &rgb[(static_cast<size_t>(y) * pw + x) * 3];
            SDL_GetRGB(v, picture->format, &d[0], &d[1], &d[2]);
        }
    if (SDL_MUSTLOCK(picture)) SDL_UnlockSurface(picture);

    auto at = [&](int x, int y, int c) { return rgb[(static_cast<size_t>(y) * pw + x) * 3 + c]; };
    for (int y = 0; y < dh; y++) {
        // pitch counts bytes, so the row is found on a byte pointer; ox counts pixels and is added
        // after the cast.
        Uint32* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(out->pixels) + static_cast<size_t>(y + oy) * out->pitch) + ox;
        for (int x = 0; x < dw; x++) {
            Uint8 c[3];
            if (!smooth) {
                // Rounding down keeps sx below pw, since x is below dw. From 320 to 640 wide,
                // columns 0 and 1 both take source column 0.
                const int sx = static_cast<int>(static_cast<long long>(x) * pw / dw);
                const int sy = static_cast<int>(static_cast<long long>(y) * ph / dh);
                for (int k = 0; k < 3; k++) c[k] = at(sx, sy, k);
            }
            else {
                // Pixel centres of the two pictures laid on each other.
                const double fx = std::max(0.0, (x + 0.5) * pw / dw - 0.5);
                // From 320 to 640, pixel 0 lands at -0.25 and is held at 0, while pixel 1 lands at
                // 0.25.
                const double fy = std::max(0.0, (y + 0.5) * ph / dh - 0.5);
                const int x0 = std::min(static_cast<int>(fx), pw - 1), y0 = std::min(static_cast<int>(fy), ph - 1);
                // At the last column or row the second neighbour is the first one again, so the
                // blend there reads nothing outside the picture.
                const int x1 = std::min(x0 + 1, pw - 1), y1 = std::min(y0 + 1, ph - 1);
                const double tx = fx - x0, ty = fy - y0;
                for (int k = 0; k < 3; k++) {
                    const double top = at(x0, y0, k) * (1 - tx) + at(x1, y0, k) * tx;
                    const double bottom = at(x0, y1, k) * (1 - tx) + at(x1, y1, k) * tx;
                    // Adding 0.5 makes the cast round to nearest; full white gives 255.5 and still
                    // ends as 255.
                    c[k] = static_cast<Uint8>(top * (1 - ty) + bottom * ty + 0.5);
                }
            }
            // This packing must match the masks given when the surface was created.
            row[x] = (static_cast<Uint32>(c[0]) << 16) | (static_cast<Uint32>(c[1]) << 8) | c[2];
        }
    }
    return out;
}

std::string save(SDL_Surface* picture, const std::string& dir)
{
    if (!picture) return std::string();
    if (!platform::makeDirectories(dir)) {
        std::fprintf(stderr, "screenshot: can't make the folder %s\n", dir.c_str());
        return std::string();
    }
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::string path = dir;
    if (path.back() != '/') path += '/';
    path += freeName(dir, local);
    // The path is handed back only after the whole file is in place.
    if (!png::writeFile(picture, path.c_str())) {
        std::fprintf(stderr, "screenshot: can't write %s\n", path.c_str());
        return std::string();
    }
    return path;
}

}  // namespace screenshots
