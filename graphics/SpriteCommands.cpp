// The commands that place, move, show, hide and clear the sprites, load the
// background and the standing characters, and show changes with an effect.
#include "engine/MorvaneLabel.h"
#include "graphics/EffectFrames.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The command name as the script wrote it, without the leading '_' that
// only bypasses user-defined commands.
bool commandIs(const ScriptHandler& h, const char* name)
{
    // The buffer holds the command word only until other words are read, so every caller here asks
    // for the name before it reads its first argument.
    const char* s = h.getStringBuffer();
    if (*s == '_') s++;
    return std::strcmp(s, name) == 0;
}

// Tells whether a comma ended the argument read last. It has to be asked straight after the last
// required argument, because the next read brings its own end status.
bool moreFollows(const ScriptHandler& h) { return (h.getEndStatus() & ScriptHandler::END_COMMA) != 0; }

// Alpha runs from 0 to 256, and 256 is what lsp and lsp2 use when the script gives none. So -20
// becomes 0 and 300 becomes 256.
int clampAlpha(long long a) { return (int)std::max(0LL, std::min(256LL, a)); }

// `limit` is exclusive, and the message prints the last usable number. Commands that change a
// sprite or bar call this after reading their arguments, so an ignored command still leaves the
// script at its end. `what` changes nothing but the wording.
bool inRange(const char* command, int no, int limit, const char* what = "sprite")
{
    if (no >= 0 && no < limit) return true;
    std::fprintf(stderr, "%s: %s No. %d is out of range 0-%d; ignored\n", command, what, no, limit - 1);
    return false;
}

// Deletes every bar or drawn number, marking where each stood.
void clearParamLayers(AnimationInfo* (&layers)[MorvaneLabel::MAX_PARAM_NUM], DirtyRect& dirty)
{
    // `layer` refers to the array slot itself, so setting it to null empties the slot. barCommand
    // and prnumCommand rely on that: a non-null slot is taken for a live object.
    for (AnimationInfo*& layer : layers) {
        if (!layer) continue;
        dirty.add(layer->rect);
        delete layer;
        layer = nullptr;
    }
}

// The standing-character letter: l, c, r -> 0, 1, 2.
int standingIndex(const char* word)
{
    // A word counts only when it is exactly one letter. Null, an empty word, "lr" and the "a" of
    // clCommand all give -1, which callers must test before using the result as an index.
    if (!word || !word[0] || word[1]) return -1;
    switch (word[0]) {
    case 'l': return 0;
    case 'c': return 1;
    case 'r': return 2;
    default: return -1;
    }
}

// Positions far off the screen stay far off, rather than wrapping round
// into view.
Sint16 toPos(long long v) { return (Sint16)std::max(-32768LL, std::min(32767LL, v)); }

// The sum is made in 64 bits because `b` is long long, then held to the int range: INT_MAX plus 5
// stays INT_MAX instead of overflowing.
int addClamped(int a, long long b) { return (int)std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, a + b)); }

}  // namespace

// Turns a script coordinate into a screen one. The product is made in 64 bits before the division,
// so no precision is lost early, and the division drops the fraction towards zero: at a scale of
// 3/2, 101 gives 151 and -101 gives -151. A denominator of 0 counts as 1.
int MorvaneLabel::scaleToDisplay(int v) const
{
    long long r = (long long)v * screen_scale_num / (screen_scale_den ? screen_scale_den : 1);
    return (int)std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, r));
}

// The shared ending of the commands that finish with an effect. On the first pass it reads the
// effect and starts it with setEffect; on a rerun it reads the same arguments again and carries on
// with doEffect. The caller must have read its own arguments on both passes, or the effect would
// be read from the wrong place.
int MorvaneLabel::effectCommandEnd(bool rerun)
{
    EffectLink* link = parseEffect(!rerun);
    if (rerun) return doEffect(link, true);
    return setEffect(link, true, true);
}

// ---- Sprites ----

