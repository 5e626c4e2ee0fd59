// The system calls: the right-click menu, the save and load screens, the
// yes/no question, the window erase and the immediate actions (skip,
// automode, reset, end). They run from the timer handling while
// pending_system_call is set; the script's buttons, choices and wait are set
// aside while one is up and put back when it ends.
#include "engine/MorvaneLabel.h"

#include "script/FatalError.h"
#include "text/ScreenTexts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The questions are built in a buffer of this size; longer names are cut.
const size_t QUESTION_BUFFER_SIZE = 64;

// menuselectvoice sounds.
enum {
    // The values are indexes into menuselectvoice_file_name, so a new sound must stay within the 0
    // ... 6 that playMenuSound accepts.
    MENU_SOUND_OPEN = 0,
    MENU_SOUND_CANCEL = 1,
    MENU_SOUND_CLICK = 3,
    MENU_SOUND_YES = 5,
    MENU_SOUND_NO = 6,
};

// Frees a chain of buttons or choices; the list heads are the caller's.
void freeButtons(MorvaneLabel::ButtonLink* b)
{
    while (b) {
        // Read before the delete, as the link is gone afterwards. A null chain runs no turn of the
        // loop.
        MorvaneLabel::ButtonLink* next = b->next;
        delete b;
        b = next;
    }
}

void freeChoices(MorvaneLabel::SelectLink* l)
{
    while (l) {
        MorvaneLabel::SelectLink* next = l->next;
        delete l;
        l = next;
    }
}

}  // namespace

// A number outside 0 ... 6 or an entry without a file name plays nothing, so callers need not
// check whether the script set a sound.
void MorvaneLabel::playMenuSound(int no)
{
    if (no < 0 || no >= 7 || !menuselectvoice_file_name[no]) return;
    playSound(menuselectvoice_file_name[no], SOUND_WAVE | SOUND_OGG, false, MIX_WAVE_CHANNEL);
}

// Moves the script's state into the shelter_ members and leaves empty lists for the screens. It
// must run once for each system call: a second run would overwrite the shelter_ pointers with a
// screen's own links and lose the script's. in_system_call records that it has run, and
// executeSystemCall tests it.
void MorvaneLabel::enterSystemCall()
{
    shelter_select_link = select_list.next;
    // The list head is a member and stays; the chain behind it moves. Cut off here, the script's
    // links are out of reach when a screen frees its own.
    select_list.next = nullptr;
    shelter_button_link = button_list.next;
    button_list.next = nullptr;
    // May have pointed into the chain just set aside, so it goes back to the list head.
    hover_link = &button_list;
    // The screens delete their own buttons as they go, which would also drop
    // the script's exbtn_d string; it waits here with the script's buttons.
    shelter_exbtn_ctl = default_exbtn.exbtn_ctl;
    // Cleared without freeing, because shelter_exbtn_ctl now owns the string.
    default_exbtn.exbtn_ctl = nullptr;
    shelter_show_click_cursor = show_click_cursor;
    show_click_cursor = false;
    shelter_wait_mode = wait_mode;
    shelter_display_mode = display_mode;
    shelter_mouse_x = last_hover_x;
    shelter_mouse_y = last_hover_y;
    in_system_call = true;
    display_mode = DISPLAY_TEXT;
    // With no WAIT_BUTTON bit set, the first pass through a screen function draws the screen
    // instead of looking for an answer.
    wait_mode = 0;
    // Must not still hold SYSTEM_RESET or SYSTEM_END from an earlier call, or those two would take
    // their question as already answered no.
    yesno_caller = 0;
}

