// The two blends that work on whole 16-bit surfaces rather than a layer:
// the frame of a cross-fade or mask wipe, and a glyph's coverage drawn
// straight onto a picture.
#pragma once

#include <SDL/SDL.h>

enum { TRANSITION_CROSSFADE = 1, TRANSITION_MASK = 3, TRANSITION_SOFT_MASK = 4 };

// out = before mixed with after inside `area` (cut to all three surfaces).
// Values are shifted by the blue channel's loss of out (3 for RGB565).
// Cross-fade: weight (value >> 3) & 31 everywhere. Mask wipes: the mask is
// tiled from the origin, its blue channel in 5 bits is each pixel's level m,
// v = value >> 3; where v <= m the pixel stays before, elsewhere it is after
// at weight 31 (hard) or min(v - m, 31) (soft). A masked mode without a
// usable mask draws nothing.
void blendTransition(SDL_Surface* out, SDL_Surface* before, SDL_Surface* after, SDL_Surface* mask,
                     int mode, unsigned value, SDL_Rect area);

// The one number of `value` that blendTransition's frame of `mode` depends
// on, on a picture of `format`: two values of one weight draw the same frame
// (the cross-fade's weight 0-31; a mask wipe's v, held to 64).
int transitionWeight(int mode, unsigned value, const SDL_PixelFormat* format);

// Coverage (8-bit) drawn in `color` at `rect` of dst, at weight coverage >>
// the blue channel's loss (3); `rotate` turns the coverage 90 degrees
// clockwise. Nothing outside clip (if given), the surface or the coverage is
// touched.
void blendGlyphOnSurface(SDL_Surface* dst, SDL_Rect rect, SDL_Surface* coverage, const SDL_Color& color,
                         const SDL_Rect* clip, bool rotate);

// The rectangle r of src copied to the same place of dst, as SDL_BlitSurface
// would copy it (cut to both surfaces), but row by row with memcpy when both
// have one 16-bit format.
void copySameRect(SDL_Surface* src, SDL_Surface* dst, SDL_Rect r);
