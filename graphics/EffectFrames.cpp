// Frame pictures of the transitions. Widths and heights of the stripes and
// the scrolled parts are 16-bit, as in the rectangles SDL blits with.
#include "graphics/EffectFrames.h"

#include "graphics/AnimationInfo.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Clamping comes before the cast because a plain cast would wrap a width of -1 to 65535 and copy a
// huge block.
Uint16 toWidth(int v) { return (Uint16)std::max(0, std::min(65535, v)); }
Sint16 toPos(int v) { return (Sint16)std::max(-32768, std::min(32767, v)); }

SDL_Rect makeRect(int x, int y, int w, int h) { return SDL_Rect{toPos(x), toPos(y), toWidth(w), toWidth(h)}; }

bool is16(SDL_Surface* s) { return s && s->pixels && s->format->BytesPerPixel == 2; }

// Copies w x h pixels, cutting the block to both surfaces.
void copyPixels(SDL_Surface* dst, int dx, int dy, SDL_Surface* src, int sx, int sy, int w, int h)
{
    // Each negative origin is cut on both sides at once, so pixels keep their pairing: sx = -3, w
    // = 10, dx = 5 becomes sx = 0, w = 7, dx = 8. The destination cuts that follow only raise sx
    // and sy, so neither turns negative again.
    if (sx < 0) { w += sx; dx -= sx; sx = 0; }
    if (sy < 0) { h += sy; dy -= sy; sy = 0; }
    if (dx < 0) { w += dx; sx -= dx; dx = 0; }
    if (dy < 0) { h += dy; sy -= dy; dy = 0; }
    w = std::min({w, src->w - sx, dst->w - dx});
    h = std::min({h, src->h - sy, dst->h - dy});
    if (w <= 0 || h <= 0) return;
    SDL_LockSurface(src);
    // A surface copied onto itself is locked once, and memmove allows for the two ranges
    // overlapping within a row.
    if (dst != src) SDL_LockSurface(dst);
    for (int j = 0; j < h; ++j) {
        const Uint8* s = (const Uint8*)src->pixels + (long)(sy + j) * src->pitch + sx * 2;
        Uint8* d = (Uint8*)dst->pixels + (long)(dy + j) * dst->pitch + dx * 2;
        std::memmove(d, s, (size_t)w * 2);
    }
    if (dst != src) SDL_UnlockSurface(dst);
    SDL_UnlockSurface(src);
}

// "Copy rect R": the same place of the after picture.
void copyAfter(const EffectCanvas& canvas, int x, int y, int w, int h)
{
    copyEffectRect(canvas, makeRect(x, y, w, h), nullptr, canvas.after);
}

// "Copy surface X from (sx, sy) to R".
void copyFrom(const EffectCanvas& canvas, SDL_Surface* from, int sx, int sy, int x, int y, int w, int h)
{
    SDL_Rect src = makeRect(sx, sy, w, h);
    copyEffectRect(canvas, makeRect(x, y, w, h), &src, from);
}

}  // namespace

int EffectCanvas::scaled(int v) const
{
    // Multiplying before dividing keeps the fraction: 16 at 3/2 gives 24. At 1/40 it gives 0,
    // which is raised to 1.
    int den = scale_den > 0 ? scale_den : 1;
    return std::max(1, v * scale_num / den);
}

void copyEffectRect(const EffectCanvas& canvas, SDL_Rect dst, const SDL_Rect* src, SDL_Surface* from)
{
    if (!is16(canvas.scene) || !is16(from)) return;
    SDL_Rect bounds = canvas.bounds;
    SDL_Rect cut;
    if (AnimationInfo::doClipping(&dst, &bounds, &cut) != 0) return;
    int sx = dst.x, sy = dst.y;
    // Only the position of src is used; the size is that of the clipped dst. With dst.x = 10,
    // bounds starting at 30 and src->x = 0, cut.x is 20 and reading starts at column 20.
    if (src) {
        sx = src->x + cut.x;
        sy = src->y + cut.y;
    }
    copyPixels(canvas.scene, dst.x, dst.y, from, sx, sy, dst.w, dst.h);
}

