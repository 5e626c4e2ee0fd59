// Key translation, the joystick as cursor keys, and how input handlers
// decide a wait.
#include "engine/MorvaneLabel.h"

#include <gtest/gtest.h>

namespace {

// Release is the default since the cases below answer a wait with the button-up event. The fixed
// position 12, 34 is there so that MouseButtonsAtAnInputWait can tell that the handler copied it
// into mouse_x and mouse_y.
SDL_MouseButtonEvent button(Uint8 which, bool down = false)
{
    // Value-initialising zeroes the event fields that are not set below, so a handler never reads
    // indeterminate data.
    SDL_MouseButtonEvent e = SDL_MouseButtonEvent();
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button = which;
    e.x = 12;
    e.y = 34;
    return e;
}

SDL_KeyboardEvent key(SDLKey sym, bool down = false)
{
    SDL_KeyboardEvent e = SDL_KeyboardEvent();
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.keysym.sym = sym;
    return e;
}

SDL_JoyAxisEvent axis(Uint8 which, Sint16 value)
{
    SDL_JoyAxisEvent e = SDL_JoyAxisEvent();
    e.type = SDL_JOYAXISMOTION;
    e.axis = which;
    e.value = value;
    return e;
}

}  // namespace

// The first six pairs are real translations; Up, Down, KP4 and a come back as themselves, which
// pins that a key without a mapping passes through unchanged.
TEST(Input, TransKeyMapsTheHandheldKeys)
{
    const std::pair<SDLKey, SDLKey> cases[] = {
        {SDLK_KP0, SDLK_q},         {SDLK_KP1, SDLK_RETURN}, {SDLK_KP2, SDLK_SPACE}, {SDLK_KP3, SDLK_ESCAPE},
        {SDLK_RIGHT, SDLK_RETURN},  {SDLK_LEFT, SDLK_LCTRL}, {SDLK_UP, SDLK_UP},     {SDLK_DOWN, SDLK_DOWN},
        {SDLK_KP4, SDLK_KP4},       {SDLK_a, SDLK_a},
    };
    // The loop has no trace scope, so the source key is streamed to show which pair failed.
    for (const auto& c : cases) EXPECT_EQ(MorvaneLabel::transKey(c.first), c.second) << c.first;
}

// One engine serves every step because transJoystickAxis() compares with the direction it last
// reported. The steps therefore depend on their order and can't be shuffled or run alone.
TEST(Input, JoystickAxisBecomesCursorKeys)
{
    MorvaneLabel engine;
    // Left uninitialised: it is read only after a call that returned true. The type and sym of the
    // unreported steps are fillers that are never compared.
    SDL_KeyboardEvent out;
    struct Step {
        Uint8 axis;
        // The deflection limit is inclusive: 3200 on axis 1 presses Down, 3199 releases it, and
        // -3200 presses Up. The step on axis 2 reports nothing because the stick was already
        // centred.
        Sint16 value;
        bool reported;
        Uint8 type;
        SDLKey sym;
    };
    // Left, held, released; then left straight to right (no release of
    // left), down, centred; a small deflection or a third axis is centred.
    const Step steps[] = {
        {0, -20000, true, SDL_KEYDOWN, SDLK_LEFT}, {0, -30000, false, 0, SDLK_UNKNOWN},
        {0, 0, true, SDL_KEYUP, SDLK_LEFT},        {0, -20000, true, SDL_KEYDOWN, SDLK_LEFT},
        {0, 20000, true, SDL_KEYDOWN, SDLK_RIGHT}, {1, 3200, true, SDL_KEYDOWN, SDLK_DOWN},
        {1, 3199, true, SDL_KEYUP, SDLK_DOWN},     {2, -30000, false, 0, SDLK_UNKNOWN},
        {1, -3200, true, SDL_KEYDOWN, SDLK_UP},
    };
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(i++);
        bool reported = engine.transJoystickAxis(axis(s.axis, s.value), out);
        EXPECT_EQ(reported, s.reported);
        if (reported) {
            EXPECT_EQ(out.type, s.type);
            EXPECT_EQ(out.keysym.sym, s.sym);
        }
    }
}

