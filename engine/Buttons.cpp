// Buttons: the button list, the hover check, the control strings of sprite
// buttons, and the button commands and waits.
#include "engine/MorvaneLabel.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Clamps instead of wrapping, since an SDL_Rect position has 16 bits: 40000 becomes 32767, where a
// plain cast would give -25536.
Sint16 toSint16(long long v)
{
    if (v < -32768) return -32768;
    if (v > 32767) return 32767;
    return static_cast<Sint16>(v);
}

// Sizes are unsigned, so a negative one becomes an empty 0; a plain cast would turn -5 into 65531.
Uint16 toUint16(long long v)
{
    if (v < 0) return 0;
    if (v > 65535) return 65535;
    return static_cast<Uint16>(v);
}

// The right and bottom edges lie outside: x = 10 with w = 20 covers 10 to 29. A rectangle of zero
// width or height contains no point.
bool contains(const SDL_Rect& r, int x, int y)
{
    return x >= r.x && x < r.x + static_cast<int>(r.w) && y >= r.y && y < r.y + static_cast<int>(r.h);
}

// Decimal digits at *p; *p moves past them. No digits is 0; a number too
// large for an int stays at INT_MAX.
int readNumber(const char*& p)
{
    long long v = 0;
    while (*p >= '0' && *p <= '9') {
        // Adding stops once the value has passed INT_MAX, so the long long cannot overflow however
        // many digits follow; the digits are still consumed.
        if (v <= INT_MAX) v = v * 10 + (*p - '0');
        p++;
    }
    return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

// The longest sound name a control string may give.
const size_t MAX_CONTROL_SOUND_NAME = 255;

}  // namespace

// Frees what this one link owns and leaves next alone; walking the list is the work of
// deleteButtonLink.
MorvaneLabel::ButtonLink::~ButtonLink()
{
    // Lookback arrows borrow their images; sprite buttons use their sprite.
    if (button_type == IMAGE_BUTTON || button_type == TEXT_BUTTON) {
        delete anim[0];
        delete anim[1];
    }
    delete[] exbtn_ctl;
}

MorvaneLabel::SelectLink::~SelectLink()
{
    delete[] text;
    delete[] label;
}

// Works as a scope guard: both lists of the owner are emptied on whichever path the scope is left,
// so the owner must outlive it.
MorvaneLabel::ButtonRelease::~ButtonRelease()
{
    owner->deleteButtonLink();
    owner->deleteSelectLink();
}

// The head, button_list, is a member and not a heap node, so freeing starts at its next.
// Afterwards the list is empty and ready for new buttons.
void MorvaneLabel::deleteButtonLink()
{
    ButtonLink* b = button_list.next;
    while (b) {
        // Taken before the delete, because the link's memory is gone afterwards.
        ButtonLink* next = b->next;
        delete b;
        b = next;
    }
    button_list.next = nullptr;
    // The hovered button is gone; the next hover check must not touch it.
    hover_link = &button_list;
    // The default control string goes with the buttons. As btndef comes through here too, exbtn_d
    // has to follow btndef to have an effect.
    setStr(&default_exbtn.exbtn_ctl, nullptr);
}

void MorvaneLabel::deleteSelectLink()
{
    SelectLink* s = select_list.next;
    while (s) {
        SelectLink* next = s->next;
        delete s;
        s = next;
    }
    select_list.next = nullptr;
}

void MorvaneLabel::playSelectSound(const char* name)
{
    if (name) playSound(name, SOUND_WAVE | SOUND_OGG, false, MIX_WAVE_CHANNEL);
}

// Forgets the current hover and checks again, so a button already under the pointer is lit and
// sounded as if the pointer had just reached it.
void MorvaneLabel::refreshMouseOverButton()
{
    hover_button = 0;
    hover_link = button_list.next ? button_list.next : &button_list;
    int x = 0, y = 0;
    // A replay's pointer is where the route left it, not the real one.
    if (playthrough.replaying())
        playthrough.pointer(&x, &y);
    else
        SDL_GetMouseState(&x, &y);
    mouseOverCheck(x, y);
}