int MorvaneLabel::lspCommand()
{
    ScriptHandler& h = script_handler;
    bool visible = !commandIs(h, "lsph");
    // A non-zero result goes straight back to the caller before any argument is read or any sprite
    // touched.
    int ret = leaveTextDisplayMode(false);
    if (ret) return ret;

    int no = h.readInt();
    std::string name = h.readStr();
    int x = scaleToDisplay(h.readInt());
    int y = scaleToDisplay(h.readInt());
    int alpha = 256;
    if (moreFollows(h)) alpha = h.readInt();
    if (!inRange(visible ? "lsp" : "lsph", no, MAX_SPRITE_NUM)) return RESULT_CONTINUE;

    AnimationInfo& sp = sprites[no];
    // The old place is marked before the rectangle is overwritten, otherwise the old picture would
    // stay on the screen. The new place is marked after setupAnimationInfo, when the sprite is
    // complete.
    if (sp.visible) dirty_rect.add(sp.rect);
    sp.visible = visible;
    sp.setImageName(name.c_str());
    sp.rect.x = toPos(x);
    sp.rect.y = toPos(y);
    sp.alpha = alpha;
    // parseTaggedString receives nothing but the sprite, so the name must be stored in it first,
    // and setupAnimationInfo then works from the parsed result. Keep the three steps in this
    // order.
    parseTaggedString(&sp);
    setupAnimationInfo(&sp);
    if (sp.visible) dirty_rect.add(sp.rect);
    return RESULT_CONTINUE;
}

int MorvaneLabel::lsp2Command()
{
    ScriptHandler& h = script_handler;
    bool visible = !commandIs(h, "lsph2");
    int ret = leaveTextDisplayMode(false);
    if (ret) return ret;

    int no = h.readInt();
    std::string name = h.readStr();
    int x = scaleToDisplay(h.readInt());
    int y = scaleToDisplay(h.readInt());
    int scale_x = h.readInt();
    int scale_y = h.readInt();
    int rotation = h.readInt();
    int alpha = 256;
    if (moreFollows(h)) alpha = h.readInt();
    if (!inRange(visible ? "lsp2" : "lsph2", no, MAX_SPRITE2_NUM)) return RESULT_CONTINUE;

    AnimationInfo& sp = sprites2[no];
    // These sprites can be scaled and turned, so the area to redraw is `bounds` and not `rect`,
    // which holds the untransformed position.
    if (sp.visible) dirty_rect.add(sp.bounds);
    sp.visible = visible;
    sp.setImageName(name.c_str());
    sp.rect.x = toPos(x);
    sp.rect.y = toPos(y);
    sp.scale_x = scale_x;
    sp.scale_y = scale_y;
    sp.rotation = rotation;
    sp.alpha = alpha;
    parseTaggedString(&sp);
    setupAnimationInfo(&sp);
    // Must follow the position, scale and rotation set above and the loading of the image, and
    // must come before `bounds` is marked below.
    sp.calcAffineMatrix();
    if (sp.visible) dirty_rect.add(sp.bounds);
    return RESULT_CONTINUE;
}

// Serves both the relative and the absolute move. With a sprite at x 100, msp 20 moves it to 120
// while amsp 20 puts it at 20.
int MorvaneLabel::mspCommand()
{
    ScriptHandler& h = script_handler;
    bool absolute = commandIs(h, "amsp");
    int ret = leaveTextDisplayMode(false);
    if (ret) return ret;

    int no = h.readInt();
    int x = scaleToDisplay(h.readInt());
    int y = scaleToDisplay(h.readInt());
    bool has_alpha = moreFollows(h);
    int alpha = has_alpha ? h.readInt() : 0;
    if (!inRange(absolute ? "amsp" : "msp", no, MAX_SPRITE_NUM)) return RESULT_CONTINUE;

    AnimationInfo& sp = sprites[no];
    // Marked both before and after the move, so that the place left behind and the place reached
    // are both redrawn.
    dirty_rect.add(sp.rect);
    sp.rect.x = toPos(absolute ? x : addClamped(sp.rect.x, x));
    sp.rect.y = toPos(absolute ? y : addClamped(sp.rect.y, y));
    dirty_rect.add(sp.rect);
    if (has_alpha) sp.alpha = absolute ? alpha : addClamped(sp.alpha, alpha);
    // Runs even when no alpha was given, so after a move the sprite's alpha lies within 0 to 256.
    // Adding 20 to 250 gives 256.
    sp.alpha = clampAlpha(sp.alpha);
    return RESULT_CONTINUE;
}

