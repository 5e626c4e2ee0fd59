/*
 * Builds the inputs and expected values for the graphics tests: surfaces in three pixel depths,
 * random contents, a plain per-channel blend to compare against, and BMP, PNG and JPEG files
 * encoded in memory. The encoders write through SDL, libpng and libjpeg and return the finished
 * bytes as a vector, releasing the library's own buffers first.
 */
#include "GraphicsTestSupport.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <jpeglib.h>

SurfacePtr make565(int w, int h)
{
    return SurfacePtr(SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 16, 0xF800, 0x07E0, 0x001F, 0));
}

SurfacePtr make32(int w, int h)
{
    return SurfacePtr(SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0x00ff0000, 0x0000ff00,
                                           0x000000ff, 0xff000000));
}

SurfacePtr make8(int w, int h)
{
    return SurfacePtr(SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 8, 0, 0, 0, 0));
}

// Fills whole rows up to the pitch, so padding bytes are random too and count in bytesOf.
void randomize(SDL_Surface* s, std::mt19937& rng)
{
    Uint8* p = (Uint8*)s->pixels;
    for (int i = 0; i < s->pitch * s->h; ++i) p[i] = (Uint8)rng();
}

std::vector<Uint8> bytesOf(SDL_Surface* s)
{
    const Uint8* p = (const Uint8*)s->pixels;
    return std::vector<Uint8>(p, p + s->pitch * s->h);
}

// Moves each channel of d towards s by w 32nds, where w is expected in 0..32: 0 keeps d and 32
// gives s.
Uint16 referenceBlend(Uint16 d, Uint16 s, int w)
{
    static const int shift[3] = {11, 5, 0}, bits[3] = {5, 6, 5};
    int out = 0;
    for (int k = 0; k < 3; ++k) {
        int m = (1 << bits[k]) - 1;
        int dc = (d >> shift[k]) & m, sc = (s >> shift[k]) & m;
        int diff = (sc - dc) * w;
        // Negative steps round down, not towards zero, as an arithmetic shift by 5 would. From 10
        // to 3 at w 16, diff is -112 and the step -(143 / 32) = -4, giving 6; plain division would
        // give 7.
        int c = dc + (diff >= 0 ? diff / 32 : -((-diff + 31) / 32));
        out |= (c & m) << shift[k];
    }
    return (Uint16)out;
}

// Drops the low bits without rounding: (200, 100, 50) becomes the fields 25, 25 and 6.
Uint16 rgb565(int r, int g, int b) { return (Uint16)((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)); }

std::vector<Uint8> encodeBmp(SDL_Surface* s)
{
    // The memory stream cannot grow, so the buffer starts at four bytes per pixel plus room for
    // headers and is trimmed to the written length afterwards.
    std::vector<Uint8> buf((size_t)s->w * s->h * 4 + 1024);
    SDL_RWops* rw = SDL_RWFromMem(buf.data(), (int)buf.size());
    // The final 0 leaves the stream open, because its position is still needed to learn the file
    // size.
    SDL_SaveBMP_RW(s, rw, 0);
    buf.resize((size_t)SDL_RWtell(rw));
    SDL_RWclose(rw);
    return buf;
}

std::vector<Uint8> encodePng(int w, int h, const std::vector<Uint8>& rgba, bool with_alpha)
{
    char* data = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&data, &size);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, 8, with_alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<Uint8> row((size_t)w * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The input has four bytes per pixel in either mode; without alpha the fourth is
            // skipped and the row packed to three.
            const Uint8* p = &rgba[((size_t)y * w + x) * 4];
            if (with_alpha) {
                std::memcpy(&row[(size_t)x * 4], p, 4);
            } else {
                std::memcpy(&row[(size_t)x * 3], p, 3);
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes the stream and brings data and size up to date, so it must come before the
    // copy. The buffer then belongs to the caller and is freed here.
    fclose(f);
    std::vector<Uint8> out(data, data + size);
    free(data);
    return out;
}

std::vector<Uint8> encodeJpeg(int w, int h, const std::vector<Uint8>& rgb, bool jfif_header)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    // Starting from null makes jpeg_mem_dest allocate the buffer itself; destroying the compressor
    // does not free it.
    unsigned char* data = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &data, &size);
    cinfo.image_width = w;
    cinfo.image_height = h;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    // Must follow jpeg_set_defaults, which sets this flag itself and would overwrite the choice.
    cinfo.write_JFIF_header = jfif_header ? TRUE : FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline, which is what ends the loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = (JSAMPROW)&rgb[(size_t)cinfo.next_scanline * w * 3];
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Finishing writes out the remaining data and sets the final data and size, so the copy has to
    // wait for it.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<Uint8> out(data, data + size);
    free(data);
    return out;
}
