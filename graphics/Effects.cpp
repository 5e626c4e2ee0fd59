// Screen transitions: the before and after pictures, the frames stepped
// against the clock, and the end of an effect.
#include "engine/MorvaneLabel.h"
#include "graphics/EffectFrames.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The bounds are copied as they stand now, so a canvas has to be made after any change to
// dirty_rect. The surfaces stay the engine's own.
EffectCanvas canvasOf(MorvaneLabel& engine)
{
    EffectCanvas canvas;
    canvas.scene = engine.scene_surface;
    canvas.before = engine.effect_before_surface;
    canvas.after = engine.effect_after_surface;
    canvas.bounds = engine.dirty_rect.bounding_box;
    canvas.width = engine.screen_width;
    canvas.height = engine.screen_height;
    canvas.scale_num = engine.screen_scale_num;
    canvas.scale_den = engine.screen_scale_den;
    return canvas;
}

// A whole-surface or one-rectangle copy between two of the work surfaces.
void copyRect(SDL_Surface* from, SDL_Surface* to, SDL_Rect* rect)
{
    if (!from || !to) return;
    if (rect && (rect->w == 0 || rect->h == 0)) return;
    SDL_Rect src, dst;
    // SDL_BlitSurface writes the clipped rectangle back into its target argument, so copies are
    // passed and the caller's rectangle stays intact.
    if (rect) src = dst = *rect;
    SDL_BlitSurface(from, rect ? &src : nullptr, to, rect ? &dst : nullptr);
}

bool movesWholeScreen(int e)
{
    return (e >= EFFECT_SCROLL_RIGHT && e <= EFFECT_SCROLL_UP) || e == EFFECT_MOSAIC_OUT ||
           e == EFFECT_MOSAIC_IN;
}

}  // namespace

int MorvaneLabel::setEffect(EffectLink* link, bool make_after, bool update_windowless)
{
    int e = link->effect;
    if (e == EFFECT_NONE) return RESULT_CONTINUE;

    SDL_Rect bounds = dirty_rect.bounding_box;
    if (update_windowless) refreshSurface(windowless_surface, &bounds, DRAW_SCENE);

    // Only the local value changes. link->effect keeps its number, which is why doEffect repeats
    // this test on its calls.
    if (effect_cut_flag && (skip_flags & SKIP_ALL)) e = EFFECT_INSTANT;

    // This has to happen before the first frame, because the frames are drawn into the same scene
    // surface.
    copyRect(scene_surface, effect_before_surface, nullptr);

    bool instant_after = false;
    if (make_after) {
        int mode = refreshMode();
        if (update_windowless && mode == DRAW_SCENE) {
            // The windowless surface was just refreshed in this very mode, so copying it saves
            // composing the picture a second time.
            copyRect(windowless_surface, effect_after_surface, &bounds);
        }
        else if (e == EFFECT_INSTANT) {
            // An instant change shows no frames, and doEffect finally copies just the bounds, so
            // nothing outside them is needed.
            refreshSurface(effect_after_surface, &bounds, mode);
            instant_after = true;
        }
        else {
            // No rectangle is given, because a scroll or mosaic reads the after picture outside
            // the present bounds as well.
            refreshSurface(effect_after_surface, nullptr, mode);
        }
    }

    if (!instant_after) {
        if ((e == EFFECT_MASK || e == EFFECT_SOFT_MASK) && !link->anim.image) {
            parseTaggedString(&link->anim);
            setupAnimationInfo(&link->anim);
        }
        // Every pixel may change in these effects. Widening the dirty box makes the frames, which
        // are cut to it, and the final copy in doEffect cover the whole screen.
        if (movesWholeScreen(e)) dirty_rect.fill(screen_width, screen_height);
    }

    // Zero marks the first frame for doEffect, which then starts its time measurement afresh.
    effect_counter = 0;
    wait_mode = WAIT_EFFECT;
    advancePhase(0);
    return RESULT_WAIT | RESULT_REREAD;
}

