/*
 * Turns the bytes of a picture file into a 32-bit surface of one fixed pixel layout, scaled by a
 * given ratio. A load asks the cache first; on a miss it checks the size in the file header,
 * decodes, converts to the template's layout, rescales and stores the result. The header probes
 * run before any decoder, so an oversized picture is refused before memory is allocated for it.
 * The read buffer is lent out separately and has to be handed back before the next one is
 * requested.
 */
#include "graphics/ImageLoader.h"

#include "graphics/AnimationInfo.h"
#include "graphics/PngDirect.h"

#include <SDL/SDL_image.h>

#include <cstdio>
#include <cstring>
#include <new>

namespace {

unsigned be16(const Uint8* p) { return (unsigned)p[0] << 8 | p[1]; }
unsigned le16(const Uint8* p) { return (unsigned)p[1] << 8 | p[0]; }
// The casts come before the shifts because a byte of 0x80 or more shifted left by 24 would
// overflow a signed int.
uint32_t be32(const Uint8* p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }
uint32_t le32(const Uint8* p) { return (uint32_t)p[3] << 24 | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0]; }

bool fits(long long w, long long h)
{
    return w > 0 && h > 0 && w <= AnimationInfo::MAX_PICTURE_SIDE &&
           h <= AnimationInfo::MAX_PICTURE_SIDE && w * h <= AnimationInfo::MAX_PICTURE_PIXELS;
}

// Width and height are written together or not at all. PNG sizes are unsigned 32-bit, so
// 0x80000000 arrives here as a positive number too large for int.
bool set(long long w, long long h, int* width, int* height)
{
    if (w <= 0 || h <= 0 || w > 0x7fffffff || h > 0x7fffffff) return false;
    *width = (int)w;
    *height = (int)h;
    return true;
}

bool probePng(const Uint8* b, size_t n, int* w, int* h)
{
    static const Uint8 sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The 24 bytes are the signature (8), chunk length (4), "IHDR" (4), width (4) and height (4).
    // The length test comes first to keep the reads inside the buffer.
    if (n < 24 || std::memcmp(b, sig, 8) != 0 || std::memcmp(b + 12, "IHDR", 4) != 0) return false;
    return set(be32(b + 16), be32(b + 20), w, h);
}

bool probeBmp(const Uint8* b, size_t n, int* w, int* h)
{
    if (n < 26 || b[0] != 'B' || b[1] != 'M') return false;
    uint32_t header = le32(b + 14);
    // A 12-byte header stores 16-bit sizes; the others read here are 32-bit.
    if (header == 12) return set(le16(b + 18), le16(b + 20), w, h);
    // A negative height marks rows stored top-down. Holding it in 64 bits lets even the lowest
    // 32-bit value be negated.
    long long height = (int32_t)le32(b + 22);
    if (height < 0) height = -height;
    return set((int32_t)le32(b + 18), height, w, h);
}

// Some damaged files decode to surfaces SDL cannot convert (a 1-bit picture
// without a palette, for one); those are refused like undecodable files.
bool convertible(const SDL_Surface* s)
{
    if (!s->pixels || !s->format) return false;
    const int bits = s->format->BitsPerPixel;
    if (bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32) return false;
    // 8-bit pixels are palette indexes and have no colour without one.
    if (bits == 8 && (!s->format->palette || s->format->palette->ncolors <= 0)) return false;
    return s->pitch >= s->w * s->format->BytesPerPixel;
}

const char* lastExtension(const char* name)
{
    const char* dot = name ? std::strrchr(name, '.') : nullptr;
    return dot ? dot + 1 : "";
}

}  // namespace