int MorvaneLabel::msp2Command()
{
    ScriptHandler& h = script_handler;
    bool absolute = commandIs(h, "amsp2");
    int ret = leaveTextDisplayMode(false);
    if (ret) return ret;

    int no = h.readInt();
    int x = scaleToDisplay(h.readInt());
    int y = scaleToDisplay(h.readInt());
    // Scales and rotation are used as the script wrote them; only positions go through
    // scaleToDisplay.
    int scale_x = h.readInt();
    int scale_y = h.readInt();
    int rotation = h.readInt();
    bool has_alpha = moreFollows(h);
    int alpha = has_alpha ? h.readInt() : 0;
    if (!inRange(absolute ? "amsp2" : "msp2", no, MAX_SPRITE2_NUM)) return RESULT_CONTINUE;

    AnimationInfo& sp = sprites2[no];
    dirty_rect.add(sp.bounds);
    if (absolute) {
        sp.rect.x = toPos(x);
        sp.rect.y = toPos(y);
        sp.scale_x = scale_x;
        sp.scale_y = scale_y;
        sp.rotation = rotation;
    }
    else {
        sp.rect.x = toPos(addClamped(sp.rect.x, x));
        sp.rect.y = toPos(addClamped(sp.rect.y, y));
        // The relative form adds to the present scale: -30 on a scale of 100 leaves 70, where the
        // absolute form would be given 70 itself.
        sp.scale_x = addClamped(sp.scale_x, scale_x);
        sp.scale_y = addClamped(sp.scale_y, scale_y);
        sp.rotation = addClamped(sp.rotation, rotation);
    }
    // Recalculated between the two marks of `bounds`, so the first covers the old outline and the
    // second the new one. Alpha can wait until afterwards because it does not alter the outline.
    sp.calcAffineMatrix();
    dirty_rect.add(sp.bounds);
    if (has_alpha) sp.alpha = absolute ? alpha : addClamped(sp.alpha, alpha);
    sp.alpha = clampAlpha(sp.alpha);
    return RESULT_CONTINUE;
}

// Clears one sprite and the buttons made from it. `no` must already be in range, as it indexes the
// array unchecked. With `move_away` a sprite that has a tagged name is also put at the scaled
// position -1000, -1000, after its old place has been marked.
void MorvaneLabel::clearSprite(int no, bool move_away)
{
    AnimationInfo& sp = sprites[no];
    if (sp.visible) dirty_rect.add(sp.rect);
    if (move_away && sp.tagged_name) {
        sp.rect.x = toPos(scaleToDisplay(-1000));
        sp.rect.y = toPos(scaleToDisplay(-1000));
    }
    // Sprite buttons point at the sprite; they go with it.
    for (ButtonLink* prev = &button_list; prev->next;) {
        ButtonLink* b = prev->next;
        if (b->sprite_no == no &&
            (b->button_type == ButtonLink::SPRITE_BUTTON || b->button_type == ButtonLink::EXSPRITE_BUTTON)) {
            // `prev` stays where it is after a removal, since its next link already leads to the
            // following button. The list head is a member and is never deleted itself, so removing
            // the first real button needs no special case.
            prev->next = b->next;
            // The hovered button may be the one being deleted; pointing back to the list head
            // keeps hover_link from dangling.
            if (hover_link == b) hover_link = &button_list;
            delete b;
        }
        else {
            prev = b;
        }
    }
    sp.remove();
}

int MorvaneLabel::cspCommand()
{
    int ret = leaveTextDisplayMode(false);
    if (ret) return ret;
    int no = script_handler.readInt();
    // -1 clears the whole range and moves the sprites away, while a single number clears that
    // sprite where it stands. Other numbers are ignored without a message.
    if (no == -1) {
        for (int i = 0; i < MAX_SPRITE_NUM; i++) clearSprite(i, true);
    }
    else if (no >= 0 && no < MAX_SPRITE_NUM) {
        clearSprite(no, false);
    }
    return RESULT_CONTINUE;
}

int MorvaneLabel::csp2Command()
{
    int ret = leaveTextDisplayMode(false);
    if (ret) return ret;
    int no = script_handler.readInt();
    // One loop serves both forms: a single number runs it once, and -1 widens it to the whole
    // array. Only the -1 form moves the sprites away.
    int first = no, last = no;
    if (no == -1) {
        first = 0;
        last = MAX_SPRITE2_NUM - 1;
    }
    else if (no < 0 || no >= MAX_SPRITE2_NUM) {
        return RESULT_CONTINUE;
    }
    for (int i = first; i <= last; i++) {
        AnimationInfo& sp = sprites2[i];
        if (sp.visible) dirty_rect.add(sp.bounds);
        if (no == -1 && sp.tagged_name) {
            sp.rect.x = toPos(scaleToDisplay(-1000));
            sp.rect.y = toPos(scaleToDisplay(-1000));
        }
        sp.remove();
    }
    return RESULT_CONTINUE;
}

