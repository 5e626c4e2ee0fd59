// The darkened text-window background: each pixel of a 16-bit surface
// inside an area is scaled channel by channel toward black by the window
// colour (255 keeps the scene almost unchanged, 0 makes it black).
#pragma once

#include "SDL.h"

// `area` is cut to the surface; nothing happens without overlap or for a
// surface that is not 16 bits per pixel.
void shadeWindowArea(SDL_Surface* dst, SDL_Rect area, const unsigned char color[3]);