// Finds the button under the point and, if its number differs from the hovered one, switches the
// old button off, runs the default control string, switches the new one on and redraws just those
// areas.
void MorvaneLabel::mouseOverCheck(int x, int y)
{
    last_hover_x = x;
    last_hover_y = y;

    int found = 0;
    int index = 0;
    // Where buttons overlap, the first one in list order wins.
    ButtonLink* hit = button_list.next;
    for (; hit; hit = hit->next, index++) {
        if (contains(hit->select_rect, x, y)) {
            found = hit->no;
            break;
        }
    }
    // Numbers are compared, not links, so moving between two buttons that share a number changes
    // nothing and plays no sound.
    if (found == hover_button) return;

    // Buttons may have been taken out of the list (csp removes a sprite's
    // buttons, the menus set the list aside) since the last check: only a
    // button still listed is switched off.
    ButtonLink* old = nullptr;
    for (ButtonLink* b = button_list.next; b; b = b->next)
        if (b == hover_link) old = b;

    // Areas already waiting to be redrawn are set aside, so that the flush below covers only the
    // hover change; they are put back after it.
    DirtyRect saved = dirty_rect;
    dirty_rect.clear();
    // These become the areas of the button left and the button entered, and travel through the
    // control strings to refreshSprite.
    SDL_Rect check_src = {0, 0, 0, 0};
    SDL_Rect check_dst = {0, 0, 0, 0};

    auto spriteOf = [this](const ButtonLink* b) -> AnimationInfo* {
        // A button may have no sprite (exbtn accepts a negative number), so the index is checked
        // before the array is touched.
        if (b->sprite_no < 0 || b->sprite_no >= MAX_SPRITE_NUM) return nullptr;
        return &sprites[b->sprite_no];
    };

    if (hover_button != 0 && old) {
        old->show_flag = 0;
        check_src = old->image_rect;
        if (old->button_type == ButtonLink::SPRITE_BUTTON || old->button_type == ButtonLink::EXSPRITE_BUTTON) {
            if (AnimationInfo* s = spriteOf(old)) {
                s->visible = true;
                s->setCell(0);
            }
        }
        else if (old->button_type == ButtonLink::TEXT_BUTTON) {
            old->show_flag = 1;
            if (old->anim[0]) {
                old->anim[0]->visible = true;
                old->anim[0]->setCell(0);
            }
        }
        else if (old->anim[1]) {
            // Only a button with a second picture gets 2 when the pointer leaves it. One made by
            // btnCommand has anim[0] alone and stays at 0.
            old->show_flag = 2;
        }
        dirty_rect.add(old->image_rect);
    }

    // The default string runs on every change, also when the pointer moves onto nothing. It comes
    // before the entered button's own string, which therefore has the last word on sprites both
    // name.
    if (exbtn_in_use && default_exbtn.exbtn_ctl) decodeExbtnControl(default_exbtn.exbtn_ctl, &check_src, &check_dst);

    if (hit) {
        if (pending_system_call != 0)
            playSelectSound(menuselectvoice_file_name[2]);
        else
            playSelectSound(selectvoice_file_name[1]);
        check_dst = hit->image_rect;
        switch (hit->button_type) {
        case ButtonLink::SPRITE_BUTTON:
        case ButtonLink::EXSPRITE_BUTTON:
            if (AnimationInfo* s = spriteOf(hit)) {
                s->setCell(1);
                s->visible = true;
            }
            if (hit->button_type == ButtonLink::EXSPRITE_BUTTON && hit->exbtn_ctl)
                decodeExbtnControl(hit->exbtn_ctl, &check_src, &check_dst);
            break;
        case ButtonLink::TEXT_BUTTON:
            hit->show_flag = 1;
            if (hit->anim[0]) {
                hit->anim[0]->visible = true;
                hit->anim[0]->setCell(1);
            }
            break;
        default:
            hit->show_flag = 1;
            break;
        }
        dirty_rect.add(hit->image_rect);
        hover_link = hit;
        // Position in the list counted from 0: the third button gives 2.
        cursor_button_index = index;
    }

    flush(refreshMode(), nullptr, true, false);
    dirty_rect = saved;
    // When nothing is hit, hover_link keeps its old value; hover_button at 0 is what stops the
    // next check from switching that button off again.
    hover_button = found;
}