// Ends the system call. With `restore` the script's set-aside state comes back; without it that
// state is freed and wait_mode stays as the caller left it. It calls advancePhase itself, so
// callers return without advancing again.
void MorvaneLabel::leaveSystemCall(bool restore)
{
    display_mode = shelter_display_mode;
    current_font = &sentence_font;
    pending_system_call = 0;
    in_system_call = false;
    key_consumed = false;
    yesno_caller = 0;

    if (restore) {
        if (lookback_end_page) current_page = lookback_end_page;
        restoreTextBuffer();
        // Whatever a screen left behind goes before the script's buttons
        // come back.
        freeButtons(button_list.next);
        freeChoices(select_list.next);
        button_list.next = shelter_button_link;
        hover_link = &button_list;
        shelter_button_link = nullptr;
        select_list.next = shelter_select_link;
        shelter_select_link = nullptr;
        // Whatever string a screen left is cleared before the pointer is overwritten. The script's
        // string is then moved, not copied, and the shelter pointer nulled so that it has one
        // owner.
        setStr(&default_exbtn.exbtn_ctl, nullptr);
        default_exbtn.exbtn_ctl = shelter_exbtn_ctl;
        shelter_exbtn_ctl = nullptr;
        show_click_cursor = shelter_show_click_cursor;
        // Takes the sheltered value as it is now, which executeSystemSkip may have changed since
        // the call began.
        wait_mode = shelter_wait_mode;
        // A script that was waiting on buttons gets the pointer back where it was on entry, not
        // where the screen's last click left it.
        if (wait_mode & WAIT_BUTTON)
            SDL_WarpMouse(static_cast<Uint16>(shelter_mouse_x), static_cast<Uint16>(shelter_mouse_y));
    }
    else {
        // After a reset or a load the set-aside buttons and choices belong
        // to a script state that is gone.
        deleteShelteredLinks();
    }

    dirty_rect.fill(screen_width, screen_height);
    flush(refreshMode(), nullptr, true, false);
    // Has to follow the change of button_list above, so that the hover state is worked out from
    // the buttons that now count.
    refreshMouseOverButton();
    advancePhase();
}

// Each pointer is nulled after its chain is freed, so a second call finds nothing to free.
void MorvaneLabel::deleteShelteredLinks()
{
    freeButtons(shelter_button_link);
    shelter_button_link = nullptr;
    freeChoices(shelter_select_link);
    shelter_select_link = nullptr;
    setStr(&shelter_exbtn_ctl, nullptr);
}

// Clears the text layer and centres a grid of w by h cells for menu_font. The screen size is first
// turned from display pixels into script units: 640 pixels at a scale of 2/1 are 320 units, and 10
// cells with a pitch of 26 then start at (320 - 260) / 2 = 30. A grid larger than the screen gets
// a negative start.
void MorvaneLabel::setupSystemScreen(int w, int h)
{
    // Stays in force until leaveSystemCall sets sentence_font again.
    current_font = &menu_font;
    text_layer.fill(0, 0, 0, 0);
    menu_font.grid[0] = w;
    menu_font.grid[1] = h;
    // Worked out in long long so that the products cannot overflow an int before the division.
    long long width = static_cast<long long>(screen_width) * screen_scale_den / screen_scale_num;
    long long height = static_cast<long long>(screen_height) * screen_scale_den / screen_scale_num;
    menu_font.top[0] = static_cast<int>((width - static_cast<long long>(w) * menu_font.pitch[0]) / 2);
    menu_font.top[1] = static_cast<int>((height - static_cast<long long>(h) * menu_font.pitch[1]) / 2);
}

// Runs one step of the pending call. A screen takes at least two passes: the first draws it and
// sets WAIT_BUTTON, a later one finds that bit set and acts on button_result. A step hands over to
// another screen by changing pending_system_call and calling advancePhase.
void MorvaneLabel::executeSystemCall()
{
    // The screens' own texts in English are laid out as English text.
    const bool screen_text = english_screen_text;
    english_screen_text = ScreenTexts::current().language == ScreenTexts::ENGLISH;
    // The destructor puts the script's flag back when the function ends, whichever case ran.
    struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{english_screen_text, screen_text};
    dirty_rect.fill(screen_width, screen_height);
    // Commands that start a call have already entered it, and later passes of the same call find
    // the flag set, so the script's state is set aside once.
    if (!in_system_call) enterSystemCall();

    switch (pending_system_call) {
    case SYSTEM_SKIP:
        executeSystemSkip();
        break;
    case SYSTEM_RESET:
        executeSystemReset();
        break;
    case SYSTEM_SAVE:
        executeSystemSave();
        break;
    case SYSTEM_LOAD:
        executeSystemLoad();
        break;
    case SYSTEM_LOOKBACK:
        executeSystemLookback();
        break;
    case SYSTEM_WINDOWERASE:
        executeWindowErase();
        break;
    case SYSTEM_MENU:
        executeSystemMenu();
        break;
    case SYSTEM_YESNO:
        executeSystemYesNo();
        break;
    case SYSTEM_AUTOMODE:
        executeSystemAutomode();
        break;
    case SYSTEM_END:
        executeSystemEnd();
        break;
    case SYSTEM_NOTICE:
        executeSystemNotice();
        break;
    case SYSTEM_MESBOX:
        executeSystemMesbox();
        break;
    default:
        // A number without a case gives the script its state back at once instead of leaving it
        // set aside with no screen up.
        leaveSystemCall(true);
        break;
    }
}

