/*
 * Makes SDL surfaces, fills and copies their raw bytes, and computes expected 16-bit pixels one
 * channel at a time, so tests have simple results to compare against. The encoders turn pixels
 * into complete BMP, PNG or JPEG files held in byte vectors, without touching the disk. PNG
 * writing runs through one routine driven by a PngKind, and the simpler entry point just fills one
 * in. Functions share no state, and callers own what they get back.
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

// Alpha sits in the top byte, so a pixel reads as 0xAARRGGBB.
SurfacePtr make32(int w, int h)
{
    return SurfacePtr(SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0x00ff0000, 0x0000ff00,
                                           0x000000ff, 0xff000000));
}

SurfacePtr make8(int w, int h)
{
    return SurfacePtr(SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 8, 0, 0, 0, 0));
}

void randomize(SDL_Surface* s, std::mt19937& rng)
{
    Uint8* p = (Uint8*)s->pixels;
    for (int i = 0; i < s->pitch * s->h; ++i) p[i] = (Uint8)rng();
}

// The copy includes row padding, so comparing copies taken before and after also shows writes past
// a row's end.
std::vector<Uint8> bytesOf(SDL_Surface* s)
{
    const Uint8* p = (const Uint8*)s->pixels;
    return std::vector<Uint8>(p, p + s->pitch * s->h);
}

Uint16 referenceBlend(Uint16 d, Uint16 s, int w)
{
    static const int shift[3] = {11, 5, 0}, bits[3] = {5, 6, 5};
    int out = 0;
    for (int k = 0; k < 3; ++k) {
        int m = (1 << bits[k]) - 1;
        int dc = (d >> shift[k]) & m, sc = (s >> shift[k]) & m;
        int diff = (sc - dc) * w;
        // Division in C++ truncates toward zero, so negative differences are rounded up in
        // magnitude to get a floor. With dc 10, sc 5 and w 16, diff is -80 and (80 + 31) / 32 is
        // 3, giving 7; plain division would give 8.
        int c = dc + (diff >= 0 ? diff / 32 : -((-diff + 31) / 32));
        out |= (c & m) << shift[k];
    }
    return (Uint16)out;
}

// Low bits are dropped, not rounded: (255, 128, 8) gives 31, 32 and 1, or 0xFC01. Inputs must be 0
// to 255, or they spill into neighbouring channels.
Uint16 rgb565(int r, int g, int b) { return (Uint16)((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)); }

std::vector<Uint8> encodeBmp(SDL_Surface* s)
{
    std::vector<Uint8> buf((size_t)s->w * s->h * 4 + 1024);
    SDL_RWops* rw = SDL_RWFromMem(buf.data(), (int)buf.size());
    // The 0 keeps the stream open, because its end position is read next as the file's length.
    SDL_SaveBMP_RW(s, rw, 0);
    buf.resize((size_t)SDL_RWtell(rw));
    SDL_RWclose(rw);
    return buf;
}

std::vector<Uint8> encodePng(int w, int h, const std::vector<Uint8>& rgba, bool with_alpha)
{
    PngKind kind;
    kind.color_type = with_alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB;
    return encodePngAs(w, h, rgba, kind);
}

std::vector<Uint8> encodePngAs(int w, int h, const std::vector<Uint8>& rgba, const PngKind& kind)
{
    char* data = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&data, &size);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    const int type = kind.color_type;
    // Palette images cannot have 16-bit indices, so bit_depth is ignored for them.
    const int depth = type == PNG_COLOR_TYPE_PALETTE ? 8 : kind.bit_depth;
    png_set_IHDR(png, info, w, h, depth, type, kind.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (type == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[16];
        for (int i = 0; i < 16; i++)
            palette[i] = {static_cast<png_byte>(i * 17), static_cast<png_byte>(255 - i * 13), static_cast<png_byte>(i * 5)};
        png_set_PLTE(png, info, palette, 16);
    }
    if (kind.transparency) {
        png_byte alphas[16];
        for (int i = 0; i < 16; i++) alphas[i] = static_cast<png_byte>(i * 16);
        png_color_16 key = {0, 10, 20, 30, 40};
        if (type == PNG_COLOR_TYPE_PALETTE)
            png_set_tRNS(png, info, alphas, 16, nullptr);
        else
            png_set_tRNS(png, info, nullptr, 0, &key);
    }
    if (kind.gamma) png_set_gAMA(png, info, 1.0 / 1.8);
    if (kind.text) {
        png_text text = {};
        text.compression = PNG_TEXT_COMPRESSION_NONE;
        text.key = const_cast<char*>("Comment");
        text.text = const_cast<char*>("made for the tests");
        png_set_text(png, info, &text, 1);
    }
    if (kind.filters) png_set_filter(png, PNG_FILTER_TYPE_BASE, kind.filters);
    // Level 0 is a real setting, no compression, so only negative values mean the default.
    if (kind.level >= 0) png_set_compression_level(png, kind.level);
    if (kind.chunk_bytes) png_set_compression_buffer_size(png, kind.chunk_bytes);
    png_write_info(png, info);
    const int channels = type == PNG_COLOR_TYPE_RGBA ? 4 : type == PNG_COLOR_TYPE_RGB ? 3
                         : type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
    const int bytes = depth == 16 ? 2 : 1;
    std::vector<std::vector<Uint8>> rows(h, std::vector<Uint8>((size_t)w * channels * bytes));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Uint8* p = &rgba[((size_t)y * w + x) * 4];
            Uint8 v[4] = {p[0], p[1], p[2], p[3]};
            if (type == PNG_COLOR_TYPE_GRAY_ALPHA) v[1] = p[3];
            if (type == PNG_COLOR_TYPE_PALETTE) v[0] = p[0] & 15;
            // At 16 bits the byte is written twice, so 0x12 becomes 0x1212 and 255 becomes 65535,
            // whatever the byte order.
            for (int c = 0; c < channels; c++)
                for (int b = 0; b < bytes; b++) rows[y][((size_t)x * channels + c) * bytes + b] = v[c];
        }
    std::vector<png_bytep> pointers;
    for (auto& r : rows) pointers.push_back(r.data());
    // Takes whole rows and does the interlace passes itself.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes the stream and settles data and size, so it must precede the copy. The
    // buffer is then ours to free.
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
    unsigned char* data = nullptr;
    unsigned long size = 0;
    // Starting from null and 0, libjpeg allocates the buffer itself; destroying the compressor
    // does not free it.
    jpeg_mem_dest(&cinfo, &data, &size);
    cinfo.image_width = w;
    cinfo.image_height = h;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Needs in_color_space already set, and resets write_JFIF_header, so that flag is set
    // afterwards.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    cinfo.write_JFIF_header = jfif_header ? TRUE : FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = (JSAMPROW)&rgb[(size_t)cinfo.next_scanline * w * 3];
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<Uint8> out(data, data + size);
    free(data);
    return out;
}
