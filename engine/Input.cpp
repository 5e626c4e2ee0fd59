// Keys, mouse buttons and the joystick turned into the results that waits
// collect, and the keys that switch the engine's modes.
#include "engine/MorvaneLabel.h"
#include "graphics/Screenshots.h"
#include "platform/FilePath.h"

#include <cstdio>
#include <string>

namespace {

// Keyboard and mouse events are reduced to a number in button_result and pending_button, and
// advanceInput then ends the current wait. wait_mode decides which inputs count. keyPressEvent
// deals with auto mode, edit mode and traps first, then clicks, then leaves keys that have
// negative codes to specialKeyEvent; mousePressEvent follows a similar path for buttons and the
// wheel. The commands at the end mostly set flags that specialKeyEvent and keyPressEvent read to
// decide whether a key gets its own code or keeps its usual role. Results and skip flags are
// stored before advanceInput is called.
bool isEnter(SDLKey key) { return key == SDLK_RETURN || key == SDLK_KP_ENTER; }

}  // namespace

// A key is mapped once and the result is not looked up again: keypad 1 gives Return, and Left
// gives the left Ctrl, which keyDownEvent takes as a request to end the current wait. Keys outside
// the table pass through unchanged.
SDLKey MorvaneLabel::transKey(SDLKey key)
{
    // The handheld's keypad stands in for the keys it lacks.
    switch (key) {
    case SDLK_KP0: return SDLK_q;
    case SDLK_KP1: return SDLK_RETURN;
    case SDLK_KP2: return SDLK_SPACE;
    case SDLK_KP3: return SDLK_ESCAPE;
    case SDLK_RIGHT: return SDLK_RETURN;
    case SDLK_LEFT: return SDLK_LCTRL;
    default: return key;
    }
}

SDLKey MorvaneLabel::transJoystickButton(Uint8)
{
    // The device's buttons already arrive as keys.
    return SDLK_UNKNOWN;
}

// Compares the stick's new direction with old_axis, where -1 stands for centred, and fills out
// only when the two differ. On false, out is left untouched and must not be used. A stick held to
// one side therefore gives one press, however many motion events arrive.
bool MorvaneLabel::transJoystickAxis(const SDL_JoyAxisEvent& event, SDL_KeyboardEvent& out)
{
    static const SDLKey AXIS_KEYS[4] = {SDLK_LEFT, SDLK_RIGHT, SDLK_UP, SDLK_DOWN};
    int axis = -1;
    // Directions are numbered axis * 2, plus 1 for the positive side, matching the order of
    // AXIS_KEYS: axis 1 at -5000 gives 1 * 2 + 0 = 2, which is SDLK_UP. Values from -3199 to 3199
    // count as centred, so small wobbles raise no key.
    if (event.axis <= 1 && (event.value < -3199 || event.value > 3199))
        axis = event.axis * 2 + (event.value > 0 ? 1 : 0);
    if (axis == old_axis) return false;

    out = SDL_KeyboardEvent();
    // axis differs from old_axis here, so when axis is -1 the old value names a real direction and
    // can index the table. That is why old_axis is updated only afterwards.
    if (axis == -1) {
        out.type = SDL_KEYUP;
        out.keysym.sym = AXIS_KEYS[old_axis];
    }
    else {
        out.type = SDL_KEYDOWN;
        out.keysym.sym = AXIS_KEYS[axis];
    }
    old_axis = axis;
    return true;
}

void MorvaneLabel::keyDownEvent(SDL_KeyboardEvent* event)
{
    switch (event->keysym.sym) {
    // The right and left keys hold separate bits, 1 and 2, so letting go of one while the other is
    // still down leaves the value nonzero.
    case SDLK_RSHIFT: shift_keys |= 1; break;
    case SDLK_LSHIFT: shift_keys |= 2; break;
    case SDLK_RCTRL:
    case SDLK_LCTRL:
        ctrl_keys |= event->keysym.sym == SDLK_RCTRL ? 1 : 2;
        // Holding Ctrl skips whatever is being waited for, with the click
        // voice of the wait it ends like every other advance.
        button_result = 0;
        pending_button = 0;
        advanceInput(true);
        break;
    case SDLK_F12: {
        // Taken on the press, so that a game that reads F12 itself still
        // gets the release as before.
        const bool window = shift_keys != 0 || (event->keysym.mod & KMOD_SHIFT) != 0;
        takeScreenshot(window);
        break;
    }
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        // keyPressEvent drops Return while Alt is held, so switching the display does not also
        // click something in the game.
        if (event->keysym.mod & KMOD_ALT) switchDisplayMode(!fullscreen_mode);
        break;
    default: break;
    }
}