// Runs a string such as "C1-3P5,2S0,(a.wav)M5,10,20": sprites 1 to 3 go to refreshSprite with
// false, sprite 5 with true and cell 2, a.wav plays on channel 0, and sprite 5 moves to 10,20
// before scaling. Letters work in either case. Unknown characters are skipped, and after an
// incomplete command reading resumes where it stopped.
void MorvaneLabel::decodeExbtnControl(const char* ctl, SDL_Rect* check_src_rect, SDL_Rect* check_dst_rect)
{
    const char* p = ctl;
    while (char command = *p++) {
        switch (command) {
        case 'C':
        case 'c': {
            int first = readNumber(p);
            int last = first;
            if (*p == '-') {
                p++;
                last = readNumber(p);
            }
            // Keeps the loop inside the sprite array. readNumber never returns a negative, so the
            // lower end needs no check, and a reversed range such as "C5-2" does nothing.
            if (last >= MAX_SPRITE_NUM) last = MAX_SPRITE_NUM - 1;
            for (int i = first; i <= last; i++) refreshSprite(i, false, -1, nullptr, nullptr);
            break;
        }
        case 'P':
        case 'p': {
            int no = readNumber(p);
            int cell = 0;
            if (*p == ',') {
                p++;
                cell = readNumber(p);
            }
            if (no < MAX_SPRITE_NUM) refreshSprite(no, true, cell, check_src_rect, check_dst_rect);
            break;
        }
        case 'S':
        case 's': {
            int channel = readNumber(p);
            if (channel > DWAVE_CHANNEL_MAX) channel = DWAVE_CHANNEL_MAX;
            // This leaves only the switch: in "S1P3" the sound is dropped but P3 still runs.
            if (*p != ',') break;
            p++;
            if (*p != '(') break;
            p++;
            const char* name = p;
            while (*p != ')' && *p != '\0') p++;
            // Without a closing bracket the name runs to the end of the string, and p stays on the
            // terminator so that the outer loop ends.
            size_t length = static_cast<size_t>(p - name);
            if (*p == ')') p++;
            if (length > MAX_CONTROL_SOUND_NAME) {
                std::fprintf(stderr, "exbtn: a sound name longer than %zu bytes is not played\n",
                             MAX_CONTROL_SOUND_NAME);
                break;
            }
            char sound[MAX_CONTROL_SOUND_NAME + 1];
            std::memcpy(sound, name, length);
            sound[length] = '\0';
            playSound(sound, SOUND_WAVE | SOUND_OGG, false, channel);
            break;
        }
        case 'M':
        case 'm': {
            int no = readNumber(p);
            // A sprite number out of range gives null, but the coordinates are still read past so
            // that decoding goes on behind them.
            AnimationInfo* s = no < MAX_SPRITE_NUM ? &sprites[no] : nullptr;
            SDL_Rect old_rect = s ? s->rect : SDL_Rect{0, 0, 0, 0};
            if (*p != ',') break;
            p++;
            // Script coordinates are scaled to the screen. Widening comes before the
            // multiplication, as a number near INT_MAX would overflow an int.
            long long x = static_cast<long long>(readNumber(p)) * screen_scale_num / screen_scale_den;
            if (s) s->rect.x = toSint16(x);
            if (*p != ',') break;
            p++;
            long long y = static_cast<long long>(readNumber(p)) * screen_scale_num / screen_scale_den;
            if (!s) break;
            s->rect.y = toSint16(y);
            // Both the old and the new area are marked, otherwise the sprite would remain visible
            // where it stood.
            dirty_rect.add(old_rect);
            s->visible = true;
            dirty_rect.add(s->rect);
            break;
        }
        default:
            break;
        }
    }
}

