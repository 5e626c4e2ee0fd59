// The scene composed bottom to top into a 16-bit surface, the flushes that
// bring dirty parts of it to the display, and the two full-surface blends
// of transitions and glyphs.
#include "engine/MorvaneLabel.h"

#include <algorithm>

namespace {

bool is16(SDL_Surface* s) { return s && s->pixels && s->format->BytesPerPixel == 2; }

// `r` cut to the surface; false when nothing of it is on it.
bool clipToSurface(SDL_Surface* s, SDL_Rect& r)
{
    if (!s) return false;
    SDL_Rect whole = {0, 0, static_cast<Uint16>(s->w), static_cast<Uint16>(s->h)};
    return AnimationInfo::doClipping(&r, &whole) == 0 && r.w > 0 && r.h > 0;
}

Uint32 pixelAt(SDL_Surface* s, int x, int y)
{
    const Uint8* row = static_cast<const Uint8*>(s->pixels) + static_cast<long>(y) * s->pitch;
    switch (s->format->BytesPerPixel) {
    case 1: return row[x];
    case 2: return reinterpret_cast<const Uint16*>(row)[x];
    case 4: return reinterpret_cast<const Uint32*>(row)[x];
    default: return 0;
    }
}

// The blue channel of a mask pixel in 5 bits, whatever the mask's format.
Uint32 blue5(SDL_Surface* s, int x, int y)
{
    const SDL_PixelFormat* f = s->format;
    Uint32 p = pixelAt(s, x, y);
    if (f->BytesPerPixel == 1) {
        if (!f->palette || static_cast<int>(p) >= f->palette->ncolors) return 0;
        return f->palette->colors[p].b >> 3;
    }
    return (((p & f->Bmask) >> f->Bshift) << f->Bloss) >> 3;
}

}  // namespace