void MorvaneLabel::executeSystemSkip()
{
    skip_flags |= SKIP_ALL;
    // Changes the sheltered wait, because leaveSystemCall copies it over wait_mode. A timed wait
    // is dropped so that skipping goes on at once, but a script waiting on buttons keeps its
    // timer.
    if (!(shelter_wait_mode & WAIT_BUTTON)) shelter_wait_mode &= ~WAIT_TIMER;
    leaveSystemCall(true);
}

void MorvaneLabel::executeSystemAutomode()
{
    auto_mode = true;
    // Skipping and automode exclude each other here: turning on the second clears the first.
    skip_flags &= ~SKIP_ALL;
    std::printf("systemcall_automode: change to automode\n");
    leaveSystemCall(true);
}

// Asks before resetting. The reset itself is done in executeSystemYesNo once yes is chosen.
void MorvaneLabel::executeSystemReset()
{
    // Asked a second time means the question was answered no.
    if (yesno_caller == SYSTEM_RESET) {
        leaveSystemCall(true);
        return;
    }
    yesno_caller = SYSTEM_RESET;
    pending_system_call = SYSTEM_YESNO;
    advancePhase();
}

void MorvaneLabel::executeSystemEnd()
{
    // A no comes back here: executeSystemYesNo makes yesno_caller the pending call again, and it
    // still holds SYSTEM_END. On the first pass it holds another value, such as SYSTEM_MENU, and
    // the question is put.
    if (yesno_caller == SYSTEM_END) {
        leaveSystemCall(true);
        return;
    }
    yesno_caller = SYSTEM_END;
    pending_system_call = SYSTEM_YESNO;
    advancePhase();
}

// Shows the entries as buttons numbered from 1 in list order, then turns the chosen number back
// into a system call. 0 means no button was hit and the menu stays up; -1 cancels.
void MorvaneLabel::executeSystemMenu()
{
    if (wait_mode & WAIT_BUTTON) {
        if (button_result == 0) return;
        // Cleared before the next step, or the chosen screen would take this menu's button_result
        // as its own answer.
        wait_mode = 0;
        deleteButtonLink();
        if (button_result == -1) {
            playMenuSound(MENU_SOUND_CANCEL);
            leaveSystemCall(true);
            return;
        }
        playMenuSound(MENU_SOUND_CLICK);
        int counter = 1;
        for (RMenuLink* link = rmenu_list.next; link; link = link->next, counter++) {
            // With button_result 2 the second link gives the new pending call. If no link matches,
            // pending_system_call is still SYSTEM_MENU and the menu is drawn again.
            if (counter == button_result) {
                pending_system_call = link->system_call_no;
                break;
            }
        }
        advancePhase();
        return;
    }

    playMenuSound(MENU_SOUND_OPEN);
    pending_system_call = SYSTEM_MENU;
    // Differs from SYSTEM_RESET and SYSTEM_END, so choosing either from the menu leads to its
    // question.
    yesno_caller = SYSTEM_MENU;
    text_layer.fill(0, 0, 0, 0);
    flush(refreshMode(), nullptr, true, false);
    // insertmenuCommand keeps both numbers up to date: the widest label in cells, and one row for
    // each entry.
    setupSystemScreen(rmenu_width, rmenu_count);
    menu_font.cursor[0] = menu_font.cursor[1] = 0;
    int counter = 1;
    for (RMenuLink* link = rmenu_list.next; link; link = link->next, counter++) {
        addSystemButton(link->label, counter, false);
    }
    flushEvent();
    wait_mode = WAIT_BUTTON;
    refreshMouseOverButton();
}

