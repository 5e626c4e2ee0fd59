// The frame pictures of the screen transitions, drawn from the saved
// before and after pictures into the scene. These know nothing of the clock
// or of the engine: the caller says how far the effect has run (c of d
// milliseconds) and which part of the screen may change.
#pragma once

#include "graphics/SurfaceBlend.h"

#include <SDL/SDL.h>

enum {
    EFFECT_NONE = 0,
    EFFECT_INSTANT = 1,
    EFFECT_SHUTTER_RIGHT = 2,
    EFFECT_SHUTTER_LEFT = 3,
    EFFECT_SHUTTER_DOWN = 4,
    EFFECT_SHUTTER_UP = 5,
    EFFECT_CURTAIN_RIGHT = 6,
    EFFECT_CURTAIN_LEFT = 7,
    EFFECT_CURTAIN_DOWN = 8,
    EFFECT_CURTAIN_UP = 9,
    EFFECT_CROSSFADE = 10,
    EFFECT_SCROLL_RIGHT = 11,
    EFFECT_SCROLL_LEFT = 12,
    EFFECT_SCROLL_DOWN = 13,
    EFFECT_SCROLL_UP = 14,
    EFFECT_MASK = 15,
    EFFECT_MOSAIC_OUT = 16,
    EFFECT_MOSAIC_IN = 17,
    EFFECT_SOFT_MASK = 18,
    EFFECT_SHAKE_VERTICAL = 100,
    EFFECT_SHAKE_HORIZONTAL = 101,
    EFFECT_SHAKE_RANDOM = 102,
};

// Where a frame is drawn. The three surfaces are screen-sized RGB565.
struct EffectCanvas {
    SDL_Surface* scene = nullptr;
    SDL_Surface* before = nullptr;
    SDL_Surface* after = nullptr;
    SDL_Rect bounds = {0, 0, 0, 0};  // only this part of the scene changes
    int width = 0, height = 0;       // the screen
    int scale_num = 1, scale_den = 1;

    // Script sizes 12, 16 and 24 in display pixels; never 0, so that the
    // stripe counts never divide by zero whatever the scale.
    int scaled(int v) const;
};

// Copies `src` of `from` (the same rectangle when null) to `dst` of the
// scene. `dst` is first cut to the bounds; the source moves along by what
// was cut off and shrinks to the same size. Rectangles reaching outside
// either surface are cut, never read or written outside.
void copyEffectRect(const EffectCanvas& canvas, SDL_Rect dst, const SDL_Rect* src, SDL_Surface* from);

// True for the effects whose frames move stripes or the whole picture
// (shutters, curtains, scrolls, mosaics): these draw with drawGeometricFrame.
bool isGeometricEffect(int e);

// The frame of a shutter, curtain, scroll or mosaic effect at c of d
// milliseconds (0 <= c < d). Nothing is drawn for other effects or d <= 0.
void drawGeometricFrame(const EffectCanvas& canvas, int e, int c, int d);

// The mosaic of `src` into the scene: square blocks of 160 >> level pixels
// (160 for level 0), anchored at the bottom-left of the screen, each of the
// colour of its bottom-left source pixel.
void drawMosaic(SDL_Surface* scene, SDL_Surface* src, int level);
int mosaicBlockSize(int level);

// The shake effects: how far one frame may advance (never below 1, so that
// every shake ends), the offset of the two swinging shakes, and the frame.
int limitShakeStep(int step, int duration, int amplitude);
int shakeOffset(int amplitude, int c, int d, int s12);
// The random shake moves by -2a, 0 or 2a on each axis, chosen by a fresh
// random value 0-32767 per axis.
int randomShakeOffset(int amplitude, int random);
void drawShakeFrame(const EffectCanvas& canvas, int e, int amplitude, int c, int d, int random_x,
                    int random_y);

// The blend of the before and after pictures that a frame is drawn with.
struct TransitionFrame {
    int mode = TRANSITION_CROSSFADE;
    unsigned value = 0;
};

// The frame of effect e at c of d milliseconds (0 <= c < d) when it is such
// a blend: a cross-fade, a mask wipe with its mask picture (`has_mask`), or
// the cross-fade drawn for effects without frames of their own and for a
// wipe whose mask did not load. False for no effect, an instant one, the
// geometric effects, the shakes and d <= 0.
bool transitionFrameOf(int e, bool has_mask, int c, int d, TransitionFrame* frame);

// A slow cross-fade or mask wipe repeats its frames: a 16-bit cross-fade
// has 32 weights, so a 3 s one has a new picture only every 94 ms. This
// keeps the weight of the frame drawn last, so that a frame drawing the same
// picture over the same part of the scene need not be drawn, shown or woken
// for.
class RepeatedFrames {
public:
    // A new effect: no frame drawn yet.
    void restart();
    // The frame of effect e at c of d: true when it would draw what the
    // frame drawn last drew (same weight, same bounds); otherwise it is noted
    // as the one drawn.
    bool repeats(int e, bool has_mask, int c, int d, const SDL_Rect& bounds, const SDL_PixelFormat* scene);
    // The first counter (at most d) whose frame has another weight than the
    // one drawn last; -1 when every frame may differ.
    int nextChange() const { return next_; }
    // True when no frame before the effect's end has another weight.
    bool changesOnlyAtTheEnd() const { return next_ >= 0 && next_ >= duration_; }

private:
    int weight_ = -1;
    int duration_ = 0;
    SDL_Rect bounds_ = {0, 0, 0, 0};
    int next_ = -1;
};