void MorvaneLabel::takeScreenshot(bool window_picture)
{
    if (!display_surface) return;
    // The window's picture is made by SDL's renderer and cannot be read
    // back; it is made again here the same way, at the window's size.
    SDL_Surface* window = nullptr;
    if (window_picture) {
        int w = 0, h = 0;
        presenter.windowSize(&w, &h);
        // If no scaled copy comes back, window stays null and the display surface is saved in its
        // place.
        window = screenshots::fitPicture(display_surface, w, h, presenter.smooth());
    }
    const std::string dir = platform::toHostPath(script_handler.save_folder.writePath(archive_path, "screenshots").c_str());
    const std::string path = screenshots::save(window ? window : display_surface, dir);
    // Only the scaled copy is owned here; display_surface remains in use by the engine and must
    // not be freed.
    if (window) SDL_FreeSurface(window);
    if (!path.empty()) std::printf("screenshot: %s\n", path.c_str());
}

// Clears just the bit of the key that was let go: with both Shifts down shift_keys is 3, and
// releasing the right one leaves 2.
void MorvaneLabel::keyUpEvent(SDL_KeyboardEvent* event)
{
    switch (event->keysym.sym) {
    case SDLK_RSHIFT: shift_keys &= ~1; break;
    case SDLK_LSHIFT: shift_keys &= ~2; break;
    case SDLK_RCTRL: ctrl_keys &= ~1; break;
    case SDLK_LCTRL: ctrl_keys &= ~2; break;
    default: break;
    }
}

// The common last step of an accepted input. Pass true for input that should sound like a click;
// specialKeyEvent and the skip, page and auto mode keys pass false.
void MorvaneLabel::advanceInput(bool click_sound)
{
    if (click_sound) playClickVoice();
    stopAnimation(click_state);
    advancePhase();
}

void MorvaneLabel::mouseMoveEvent(SDL_MouseMotionEvent* event)
{
    mouse_x = event->x;
    mouse_y = event->y;
    // The position is stored during other waits too, since getmouseposCommand reads it, but
    // hovering matters only while buttons are being waited for.
    if (wait_mode & WAIT_BUTTON) mouseOverCheck(mouse_x, mouse_y);
}

// Steps through the button list by diff and wraps at both ends: with three buttons, index 2 plus 1
// becomes 0, and index 0 minus 1 becomes 2. With an empty list no button is found and the pointer
// stays where it is.
void MorvaneLabel::shiftCursorOnButton(int diff)
{
    int n = 0;
    for (ButtonLink* b = button_list.next; b; b = b->next) n++;
    cursor_button_index += diff;
    if (cursor_button_index < 0)
        cursor_button_index = n - 1;
    else if (cursor_button_index >= n)
        cursor_button_index = 0;

    ButtonLink* b = button_list.next;
    for (int i = 0; b && i < cursor_button_index; i++) b = b->next;
    if (!b) return;

    int x = b->select_rect.x;
    int y = b->select_rect.y;
    // A button may start outside the screen, so its corner is brought inside first. Without this,
    // an x of -5 would become 65531 in the cast to Uint16 below.
    if (x < 0) x = 0;
    if (x >= screen_width) x = screen_width - 1;
    if (y < 0) y = 0;
    if (y >= screen_height) y = screen_height - 1;
    // The warp reports a motion too, but behind input already queued (a
    // Return pressed right after the key would find nothing hovered), and a
    // replay leaves out motions that are not in its route: the pointer is
    // taken there at once.
    SDL_WarpMouse(static_cast<Uint16>(x), static_cast<Uint16>(y));
    mouse_x = x;
    mouse_y = y;
    if (wait_mode & WAIT_BUTTON) mouseOverCheck(x, y);
}