// The question shared by save, load, reset and end. yesno_caller says who asks and yesno_slot
// which slot is meant; both must be set before this becomes the pending call. Button 1 is yes.
// Button 2 and the right button both count as no, while a click beside the buttons leaves the
// question up.
void MorvaneLabel::executeSystemYesNo()
{
    if (wait_mode & WAIT_BUTTON) {
        if (button_result == 0) return;
        wait_mode = 0;
        deleteButtonLink();
        if (button_result == 1) {
            playMenuSound(MENU_SOUND_YES);
            switch (yesno_caller) {
            case SYSTEM_RESET:
                resetCommand();
                readToken();
                // leaveSystemCall(false) does not touch wait_mode, so it has to be zero before
                // that call.
                wait_mode = 0;
                leaveSystemCall(false);
                break;
            case SYSTEM_SAVE:
                if (saveSaveFile(yesno_slot, nullptr) != 0) {
                    // The system call is already entered, hence `true`. It goes on as the notice,
                    // which leaves it when closed.
                    noticeSaveFailed(yesno_slot, true);
                    break;
                }
                leaveSystemCall(true);
                break;
            case SYSTEM_LOAD:
                // The load runs with the script's font current. If it fails, setupSystemScreen
                // picks menu_font again for the load screen.
                current_font = &sentence_font;
                if (loadSaveFile(yesno_slot) != 0) {
                    // Back to the load screen; the loader said why.
                    pending_system_call = SYSTEM_LOAD;
                    advancePhase();
                    break;
                }
                leaveSystemCall(false);
                // The window closes onto the loaded scene, not the one before.
                refreshSurface(windowless_surface, nullptr, DRAW_SCENE);
                // Line, page and text state still describe the scene before the load, so they are
                // set afresh before a script command is read.
                text_on = false;
                indent_offset = 0;
                line_state = 0;
                page_state = 0;
                save_point_pending = true;
                break_flag = false;
                saveon_flag = true;
                text_offset = 0;
                // Comes before readToken, so that the next token read is the subroutine's. The
                // loaded script position is passed along with the label.
                if (loadgosub_label) gosubReal(loadgosub_label, script_handler.getCurrent());
                readToken();
                break;
            case SYSTEM_END:
                endCommand();
            default:
                leaveSystemCall(true);
                break;
            }
            return;
        }
        playMenuSound(MENU_SOUND_NO);
        // For save and load this brings back the slot screen, so another slot can be chosen; for
        // end it leads to executeSystemEnd, which leaves the call.
        pending_system_call = yesno_caller;
        // leaveSystemCall advances by itself; a second timer event would run
        // the script's restored wait once more and end it without input.
        if (yesno_caller == SYSTEM_RESET)
            leaveSystemCall(true);
        else
            advancePhase();
        return;
    }

    text_layer.fill(0, 0, 0, 0);
    const ScreenTexts& texts = ScreenTexts::current();
    char question[QUESTION_BUFFER_SIZE];
    const char* item = save_item_name ? save_item_name : "";
    switch (yesno_caller) {
    case SYSTEM_SAVE:
    case SYSTEM_LOAD: {
        SaveFileInfo info;
        searchSaveFile(info, yesno_slot);
        char number[16] = "";
        if (texts.plain_digits) std::snprintf(number, sizeof(number), "%d", yesno_slot);
        // snprintf cuts the question at the buffer's end and still terminates it, so a long item
        // name costs the tail of the text and nothing else.
        std::snprintf(question, sizeof(question), yesno_caller == SYSTEM_SAVE ? texts.save_question : texts.load_question,
                      item, texts.plain_digits ? number : info.no_text);
        break;
    }
    case SYSTEM_RESET:
        std::snprintf(question, sizeof(question), "%s", texts.reset_question);
        break;
    default:
        // Taken for SYSTEM_END and for a caller without a case of its own.
        std::snprintf(question, sizeof(question), "%s", texts.end_question);
        break;
    }
    // Counted in bytes, two to a cell: a question of 20 bytes takes 10 cells, or 12 with the room
    // added below.
    int length = static_cast<int>(std::strlen(question));
    // Plain letters are narrower than a half cell in most fonts but not
    // in all: the English question gets a cell of room at each side.
    setupSystemScreen(texts.plain_digits ? length / 2 + 2 : length / 2, 3);
    menu_font.cursor[0] = texts.plain_digits ? 2 : 0;
    menu_font.cursor[1] = 0;
    unsigned char white[3] = {255, 255, 255};
    drawString(question, white, &menu_font, true, scene_surface, nullptr, &text_layer);
    flush(refreshMode(), nullptr, true, false);
    // Both columns follow from the question's length. For 20 bytes yes starts at cell 20 / 5 - 2 =
    // 2 and no at 10 - 4 = 6, two rows below the question.
    menu_font.setXY(length / 5 - 2, 2);
    addSystemButton(texts.yes, 1, false);
    menu_font.setXY(length / 2 - length / 5, 2);
    addSystemButton(texts.no, 2, false);
    wait_mode = WAIT_BUTTON;
    refreshMouseOverButton();
}