TEST(Input, MouseButtonsAtAnInputWait)
{
    struct Case {
        const char* name;
        SDL_MouseButtonEvent event;
        // A set of bits, so one wait can take input and run a timer at once. A click ends such a
        // delay but leaves a wait with the timer bit alone.
        int wait_mode;
        bool ends;
    };
    const Case cases[] = {
        {"left up ends click", button(SDL_BUTTON_LEFT), WAIT_INPUT, true},
        {"left up ends delay", button(SDL_BUTTON_LEFT), WAIT_INPUT | WAIT_TIMER, true},
        {"left up leaves wait", button(SDL_BUTTON_LEFT), WAIT_TIMER, false},
        {"right up is no answer", button(SDL_BUTTON_RIGHT), WAIT_INPUT, false},
        {"wheel down without the option", button(SDL_BUTTON_WHEELDOWN), WAIT_INPUT | WAIT_TEXT, false},
        {"middle button", button(SDL_BUTTON_MIDDLE), WAIT_INPUT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MorvaneLabel engine;
        engine.wait_mode = c.wait_mode;
        // Starts at a value other than SKIP_TO_WAIT, so the check below passes only if the handler
        // changed it.
        engine.skip_flags = SKIP_ALL;
        // The table is const while the handler takes a pointer to a mutable event, hence the copy.
        SDL_MouseButtonEvent e = c.event;
        engine.mousePressEvent(&e);
        // An ended wait has lost its timer bit; the timer event that resumes
        // the script is pushed.
        EXPECT_EQ((engine.wait_mode & WAIT_TIMER) == 0, c.ends || !(c.wait_mode & WAIT_TIMER));
        if (c.ends) {
            EXPECT_EQ(engine.skip_flags, SKIP_TO_WAIT);
            EXPECT_EQ(engine.button_result, 0);
            EXPECT_EQ(engine.mouse_x, 12);
            EXPECT_EQ(engine.mouse_y, 34);
        }
    }
}

// While auto_mode is on, an input is spent on switching it off: the wait bits stay as they were,
// so the same press doesn't also answer the wait.
TEST(Input, AnyInputOnlyEndsAutomode)
{
    MorvaneLabel engine;
    engine.wait_mode = WAIT_INPUT | WAIT_TIMER;
    engine.auto_mode = true;
    // Any value but -1 would do; it makes the reset to -1 visible.
    engine.remaining_wait = 500;
    SDL_MouseButtonEvent b = button(SDL_BUTTON_LEFT);
    engine.mousePressEvent(&b);
    EXPECT_FALSE(engine.auto_mode);
    EXPECT_EQ(engine.remaining_wait, -1);
    EXPECT_EQ(engine.wait_mode, WAIT_INPUT | WAIT_TIMER);

    // Only auto_mode has to be set again for the key, since the click left wait_mode untouched.
    engine.auto_mode = true;
    SDL_KeyboardEvent k = key(SDLK_RETURN);
    engine.keyPressEvent(&k);
    EXPECT_FALSE(engine.auto_mode);
    EXPECT_EQ(engine.wait_mode, WAIT_INPUT | WAIT_TIMER);
}

TEST(Input, KeysAtAnInputWait)
{
    struct Case {
        const char* name;
        SDL_KeyboardEvent event;
        // Compared with key_consumed after the call. A key press (Return down) and an unbound key
        // (x) leave it false and skip_flags alone.
        bool consumed;
        int skip_after;
    };
    const Case cases[] = {
        {"Return up", key(SDLK_RETURN), true, SKIP_TO_WAIT},
        {"keypad Enter up", key(SDLK_KP_ENTER), true, SKIP_TO_WAIT},
        {"Space up", key(SDLK_SPACE), true, SKIP_TO_WAIT},
        {"Return down", key(SDLK_RETURN, true), false, SKIP_ALL},
        {"x up", key(SDLK_x), false, SKIP_ALL},
        {"s up turns skip on", key(SDLK_s), true, SKIP_ALL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MorvaneLabel engine;
        engine.wait_mode = WAIT_INPUT;
        engine.skip_flags = SKIP_ALL;
        SDL_KeyboardEvent e = c.event;
        // Capturing starts before the key is handled, so the toggle message of s is caught and the
        // other keys are shown to print nothing. For s that message is the telling check, since
        // skip_flags already starts at SKIP_ALL.
        testing::internal::CaptureStdout();
        engine.keyPressEvent(&e);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(engine.key_consumed, c.consumed);
        EXPECT_EQ(engine.skip_flags, c.skip_after);
        EXPECT_EQ(out, c.event.keysym.sym == SDLK_s ? "toggle skip to true\n" : "");

        // A second answer to the same wait is not taken.
        if (c.consumed) {
            // Cleared by hand, so that a second answer would show up as a skip flag set again.
            engine.skip_flags = 0;
            engine.keyPressEvent(&e);
            EXPECT_EQ(engine.skip_flags, 0);
        }
    }
}

// Both fields are bit sets in which the right key is 1 and the left key 2. Right and left Shift
// down give 3, and releasing the right one leaves 2; for Ctrl, releasing the left one leaves 1.
TEST(Input, ShiftAndCtrlBookkeeping)
{
    MorvaneLabel engine;
    SDL_KeyboardEvent rs = key(SDLK_RSHIFT, true), ls = key(SDLK_LSHIFT, true);
    SDL_KeyboardEvent rc = key(SDLK_RCTRL, true), lc = key(SDLK_LCTRL, true);
    engine.keyDownEvent(&rs);
    engine.keyDownEvent(&ls);
    // The wait is set up before the first Ctrl press, because that press is the one expected to
    // clear it.
    engine.wait_mode = WAIT_TIMER;
    engine.remaining_wait = 100;
    engine.keyDownEvent(&rc);
    EXPECT_EQ(engine.shift_keys, 3);
    EXPECT_EQ(engine.ctrl_keys, 1);
    // Ctrl skips the running wait.
    EXPECT_EQ(engine.wait_mode, 0);
    EXPECT_EQ(engine.remaining_wait, -1);
    engine.keyDownEvent(&lc);
    EXPECT_EQ(engine.ctrl_keys, 3);

    // The same events are turned into releases; their key symbols stay.
    rs.type = SDL_KEYUP;
    lc.type = SDL_KEYUP;
    engine.keyUpEvent(&rs);
    engine.keyUpEvent(&lc);
    EXPECT_EQ(engine.shift_keys, 2);
    EXPECT_EQ(engine.ctrl_keys, 1);
}