// Gives keys their result codes and returns true when the key was used up. The caller must have
// set button_result to 0, because a value still 0 after the chain means that no branch matched.
// The order of the branches matters: with get_cursor set, the arrows fail the earlier tests and
// reach the codes -40 to -43 further down.
bool MorvaneLabel::specialKeyEvent(SDLKey key)
{
    const bool text = (wait_mode & WAIT_TEXT) != 0;
    const bool button = (wait_mode & WAIT_BUTTON) != 0;
    const bool lookback = pending_system_call == SYSTEM_LOOKBACK;

    if (key == SDLK_ESCAPE && useescspc_flag) {
        button_result = -10;
    }
    else if (key == SDLK_ESCAPE) {
        button_result = -1;
        // In a text wait Escape also asks for the right-click menu, or for erasing the window when
        // the menu list is empty.
        if (rmenu_enabled && text) pending_system_call = rmenu_list.next ? SYSTEM_MENU : SYSTEM_WINDOWERASE;
    }
    else if (key == SDLK_SPACE && useescspc_flag && !space_click) {
        button_result = -11;
    }
    else if (((key == SDLK_LEFT && !get_cursor) || key == SDLK_h) &&
             (text || (usewheel_flag && !get_cursor && button) || lookback)) {
        button_result = pending_button = -2;
        if (text) pending_system_call = SYSTEM_LOOKBACK;
    }
    else if (((key == SDLK_RIGHT && !get_cursor) || key == SDLK_l) && !text &&
             ((usewheel_flag && button) || lookback)) {
        button_result = pending_button = -3;
    }
    else if (((key == SDLK_UP && !get_cursor) || key == SDLK_k || key == SDLK_p) && button) {
        // Moving the pointer only changes the hovered button, so these branches return without
        // advancing and the wait goes on. Up steps forward in the list and Down steps back.
        shiftCursorOnButton(1);
        return true;
    }
    else if (((key == SDLK_DOWN && !get_cursor) || key == SDLK_j || key == SDLK_n) && button) {
        shiftCursorOnButton(-1);
        return true;
    }
    else if (get_pageup && key == SDLK_PAGEUP) {
        button_result = -12;
    }
    else if (get_pagedown && key == SDLK_PAGEDOWN) {
        button_result = -13;
    }
    else if (get_enter && isEnter(key)) {
        button_result = -19;
    }
    else if (get_tab && key == SDLK_TAB) {
        button_result = -20;
    }
    else if (get_cursor && key == SDLK_UP) {
        button_result = -40;
    }
    else if (get_cursor && key == SDLK_RIGHT) {
        button_result = -41;
    }
    else if (get_cursor && key == SDLK_DOWN) {
        button_result = -42;
    }
    else if (get_cursor && key == SDLK_LEFT) {
        button_result = -43;
    }
    else if (get_insert && key == SDLK_INSERT) {
        button_result = -50;
    }
    else if (get_zxc && key == SDLK_z) {
        button_result = -51;
    }
    else if (get_zxc && key == SDLK_x) {
        button_result = -52;
    }
    else if (get_zxc && key == SDLK_c) {
        button_result = -53;
    }
    else if (get_function && key >= SDLK_F1 && key <= SDLK_F12) {
        // SDL numbers the function keys in sequence, so F1 gives -21, F5 gives -21 - 4 = -25 and
        // F12 gives -32.
        button_result = -21 - (key - SDLK_F1);
    }

    if (button_result == 0) return false;
    // Many branches set only button_result; the copy here keeps both results equal before the wait
    // ends.
    pending_button = button_result;
    advanceInput(false);
    return true;
}