// Puts up the notice in place of whatever is pending. `from_menu` must be true when a system call
// is already up, since entering a second time would overwrite the script's sheltered buttons.
void MorvaneLabel::noticeSaveFailed(int no, bool from_menu)
{
    std::printf("notice: saving to slot %d failed\n", no);
    pending_system_call = SYSTEM_NOTICE;
    if (!from_menu) enterSystemCall();
    advancePhase();
}

void MorvaneLabel::executeSystemNotice()
{
    if (wait_mode & WAIT_BUTTON) {
        // Any click or key closes it (button_result 0 is a click beside
        // every button, -1 the right button).
        wait_mode = 0;
        deleteButtonLink();
        leaveSystemCall(true);
        return;
    }
    const ScreenTexts& texts = ScreenTexts::current();
    text_layer.fill(0, 0, 0, 0);
    int length = static_cast<int>(std::strlen(texts.save_failed));
    // Plain letters get the room of the longer line and a cell at each side.
    if (texts.plain_digits) length = std::max(length, static_cast<int>(std::strlen(texts.click_to_go_on))) + 4;
    setupSystemScreen(length / 2, 3);
    menu_font.cursor[0] = menu_font.cursor[1] = 0;
    unsigned char white[3] = {255, 255, 255};
    drawString(texts.save_failed, white, &menu_font, true, scene_surface, nullptr, &text_layer);
    // The difference in bytes divided by 4 is half of it in two-byte cells, which centres the
    // line. With a length of 34 and a line of 24 bytes it starts at cell (34 - 24) / 4 = 2.
    menu_font.setXY((length - static_cast<int>(std::strlen(texts.click_to_go_on))) / 4, 2);
    drawString(texts.click_to_go_on, white, &menu_font, true, scene_surface, nullptr, &text_layer);
    flush(refreshMode(), nullptr, true, false);
    wait_mode = WAIT_BUTTON;
    refreshMouseOverButton();
}

// Draws the copies that mesboxCommand stored, as that command has returned by the time this runs.
void MorvaneLabel::executeSystemMesbox()
{
    if (wait_mode & WAIT_BUTTON) {
        // Any click or key closes it, as the notice.
        wait_mode = 0;
        deleteButtonLink();
        leaveSystemCall(true);
        return;
    }
    text_layer.fill(0, 0, 0, 0);
    // The title on the first line, the text two lines below, both centred
    // in a box as wide as the longer one (cells of two bytes).
    const int title_length = static_cast<int>(mesbox_title.size());
    const int text_length = static_cast<int>(mesbox_text.size());
    // Odd lengths round up to a whole cell, and two empty texts still give a box one cell wide. A
    // title of 4 bytes and a text of 21 give 11 cells, with the title at cell (11 - 2) / 2 = 4 and
    // the text at 0.
    const int cells = std::max(1, (std::max(title_length, text_length) + 1) / 2);
    setupSystemScreen(cells, 3);
    menu_font.setXY((cells - (title_length + 1) / 2) / 2, 0);
    drawString(mesbox_title.c_str(), menu_font.plain_color, &menu_font, true, scene_surface, nullptr, &text_layer);
    menu_font.setXY((cells - (text_length + 1) / 2) / 2, 2);
    drawString(mesbox_text.c_str(), menu_font.hover_color, &menu_font, true, scene_surface, nullptr, &text_layer);
    flush(refreshMode(), nullptr, true, false);
    wait_mode = WAIT_BUTTON;
    refreshMouseOverButton();
}

// Lets a slot be picked and passes it to the yes/no question. Unlike loading, it accepts empty
// slots too.
void MorvaneLabel::executeSystemSave()
{
    if (wait_mode & WAIT_BUTTON) {
        if (button_result == 0) return;
        wait_mode = 0;
        deleteButtonLink();
        if (button_result < 0) {
            leaveSystemCall(true);
            return;
        }
        // The button numbers are the slot numbers, as showSaveLoadScreen assigns them.
        yesno_slot = button_result;
        yesno_caller = SYSTEM_SAVE;
        pending_system_call = SYSTEM_YESNO;
        advancePhase();
        return;
    }

    pending_system_call = SYSTEM_SAVE;
    showSaveLoadScreen(save_menu_name);
}

