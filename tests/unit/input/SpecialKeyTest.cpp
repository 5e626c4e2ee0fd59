// What keys answer at button and input waits, and the edit mode, on an
// engine object that was never initialised (no display, no script).
#include "engine/MorvaneLabel.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// Hands made-up key events straight to keyPressEvent, with no event loop, and reads back what the
// engine stored. At button and input waits that is the result code, the pending button and the
// pending system call; in the edit mode it is the caption, the value and the sign. What a key does
// depends on wait_mode and the option flags, so these are set before the key is sent. The EditMode
// fixture opens the editor with z, and its tests then send key sequences in which each step builds
// on the one before.
SDL_KeyboardEvent key(SDLKey sym, bool down = false)
{
    SDL_KeyboardEvent e = SDL_KeyboardEvent();
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.keysym.sym = sym;
    return e;
}

// Sends a release unless down is set, because the waits here are answered on release. For Enter, a
// press counts only with button_down_enabled.
void press(MorvaneLabel& engine, SDLKey sym, bool down = false)
{
    SDL_KeyboardEvent e = key(sym, down);
    engine.keyPressEvent(&e);
}

}  // namespace

TEST(SpecialKeys, CodesAtAButtonWait)
{
    struct Case {
        const char* what;
        // Sets the options of one row on a fresh engine. The lambdas capture nothing, which is
        // what lets them convert to a plain function pointer.
        void (*setup)(MorvaneLabel&);
        int wait_mode;
        SDLKey key;
        // 0 means the key gave no answer, and the timer bit must then still be set. The special
        // keys answer with negative numbers.
        int result;
        // The menu function asked for along with the result: 6 for the window erase, 5 for the
        // lookback, 0 for none.
        int system_call;
    };
    auto none = [](MorvaneLabel&) {};
    const Case cases[] = {
        {"Escape", none, WAIT_BUTTON, SDLK_ESCAPE, -1, 0},
        {"Escape at text opens the window erase", none, WAIT_BUTTON | WAIT_TEXT, SDLK_ESCAPE, -1, 6},
        {"Escape without the menu", [](MorvaneLabel& e) { e.rmenu_enabled = false; }, WAIT_BUTTON | WAIT_TEXT,
         SDLK_ESCAPE, -1, 0},
        {"Escape with escspc", [](MorvaneLabel& e) { e.useescspc_flag = true; }, WAIT_BUTTON, SDLK_ESCAPE, -10, 0},
        {"Space with escspc", [](MorvaneLabel& e) { e.useescspc_flag = true; }, WAIT_BUTTON, SDLK_SPACE, -11, 0},
        {"h at text opens the lookback", none, WAIT_INPUT | WAIT_TEXT, SDLK_h, -2, 5},
        {"h at a button wait needs usewheel", none, WAIT_BUTTON, SDLK_h, 0, 0},
        {"l with usewheel", [](MorvaneLabel& e) { e.usewheel_flag = true; }, WAIT_BUTTON, SDLK_l, -3, 0},
        {"l at text", [](MorvaneLabel& e) { e.usewheel_flag = true; }, WAIT_BUTTON | WAIT_TEXT, SDLK_l, 0, 0},
        {"F7", [](MorvaneLabel& e) { e.get_function = true; }, WAIT_BUTTON, SDLK_F7, -27, 0},
        {"F7 unasked", none, WAIT_BUTTON, SDLK_F7, 0, 0},
        {"Right with getcursor", [](MorvaneLabel& e) { e.get_cursor = true; }, WAIT_BUTTON, SDLK_RIGHT, -41, 0},
        {"Left with getcursor", [](MorvaneLabel& e) { e.get_cursor = true; }, WAIT_BUTTON, SDLK_LEFT, -43, 0},
        {"x at a click wait", [](MorvaneLabel& e) { e.get_zxc = true; }, WAIT_INPUT, SDLK_x, -52, 0},
        // Timed click points take no special keys.
        {"x at an autoclick wait",
         [](MorvaneLabel& e) {
             e.get_zxc = true;
             e.auto_click_time = 100;
         },
         WAIT_INPUT, SDLK_x, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MorvaneLabel engine;
        // A button is under the cursor, so a key that wrongly took it would show up as 4.
        engine.hover_button = 4;
        c.setup(engine);
        // The timer bit is added to each row's mode so that its loss can tell an answered wait
        // from one left alone.
        engine.wait_mode = c.wait_mode | WAIT_TIMER;
        press(engine, c.key);
        EXPECT_EQ(engine.button_result, c.result);
        EXPECT_EQ(engine.pending_button, c.result);
        EXPECT_EQ(engine.pending_system_call, c.system_call);
        // An answered wait has lost its timer bit (the advance).
        EXPECT_EQ((engine.wait_mode & WAIT_TIMER) == 0, c.result != 0);
    }
}

TEST(SpecialKeys, EnterAndSpaceTakeTheHoveredButton)
{
    MorvaneLabel engine;
    engine.wait_mode = WAIT_BUTTON;
    engine.hover_button = 3;
    press(engine, SDLK_RETURN);
    EXPECT_EQ(engine.button_result, 3);
    EXPECT_FALSE(engine.button_down);

    // A press arrives only with btndown; it is marked as one.
    engine.button_down_enabled = true;
    press(engine, SDLK_KP_ENTER, true);
    EXPECT_EQ(engine.button_result, 3);
    EXPECT_TRUE(engine.button_down);

    press(engine, SDLK_SPACE);
    // Without space_click the space key gives 0 and not the hovered 3.
    EXPECT_EQ(engine.button_result, 0);
    engine.space_click = true;
    press(engine, SDLK_SPACE);
    EXPECT_EQ(engine.button_result, 3);

    // A press without btndown answers nothing.
    engine.button_down_enabled = false;
    engine.button_result = 9;
    // Earlier keys may have cleared the timer bit, so it is set again; if it survives, the press
    // was not taken as an answer.
    engine.wait_mode = WAIT_BUTTON | WAIT_TIMER;
    press(engine, SDLK_RETURN, true);
    EXPECT_EQ(engine.wait_mode, WAIT_BUTTON | WAIT_TIMER);
}

TEST(SpecialKeys, ShortcutOptionKeepsEnterCursorAndSpaceForButtons)
{
    MorvaneLabel engine;
    // The option has to be on before the three commands run, since they look at it when they
    // decide whether to set their flags.
    engine.enableButtonShortCut();
    engine.getenterCommand();
    engine.getcursorCommand();
    engine.spclclkCommand();
    EXPECT_FALSE(engine.get_enter);
    EXPECT_FALSE(engine.get_cursor);
    EXPECT_FALSE(engine.space_click);

    // The same commands on an engine without the option, to show that they do set the flags
    // otherwise.
    MorvaneLabel plain;
    plain.getenterCommand();
    plain.getcursorCommand();
    plain.spclclkCommand();
    EXPECT_TRUE(plain.get_enter && plain.get_cursor && plain.space_click);
}

TEST(SpecialKeys, TextSpeedKeys)
{
    MorvaneLabel engine;
    engine.wait_mode = WAIT_INPUT;
    // Keys 1, 2 and 3 pick index 0, 1 and 2 directly, while key 0 steps on and wraps: 0, 1, 2, 0.
    // All steps share one engine, so each starts from the index left by the last.
    const std::pair<SDLKey, int> steps[] = {{SDLK_1, 0}, {SDLK_0, 1}, {SDLK_0, 2}, {SDLK_0, 0}, {SDLK_3, 2}, {SDLK_2, 1}};
    for (const auto& s : steps) {
        // Set again in each round, so that every key has to put the wait time back to -1 itself.
        engine.sentence_font.wait_time = 20;
        press(engine, s.first);
        EXPECT_EQ(engine.text_speed_index, s.second) << SDL_GetKeyName(s.first);
        EXPECT_EQ(engine.sentence_font.wait_time, -1);
    }
}

TEST(SpecialKeys, CursorKeysWalkTheButtonsAndWrap)
{
    MorvaneLabel engine;
    for (int no = 1; no <= 3; no++) {
        auto* b = new MorvaneLabel::ButtonLink();
        b->no = no;
        // The cast is needed because braces do not allow an int to narrow to Sint16.
        b->select_rect = {static_cast<Sint16>(no * 10), 5, 5, 5};
        engine.button_list.insert(b);
    }
    engine.wait_mode = WAIT_BUTTON;
    // With three buttons k, p and Up add one to the index and j, n and Down take one off, wrapping
    // at both ends: Up goes from 2 to 0, and j from 0 to 2.
    const std::pair<SDLKey, int> steps[] = {{SDLK_k, 1}, {SDLK_p, 2}, {SDLK_UP, 0}, {SDLK_j, 2}, {SDLK_n, 1},
                                            {SDLK_DOWN, 0}, {SDLK_DOWN, 2}};
    for (const auto& s : steps) {
        press(engine, s.first);
        EXPECT_EQ(engine.cursor_button_index, s.second) << SDL_GetKeyName(s.first);
    }
    // With getcursor Up is a result instead.
    engine.get_cursor = true;
    press(engine, SDLK_UP);
    // Still the 2 from the last step, so Up did not move the cursor as well.
    EXPECT_EQ(engine.cursor_button_index, 2);
    EXPECT_EQ(engine.button_result, -40);
}

// ---- The edit mode ----

class EditMode : public testing::Test {
protected:
    void SetUp() override
    {
        engine.edit_flag = true;
        engine.setStr(&engine.wm_title_string, "Morvane");
        engine.setStr(&engine.wm_icon_string, "Morvane");
        engine.wait_mode = WAIT_INPUT;
        // Opens the editor, so each test starts in mode 1. The flag, the title strings and the
        // wait are in place by then.
        press(engine, SDLK_z);
    }
    // Sends one release for each key. The editor keeps its state between keys and between calls.
    void type(std::initializer_list<SDLKey> keys)
    {
        for (SDLKey k : keys) press(engine, k);
    }
    std::string caption() const { return engine.edit_caption; }

    MorvaneLabel engine;
};

TEST_F(EditMode, CaptionsFollowTheSteps)
{
    EXPECT_EQ(engine.edit_mode, 1);
    EXPECT_EQ(caption(), "[EDIT MODE]  MP3 vol (m)  SE vol (s)  Voice vol (v)  Numeric variable (n)");
    engine.script_handler.setNumVariable(12, 7);
    type({SDLK_n, SDLK_1});
    EXPECT_EQ(caption(), "[EDIT MODE]  Variable Index?  %1");
    // Keypad digits count like the others, so 1 and 2 make index 12. Return then moves on from the
    // index to the value, which is mode 3.
    type({SDLK_KP2, SDLK_RETURN});
    EXPECT_EQ(engine.edit_mode, 3);
    EXPECT_EQ(caption(), "[EDIT MODE]  Current %12=7  New value? 7");
    // The minus sign counts only before any digit.
    type({SDLK_MINUS});
    // The current value 7 is already filled in as a digit, so the minus is refused.
    EXPECT_EQ(engine.edit_sign, 1);
    // Backspace removes the 7, the minus is now accepted, and the 5 makes it -5.
    type({SDLK_BACKSPACE, SDLK_MINUS, SDLK_5});
    EXPECT_EQ(caption(), "[EDIT MODE]  Current %12=7  New value? -5");
    type({SDLK_RETURN});
    EXPECT_EQ(engine.script_handler.getVariableData(12)->value, -5);
    EXPECT_EQ(engine.edit_mode, 1);

    type({SDLK_s});
    EXPECT_EQ(caption(), "[EDIT MODE]  Current Sound effect Volume=100  New value? 100");
    // Escape goes back one level at a time: from the value to the menu, then from the menu out of
    // the editor.
    type({SDLK_ESCAPE});
    EXPECT_EQ(engine.edit_mode, 1);
    type({SDLK_ESCAPE});
    EXPECT_EQ(engine.edit_mode, 0);
}

TEST_F(EditMode, NegativeValuesAndBackspace)
{
    engine.script_handler.setNumVariable(3, -42);
    type({SDLK_n, SDLK_3, SDLK_RETURN});
    EXPECT_EQ(caption(), "[EDIT MODE]  Current %3=-42  New value? -42");
    // Backspace takes digits, then the sign.
    type({SDLK_BACKSPACE, SDLK_BACKSPACE});
    // Both digits of 42 are gone but the sign is still held; the third Backspace turns it
    // positive.
    EXPECT_EQ(engine.edit_sign, -1);
    type({SDLK_BACKSPACE});
    EXPECT_EQ(engine.edit_sign, 1);
    type({SDLK_8, SDLK_RETURN});
    EXPECT_EQ(engine.script_handler.getVariableData(3)->value, 8);

    // The most negative number comes back as the largest positive one.
    engine.script_handler.setNumVariable(4, INT_MIN);
    type({SDLK_n, SDLK_4, SDLK_RETURN});
    // Sign and size are kept apart, and 2147483648 does not fit an int, so the size is held at
    // 2147483647 while the sign stays negative.
    EXPECT_EQ(engine.edit_sign, -1);
    EXPECT_EQ(engine.edit_value, INT_MAX);
}

TEST_F(EditMode, VolumesStayWithinPercentAndDigitsDoNotOverflow)
{
    // The three Backspaces clear the digits of the 100 that is filled in at the start.
    type({SDLK_m, SDLK_BACKSPACE, SDLK_BACKSPACE, SDLK_BACKSPACE});
    // Fifteen nines are far beyond an int, so the value has to stop at INT_MAX. Return then limits
    // the volume to 100.
    for (int i = 0; i < 15; i++) type({SDLK_9});
    EXPECT_EQ(engine.edit_value, INT_MAX);
    type({SDLK_RETURN});
    EXPECT_EQ(engine.mp3_volume, 100);

    type({SDLK_v, SDLK_BACKSPACE, SDLK_BACKSPACE, SDLK_BACKSPACE, SDLK_3, SDLK_RETURN});
    EXPECT_EQ(engine.voice_volume, 3);
    // Editing the voice volume must leave the music volume alone.
    EXPECT_EQ(engine.mp3_volume, 100);
}

TEST_F(EditMode, OtherInputIsIgnoredWhileEditing)
{
    // The timer bit is the witness again: an answered wait would lose it. Neither Return, Space
    // nor the left mouse button may do that while the editor is open.
    engine.wait_mode = WAIT_INPUT | WAIT_TIMER;
    type({SDLK_RETURN, SDLK_SPACE});
    EXPECT_EQ(engine.wait_mode, WAIT_INPUT | WAIT_TIMER);
    SDL_MouseButtonEvent b = SDL_MouseButtonEvent();
    b.type = SDL_MOUSEBUTTONUP;
    b.button = SDL_BUTTON_LEFT;
    engine.mousePressEvent(&b);
    EXPECT_EQ(engine.wait_mode, WAIT_INPUT | WAIT_TIMER);
}