// Handles presses and releases alike until the release test further down; from there on only
// releases count. The early returns mean that one event has at most one of the effects they guard.
void MorvaneLabel::keyPressEvent(SDL_KeyboardEvent* event)
{
    const SDLKey key = event->keysym.sym;
    const bool release = event->type == SDL_KEYUP;

    // Alt+Return switches fullscreen (on the press) and is no Return for the game.
    if (isEnter(key) && (event->keysym.mod & KMOD_ALT)) return;

    // specialKeyEvent relies on this reset to tell a matched key from an unmatched one.
    button_result = 0;
    button_down = false;

    // The first key during auto mode only stops it and is otherwise swallowed, so it cannot also
    // click or choose a button.
    if (auto_mode) {
        auto_mode = false;
        remaining_wait = -1;
        return;
    }

    if (release) {
        if (edit_mode != 0) {
            variableEditMode(event);
            return;
        }
        if (edit_flag && key == SDLK_z) {
            edit_mode = 1;
            edit_sign = 1;
            edit_value = 0;
            showEditCaption();
        }
        // Releasing s clears skipping here, yet the same event can set it again below if an input
        // wait is on and the key is not consumed.
        if (isEnter(key) || key == SDLK_SPACE || key == SDLK_s) skip_flags &= ~SKIP_ALL;
    }

    if (shift_keys && key == SDLK_q && current_mode == NORMAL_MODE) endCommand();

    // Bit 1 of trap_flags catches Enter, Space and the left mouse button; bit 2 catches Escape and
    // the right button. The trap replaces the normal handling of the event.
    if (((trap_flags & 1) && (isEnter(key) || key == SDLK_SPACE)) || ((trap_flags & 2) && key == SDLK_ESCAPE)) {
        trapHandler();
        return;
    }

    if (wait_mode & WAIT_BUTTON) {
        // Enter clicks on its release, or already on the press when button_down_enabled is set,
        // and button_down records which it was. With get_enter set this is passed over, so that
        // specialKeyEvent can report -19.
        if ((release || button_down_enabled) && !get_enter && isEnter(key)) {
            button_result = pending_button = hover_button;
            if (!release) button_down = true;
            advanceInput(true);
            return;
        }
        // Space takes the hovered button under space_click and otherwise gives 0. With
        // useescspc_flag alone it is left for specialKeyEvent, which reports -11.
        if (key == SDLK_SPACE && (space_click || !useescspc_flag)) {
            button_result = pending_button = space_click ? hover_button : 0;
            if (space_click && !release) button_down = true;
            advanceInput(true);
            return;
        }
    }

    if (!release) return;

    // While auto_click_time is set, a plain input wait is not cut short by these keys, but a wait
    // for buttons still accepts them.
    if ((wait_mode & (WAIT_BUTTON | WAIT_INPUT)) && (auto_click_time == 0 || (wait_mode & WAIT_BUTTON))) {
        if (specialKeyEvent(key)) return;
    }

    if ((wait_mode & WAIT_INPUT) && !key_consumed && (auto_click_time == 0 || (wait_mode & WAIT_BUTTON)) &&
        (isEnter(key) || key == SDLK_SPACE)) {
        if (!(wait_mode & (WAIT_TEXT | WAIT_BUTTON))) skip_flags |= SKIP_TO_WAIT;
        key_consumed = true;
        advanceInput(true);
        return;
    }

    if ((wait_mode & (WAIT_INPUT | WAIT_TEXTBTN)) && !key_consumed) {
        if (key == SDLK_s && !auto_mode) {
            skip_flags |= SKIP_ALL;
            std::printf("toggle skip to true\n");
            key_consumed = true;
            advanceInput(false);
            return;
        }
        if (key == SDLK_o) {
            skip_flags ^= SKIP_PAGE;
            std::printf("toggle draw one page flag to %s\n", (skip_flags & SKIP_PAGE) ? "true" : "false");
            // Only turning the flag on ends the wait; turning it off leaves the text where it
            // stands.
            if (skip_flags & SKIP_PAGE) advanceInput(false);
            return;
        }
        if (key == SDLK_a && automode_flag && !auto_mode) {
            auto_mode = true;
            // Skipping is cleared so that it does not run on together with auto mode.
            skip_flags &= ~SKIP_ALL;
            std::printf("change to automode\n");
            key_consumed = true;
            advanceInput(false);
            return;
        }
        // Keys 1 to 3 select index 0 to 2 directly, while 0 moves to the next one and wraps: from
        // 2, (2 + 1) % 3 gives 0.
        if (key >= SDLK_0 && key <= SDLK_3) {
            if (key == SDLK_0)
                text_speed_index = (text_speed_index + 1) % 3;
            else
                text_speed_index = key - SDLK_1;
            // The speed table decides from now on.
            sentence_font.wait_time = -1;
            return;
        }
    }

    if ((wait_mode & (WAIT_BUTTON | WAIT_INPUT)) && key == SDLK_f) {
        if (fullscreen_mode)
            menu_windowCommand();
        else
            menu_fullCommand();
    }
}