bool isGeometricEffect(int e)
{
    // These tests rest on the enum's numbering: 2 to 9 and 11 to 14, with the cross-fade at 10
    // left out between them. An effect numbered inside a range is sent to drawGeometricFrame.
    return (e >= EFFECT_SHUTTER_RIGHT && e <= EFFECT_CURTAIN_UP) ||
           (e >= EFFECT_SCROLL_RIGHT && e <= EFFECT_SCROLL_UP) || e == EFFECT_MOSAIC_OUT ||
           e == EFFECT_MOSAIC_IN;
}

// The scene is not cleared between frames. Shutters and curtains lay ever wider stripes of the
// after picture over what it holds, while scrolls and mosaics redraw it from the saved pictures.
void drawGeometricFrame(const EffectCanvas& canvas, int e, int c, int d)
{
    if (d <= 0 || c < 0) return;
    const int W = canvas.width, H = canvas.height;
    const int s16 = canvas.scaled(16), s24 = canvas.scaled(24);
    // c < d keeps every product below d times a screen side; the 64-bit
    // forms only matter for durations near the int range.
    auto part = [&](long long size) { return (int)((long long)c * size / d); };

    switch (e) {
    case EFFECT_SHUTTER_RIGHT: {
        // With 16-pixel stripes, c = 250 of d = 1000 gives w = 4.
        int w = toWidth(part(s16));
        for (int i = 0; i < W / s16; i++) copyAfter(canvas, s16 * i, 0, w, H);
        break;
    }
    case EFFECT_SHUTTER_LEFT: {
        int w = toWidth(part(s16));
        for (int i = 1; i <= W / s16; i++) copyAfter(canvas, s16 * i - w - 1, 0, w, H);
        break;
    }
    case EFFECT_SHUTTER_DOWN: {
        int h = toWidth(part(s16));
        for (int i = 0; i < H / s16; i++) copyAfter(canvas, 0, s16 * i, W, h);
        break;
    }
    case EFFECT_SHUTTER_UP: {
        int h = toWidth(part(s16));
        for (int i = 1; i <= H / s16; i++) copyAfter(canvas, 0, s16 * i - h - 1, W, h);
        break;
    }
    case EFFECT_CURTAIN_RIGHT:
    case EFFECT_CURTAIN_LEFT: {
        // t runs towards twice the stripe width because later stripes start later. With W = 640
        // and s24 = 24, stripe 10 waits until t reaches 9 and is 11 wide at t = 20. The loop
        // includes i = W / s24 to cover the columns left over after the whole stripes.
        int t = part(2LL * s24);
        for (int i = 0; i <= W / s24; i++) {
            int w = t - s24 * s24 * i / W;
            if (w < 0) continue;
            if (e == EFFECT_CURTAIN_RIGHT) {
                copyAfter(canvas, s24 * i, 0, w, H);
            }
            else {
                // t passes s24 halfway through the effect, so the width is held to one stripe.
                w = std::min(w, s24);
                copyAfter(canvas, W - s24 * i - w, 0, w, H);
            }
        }
        break;
    }
    case EFFECT_CURTAIN_DOWN:
    case EFFECT_CURTAIN_UP: {
        int t = part(2LL * s24);
        for (int i = 0; i <= H / s24; i++) {
            int h = t - s24 * s24 * i / H;
            if (h < 0) continue;
            if (e == EFFECT_CURTAIN_DOWN)
                copyAfter(canvas, 0, s24 * i, W, h);
            else
                copyAfter(canvas, 0, H - s24 * i - h, W, h);
        }
        break;
    }
    case EFFECT_SCROLL_RIGHT: {
        int x = toWidth(part(W));
        // The old picture is read from before, since the scene already holds the last frame's
        // shifted copy. With W = 640 at c = 250 of d = 1000, its left 480 columns land at x = 160.
        copyFrom(canvas, canvas.before, 0, 0, x, 0, W - x, H);
        copyFrom(canvas, canvas.after, W - x - 1, 0, 0, 0, x, H);
        break;
    }
    case EFFECT_SCROLL_LEFT: {
        int x = toWidth(part(W));
        copyFrom(canvas, canvas.before, x, 0, 0, 0, W - x, H);
        copyFrom(canvas, canvas.after, 0, 0, W - x - 1, 0, x, H);
        break;
    }
    case EFFECT_SCROLL_DOWN: {
        int y = toWidth(part(H));
        copyFrom(canvas, canvas.before, 0, 0, 0, y, W, H - y);
        copyFrom(canvas, canvas.after, 0, H - y - 1, 0, 0, W, y);
        break;
    }
    case EFFECT_SCROLL_UP: {
        int y = toWidth(part(H));
        copyFrom(canvas, canvas.before, 0, y, 0, 0, W, H - y);
        copyFrom(canvas, canvas.after, 0, 0, 0, H - y - 1, W, y);
        break;
    }
    case EFFECT_MOSAIC_OUT:
        // part(6) yields 0 to 5, so blocks grow from 5 to 160 pixels here and shrink from 160 to 5
        // in the case below. At c = 350 of d = 600 it is 3: level 2 and 40 pixels here, level 3
        // and 20 pixels there. The canvas bounds are not applied to either.
        drawMosaic(canvas.scene, canvas.before, 5 - part(6));
        break;
    case EFFECT_MOSAIC_IN:
        drawMosaic(canvas.scene, canvas.after, part(6));
        break;
    default:
        break;
    }
}