int MorvaneLabel::vspCommand()
{
    int ret = leaveTextDisplayMode(false);
    if (ret) return ret;
    int no = script_handler.readInt();
    int flag = script_handler.readInt();
    if (!inRange("vsp", no, MAX_SPRITE_NUM)) return RESULT_CONTINUE;
    // Only 1 shows the sprite; 0, 2 or -1 hide it. The rectangle is marked in either case, since
    // hiding changes the picture as much as showing.
    sprites[no].visible = flag == 1;
    dirty_rect.add(sprites[no].rect);
    return RESULT_CONTINUE;
}

int MorvaneLabel::vsp2Command()
{
    int ret = leaveTextDisplayMode(false);
    if (ret) return ret;
    int no = script_handler.readInt();
    int flag = script_handler.readInt();
    if (!inRange("vsp2", no, MAX_SPRITE2_NUM)) return RESULT_CONTINUE;
    sprites2[no].visible = flag == 1;
    dirty_rect.add(sprites2[no].bounds);
    return RESULT_CONTINUE;
}

int MorvaneLabel::cellCommand()
{
    int no = script_handler.readInt();
    int cell = script_handler.readInt();
    if (!inRange("cell", no, MAX_SPRITE_NUM)) return RESULT_CONTINUE;
    // The cell is changed without leaving the text display mode, and the rectangle is marked
    // afterwards, so that it is the one belonging to the new cell.
    sprites[no].setCell(cell);
    dirty_rect.add(sprites[no].rect);
    return RESULT_CONTINUE;
}

int MorvaneLabel::allsphideCommand()
{
    // Any other command name that reaches this handler lifts the hiding. The sprites' own
    // `visible` flags are left alone, so the same ones come back, and their places are marked in
    // both directions.
    hide_all_sprites = commandIs(script_handler, "allsphide");
    for (int i = 0; i < MAX_SPRITE_NUM; i++)
        if (sprites[i].visible) dirty_rect.add(sprites[i].rect);
    return RESULT_CONTINUE;
}

int MorvaneLabel::allsp2hideCommand()
{
    hide_all_sprites2 = commandIs(script_handler, "allsp2hide");
    for (int i = 0; i < MAX_SPRITE2_NUM; i++)
        if (sprites2[i].visible) dirty_rect.add(sprites2[i].bounds);
    return RESULT_CONTINUE;
}

int MorvaneLabel::spreloadCommand()
{
    // No name is read: the picture is set up again from what the sprite already holds. -1 stands
    // for the text window's background.
    int no = script_handler.readInt();
    AnimationInfo* sp = nullptr;
    if (no == -1)
        sp = &window_background;
    else if (inRange("spreload", no, MAX_SPRITE_NUM))
        sp = &sprites[no];
    if (!sp) return RESULT_CONTINUE;
    parseTaggedString(sp);
    setupAnimationInfo(sp);
    if (sp->visible) dirty_rect.add(sp->rect);
    return RESULT_CONTINUE;
}

int MorvaneLabel::getspmodeCommand()
{
    ScriptHandler& h = script_handler;
    // Reading the variable makes it the current one, and pushVariable keeps it, because reading
    // the sprite number next would replace it. The answer is therefore written through
    // pushed_variable.
    h.readInt();
    h.pushVariable();
    int no = h.readInt();
    bool visible = no >= 0 && no < MAX_SPRITE_NUM && sprites[no].visible;
    // Called only for its message; a number out of range still writes 0 to the variable.
    if (no < 0 || no >= MAX_SPRITE_NUM) inRange("getspmode", no, MAX_SPRITE_NUM);
    h.setInt(&h.pushed_variable, visible ? 1 : 0);
    return RESULT_CONTINUE;
}

