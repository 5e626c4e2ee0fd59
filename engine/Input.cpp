// Keys, mouse buttons and the joystick turned into the results that waits
// collect. Buttons, the system menu, automode keys and the edit mode join
// here with their subsystems; what exists covers the click and timed waits
// and the traps.
#include "engine/MorvaneLabel.h"

#include <cstdio>

namespace {

bool isEnter(SDLKey key) { return key == SDLK_RETURN || key == SDLK_KP_ENTER; }

}  // namespace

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

bool MorvaneLabel::transJoystickAxis(const SDL_JoyAxisEvent& event, SDL_KeyboardEvent& out)
{
    static const SDLKey AXIS_KEYS[4] = {SDLK_LEFT, SDLK_RIGHT, SDLK_UP, SDLK_DOWN};
    int axis = -1;
    if (event.axis <= 1 && (event.value < -3199 || event.value > 3199))
        axis = event.axis * 2 + (event.value > 0 ? 1 : 0);
    if (axis == old_axis) return false;

    out = SDL_KeyboardEvent();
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
    case SDLK_RSHIFT: shift_keys |= 1; break;
    case SDLK_LSHIFT: shift_keys |= 2; break;
    case SDLK_RCTRL:
    case SDLK_LCTRL:
        ctrl_keys |= event->keysym.sym == SDLK_RCTRL ? 1 : 2;
        // Holding Ctrl skips whatever is being waited for.
        button_result = 0;
        pending_button = 0;
        stopAnimation(click_state);
        advancePhase();
        break;
    default: break;
    }
}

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

void MorvaneLabel::mouseMoveEvent(SDL_MouseMotionEvent* event)
{
    mouse_x = event->x;
    mouse_y = event->y;
    // The hover check of the buttons (mouseOverCheck) runs here during a
    // button wait once buttons join the engine.
}

void MorvaneLabel::keyPressEvent(SDL_KeyboardEvent* event)
{
    const SDLKey key = event->keysym.sym;
    const bool release = event->type == SDL_KEYUP;

    button_result = 0;
    button_down = false;

    if (auto_mode) {
        auto_mode = false;
        remaining_wait = -1;
        return;
    }

    if (release) {
        // The edit mode ('z' with --edit) joins here with the volume and
        // variable editing.
        if (isEnter(key) || key == SDLK_SPACE || key == SDLK_s) skip_flags &= ~SKIP_ALL;
    }

    if (shift_keys && key == SDLK_q && current_mode == NORMAL_MODE) endCommand();

    if (((trap_flags & 1) && (isEnter(key) || key == SDLK_SPACE)) || ((trap_flags & 2) && key == SDLK_ESCAPE)) {
        trapHandler();
        return;
    }

    // Button waits answer Enter and Space here once buttons join the engine.

    if (!release) return;

    // The special keys (Escape, cursor keys, function keys and the other
    // getxxx results) are answered here with the button waits and the
    // system menu.

    if ((wait_mode & WAIT_INPUT) && !key_consumed && (auto_click_time == 0 || (wait_mode & WAIT_BUTTON)) &&
        (isEnter(key) || key == SDLK_SPACE)) {
        if (!(wait_mode & (WAIT_TEXT | WAIT_BUTTON))) skip_flags |= SKIP_TO_WAIT;
        key_consumed = true;
        // The click sound plays here with sound playback.
        stopAnimation(click_state);
        advancePhase();
        return;
    }

    if ((wait_mode & (WAIT_INPUT | WAIT_TEXTBTN)) && !key_consumed && key == SDLK_s && !auto_mode) {
        skip_flags |= SKIP_ALL;
        std::printf("toggle skip to true\n");
        key_consumed = true;
        stopAnimation(click_state);
        advancePhase();
        return;
    }
    if ((wait_mode & (WAIT_INPUT | WAIT_TEXTBTN)) && !key_consumed && key == SDLK_o) {
        skip_flags ^= SKIP_PAGE;
        std::printf("toggle draw one page flag to %s\n", (skip_flags & SKIP_PAGE) ? "true" : "false");
        if (skip_flags & SKIP_PAGE) {
            stopAnimation(click_state);
            advancePhase();
        }
        return;
    }
    if ((wait_mode & (WAIT_INPUT | WAIT_TEXTBTN)) && !key_consumed && key == SDLK_a && automode_flag && !auto_mode) {
        auto_mode = true;
        skip_flags &= ~SKIP_ALL;
        std::printf("change to automode\n");
        key_consumed = true;
        stopAnimation(click_state);
        advancePhase();
        return;
    }
    // The text speed keys and the full-screen toggle join here with text
    // display and the menu commands.
}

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

    switch (event->button) {
    case SDL_BUTTON_LEFT:
        button_result = pending_button = hover_button;
        if (event->type == SDL_MOUSEBUTTONDOWN) button_down = true;
        break;
    case SDL_BUTTON_RIGHT:
        if (event->type != SDL_MOUSEBUTTONUP) return;
        if (!(wait_mode & (rmenu_enabled ? (WAIT_TEXT | WAIT_BUTTON) : WAIT_BUTTON))) return;
        // At a text click point the right button opens the system menu
        // (pending_system_call 7 or 6) once it joins the engine.
        button_result = pending_button = -1;
        break;
    case SDL_BUTTON_WHEELUP:
        if (!(wait_mode & WAIT_TEXT) && !(usewheel_flag && (wait_mode & WAIT_BUTTON)) && pending_system_call != 5)
            return;
        // At a text click point the lookback opens here (pending_system_call
        // 5) once the system menu joins the engine.
        button_result = pending_button = -2;
        break;
    case SDL_BUTTON_WHEELDOWN:
        if (enable_wheeldown_advance_flag && (wait_mode & WAIT_TEXT))
            button_result = pending_button = 0;
        else if ((usewheel_flag && (wait_mode & WAIT_BUTTON)) || pending_system_call == 5)
            button_result = pending_button = (wait_mode & WAIT_TEXT) ? 0 : -3;
        else
            return;
        break;
    default:
        return;
    }

    if (!(wait_mode & (WAIT_BUTTON | WAIT_INPUT))) return;
    if (!(wait_mode & (WAIT_TEXT | WAIT_BUTTON))) skip_flags |= SKIP_TO_WAIT;
    // The click sound plays here with sound playback.
    stopAnimation(click_state);
    advancePhase();
}