// Draws the slot list for both saving and loading and starts the wait; the caller reads the choice
// on a later pass. A null title or item name is shown as empty text.
void MorvaneLabel::showSaveLoadScreen(const char* title)
{
    const char* item = save_item_name ? save_item_name : "";
    int item_length = static_cast<int>(std::strlen(item));
    // The item name in cells, rounded up, plus 15 cells for the rest of an entry: a name of 5
    // bytes gives 3 + 15 = 18.
    int w = (item_length + 1) / 2 + 15;
    // Two rows more than there are slots: the title and an empty line above the entries.
    setupSystemScreen(w, num_save_file + 2);
    int title_length = title ? static_cast<int>(std::strlen(title)) : 0;
    menu_font.setXY((w - title_length / 2) / 2, 0);
    unsigned char white[3] = {255, 255, 255};
    drawString(title ? title : "", white, &menu_font, true, scene_surface, nullptr, &text_layer);
    menu_font.newLine();
    menu_font.newLine();
    flush(refreshMode(), nullptr, true, false);

    for (int i = 1; i <= num_save_file; i++) {
        SaveFileInfo info;
        searchSaveFile(info, i);
        // Comes to column 0 for odd and even name lengths alike: 5 bytes give (18 - 2 - 15) / 2 =
        // 0, and 4 bytes give (17 - 2 - 15) / 2 = 0.
        menu_font.setXY((w - item_length / 2 - 15) / 2);
        // The entry is cut at the buffer's end rather than overflowing it,
        // whatever the length of the item name.
        char entry[256];
        const ScreenTexts& texts = ScreenTexts::current();
        if (texts.plain_digits) {
            // 16 bytes hold the digits, sign and terminator of any 32-bit int, so odd values from
            // a save file still fit.
            char number[16], month[16], day[16], hour[16], minute[16];
            std::snprintf(number, sizeof(number), "%d", i);
            std::snprintf(month, sizeof(month), "%02d", info.month);
            std::snprintf(day, sizeof(day), "%02d", info.day);
            std::snprintf(hour, sizeof(hour), "%02d", info.hour);
            std::snprintf(minute, sizeof(minute), "%02d", info.minute);
            if (info.exists)
                std::snprintf(entry, sizeof(entry), texts.slot_date, item, number, month, day, hour, minute);
            else
                std::snprintf(entry, sizeof(entry), texts.slot_empty, item, number);
        }
        else if (info.exists)
            std::snprintf(entry, sizeof(entry), texts.slot_date, item, info.no_text, info.month_text, info.day_text,
                          info.hour_text, info.minute_text);
        else
            std::snprintf(entry, sizeof(entry), texts.slot_empty, item, info.no_text);
        // An empty slot gets a button as well, marked by the last argument, so executeSystemLoad
        // has to check again what was picked.
        addSystemButton(entry, i, !info.exists);
    }
    wait_mode = WAIT_BUTTON;
    refreshMouseOverButton();
}

void MorvaneLabel::executeSystemLoad()
{
    if (wait_mode & WAIT_BUTTON) {
        if (button_result == 0) return;
        wait_mode = 0;
        // The buttons are not deleted before this test, because picking an empty slot must leave
        // the screen as it is.
        if (button_result < 0) {
            deleteButtonLink();
            leaveSystemCall(true);
            return;
        }
        SaveFileInfo info;
        searchSaveFile(info, button_result);
        if (!info.exists) {
            // An empty slot was picked: the wait is set again over the buttons still there, and
            // nothing is redrawn.
            wait_mode = WAIT_BUTTON;
            refreshMouseOverButton();
            return;
        }
        deleteButtonLink();
        yesno_slot = button_result;
        yesno_caller = SYSTEM_LOAD;
        pending_system_call = SYSTEM_YESNO;
        advancePhase();
        return;
    }

    pending_system_call = SYSTEM_LOAD;
    showSaveLoadScreen(load_menu_name);
}

