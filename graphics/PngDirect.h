// The common kind of PNG file decoded straight into the loader's 32-bit
// layout (A 24-31, R 16-23, G 8-15, B 0-7): 8-bit RGB or RGBA, not
// interlaced, with no transparency chunk and no palette. Every chunk's CRC,
// the zlib stream's own check and the length of the image data are checked;
// a file of another kind, or one with anything amiss, is left to SDL_image
// (null), which decodes or refuses it as before. The pixels are the bytes
// SDL_image's decoding and SDL's conversion to that layout give.
#pragma once

#include <SDL/SDL.h>

#include <cstddef>

// Null when the file is not of that kind or not whole and sound; the caller
// then decodes it the usual way. The width and height must have been checked
// against the loader's limits already.
SDL_Surface* decodePngDirect(const Uint8* bytes, size_t length, bool* has_alpha);