int mosaicBlockSize(int level)
{
    // The two early returns keep the shift count between 1 and 6, as shifting by a negative count
    // or by the width of int is undefined.
    if (level <= 0) return 160;
    if (level >= 7) return 1;  // finer than 160 >> 7 is a plain copy
    return std::max(1, 160 >> level);
}

void drawMosaic(SDL_Surface* scene, SDL_Surface* src, int level)
{
    if (!is16(scene) || !is16(src)) return;
    const int b = mosaicBlockSize(level);
    const int W = std::min(scene->w, src->w), H = std::min(scene->h, src->h);
    if (W <= 0 || H <= 0) return;
    SDL_LockSurface(src);
    if (scene != src) SDL_LockSurface(scene);
    for (int bottom = H - 1; bottom >= 0; bottom -= b) {
        // Blocks are counted from the bottom, so a partial one ends up at the top: H = 600 with b
        // = 160 leaves a top block of 120 rows.
        int top = std::max(0, bottom - b + 1);
        const Uint16* src_row = (const Uint16*)((const Uint8*)src->pixels + (long)bottom * src->pitch);
        for (int left = 0; left < W; left += b) {
            int right = std::min(W, left + b);
            Uint16 colour = src_row[left];
            for (int y = top; y <= bottom; y++) {
                Uint16* row = (Uint16*)((Uint8*)scene->pixels + (long)y * scene->pitch);
                std::fill(row + left, row + right, colour);
            }
        }
    }
    if (scene != src) SDL_UnlockSurface(scene);
    SDL_UnlockSurface(src);
}

// The swing repeats every duration / amplitude ms. For 1000 ms and amplitude 5 that is 200 ms, so
// a late step of 80 is cut to 50. A limit that rounds down to 0 is raised to 1 at the end, or the
// counter would stand still.
int limitShakeStep(int step, int duration, int amplitude)
{
    if (amplitude != 0) {
        // One frame never advances more than a quarter of an oscillation.
        int limit = (duration / 4) / std::abs(amplitude);
        step = std::min(step, limit);
    }
    return std::max(step, 1);
}

int shakeOffset(int amplitude, int c, int d, int s12)
{
    if (d <= 0 || amplitude == 0) return 0;
    const double pi = 3.14159265358979323846;
    // The sine makes `amplitude` full swings over d, and their height falls linearly to 0. With
    // amplitude 2, s12 = 12 and c = 125 of d = 1000, the sine is at its peak and the offset is
    // about 21.
    double v = std::sin(2.0 * pi * amplitude * c / d) * s12 * amplitude * (d - c) / d;
    // Written as a negated range test so that a NaN is caught as well.
    if (!(v > -32768.0 && v < 32768.0)) return 0;
    return (int)v;
}

