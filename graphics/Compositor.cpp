// The scene composed bottom to top into a 16-bit surface, the flushes that
// bring dirty parts of it to the display, and the two full-surface blends
// of transitions and glyphs.
#include "engine/MorvaneLabel.h"
#include "graphics/SurfaceBlend.h"

#include <algorithm>
#include <vector>

namespace {

// The refresh works on two-byte pixels, so refreshSurface leaves a missing surface, or one of
// another depth, untouched.
bool is16(SDL_Surface* s) { return s && s->pixels && s->format->BytesPerPixel == 2; }

// `r` cut to the surface; false when nothing of it is on it.
bool clipToSurface(SDL_Surface* s, SDL_Rect& r)
{
    if (!s) return false;
    SDL_Rect whole = {0, 0, static_cast<Uint16>(s->w), static_cast<Uint16>(s->h)};
    // doClipping answers 0 when the two overlap and cuts its first argument, so r comes back as
    // the overlap.
    return AnimationInfo::doClipping(&r, &whole) == 0 && r.w > 0 && r.h > 0;
}

// The scene's rectangle, cut to both surfaces, copied onto the display;
// false when none of it is on them.
bool copyToDisplay(SDL_Surface* scene, SDL_Surface* display, SDL_Rect rect, SDL_Rect* shown)
{
    // rect is a by-value copy, cut first to the scene and then to the display, so what remains
    // lies on both.
    if (!scene || !display || !clipToSurface(scene, rect) || !clipToSurface(display, rect)) return false;
    // SDL writes the clipped area back into the target rectangle, hence the copies: rect stays
    // intact for *shown.
    SDL_Rect src = rect, to = rect;
    SDL_BlitSurface(scene, &src, display, &to);
    *shown = rect;
    return true;
}

}  // namespace

void MorvaneLabel::refreshSurface(SDL_Surface* dst, SDL_Rect* clip, int mode)
{
    // Mode 0 composes nothing, which lets a flush show what a command painted into the scene
    // instead of drawing the layers over it.
    if (mode == 0 || !is16(dst)) return;
    SDL_Rect R = {0, 0, static_cast<Uint16>(dst->w), static_cast<Uint16>(dst->h)};
    if (clip && AnimationInfo::doClipping(&R, clip) != 0) return;
    if (R.w == 0 || R.h == 0) return;

    if (background.image) {
        copySameRect(background.image, dst, R);
    }
    else {
        // Before the first background is made the scene is black rather than
        // whatever the surface last held.
        SDL_Rect to = R;
        SDL_FillRect(dst, &to, 0);
    }

    const bool no_low = (mode & DRAW_NO_LOW_SPRITES) != 0;
    // Values outside -1 ... 999 would index past the sprites.
    const int humanz = std::max(-1, std::min(humanz_level, MAX_SPRITE_NUM - 1));
    // Sprites numbered above upper_end go behind the characters, the rest in front. With humanz
    // 499 that is 999-500 behind and 499-0 in front; with humanz 5 and no_low it is 999-10 behind
    // and none in front, as the later loop stops at 10.
    const int upper_end = (humanz <= 9 && no_low) ? 9 : humanz;

    if (!hide_all_sprites)
        for (int i = MAX_SPRITE_NUM - 1; i > upper_end; i--)
            if (sprites[i].image && sprites[i].visible) drawTaggedSurface(dst, &sprites[i], R);

    // Drawn from the last place to the first, so the character named by standing_order[0] ends up
    // on top.
    for (int k = STANDING_NUM - 1; k >= 0; k--) {
        int s = standing_order[k];
        if (s >= 0 && s < STANDING_NUM && standing[s].image) drawTaggedSurface(dst, &standing[s], R);
    }

    auto drawSprites2 = [&]() {
        if (hide_all_sprites2) return;
        for (int i = MAX_SPRITE2_NUM - 1; i >= 0; i--)
            if (sprites2[i].image && sprites2[i].visible) drawTaggedSurface(dst, &sprites2[i], R);
    };
    // The order shows in the picture: negative mode 1 inverts before the tint, mode 2 inverts the
    // tinted result.
    auto drawFilters = [&]() {
        if (negative_mode == 1) makeNegaSurface(dst, R);
        if (monochrome_flag) makeMonochromeSurface(dst, R);
        if (negative_mode == 2) makeNegaSurface(dst, R);
    };
    auto drawWindowAndText = [&]() {
        if (mode & DRAW_WINDOW) shadowTextDisplay(dst, R);
        if (mode & DRAW_TEXT) text_layer.blendOnSurface(dst, 0, 0, R, 256);
    };

    // Here window and text go under the sprites from humanz down, which can then cover the text.
    // Those sprites and sprites2 come after the filters and keep their colours; without the flag
    // both are drawn first and filtered.
    if (windowback_flag) {
        drawFilters();
        drawSprites2();
        drawWindowAndText();
    }

    if (!hide_all_sprites) {
        const int lowest = no_low ? 10 : 0;
        for (int i = humanz; i >= lowest; i--)
            if (sprites[i].image && sprites[i].visible) drawTaggedSurface(dst, &sprites[i], R);
    }

    if (!windowback_flag) {
        drawSprites2();
        drawFilters();
    }

    if (!no_low) {
        for (int i = 0; i < MAX_PARAM_NUM; i++)
            if (bars[i]) drawTaggedSurface(dst, bars[i], R);
        for (int i = 0; i < MAX_PARAM_NUM; i++)
            if (numbers[i]) drawTaggedSurface(dst, numbers[i], R);
    }

    if (!windowback_flag) drawWindowAndText();

    if ((mode & DRAW_CURSOR) && !textgosub_label && (click_state == 1 || click_state == 2))
        drawTaggedSurface(dst, &click_cursors[click_state - 1], R);

    // Buttons come last, over the cursor, and need no particular mode bit. The walk starts at next
    // because button_list itself is only the head.
    for (ButtonLink* b = button_list.next; b; b = b->next)
        if ((b->show_flag == 1 || b->show_flag == 2) && b->anim[b->show_flag - 1])
            drawTaggedSurface(dst, b->anim[b->show_flag - 1], R);
}

