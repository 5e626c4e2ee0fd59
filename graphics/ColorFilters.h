// Whole-scene colour filters, applied in place to a rectangle of a 16-bit
// surface, and the background layer built from a colour or a picture.
#pragma once

#include <SDL/SDL.h>

class AnimationInfo;

// Entry i = (i * r >> 8, i * g >> 8, i * b >> 8): the tint of a grey level.
void buildMonochromeTable(Uint8 table[256][3], Uint8 r, Uint8 g, Uint8 b);

// Each pixel becomes the table entry of its grey level (77 R + 151 G + 28 B) >> 8.
void makeMonochromeSurface(SDL_Surface* surface, SDL_Rect& rect, const Uint8 table[256][3]);

// Each pixel's colour bits are inverted.
void makeNegaSurface(SDL_Surface* surface, SDL_Rect& rect);

// The background layer: one cell, copied opaque, at the origin, screen-sized.
void makeColorBackground(AnimationInfo& background, int screen_w, int screen_h, Uint8 r,
                         Uint8 g, Uint8 b);

// Black with `picture` centred on it; a picture larger than the screen shows
// its middle part. A record without a picture leaves the background black.
void makePictureBackground(AnimationInfo& background, int screen_w, int screen_h,
                           const AnimationInfo& picture);