int randomShakeOffset(int amplitude, int random)
{
    // Splits the 15-bit value into thirds: 0 to 10922 give 0, the next third 1, the last 2. With
    // amplitude 5 the offsets are -10, 0 and 10.
    long long t = (random & 0x7fff) * 3 / 32768;
    return (int)std::max(-32768LL, std::min(32767LL, (2 * t - 2) * amplitude));
}

void drawShakeFrame(const EffectCanvas& canvas, int e, int amplitude, int c, int d, int random_x, int random_y)
{
    if (!is16(canvas.scene)) return;
    // Clears the previous frame, so the edge uncovered by the shifted picture is black instead of
    // stale.
    SDL_FillRect(canvas.scene, nullptr, SDL_MapRGBA(canvas.scene->format, 0, 0, 0, 0xff));
    int x = 0, y = 0;
    if (e == EFFECT_SHAKE_RANDOM) {
        x = randomShakeOffset(amplitude, random_x);
        y = randomShakeOffset(amplitude, random_y);
    }
    else {
        int o = shakeOffset(amplitude, c, d, canvas.scaled(12));
        if (e == EFFECT_SHAKE_VERTICAL)
            y = o;
        else
            x = o;
    }
    copyFrom(canvas, canvas.after, 0, 0, x, y, canvas.width, canvas.height);
}

bool transitionFrameOf(int e, bool has_mask, int c, int d, TransitionFrame* frame)
{
    if (e == EFFECT_NONE || e == EFFECT_INSTANT || d <= 0 || isGeometricEffect(e) ||
        (e >= EFFECT_SHAKE_VERTICAL && e <= EFFECT_SHAKE_RANDOM))
        return false;
    // As c < d, the value stays below 256, or below 512 for the soft mask: c = 750 of d = 3000
    // gives 64 or 128.
    if (e == EFFECT_MASK && has_mask)
        *frame = {TRANSITION_MASK, static_cast<unsigned>(static_cast<long long>(c) * 256 / d)};
    else if (e == EFFECT_SOFT_MASK && has_mask)
        *frame = {TRANSITION_SOFT_MASK, static_cast<unsigned>(static_cast<long long>(c) * 512 / d)};
    else
        *frame = {TRANSITION_CROSSFADE, static_cast<unsigned>(static_cast<long long>(c) * 256 / d)};
    return true;
}

void RepeatedFrames::restart()
{
    weight_ = -1;
    next_ = -1;
}

bool RepeatedFrames::repeats(int e, bool has_mask, int c, int d, const SDL_Rect& bounds,
                             const SDL_PixelFormat* scene)
{
    TransitionFrame frame;
    // The search below needs weights that never fall as the effect runs:
    // so they are with a 3-bit loss of blue (the cross-fade's values stay
    // under 256 before the end).
    if (c < 0 || c >= d || !scene || scene->Bloss != 3 || !transitionFrameOf(e, has_mask, c, d, &frame)) {
        // Forgetting the noted frame makes nextChange() return -1, so the caller cannot skip ahead
        // on an outdated answer.
        restart();
        return false;
    }
    const auto weightAt = [&](int at) {
        TransitionFrame f;
        // The result needs no check: it does not depend on the counter, and the same effect and
        // duration have just passed at c.
        transitionFrameOf(e, has_mask, at, d, &f);
        return transitionWeight(f.mode, f.value, scene);
    };
    const int weight = transitionWeight(frame.mode, frame.value, scene);
    // The effect and its duration are not compared, so restart() has to be called when a new
    // effect begins.
    if (weight == weight_ && bounds.x == bounds_.x && bounds.y == bounds_.y && bounds.w == bounds_.w &&
        bounds.h == bounds_.h)
        return true;
    weight_ = weight;
    bounds_ = bounds;
    duration_ = d;
    // The first later counter of a larger weight, or d.
    int lo = c + 1, hi = d;
    // Counters from c up to lo - 1 share the drawn weight, and hi is either d or a counter of
    // another weight. A 3000 ms effect takes at most 12 probes. Ending at d is what
    // changesOnlyAtTheEnd() detects.
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (weightAt(mid) != weight)
            hi = mid;
        else
            lo = mid + 1;
    }
    next_ = lo;
    return false;
}