int MorvaneLabel::getspsizeCommand()
{
    ScriptHandler& h = script_handler;
    int no = h.readInt();
    int w = 0, hh = 0, cells = 0;
    if (inRange("getspsize", no, MAX_SPRITE_NUM)) {
        const AnimationInfo& sp = sprites[no];
        int num = screen_scale_num ? screen_scale_num : 1;
        // Undoes the display scaling, so the script gets sizes in its own units: at a scale of
        // 3/2, a width of 300 gives 200.
        w = (int)((long long)sp.rect.w * screen_scale_den / num);
        hh = (int)((long long)sp.rect.h * screen_scale_den / num);
        cells = sp.cell_count;
    }
    // The value read is of no interest; the read makes the variable current so that setInt can
    // write to it before the next read replaces it. This happens for a bad sprite number too,
    // which leaves zeros and a fully read command.
    h.readInt();
    h.setInt(&h.current_variable, w);
    h.readInt();
    h.setInt(&h.current_variable, hh);
    if (moreFollows(h)) {
        h.readInt();
        h.setInt(&h.current_variable, cells);
    }
    return RESULT_CONTINUE;
}

// ---- The background and the standing characters ----

int MorvaneLabel::bgCommand()
{
    ScriptHandler& h = script_handler;
    // While WAIT_EFFECT is set, the command is being run again to carry on its effect. It then
    // reads its arguments to get past them but must not load or clear anything a second time.
    bool rerun = (wait_mode & WAIT_EFFECT) != 0;
    int ret = leaveTextDisplayMode(false);
    if (ret) return ret;

    std::string name;
    if (h.compareString("white")) {
        h.readLabel();
        name = "white";
    }
    else if (h.compareString("black")) {
        h.readLabel();
        name = "black";
    }
    else {
        name = h.readStr();
        setStr(&background_name, name.c_str());
    }
    if (rerun) return effectCommandEnd(true);

    for (int i = 0; i < STANDING_NUM; i++) standing[i].remove();
    background.remove();
    // For white and black this is the only place that stores the name. createBackground takes no
    // argument, so the name must be set before it.
    setStr(&background_name, name.c_str());
    createBackground();
    dirty_rect.fill(screen_width, screen_height);
    return effectCommandEnd(false);
}

int MorvaneLabel::ldCommand()
{
    ScriptHandler& h = script_handler;
    bool rerun = (wait_mode & WAIT_EFFECT) != 0;
    int ret = leaveTextDisplayMode(false);
    if (ret) return ret;

    int no = standingIndex(h.readLabel());
    std::string name = h.readStr();
    if (rerun) return effectCommandEnd(true);

    // An unknown letter loads nothing, but the effect at the end is still read and run.
    if (no >= 0) {
        AnimationInfo& ch = standing[no];
        dirty_rect.add(ch.rect);
        ch.setImageName(name.c_str());
        parseTaggedString(&ch);
        setupAnimationInfo(&ch);
        if (ch.image) {
            // The three places are centred on the quarters of the screen. With a screen 640 wide
            // and a picture 200 wide, l is at 160 - 100 = 60 and r at 480 - 100 = 380.
            ch.rect.x = toPos(screen_width * (no + 1) / 4 - ch.rect.w / 2);
            // The added 1 puts the bottom row of pixels on the underline itself: with underline
            // 479 and height 400, y is 80 and the last row is 479.
            ch.rect.y = toPos((long long)underline_value - ch.rect.h + 1);
            ch.visible = true;
            dirty_rect.add(ch.rect);
        }
    }
    return effectCommandEnd(false);
}

int MorvaneLabel::clCommand()
{
    ScriptHandler& h = script_handler;
    bool rerun = (wait_mode & WAIT_EFFECT) != 0;
    int ret = leaveTextDisplayMode(false);
    if (ret) return ret;

    const char* word = h.readLabel();
    // standingIndex gives -1 for "a", so the word for all three is tested here. A word that is
    // neither removes nothing, yet the effect still runs.
    bool all = word[0] == 'a' && !word[1];
    int no = standingIndex(word);
    if (rerun) return effectCommandEnd(true);

    for (int i = 0; i < STANDING_NUM; i++) {
        if (!all && i != no) continue;
        dirty_rect.add(standing[i].rect);
        standing[i].remove();
    }
    return effectCommandEnd(false);
}