void MorvaneLabel::refreshSurface(SDL_Surface* dst, SDL_Rect* clip, int mode)
{
    if (mode == 0 || !is16(dst)) return;
    SDL_Rect R = {0, 0, static_cast<Uint16>(dst->w), static_cast<Uint16>(dst->h)};
    if (clip && AnimationInfo::doClipping(&R, clip) != 0) return;
    if (R.w == 0 || R.h == 0) return;

    if (background.image) {
        SDL_Rect src = R, to = R;
        SDL_BlitSurface(background.image, &src, dst, &to);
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
    const int upper_end = (humanz <= 9 && no_low) ? 9 : humanz;

    if (!hide_all_sprites)
        for (int i = MAX_SPRITE_NUM - 1; i > upper_end; i--)
            if (sprites[i].image && sprites[i].visible) drawTaggedSurface(dst, &sprites[i], R);

    for (int k = STANDING_NUM - 1; k >= 0; k--) {
        int s = standing_order[k];
        if (s >= 0 && s < STANDING_NUM && standing[s].image) drawTaggedSurface(dst, &standing[s], R);
    }

    auto drawSprites2 = [&]() {
        if (hide_all_sprites2) return;
        for (int i = MAX_SPRITE2_NUM - 1; i >= 0; i--)
            if (sprites2[i].image && sprites2[i].visible) drawTaggedSurface(dst, &sprites2[i], R);
    };
    auto drawFilters = [&]() {
        if (negative_mode == 1) makeNegaSurface(dst, R);
        if (monochrome_flag) makeMonochromeSurface(dst, R);
        if (negative_mode == 2) makeNegaSurface(dst, R);
    };
    auto drawWindowAndText = [&]() {
        if (mode & DRAW_WINDOW) shadowTextDisplay(dst, R);
        if (mode & DRAW_TEXT) text_layer.blendOnSurface(dst, 0, 0, R, 256);
    };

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

    for (ButtonLink* b = button_list.next; b; b = b->next)
        if ((b->show_flag == 1 || b->show_flag == 2) && b->anim[b->show_flag - 1])
            drawTaggedSurface(dst, b->anim[b->show_flag - 1], R);
}

void MorvaneLabel::flushSub(SDL_Rect& rect, int mode)
{
    refreshSurface(scene_surface, &rect, mode);
    SDL_Rect r = rect;
    if (!scene_surface || !display_surface || !clipToSurface(scene_surface, r) || !clipToSurface(display_surface, r))
        return;
    SDL_Rect src = r, to = r;
    SDL_BlitSurface(scene_surface, &src, display_surface, &to);
    SDL_UpdateRect(display_surface, r.x, r.y, r.w, r.h);
}

void MorvaneLabel::flushDirect(SDL_Rect& rect, int mode) { flushSub(rect, mode); }

void MorvaneLabel::flush(int mode, SDL_Rect* rect, bool clear_dirty, bool direct)
{
    if (direct) {
        if (rect) flushSub(*rect, mode);
    }
    else {
        if (rect) dirty_rect.add(*rect);
        if (dirty_rect.total_area > 0) {
            SDL_Rect box = dirty_rect.bounding_box;
            if (dirty_rect.total_area >= static_cast<long long>(box.w) * box.h) {
                flushSub(box, mode);
            }
            else {
                for (int i = 0; i < dirty_rect.num_rects; i++) {
                    SDL_Rect r = dirty_rect.rects[i];
                    if (r.w > 0 && r.h > 0) flushSub(r, mode);
                }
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
    for (SDL_Rect* check : {check1, check2}) {
        if (!check) continue;
        SDL_Rect r = sprite.rect;
        if (AnimationInfo::doClipping(check, &r) == 0) touched = true;
    }
    if (sprite.visible == visible && (cell < 0 || cell == sprite.cell_index) && !touched) return;

    if (cell >= 0) sprite.setCell(cell);
    sprite.visible = visible;
    dirty_rect.add(sprite.rect);
}

void MorvaneLabel::alphaBlend(SDL_Surface* mask, int mode, unsigned value, SDL_Rect* clip)
{
    if (!is16(scene_surface) || !is16(effect_before_surface) || !is16(effect_after_surface)) return;
    SDL_Rect r = {0, 0, static_cast<Uint16>(screen_width), static_cast<Uint16>(screen_height)};
    if (clip && AnimationInfo::doClipping(&r, clip) != 0) return;
    for (SDL_Surface* s : {scene_surface, effect_before_surface, effect_after_surface})
        if (!clipToSurface(s, r)) return;
    const bool masked = mode == 3 || mode == 4;
    if (masked && (!mask || !mask->pixels || mask->w <= 0 || mask->h <= 0)) return;

    const Uint32 v = value >> scene_surface->format->Bloss;
    SDL_LockSurface(scene_surface);
    SDL_LockSurface(effect_before_surface);
    SDL_LockSurface(effect_after_surface);
    if (masked) SDL_LockSurface(mask);
    for (int y = r.y; y < r.y + r.h; y++) {
        const Uint16* before = reinterpret_cast<const Uint16*>(static_cast<const Uint8*>(effect_before_surface->pixels) +
                                                               static_cast<long>(y) * effect_before_surface->pitch);
        const Uint16* after = reinterpret_cast<const Uint16*>(static_cast<const Uint8*>(effect_after_surface->pixels) +
                                                              static_cast<long>(y) * effect_after_surface->pitch);
        Uint16* out = reinterpret_cast<Uint16*>(static_cast<Uint8*>(scene_surface->pixels) +
                                                static_cast<long>(y) * scene_surface->pitch);
        for (int x = r.x; x < r.x + r.w; x++) {
            Uint32 weight = v & 31;
            if (masked) {
                Uint32 m = blue5(mask, x % mask->w, y % mask->h);
                if (v <= m)
                    weight = 0;
                else if (mode == 3)
                    weight = 31;
                else
                    weight = (v - m < 32) ? v - m : 31;
            }
            out[x] = blendRgb565(before[x], after[x], weight);
        }
    }
    if (masked) SDL_UnlockSurface(mask);
    SDL_UnlockSurface(effect_after_surface);
    SDL_UnlockSurface(effect_before_surface);
    SDL_UnlockSurface(scene_surface);
}

void MorvaneLabel::alphaBlend32(SDL_Surface* dst, SDL_Rect rect, SDL_Surface* coverage, SDL_Color& color,
                                SDL_Rect* clip, bool rotate)
{
    if (!is16(dst) || !coverage || !coverage->pixels || coverage->format->BytesPerPixel != 1) return;
    // No more of the rectangle than the coverage covers is read.
    const int cover_w = rotate ? coverage->h : coverage->w;
    const int cover_h = rotate ? coverage->w : coverage->h;
    rect.w = static_cast<Uint16>(std::min<int>(rect.w, cover_w));
    rect.h = static_cast<Uint16>(std::min<int>(rect.h, cover_h));
    int off_x = 0, off_y = 0;
    SDL_Rect cut;
    if (clip) {
        if (AnimationInfo::doClipping(&rect, clip, &cut) != 0) return;
        off_x += cut.x;
        off_y += cut.y;
    }
    SDL_Rect whole = {0, 0, static_cast<Uint16>(dst->w), static_cast<Uint16>(dst->h)};
    if (AnimationInfo::doClipping(&rect, &whole, &cut) != 0) return;
    off_x += cut.x;
    off_y += cut.y;

    const Uint16 c = packRgb565(color.r, color.g, color.b);
    const int loss = dst->format->Bloss;
    const Uint8* cov = static_cast<const Uint8*>(coverage->pixels);
    const int pitch = coverage->pitch;
    SDL_LockSurface(dst);
    SDL_LockSurface(coverage);
    for (int i = 0; i < rect.h; i++) {
        Uint16* d = reinterpret_cast<Uint16*>(static_cast<Uint8*>(dst->pixels) +
                                              static_cast<long>(rect.y + i) * dst->pitch) + rect.x;
        for (int j = 0; j < rect.w; j++) {
            // Turned 90 degrees clockwise, a destination row walks down a
            // coverage column and a destination column walks up the rows.
            const Uint32 g = rotate ? cov[static_cast<long>(coverage->h - 1 - (off_x + j)) * pitch + off_y + i]
                                    : cov[static_cast<long>(off_y + i) * pitch + off_x + j];
            d[j] = blendRgb565(d[j], c, g >> loss);
        }
    }
    SDL_UnlockSurface(coverage);
    SDL_UnlockSurface(dst);
}