// Walks the marker segments up to the frame header, which holds the size. After FF D8, a segment
// FF E0 with length 16 puts p at 4 and then at 20, the next marker, since the length counts its
// own two bytes.
bool probeJpegSize(const Uint8* b, size_t n, int* w, int* h)
{
    if (n < 4 || b[0] != 0xff || b[1] != 0xd8) return false;
    size_t p = 2;
    while (p + 1 < n) {
        if (b[p] != 0xff) return false;
        Uint8 m = b[p + 1];
        // A marker may be preceded by extra FF fill bytes.
        if (m == 0xff) {
            ++p;
            continue;
        }
        p += 2;
        // These markers stand alone, with no length field to skip.
        if (m == 0x01 || (m >= 0xd0 && m <= 0xd7)) continue;
        if (m == 0xd9 || m == 0xda) return false;
        if (p + 2 > n) return false;
        unsigned len = be16(b + p);
        if (len < 2) return false;
        // C4, C8 and CC lie in the same range but are not frame headers.
        if (m >= 0xc0 && m <= 0xcf && m != 0xc4 && m != 0xc8 && m != 0xcc) {
            // From p come length (2), precision (1), height (2) and width (2), hence 7 bytes.
            if (p + 7 > n) return false;
            return set(be16(b + p + 5), be16(b + p + 3), w, h);
        }
        p += len;
    }
    return false;
}

bool probeImageSize(const Uint8* bytes, size_t length, int* width, int* height)
{
    if (!bytes) return false;
    return probePng(bytes, length, width, height) || probeJpegSize(bytes, length, width, height) ||
           probeBmp(bytes, length, width, height);
}

ImageLoader::ImageLoader()
    : format_template_surface(SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 32, 0x00ff0000, 0x0000ff00,
                                                   0x000000ff, 0xff000000)),
      image_buffer(nullptr),
      image_buffer_size(0),
      image_bytes_total(0),
      image_count(0)
{
}

ImageLoader::~ImageLoader()
{
    if (format_template_surface) SDL_FreeSurface(format_template_surface);
    delete[] image_buffer;
}

// The shared buffer follows the mean of the lengths plus a fifth. Files of 100000 and 50000 bytes
// leave it at 120000; a third of 300000 raises the mean to 180000 but still gets its own
// allocation. Returns null for an empty or oversized length or when memory runs out.
Uint8* ImageLoader::fileBuffer(size_t length)
{
    if (length == 0 || length > MAX_FILE_BYTES) return nullptr;
    image_bytes_total += (uint64_t)length * 6 / 5;
    image_count += 1;
    const size_t mean = (size_t)(image_bytes_total / image_count);
    if (image_buffer_size < mean) {
        image_buffer_size = mean;
        // This ends the life of a shared buffer lent earlier, so that one must be released before
        // the next request.
        delete[] image_buffer;
        image_buffer = nullptr;
    }
    if (length > image_buffer_size) return new (std::nothrow) Uint8[length];
    if (!image_buffer) image_buffer = new (std::nothrow) Uint8[image_buffer_size];
    return image_buffer;
}

void ImageLoader::releaseFileBuffer(Uint8* buffer)
{
    // The address tells the two kinds apart: the shared buffer is kept for reuse, a one-off
    // allocation is freed.
    if (buffer != image_buffer) delete[] buffer;
}

SDL_Surface* ImageLoader::decode(const Uint8* bytes, size_t length, const char* name, bool* has_alpha)
{
    bool forced = false;
    return decodeNoting(bytes, length, name, has_alpha, &forced);
}

