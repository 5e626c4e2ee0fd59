// From encoded file bytes to the 32-bit picture that AnimationInfo::setupImage
// takes: decoding through SDL_image (by content, then as JPEG for files named
// .JPG/.jpg), conversion to the one 32-bit template layout (A 24-31, R 16-23,
// G 8-15, B 0-7) and shrinking by the script's scale ratio. The engine's
// loadImage fetches the bytes through its archive reader into fileBuffer and
// hands them to decode and rescale.
#pragma once

#include <SDL/SDL.h>

#include <cstddef>
#include <cstdint>

#include "graphics/PictureCache.h"
#include "graphics/Scaler.h"

// Width and height of a picture as its header states them, for the formats
// the loader accepts (BMP, PNG, JPEG: what games of this kind ship).
// False when the bytes are none of these or the header is cut short.
bool probeImageSize(const Uint8* bytes, size_t length, int* width, int* height);
bool probeJpegSize(const Uint8* bytes, size_t length, int* width, int* height);

class ImageLoader {
public:
    // A file larger than this is not read: no archive entry may make the
    // engine allocate without bound on the word of its index.
    static const size_t MAX_FILE_BYTES = (size_t)128 << 20;

    ImageLoader();
    ~ImageLoader();
    ImageLoader(const ImageLoader&) = delete;
    ImageLoader& operator=(const ImageLoader&) = delete;

    // A buffer for `length` file bytes: the kept buffer, sized to 6/5 of the
    // running mean file size, or for an unusually large file a temporary one
    // that releaseFileBuffer frees. Null when length is 0, above
    // MAX_FILE_BYTES or cannot be allocated.
    Uint8* fileBuffer(size_t length);
    void releaseFileBuffer(Uint8* buffer);

    // Decodes and converts to the template format. Prints the loader's
    // messages (with `name`) and returns null when the bytes cannot be
    // decoded, state a picture larger than a layer may be, or cannot be
    // converted. `has_alpha` (may be null) says whether the file had an
    // alpha channel. The caller owns the result.
    SDL_Surface* decode(const Uint8* bytes, size_t length, const char* name, bool* has_alpha);

    // Shrinks a decoded picture by num/den when the ratio is not 1 and
    // either rescaling is enabled or the picture came from a loose file
    // (archived pictures are made at display size). Takes ownership of
    // `picture` and returns the picture to use (possibly the same one).
    SDL_Surface* rescale(SDL_Surface* picture, int num, int den, bool disable_rescale_flag,
                         bool loose_file);

    // decode then rescale, for callers that already hold the bytes; a picture
    // made from the same bytes the same way lately is copied from the cache.
    SDL_Surface* load(const Uint8* bytes, size_t length, const char* name, bool* has_alpha,
                      int num, int den, bool disable_rescale_flag, bool loose_file);

    SDL_Surface* format_template_surface;
    Uint8* image_buffer;
    size_t image_buffer_size;
    uint64_t image_bytes_total;
    unsigned image_count;
    Scaler scaler;
    PictureCache cache;

private:
    // decode; `forced` tells whether the picture came from the JPEG retry
    // (whose message a copy from the cache would not give).
    SDL_Surface* decodeNoting(const Uint8* bytes, size_t length, const char* name, bool* has_alpha, bool* forced);
};