int MorvaneLabel::humanorderCommand()
{
    ScriptHandler& h = script_handler;
    bool rerun = (wait_mode & WAIT_EFFECT) != 0;
    int ret = leaveTextDisplayMode(false);
    if (ret) return ret;

    std::string order = h.readStr();
    if (rerun) return effectCommandEnd(true);

    for (int i = 0; i < STANDING_NUM; i++) {
        // standingIndex wants a terminated word, so each letter is wrapped in one. Places past the
        // end of the string and unknown letters become -1: "rl" gives 2 and 0, then -1.
        char letter[2] = {i < (int)order.size() ? order[i] : '\0', '\0'};
        standing_order[i] = standingIndex(letter);
    }
    for (int i = 0; i < STANDING_NUM; i++) dirty_rect.add(standing[i].rect);
    return effectCommandEnd(false);
}

int MorvaneLabel::talCommand()
{
    ScriptHandler& h = script_handler;
    bool rerun = (wait_mode & WAIT_EFFECT) != 0;
    int ret = leaveTextDisplayMode(false);
    if (ret) return ret;

    int no = standingIndex(h.readLabel());
    int alpha = 0;
    if (no >= 0) alpha = clampAlpha(h.readInt());
    if (rerun) return effectCommandEnd(true);

    if (no >= 0) {
        standing[no].alpha = alpha;
        dirty_rect.add(standing[no].rect);
    }
    return effectCommandEnd(false);
}

int MorvaneLabel::printCommand()
{
    bool rerun = (wait_mode & WAIT_EFFECT) != 0;
    // With no change waiting to be shown, the effect is only read, to move past its arguments. A
    // rerun must not take this way out, because its effect is still under way.
    if (!rerun && !(display_mode & DISPLAY_PENDING)) {
        parseEffect(true);
        return RESULT_CONTINUE;
    }
    int ret = leaveTextDisplayMode(false);
    if (ret) return ret;
    return effectCommandEnd(rerun);
}

// ---- Bars and drawn numbers ----

int MorvaneLabel::barCommand()
{
    ScriptHandler& h = script_handler;
    int no = h.readInt();
    int value = h.readInt();
    int x = scaleToDisplay(h.readInt());
    int y = scaleToDisplay(h.readInt());
    int width = scaleToDisplay(h.readInt());
    int height = scaleToDisplay(h.readInt());
    int max = h.readInt();
    std::string colour = h.readStr();
    if (!inRange("bar", no, MAX_PARAM_NUM, "bar")) return RESULT_CONTINUE;

    // A reference to the slot, so a newly made bar is stored in the array at once. An existing bar
    // is emptied and used again.
    AnimationInfo*& bar = bars[no];
    if (bar) {
        dirty_rect.add(bar->rect);
        bar->remove();
    }
    else {
        bar = new AnimationInfo();
    }
    bar->cell_count = 1;
    bar->transparency_mode = AnimationInfo::TRANSPARENCY_COPY;
    bar->cell_index = 0;
    bar->bar_value = value;
    bar->rect.x = toPos(x);
    bar->rect.y = toPos(y);
    // The width stays 0 until there is something to draw, so the early returns below leave a bar
    // with an empty rectangle.
    bar->rect.w = 0;
    bar->bar_max_width = width;
    bar->rect.h = (Uint16)std::max(0, std::min(65535, height));
    bar->bar_max_value = max;
    readColor(&bar->fill_color, colour.c_str());

    // A maximum of 0 gives no width rather than a division by zero.
    long long w = max != 0 ? (long long)width * value / max : 0;
    if (width <= 0 || w <= 0) return RESULT_CONTINUE;
    // The rectangle's width is a 16-bit field, and a larger value would wrap. In the ordinary case
    // a width of 200 with value 30 of 120 gives 50.
    w = std::min<long long>(w, 65535);
    bar->rect.w = (Uint16)w;
    bar->allocImage((int)w, bar->rect.h);
    if (!bar->image) {
        bar->rect.w = 0;
        return RESULT_CONTINUE;
    }
    bar->fill(bar->fill_color[0], bar->fill_color[1], bar->fill_color[2], 255);
    dirty_rect.add(bar->rect);
    return RESULT_CONTINUE;
}

int MorvaneLabel::barclearCommand()
{
    clearParamLayers(bars, dirty_rect);
    return RESULT_CONTINUE;
}

