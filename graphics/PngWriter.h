// Pictures of the game written as PNG files (replay shots, screenshots).
#pragma once

#include <SDL/SDL.h>

#include <cstdint>
#include <vector>

namespace png {

// The surface as an 8-bit RGB PNG (any pixel format SDL can read back);
// empty when the encoder fails.
std::vector<Uint8> encode(SDL_Surface* surface);

// Written whole or not at all (a temporary file renamed over the old one).
bool writeFile(SDL_Surface* surface, const char* path);

}  // namespace png