void MorvaneLabel::flushSub(SDL_Rect& rect, int mode)
{
    refreshSurface(scene_surface, &rect, mode);
    SDL_Rect shown;
    if (copyToDisplay(scene_surface, display_surface, rect, &shown)) presenter.present(&shown, 1);
}

void MorvaneLabel::flushDirect(SDL_Rect& rect, int mode) { flushSub(rect, mode); }

// A direct flush shows just the given rectangle and leaves the pending ones alone unless
// clear_dirty is set; otherwise the rectangle joins the pending ones and they are shown together.
void MorvaneLabel::flush(int mode, SDL_Rect* rect, bool clear_dirty, bool direct)
{
    if (direct) {
        if (rect) flushSub(*rect, mode);
    }
    else {
        if (rect) dirty_rect.add(*rect);
        if (dirty_rect.total_area > 0) {
            SDL_Rect box = dirty_rect.bounding_box;
            // One refresh of the box is chosen once the parts add up to its area. Two 100x100
            // parts at x 0 and x 300 sum to 20000 against a box of 400x100 = 40000, so they are
            // refreshed separately.
            if (dirty_rect.total_area >= static_cast<long long>(box.w) * box.h) {
                flushSub(box, mode);
            }
            else {
                // Every rectangle composed and copied first, then all put on
                // the screen in one call.
                std::vector<SDL_Rect> shown;
                shown.reserve(static_cast<size_t>(dirty_rect.num_rects));
                for (int i = 0; i < dirty_rect.num_rects; i++) {
                    SDL_Rect r = dirty_rect.rects[i];
                    if (r.w == 0 || r.h == 0) continue;
                    refreshSurface(scene_surface, &r, mode);
                    SDL_Rect s;
                    if (copyToDisplay(scene_surface, display_surface, r, &s)) shown.push_back(s);
                }
                presenter.present(shown.data(), static_cast<int>(shown.size()));
            }
        }
    }
    if (clear_dirty) dirty_rect.clear();
}

void MorvaneLabel::refreshSprite(int no, bool visible, int cell, SDL_Rect* check1, SDL_Rect* check2)
{
    if (no < 0 || no >= MAX_SPRITE_NUM) return;
    AnimationInfo& sprite = sprites[no];
    if (!sprite.tagged_name) return;

    bool touched = false;
    // A check rectangle that overlaps the sprite forces a redraw even if nothing about the sprite
    // changes. doClipping cuts the caller's rectangle, not the local copy r.
    for (SDL_Rect* check : {check1, check2}) {
        if (!check) continue;
        SDL_Rect r = sprite.rect;
        if (AnimationInfo::doClipping(check, &r) == 0) touched = true;
    }
    // A negative cell means "keep the current one", so it doesn't count as a change.
    if (sprite.visible == visible && (cell < 0 || cell == sprite.cell_index) && !touched) return;

    if (cell >= 0) sprite.setCell(cell);
    sprite.visible = visible;
    // Added for a sprite being hidden too, since its old picture has to be composed away.
    dirty_rect.add(sprite.rect);
}

void MorvaneLabel::alphaBlend(SDL_Surface* mask, int mode, unsigned value, SDL_Rect* clip)
{
    SDL_Rect r = {0, 0, static_cast<Uint16>(screen_width), static_cast<Uint16>(screen_height)};
    // Without a clip the whole screen is blended; a clip that misses the screen ends the call.
    if (clip && AnimationInfo::doClipping(&r, clip) != 0) return;
    blendTransition(scene_surface, effect_before_surface, effect_after_surface, mask, mode, value, r);
}

void MorvaneLabel::alphaBlend32(SDL_Surface* dst, SDL_Rect rect, SDL_Surface* coverage, SDL_Color& color,
                                SDL_Rect* clip, bool rotate)
{
    blendGlyphOnSurface(dst, rect, coverage, color, clip, rotate);
}