SDL_Surface* ImageLoader::decodeNoting(const Uint8* bytes, size_t length, const char* name, bool* has_alpha,
                                       bool* forced)
{
    *forced = false;
    if (!name) name = "";
    // The upper limit is there because SDL_RWFromConstMem takes its size as an int.
    if (!bytes || length == 0 || length > 0x7fffffff || !format_template_surface) {
        std::fprintf(stderr, " *** can't load file [%s] ***\n", name);
        return nullptr;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(bytes, (int)length);
    if (!rw) return nullptr;

    // The header's size is checked before SDL_image allocates the picture.
    // Only BMP, PNG and JPEG are handed to it: its readers of the other
    // formats hang or crash on damaged files.
    int w = 0, h = 0;
    SDL_Surface* decoded = nullptr;
    if (probeImageSize(bytes, length, &w, &h) && fits(w, h)) {
        // The common kind of PNG straight into the template layout.
        if (SDL_Surface* direct = decodePngDirect(bytes, length, has_alpha)) {
            SDL_RWclose(rw);
            return direct;
        }
        // The 0 leaves rw open, as the JPG retry below may still need it.
        decoded = IMG_Load_RW(rw, 0);
    }
    const char* ext = lastExtension(name);
    if (!decoded && (std::strcmp(ext, "JPG") == 0 || std::strcmp(ext, "jpg") == 0)) {
        std::fprintf(stderr, " *** force-loading a JPG image [%s]\n", name);
        *forced = true;
        // The first attempt may have moved the read position.
        SDL_RWseek(rw, 0, RW_SEEK_SET);
        if (probeJpegSize(bytes, length, &w, &h) && fits(w, h)) decoded = IMG_LoadJPG_RW(rw);
    }
    SDL_RWclose(rw);
    // The size is tested again on the surface itself, as the decoder's result need not match the
    // probed header.
    if (decoded && (!fits(decoded->w, decoded->h) || !convertible(decoded))) {
        SDL_FreeSurface(decoded);
        decoded = nullptr;
    }
    if (!decoded) {
        std::fprintf(stderr, " *** can't load file [%s] ***\n", name);
        return nullptr;
    }
    // Read before the conversion, because the template layout has an alpha mask whatever the
    // source had.
    if (has_alpha) *has_alpha = decoded->format->Amask != 0;
    SDL_Surface* converted = SDL_ConvertSurface(decoded, format_template_surface->format, SDL_SWSURFACE);
    SDL_FreeSurface(decoded);
    return converted;
}

// Takes over `picture`: it is either returned unchanged or freed and replaced, so callers must go
// on with the result only.
SDL_Surface* ImageLoader::rescale(SDL_Surface* picture, int num, int den, bool disable_rescale_flag,
                                  bool loose_file)
{
    if (!picture || num == den || num <= 0 || den <= 0) return picture;
    if (disable_rescale_flag && !loose_file) return picture;
    long long w = (long long)num * picture->w / den;
    long long h = (long long)num * picture->h / den;
    // A 1-pixel side at 1/2 would round down to 0.
    if (w == 0) w = 1;
    if (h == 0) h = 1;
    if (!fits(w, h)) return picture;
    const SDL_PixelFormat* f = format_template_surface->format;
    SDL_Surface* scaled = SDL_CreateRGBSurface(SDL_SWSURFACE, (int)w, (int)h, f->BitsPerPixel,
                                               f->Rmask, f->Gmask, f->Bmask, f->Amask);
    if (!scaled) return picture;
    if (!scaler.resizeSurface(picture, scaled)) {
        SDL_FreeSurface(scaled);
        return picture;
    }
    SDL_FreeSurface(picture);
    return scaled;
}

SDL_Surface* ImageLoader::load(const Uint8* bytes, size_t length, const char* name, bool* has_alpha,
                               int num, int den, bool disable_rescale_flag, bool loose_file)
{
    const PictureCache::Making making{num, den, disable_rescale_flag, loose_file};
    if (SDL_Surface* kept = cache.find(bytes, length, making, has_alpha)) return kept;
    bool alpha = false, forced = false;
    SDL_Surface* picture =
        rescale(decodeNoting(bytes, length, name, &alpha, &forced), num, den, disable_rescale_flag, loose_file);
    if (!picture) return nullptr;
    if (has_alpha) *has_alpha = alpha;
    // A forced result depends on the file name's extension, which is not among the values the
    // cache is given.
    if (!forced) cache.store(bytes, length, making, picture, alpha);
    return picture;
}