// Returns null and lists nothing when the sprite is out of range or has fewer cells than
// min_cells. A negative sprite_no makes a button tied to no sprite. The list owns the result.
MorvaneLabel::ButtonLink* MorvaneLabel::makeSpriteButton(int sprite_no, int no, int type, int min_cells)
{
    AnimationInfo* s = nullptr;
    if (sprite_no >= 0) {
        if (sprite_no >= MAX_SPRITE_NUM) return nullptr;
        s = &sprites[sprite_no];
        if (s->cell_count < min_cells) return nullptr;
    }
    ButtonLink* button = new ButtonLink();
    button->button_type = type;
    button->sprite_no = sprite_no;
    button->no = no;
    if (s) {
        if (s->image || s->transparency_mode == AnimationInfo::TRANSPARENCY_TEXT)
            button->image_rect = button->select_rect = s->rect;
        s->visible = true;
    }
    button_list.insert(button);
    return button;
}

// Sets the look of a wait before any hover: text buttons 1, buttons with a second picture 2, the
// rest 0. Sprite buttons show their state through the sprite's cell, not through this flag.
void MorvaneLabel::resetButtonShowFlags(bool waiting)
{
    for (ButtonLink* b = button_list.next; b; b = b->next) {
        if (!waiting)
            b->show_flag = 0;
        else if (b->button_type == ButtonLink::TEXT_BUTTON)
            b->show_flag = 1;
        else if (b->button_type != ButtonLink::SPRITE_BUTTON && b->button_type != ButtonLink::EXSPRITE_BUTTON &&
                 b->anim[1])
            b->show_flag = 2;
        else
            b->show_flag = 0;
    }
}

bool MorvaneLabel::textButtonSkips() const
{
    // Only the low two bits of the wait kind count: 5 & 3 is 1, so a kind of 5 skips with
    // SKIP_PAGE as 1 does.
    return (skip_flags & SKIP_ALL) || ((skip_flags & SKIP_PAGE) && (textgosub_wait_kind & 3) == 1) ||
           ctrl_keys != 0;
}

// Runs twice for one wait. The first pass draws the buttons, arms the timers and returns
// RESULT_REREAD so that the command is read again; the second finds WAIT_BUTTON set, stores the
// result and goes on.
int MorvaneLabel::buttonWaitSub(bool delete_buttons, bool hide_window, bool textbtn)
{
    ScriptHandler& h = script_handler;
    // The value is not needed: the read makes the script's variable the current one, which setInt
    // writes to below. It has to happen on both passes.
    h.readInt();

    bool finish = (wait_mode & WAIT_BUTTON) != 0;
    if (!finish && textbtn && textButtonSkips()) {
        // Skipping passes the wait at once with a plain advance.
        button_result = 0;
        finish = true;
    }

    if (finish) {
        // Must be worked out before wait_mode is cleared below. A wait that was skipped without
        // being armed counts as 0.
        button_wait_elapsed = (wait_mode & WAIT_BUTTON) ? clockReading(last_btnwait_time) : 0;
        sentence_char_count = 0;
        btntime_value = 0;
        // Skipping may also have begun during the wait, and then it overrides whatever result was
        // set.
        if (textbtn && textButtonSkips()) button_result = 0;
        h.setInt(&h.current_variable, button_result);
        // With a result of 0 or less the buttons stay, even for btnwait.
        if (delete_buttons && button_result > 0) deleteButtonLink();
        wait_mode = 0;
        disableGetButtonFlag();
        resetButtonShowFlags(false);
        return RESULT_CONTINUE;
    }

    if (hide_window && erase_text_window_mode > 0 && display_mode != 0) {
        display_mode = 0;
        dirty_rect.fill(screen_width, screen_height);
    }
    // A button wait ends skipping. This has to come after the textButtonSkips test above, which
    // reads the same flag.
    skip_flags &= ~SKIP_ALL;
    cursor_button_index = 0;

    if (default_exbtn.exbtn_ctl && exbtn_in_use) {
        SDL_Rect screen = {0, 0, static_cast<Uint16>(screen_width), static_cast<Uint16>(screen_height)};
        decodeExbtnControl(default_exbtn.exbtn_ctl, &screen, nullptr);
    }
    resetButtonShowFlags(true);

    flush(refreshMode(), nullptr, true, false);
    wait_mode = WAIT_BUTTON;
    // Comes after resetButtonShowFlags, which would otherwise wipe the flag of the button lit
    // here.
    refreshMouseOverButton();

    if (btntime_value > 0) {
        if (btntime2_flag) wait_mode |= WAIT_VOICE;
        startTimer(btntime_value);
    }
    // Taken after the drawing, so the time getbtntimer reports starts when the buttons are on
    // screen.
    last_btnwait_time = clock.now();

    if (textbtn) {
        wait_mode |= WAIT_TEXTBTN;
        // A time limit set by btntime takes precedence over automode and the automatic click.
        if (btntime_value == 0) {
            if (auto_mode) {
                wait_mode |= WAIT_VOICE;
                long long ms = auto_mode_time;
                // A negative setting is a time per character: -50 with 20 characters waits 1000
                // ms.
                if (ms < 0) ms = -ms * sentence_char_count;
                startTimer(ms > INT_MAX ? INT_MAX : static_cast<int>(ms));
            }
            else if (auto_click_time > 0) {
                startTimer(auto_click_time);
            }
        }
    }

    // The timer keeps animations going while the wait is up.
    if (!(wait_mode & WAIT_TIMER)) {
        wait_mode |= WAIT_TIMER;
        advancePhase();
    }
    return RESULT_WAIT | RESULT_REREAD;
}