void MorvaneLabel::drawEffectFrame(EffectLink* link, int e)
{
    const int c = effect_counter, d = link->duration;
    if (e == EFFECT_NONE || e == EFFECT_INSTANT || d <= 0) return;
    SDL_Rect bounds = dirty_rect.bounding_box;
    EffectCanvas canvas = canvasOf(*this);

    if (isGeometricEffect(e)) {
        drawGeometricFrame(canvas, e, c, d);
        return;
    }
    if (e >= EFFECT_SHAKE_VERTICAL && e <= EFFECT_SHAKE_RANDOM) {
        int rx = e == EFFECT_SHAKE_RANDOM ? static_cast<int>(shake_random() & 0x7fff) : 0;
        int ry = e == EFFECT_SHAKE_RANDOM ? static_cast<int>(shake_random() & 0x7fff) : 0;
        drawShakeFrame(canvas, e, link->no, c, d, rx, ry);
        return;
    }
    // Without its picture (the mask failed to load) a wipe would have
    // nothing to read: it runs as a plain cross-fade instead.
    if (e != EFFECT_CROSSFADE && e != EFFECT_MASK && e != EFFECT_SOFT_MASK && c == 0)
        std::printf("effect No. %d is not implemented. Crossfade is substituted for that.\n", e);
    TransitionFrame frame;
    if (transitionFrameOf(e, link->anim.image != nullptr, c, d, &frame))
        alphaBlend(frame.mode == TRANSITION_CROSSFADE ? nullptr : link->anim.image, frame.mode, frame.value, &bounds);
}

int MorvaneLabel::doEffect(EffectLink* link, bool clear_dirty)
{
    if (effect_counter > 0) clock.frameShown();
    int now = (int)clock.now();
    if (effect_counter == 0) effect_prev_tick = now - 1;
    // The wait slept over frames that would have repeated the picture on
    // the screen: the counter first moves on as the last of them, a frame
    // ago, would have moved it, so that this frame draws what it would have.
    if (!clock.isVirtual() && effect_counter > 0 && repeated_frames.nextChange() > effect_counter) {
        const int skipped = now - static_cast<int>(EngineClock::FRAME_MS) - effect_prev_tick;
        if (skipped > 0) {
            effect_counter += skipped;
            effect_prev_tick += skipped;
        }
    }
    effect_step = now - effect_prev_tick;
    effect_prev_tick = now;

    int e = link->effect;
    if (effect_cut_flag && (skip_flags & SKIP_ALL)) e = EFFECT_INSTANT;
    if (e == EFFECT_SHAKE_VERTICAL || e == EFFECT_SHAKE_HORIZONTAL)
        effect_step = limitShakeStep(effect_step, link->duration, link->no);

    // On the real clock a frame that would draw the picture on the screen
    // already is neither drawn nor shown (replays count every frame).
    if (effect_counter == 0 || clock.isVirtual()) repeated_frames.restart();
    const bool repeated = !clock.isVirtual() &&
                          repeated_frames.repeats(e, link->anim.image != nullptr, effect_counter, link->duration,
                                                  dirty_rect.bounding_box, scene_surface ? scene_surface->format : nullptr);
    if (!repeated) drawEffectFrame(link, e);

    effect_counter += effect_step;

    if (e != EFFECT_INSTANT && effect_counter < link->duration) {
        if (e != EFFECT_NONE && !repeated) flush(0, nullptr, false, false);
        return RESULT_WAIT | RESULT_REREAD;
    }

    SDL_Rect bounds = dirty_rect.bounding_box;
    copyRect(effect_after_surface, scene_surface, &bounds);
    if (e != EFFECT_NONE) flush(0, nullptr, clear_dirty, false);
    if (e == EFFECT_INSTANT) effect_counter = 0;
    display_mode &= ~DISPLAY_PENDING;
    wait_mode = 0;
    return RESULT_CONTINUE;
}

void MorvaneLabel::drawEffect(SDL_Rect* dst_rect, SDL_Rect* src_rect, SDL_Surface* surface)
{
    if (!dst_rect) return;
    // The same pointer for both rectangles means the same place in both surfaces, which
    // copyEffectRect takes as a null source.
    copyEffectRect(canvasOf(*this), *dst_rect, src_rect == dst_rect ? nullptr : src_rect, surface);
}

void MorvaneLabel::generateMosaic(SDL_Surface* src, int level)
{
    drawMosaic(scene_surface, src, level);
}