// Takes presses, releases and wheel steps. A button that has no meaning in the current wait
// returns early, without advancing.
void MorvaneLabel::mousePressEvent(SDL_MouseButtonEvent* event)
{
    if (edit_mode != 0) return;

    if (auto_mode) {
        auto_mode = false;
        remaining_wait = -1;
        return;
    }

    if ((event->button == SDL_BUTTON_RIGHT && (trap_flags & 2)) ||
        (event->button == SDL_BUTTON_LEFT && (trap_flags & 1))) {
        trapHandler();
        return;
    }

    skip_flags &= ~SKIP_ALL;
    mouse_x = event->x;
    mouse_y = event->y;
    button_down = false;

    const bool text = (wait_mode & WAIT_TEXT) != 0;
    const bool wheel_buttons = usewheel_flag && (wait_mode & WAIT_BUTTON);
    switch (event->button) {
    case SDL_BUTTON_LEFT:
        button_result = pending_button = hover_button;
        if (event->type == SDL_MOUSEBUTTONDOWN) button_down = true;
        break;
    case SDL_BUTTON_RIGHT:
        // The right button acts on release only. With rmenu_enabled it works in text and button
        // waits, otherwise in button waits alone.
        if (event->type != SDL_MOUSEBUTTONUP) return;
        if (!(wait_mode & (rmenu_enabled ? (WAIT_TEXT | WAIT_BUTTON) : WAIT_BUTTON))) return;
        button_result = pending_button = -1;
        if (text) pending_system_call = rmenu_list.next ? SYSTEM_MENU : SYSTEM_WINDOWERASE;
        break;
    case SDL_BUTTON_WHEELUP:
        if (!text && !wheel_buttons && pending_system_call != SYSTEM_LOOKBACK) return;
        button_result = pending_button = -2;
        if (text) pending_system_call = SYSTEM_LOOKBACK;
        break;
    case SDL_BUTTON_WHEELDOWN:
        // Wheel down in a text wait can act as a plain advance with result 0. Outside text it
        // gives -3, for button waits with usewheel_flag or while the lookback is pending.
        if (enable_wheeldown_advance_flag && text)
            button_result = pending_button = 0;
        else if (wheel_buttons || pending_system_call == SYSTEM_LOOKBACK)
            button_result = pending_button = text ? 0 : -3;
        else
            return;
        break;
    default:
        return;
    }

    // With neither a button nor an input wait there is nothing to end; the results stay stored but
    // no phase is advanced.
    if (!(wait_mode & (WAIT_BUTTON | WAIT_INPUT))) return;
    if (!(wait_mode & (WAIT_TEXT | WAIT_BUTTON))) skip_flags |= SKIP_TO_WAIT;
    advanceInput(true);
}

// ---- Commands ----

int MorvaneLabel::getzxcCommand()
{
    get_zxc = true;
    return RESULT_CONTINUE;
}

int MorvaneLabel::gettabCommand()
{
    get_tab = true;
    return RESULT_CONTINUE;
}

int MorvaneLabel::getpageupCommand()
{
    get_pageup = true;
    return RESULT_CONTINUE;
}

int MorvaneLabel::getpageCommand()
{
    // Enables -12 for Page Up and -13 for Page Down, where getpageupCommand enables only the
    // first.
    get_pageup = get_pagedown = true;
    return RESULT_CONTINUE;
}

int MorvaneLabel::getinsertCommand()
{
    get_insert = true;
    return RESULT_CONTINUE;
}

int MorvaneLabel::getfunctionCommand()
{
    get_function = true;
    return RESULT_CONTINUE;
}

int MorvaneLabel::getenterCommand()
{
    // With the shortcut option Enter always clicks the hovered button.
    if (!force_button_shortcut_flag) get_enter = true;
    return RESULT_CONTINUE;
}

int MorvaneLabel::getcursorCommand()
{
    // Once set, the arrows report -40 to -43 and no longer move the pointer between buttons or
    // open the lookback.
    if (!force_button_shortcut_flag) get_cursor = true;
    return RESULT_CONTINUE;
}

int MorvaneLabel::spclclkCommand()
{
    if (!force_button_shortcut_flag) space_click = true;
    return RESULT_CONTINUE;
}

int MorvaneLabel::getmouseposCommand()
{
    ScriptHandler& h = script_handler;
    h.readInt();
    // setInt writes to the variable that the readInt before it left in current_variable, so each
    // pair must stay in this order. Multiplying before dividing keeps the precision: with a scale
    // of 2/1, 300 * 1 / 2 gives 150, while 1 / 2 on its own would be 0.
    h.setInt(&h.current_variable, mouse_x * screen_scale_den / screen_scale_num);
    h.readInt();
    h.setInt(&h.current_variable, mouse_y * screen_scale_den / screen_scale_num);
    return RESULT_CONTINUE;
}