// ---- Commands ----

int MorvaneLabel::btndefCommand()
{
    ScriptHandler& h = script_handler;
    // "btndef clear" removes the buttons but keeps the btndef picture.
    if (h.compareString("clear")) {
        h.readLabel();
    }
    else {
        const char* name = h.readStr();
        btndef_info.remove();
        if (name[0] != '\0') {
            btndef_info.setImageName(name);
            parseTaggedString(&btndef_info);
            // Set after the tags are parsed, so it replaces any transparency they asked for.
            btndef_info.transparency_mode = AnimationInfo::TRANSPARENCY_COPY;
            setupAnimationInfo(&btndef_info);
            // Turns alpha blending off for this surface.
            if (btndef_info.image) SDL_SetAlpha(btndef_info.image, 0, SDL_ALPHA_OPAQUE);
        }
    }
    deleteButtonLink();
    disableGetButtonFlag();
    return RESULT_CONTINUE;
}

// Makes a button whose picture is cut from the btndef picture: number, position and size on
// screen, then the corner of the cut.
int MorvaneLabel::btnCommand()
{
    ScriptHandler& h = script_handler;
    auto scaled = [this](int v) { return static_cast<long long>(v) * screen_scale_num / screen_scale_den; };

    ButtonLink* button = new ButtonLink();
    button->button_type = ButtonLink::IMAGE_BUTTON;
    button->no = h.readInt();
    long long x = scaled(h.readInt());
    long long y = scaled(h.readInt());
    long long w = scaled(h.readInt());
    long long hh = scaled(h.readInt());
    long long sx = scaled(h.readInt());
    long long sy = scaled(h.readInt());
    // Negative sizes become 0 first, so the cropping below works with real widths.
    if (w < 0) w = 0;
    if (hh < 0) hh = 0;
    button->image_rect = {toSint16(x), toSint16(y), toUint16(w), toUint16(hh)};
    button->select_rect = button->image_rect;

    // The picture cut out must lie inside the btndef picture.
    if (SDL_Surface* src = btndef_info.image) {
        // With a source 320 wide, sx = 300 and w = 40 leave 20; sx = 330 leaves 0. select_rect was
        // copied earlier and keeps the full size.
        if (sx + w > src->w) w = src->w > sx ? src->w - sx : 0;
        if (sy + hh > src->h) hh = src->h > sy ? src->h - sy : 0;
        button->image_rect.w = toUint16(w);
        button->image_rect.h = toUint16(hh);
    }
    SDL_Rect src_rect = {toSint16(sx), toSint16(sy), button->image_rect.w, button->image_rect.h};

    AnimationInfo* anim = new AnimationInfo();
    anim->cell_count = 1;
    anim->transparency_mode = AnimationInfo::TRANSPARENCY_COPY;
    anim->rect.x = button->image_rect.x;
    anim->rect.y = button->image_rect.y;
    anim->allocImage(button->image_rect.w, button->image_rect.h);
    // The button gets its own copy of the pixels, freed with the link, so it does not depend on
    // btndef_info later.
    anim->copySurface(btndef_info.image, &src_rect);
    button->anim[0] = anim;

    button_list.insert(button);
    return RESULT_CONTINUE;
}