int MorvaneLabel::prnumCommand()
{
    ScriptHandler& h = script_handler;
    int ret = leaveTextDisplayMode(false);
    if (ret) return ret;

    int no = h.readInt();
    int value = h.readInt();
    int x = scaleToDisplay(h.readInt());
    int y = scaleToDisplay(h.readInt());
    int width = h.readInt();
    int height = h.readInt();
    std::string colour = h.readStr();
    if (!inRange("prnum", no, MAX_PARAM_NUM, "number")) return RESULT_CONTINUE;

    // The old number is deleted and a fresh object made, so nothing of its former glyphs or
    // colours carries over.
    if (numbers[no]) {
        dirty_rect.add(numbers[no]->rect);
        delete numbers[no];
    }
    AnimationInfo* n = numbers[no] = new AnimationInfo();
    n->cell_count = 1;
    n->transparency_mode = AnimationInfo::TRANSPARENCY_TEXT;
    n->cell_index = 0;
    n->cell_colors = new Uint8[3];
    // readColor fills an array of three, while cell_colors is a plain pointer, so the colour
    // passes through this local array.
    Uint8 rgb[3] = {0, 0, 0};
    readColor(&rgb, colour.c_str());
    std::memcpy(n->cell_colors, rgb, 3);
    n->bar_value = value;
    n->rect.x = toPos(x);
    n->rect.y = toPos(y);
    n->glyph_size[0] = width;
    n->glyph_size[1] = height;
    char digits[ScriptHandler::INTEGER_TEXT_SIZE];
    ScriptHandler::getStringFromInteger(digits, value, 3, false);
    // The digits are the text that setupAnimationInfo draws, so they, the colour and the glyph
    // size must be in place before it is called.
    setStr(&n->source_name, digits);
    setupAnimationInfo(n);
    dirty_rect.add(n->rect);
    return RESULT_CONTINUE;
}

int MorvaneLabel::prnumclearCommand()
{
    clearParamLayers(numbers, dirty_rect);
    return RESULT_CONTINUE;
}

// ---- Filters, shakes and redraws ----

int MorvaneLabel::monocroCommand()
{
    ScriptHandler& h = script_handler;
    if (h.compareString("off")) {
        h.readLabel();
        monochrome_flag = false;
    }
    else {
        Uint8 rgb[3] = {0, 0, 0};
        readColor(&rgb, h.readStr());
        setMonochrome(rgb[0], rgb[1], rgb[2]);
    }
    // The filter changes pixels everywhere, so the whole screen is redrawn and not just single
    // sprites.
    dirty_rect.fill(screen_width, screen_height);
    return RESULT_CONTINUE;
}

int MorvaneLabel::negaCommand()
{
    negative_mode = script_handler.readInt();
    dirty_rect.fill(screen_width, screen_height);
    return RESULT_CONTINUE;
}

int MorvaneLabel::quakeCommand()
{
    ScriptHandler& h = script_handler;
    int kind = EFFECT_SHAKE_RANDOM;
    if (commandIs(h, "quakex")) kind = EFFECT_SHAKE_HORIZONTAL;
    if (commandIs(h, "quakey")) kind = EFFECT_SHAKE_VERTICAL;
    int amplitude = h.readInt();
    int duration = h.readInt();
    tmp_effect.no = amplitude;
    tmp_effect.effect = kind;
    // The shake lasts at least four times its amplitude: amplitude 20 with duration 50 gives 80.
    // The product is made in 64 bits and held to the int range.
    tmp_effect.duration = (int)std::min<long long>(INT_MAX, std::max<long long>(duration, 4LL * amplitude));

    // On a rerun tmp_effect has just been refilled from the same arguments, and the running shake
    // goes on from there.
    if (wait_mode & WAIT_EFFECT) return doEffect(&tmp_effect, true);

    dirty_rect.fill(screen_width, screen_height);
    // A quake changes no picture of its own, so the scene as it stands serves as the picture the
    // effect ends on.
    SDL_BlitSurface(scene_surface, nullptr, effect_after_surface, nullptr);
    return setEffect(&tmp_effect, false, true);
}

int MorvaneLabel::repaintCommand()
{
    dirty_rect.fill(screen_width, screen_height);
    // Draws at once, where the other commands here only mark what has changed and leave the
    // drawing for later.
    flush(refreshMode(), nullptr, true, false);
    return RESULT_CONTINUE;
}