// Hides the text window until the next input. The screen has no buttons of its own, so
// button_result is not looked at and whatever ends the wait closes it.
void MorvaneLabel::executeWindowErase()
{
    if (wait_mode & WAIT_BUTTON) {
        wait_mode = 0;
        // The window's sprite comes and goes with the window; a number outside the sprite range
        // means there is none to show.
        if (windowchip_sprite >= 0 && windowchip_sprite < MAX_SPRITE_NUM)
            refreshSprite(windowchip_sprite, true, -1, nullptr, nullptr);
        leaveSystemCall(true);
        return;
    }
    // Without DISPLAY_TEXT the scene is drawn bare. leaveSystemCall brings the sheltered mode
    // back.
    display_mode = 0;
    if (windowchip_sprite >= 0 && windowchip_sprite < MAX_SPRITE_NUM)
        refreshSprite(windowchip_sprite, false, -1, nullptr, nullptr);
    flush(mode_saya_flag ? DRAW_NO_LOW_SPRITES : DRAW_SCENE, nullptr, true, false);
    pending_system_call = SYSTEM_WINDOWERASE;
    wait_mode = WAIT_BUTTON;
}

// Makes a button at menu_font's current position. `no` is the value later found in button_result,
// so it must be above 0: 0 and -1 have meanings of their own.
void MorvaneLabel::addSystemButton(const char* text, int no, bool nofile)
{
    // The button keeps no pointer to the text; a copy gives the
    // non-constant buffer the button maker takes.
    std::string copy = text ? text : "";
    ButtonLink* button = getSelectableSentence(&copy[0], &menu_font, nofile);
    // No button may come back, in which case nothing is added to the list and the screen is still
    // flushed.
    if (button) {
        button->no = no;
        button_list.insert(button);
    }
    flush(refreshMode(), nullptr, true, false);
}

void MorvaneLabel::redrawWholeScreen()
{
    SDL_Rect all = {0, 0, static_cast<Uint16>(screen_width), static_cast<Uint16>(screen_height)};
    flushDirect(all, refreshMode());
}

// ---- Commands ----

int MorvaneLabel::systemcallCommand()
{
    pending_system_call = getSystemCallNo(script_handler.readLabel());
    // Entered here rather than on the first timer pass, so the script's buttons and wait are set
    // aside before this command returns. RESULT_WAIT then holds the script until the call is left.
    enterSystemCall();
    advancePhase();
    return RESULT_WAIT;
}

int MorvaneLabel::rmodeCommand()
{
    // 1 enables the menu; any other number disables it.
    rmenu_enabled = script_handler.readInt() == 1;
    return RESULT_CONTINUE;
}

int MorvaneLabel::menu_fullCommand()
{
    if (!fullscreen_mode) switchDisplayMode(true);
    return RESULT_CONTINUE;
}

int MorvaneLabel::menu_windowCommand()
{
    if (fullscreen_mode) switchDisplayMode(false);
    return RESULT_CONTINUE;
}

// Changes the mode of an open display. If the new mode fails, the old one is opened again, and if
// that fails too the program ends.
void MorvaneLabel::switchDisplayMode(bool fullscreen)
{
    // Before the display is open only the mode it will open in changes.
    if (!display_surface) {
        fullscreen_mode = fullscreen;
        return;
    }
    SDL_Surface* surface = presenter.setFullscreen(fullscreen);
    if (!surface) {
        // Back to the mode before rather than left without a display.
        if (fullscreen)
            std::fprintf(stderr, "menu_full: can't set the full-screen mode: %s\n", SDL_GetError());
        else
            std::fprintf(stderr, "menu_window: can't set the window mode: %s\n", SDL_GetError());
        surface = presenter.reopen(!fullscreen);
        if (!surface) {
            std::fprintf(stderr, "Couldn't set %dx%dx%d video mode: %s\n", screen_width, screen_height, screen_bpp,
                         SDL_GetError());
            fatal::terminate(-1);
        }
    }
    // Replaced before the redraw, since the surface held from the mode before may no longer be the
    // display's.
    display_surface = surface;
    redrawWholeScreen();
    // Asked of the presenter rather than taken from the argument, so that it is right after a
    // fallback as well.
    fullscreen_mode = presenter.fullscreen();
}

int MorvaneLabel::menu_automodeCommand()
{
    // The same switch as executeSystemAutomode, but without a system call: nothing is set aside
    // and the script runs on.
    auto_mode = true;
    skip_flags &= ~SKIP_ALL;
    std::printf("menu_automode: change to automode\n");
    return RESULT_CONTINUE;
}