// Both numbers are read before anything is refused, so the script position is right either way.
// The cell check asks for two cells because hovering switches to cell 1.
int MorvaneLabel::spbtnSub(bool cellcheck)
{
    ScriptHandler& h = script_handler;
    int sprite_no = h.readInt();
    int no = h.readInt();
    // A sprite button needs a sprite to show.
    if (sprite_no >= 0) makeSpriteButton(sprite_no, no, ButtonLink::SPRITE_BUTTON, cellcheck ? 2 : 1);
    return RESULT_CONTINUE;
}

int MorvaneLabel::spbtnCommand() { return spbtnSub(false); }
int MorvaneLabel::cellcheckspbtnCommand() { return spbtnSub(true); }

// Unlike spbtn, a negative sprite number is accepted here and gives a button that acts through its
// control string alone.
int MorvaneLabel::exbtnSub(bool cellcheck)
{
    ScriptHandler& h = script_handler;
    int sprite_no = h.readInt();
    int no = h.readInt();
    const char* ctl = h.readStr();
    ButtonLink* button = makeSpriteButton(sprite_no, no, ButtonLink::EXSPRITE_BUTTON, cellcheck ? 2 : 1);
    if (button) {
        setStr(&button->exbtn_ctl, ctl);
        // Also lets the default string of exbtn_d run; until an exbtn has set this, that string is
        // stored but not decoded.
        exbtn_in_use = true;
    }
    return RESULT_CONTINUE;
}

int MorvaneLabel::exbtnCommand() { return exbtnSub(false); }
int MorvaneLabel::cellcheckexbtnCommand() { return exbtnSub(true); }

int MorvaneLabel::exbtn_dCommand()
{
    setStr(&default_exbtn.exbtn_ctl, script_handler.readStr());
    return RESULT_CONTINUE;
}

int MorvaneLabel::spstrCommand()
{
    // The string buffer is reused by the sound names' file lookups.
    std::string ctl = script_handler.readStr();
    decodeExbtnControl(ctl.c_str(), nullptr, nullptr);
    return RESULT_CONTINUE;
}

// Of the four waits only btnwait deletes the buttons after a choice. textbtnwait leaves the text
// window up and is the one that heeds skipping and automode.
int MorvaneLabel::btnwaitCommand() { return buttonWaitSub(true, true, false); }
int MorvaneLabel::btnwait2Command() { return buttonWaitSub(false, true, false); }
int MorvaneLabel::textbtnwaitCommand() { return buttonWaitSub(false, false, true); }
int MorvaneLabel::selectbtnwaitCommand() { return buttonWaitSub(false, false, false); }

// The limit holds for one wait: buttonWaitSub sets it back to 0 when it finishes.
int MorvaneLabel::btntimeCommand()
{
    btntime_value = script_handler.readInt();
    btntime2_flag = false;
    return RESULT_CONTINUE;
}

int MorvaneLabel::btntime2Command()
{
    // Same limit as btntime, but the flag makes buttonWaitSub add WAIT_VOICE to the wait.
    btntime_value = script_handler.readInt();
    btntime2_flag = true;
    return RESULT_CONTINUE;
}

int MorvaneLabel::btndownCommand()
{
    // Only 1 switches it on; any other number switches it off.
    button_down_enabled = script_handler.readInt() == 1;
    return RESULT_CONTINUE;
}

int MorvaneLabel::getbtntimerCommand()
{
    ScriptHandler& h = script_handler;
    // As in buttonWaitSub, read only to select the variable that setInt fills.
    h.readInt();
    h.setInt(&h.current_variable, button_wait_elapsed);
    return RESULT_CONTINUE;
}
