/*
 * Turns an SDL surface into PNG bytes in memory with libpng and puts them on disk in one step. The
 * pixels are first unpacked to tight RGB rows through pixelAt; libpng then compresses those rows
 * and hands its output to appendBytes, which grows the result vector. An empty vector is the one
 * sign of failure, and writeFile relies on it to leave the disk alone.
 */
#include "graphics/PngWriter.h"

#include "platform/FilePath.h"

#include <png.h>

#include <csetjmp>

namespace png {

namespace {

void appendBytes(png_structp writer, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<Uint8>*>(png_get_io_ptr(writer));
    out->insert(out->end(), data, data + length);
}

// The bytes are already in the vector, so there is nothing to flush. Given a null pointer instead,
// libpng would install its own flush, which takes the io pointer for a FILE.
void noFlush(png_structp) {}

// A surface that needs locking must be locked by the caller. Rows are stepped by pitch, as they
// may be padded. On a little-endian machine the three bytes 11 22 33 (hex) give 0x332211.
Uint32 pixelAt(const SDL_Surface* s, int x, int y)
{
    const Uint8* p = static_cast<const Uint8*>(s->pixels) + static_cast<size_t>(y) * s->pitch +
                     static_cast<size_t>(x) * s->format->BytesPerPixel;
    switch (s->format->BytesPerPixel) {
    case 1: return *p;
    case 2: return *reinterpret_cast<const Uint16*>(p);
    case 3: return SDL_BYTEORDER == SDL_LIL_ENDIAN ? (p[0] | p[1] << 8 | p[2] << 16) : (p[2] | p[1] << 8 | p[0] << 16);
    default: return *reinterpret_cast<const Uint32*>(p);
    }
}

}  // namespace

std::vector<Uint8> encode(SDL_Surface* surface)
{
    std::vector<Uint8> out;
    if (!surface || surface->w <= 0 || surface->h <= 0) return out;

    // The pixels are read out first, so that nothing is locked while the
    // encoder may jump back on an error.
    const size_t stride = static_cast<size_t>(surface->w) * 3;
    std::vector<png_byte> rgb(stride * static_cast<size_t>(surface->h));
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return out;
    for (int y = 0; y < surface->h; y++)
        for (int x = 0; x < surface->w; x++) {
            png_byte* p = &rgb[static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3];
            SDL_GetRGB(pixelAt(surface, x, y), surface->format, &p[0], &p[1], &p[2]);
        }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);

    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!writer) return out;
    png_infop info = png_create_info_struct(writer);
    // libpng reports errors by jumping back here, so this must be set before the first write call.
    // Whatever part of the picture had reached the vector by then is dropped, which keeps a
    // truncated PNG from passing as a result.
    if (!info || setjmp(png_jmpbuf(writer))) {
        png_destroy_write_struct(&writer, info ? &info : nullptr);
        out.clear();
        return out;
    }
    png_set_write_fn(writer, &out, appendBytes, noFlush);
    png_set_IHDR(writer, info, static_cast<png_uint_32>(surface->w), static_cast<png_uint_32>(surface->h), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(writer, info);
    for (int y = 0; y < surface->h; y++) png_write_row(writer, &rgb[static_cast<size_t>(y) * stride]);
    png_write_end(writer, nullptr);
    png_destroy_write_struct(&writer, &info);
    return out;
}

bool writeFile(SDL_Surface* surface, const char* path)
{
    std::vector<Uint8> bytes = encode(surface);
    return !bytes.empty() && platform::writeFileAtomically(path, bytes.data(), bytes.size());
}

}  // namespace png
