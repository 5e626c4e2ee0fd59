// The edit mode ('z' with --edit): the three volumes and any numeric
// variable changed by typing, with the window caption as the only display.
#include "engine/MorvaneLabel.h"

#include "sound/Sound.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {

// A small state machine held in edit_mode: 0 is off, 1 the choice of what to edit, 2 the
// variable's index, 3 its new value, and 4, 5 and 6 the music, voice and effect volumes.
// keyPressEvent enters it at 1 and passes key releases to variableEditMode, which gathers digits
// in edit_value, with the sign apart in edit_sign. Nothing is stored until Enter, and
// showEditCaption redraws the caption after each key that does not leave the mode.
const char* const EDIT_MODE_PREFIX = "[EDIT MODE]  ";
const char* const WINDOW_CAPTION = "Morvane";

bool isEnter(SDLKey key) { return key == SDLK_RETURN || key == SDLK_KP_ENTER; }

// Accepts the main row and the keypad, and returns -1 for other keys, so that 0 remains a valid
// digit.
int digitOf(SDLKey key)
{
    if (key >= SDLK_0 && key <= SDLK_9) return key - SDLK_0;
    if (key >= SDLK_KP0 && key <= SDLK_KP9) return key - SDLK_KP0;
    return -1;
}

}  // namespace

void MorvaneLabel::showEditCaption()
{
    const int shown = edit_sign * edit_value;
    switch (edit_mode) {
    case 1:
        std::snprintf(edit_caption, sizeof(edit_caption), "%sMP3 vol (m)  SE vol (s)  Voice vol (v)  Numeric variable (n)",
                      EDIT_MODE_PREFIX);
        break;
    case 2:
        std::snprintf(edit_caption, sizeof(edit_caption), "%sVariable Index?  %%%d", EDIT_MODE_PREFIX, shown);
        break;
    default: {
        char subject[32];
        int current = 0;
        if (edit_mode == 3) {
            std::snprintf(subject, sizeof(subject), "%%%d", edit_index);
            current = script_handler.getVariableData(edit_index)->value;
        }
        else if (edit_mode == 4) {
            std::snprintf(subject, sizeof(subject), "MP3 Volume");
            current = mp3_volume;
        }
        else if (edit_mode == 5) {
            std::snprintf(subject, sizeof(subject), "Voice Volume");
            current = voice_volume;
        }
        else {
            std::snprintf(subject, sizeof(subject), "Sound effect Volume");
            current = se_volume;
        }
        // The sign is printed separately because an int has no negative zero: a minus typed before
        // the digits shows as -0.
        std::snprintf(edit_caption, sizeof(edit_caption), "%sCurrent %s=%d  New value? %s%d", EDIT_MODE_PREFIX,
                      subject, current, edit_sign == -1 ? "-" : "", edit_value);
        break;
    }
    }
    SDL_WM_SetCaption(edit_caption, wm_icon_string);
}

void MorvaneLabel::variableEditMode(SDL_KeyboardEvent* event)
{
    const SDLKey key = event->keysym.sym;
    const int digit = digitOf(key);

    // The limit is tested before multiplying, as signed overflow is undefined. At 214748364 a 7
    // still fits and gives 2147483647, while an 8 gives INT_MAX instead.
    if (digit >= 0) {
        // Typing on past what an int holds keeps the largest value.
        edit_value = edit_value > (INT_MAX - digit) / 10 ? INT_MAX : edit_value * 10 + digit;
    }
    else if (key == SDLK_BACKSPACE) {
        // Drops the last digit, 57 becoming 5; once the value is 0, a further Backspace removes
        // the minus.
        if (edit_value != 0)
            edit_value /= 10;
        else if (edit_sign == -1)
            edit_sign = 1;
    }
    else if (key == SDLK_MINUS || key == SDLK_KP_MINUS) {
        // Only variables can be negative, and the minus is taken only while the value is 0, so a
        // value filled in beforehand must be erased first.
        if (edit_mode == 3 && edit_value == 0) edit_sign = -1;
    }
    else if (edit_mode == 1 && key == SDLK_m) {
        // Starting from the current volume means Enter alone keeps it. Typed digits are appended:
        // 5 after 80 makes 805, stored as 100.
        edit_value = mp3_volume;
        edit_sign = 1;
        edit_mode = 4;
    }
    else if (edit_mode == 1 && key == SDLK_s) {
        edit_value = se_volume;
        edit_sign = 1;
        edit_mode = 6;
    }
    else if (edit_mode == 1 && key == SDLK_v) {
        edit_value = voice_volume;
        edit_sign = 1;
        edit_mode = 5;
    }
    else if (edit_mode == 1 && key == SDLK_n) {
        edit_mode = 2;
        edit_value = 0;
    }
    else if (isEnter(key)) {
        // Volumes are percentages: whatever was typed is kept within 0-100.
        const int volume = std::clamp(edit_value, 0, 100);
        switch (edit_mode) {
        case 2: {
            edit_index = edit_value;
            int v = script_handler.getVariableData(edit_index)->value;
            if (v < 0) {
                edit_sign = -1;
                // The most negative int has no positive counterpart.
                edit_value = v == INT_MIN ? INT_MAX : -v;
            }
            else {
                edit_sign = 1;
                edit_value = v;
            }
            edit_mode = 3;
            break;
        }
        case 3:
            // The magnitude never exceeds INT_MAX, so applying the sign cannot overflow.
            script_handler.setNumVariable(edit_index, edit_sign * edit_value);
            edit_mode = 1;
            break;
        case 4:
            mp3_volume = volume;
            applyMusicVolume();
            edit_mode = 1;
            break;
        case 5:
            voice_volume = volume;
            if (channel_samples[VOICE_CHANNEL]) Mix_Volume(VOICE_CHANNEL, mixVolume(voice_volume));
            edit_mode = 1;
            break;
        case 6:
            se_volume = volume;
            for (int i = 1; i < ALL_MIX_CHANNELS; i++) {
                // Effects play on channels 1 to DWAVE_CHANNEL_MAX and on the two loop channels;
                // the others keep their volume.
                bool effect = i <= DWAVE_CHANNEL_MAX || i == MIX_LOOPBGM_CHANNEL0 || i == MIX_LOOPBGM_CHANNEL1;
                if (effect && channel_samples[i]) Mix_Volume(i, mixVolume(se_volume));
            }
            edit_mode = 1;
            break;
        default:
            break;
        }
    }
    else if (key == SDLK_ESCAPE) {
        if (edit_mode == 1) {
            edit_mode = 0;
            // The fixed caption shows for about 100 ms, while the program is blocked, before the
            // title returns. Returning here skips showEditCaption, which would write over it.
            SDL_WM_SetCaption(WINDOW_CAPTION, WINDOW_CAPTION);
            SDL_Delay(100);
            SDL_WM_SetCaption(wm_title_string, wm_icon_string);
            return;
        }
        // From the other modes Escape drops the typed value and goes back to the choice.
        edit_mode = 1;
    }

    showEditCaption();
}
