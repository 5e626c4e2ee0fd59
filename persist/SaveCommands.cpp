// The script's commands on save slots.
#include "engine/MorvaneLabel.h"

#include <string>

// Serves both the savegame and savegame2 rows of the command table; the name the script used
// decides whether a description follows the slot number, so the number is read first.
int MorvaneLabel::savegameCommand()
{
    ScriptHandler& h = script_handler;
    const bool with_description = h.isName("savegame2");
    int no = h.readInt();
    // saveSaveFile takes a negative number as a request to refresh the snapshot only and returns 0
    // without writing a slot, so a script's negative number is stopped here.
    if (no < 0) errorAndExit("savegame: the specified number is less than 0.");
    std::string description;
    if (with_description) description = h.readStr();
    shelter_wait_mode = wait_mode;
    if (saveSaveFile(no, with_description ? description.c_str() : nullptr) != 0) {
        // The player is told on screen too; the script goes on after the
        // notice is closed.
        noticeSaveFailed(no, false);
        return RESULT_WAIT;
    }
    return RESULT_CONTINUE;
}

int MorvaneLabel::loadgameCommand()
{
    int no = script_handler.readInt();
    if (no < 0) errorAndExit("loadgame: no < 0.");
    // A failed load has left the engine as it was, so the script simply goes on with its next
    // command.
    if (loadSaveFile(no) != 0) return RESULT_CONTINUE;
    // The window closes onto the loaded scene, not the one before.
    refreshSurface(windowless_surface, nullptr, DRAW_SCENE);

    dirty_rect.fill(screen_width, screen_height);
    flush(refreshMode(), nullptr, true, false);
    save_point_pending = true;
    skip_flags &= ~SKIP_ALL;
    saveon_flag = true;
    auto_mode = false;
    deleteButtonLink();
    deleteSelectLink();
    text_on = false;
    indent_offset = 0;
    line_state = 0;
    page_state = 0;
    break_flag = false;
    key_consumed = false;
    text_offset = 0;
    refreshMouseOverButton();
    // The return position is the one just loaded, so the script resumes there once the subroutine
    // ends.
    if (loadgosub_label) gosubReal(loadgosub_label, script_handler.getCurrent());
    readToken();

    if (wait_mode & WAIT_INPUT) return RESULT_WAIT | RESULT_NO_READ;
    return RESULT_CONTINUE | RESULT_NO_READ;
}

int MorvaneLabel::savefileexistCommand()
{
    ScriptHandler& h = script_handler;
    h.readInt();
    // The target variable is set aside, because reading the slot number comes before the result
    // can be stored.
    h.pushVariable();
    int no = h.readInt();
    SaveFileInfo info;
    searchSaveFile(info, no);
    h.setInt(&h.pushed_variable, info.exists ? 1 : 0);
    return RESULT_CONTINUE;
}

int MorvaneLabel::savetimeCommand()
{
    ScriptHandler& h = script_handler;
    int no = h.readInt();
    SaveFileInfo info;
    searchSaveFile(info, no);
    if (!info.exists) {
        // For an empty slot the first variable gets 0; the other three are read only to pass over
        // them and keep their values.
        h.readInt();
        h.setInt(&h.current_variable, 0);
        for (int i = 0; i < 3; i++) h.readInt();
        return RESULT_CONTINUE;
    }
    const int values[4] = {info.month, info.day, info.hour, info.minute};
    for (int value : values) {
        h.readInt();
        h.setInt(&h.current_variable, value);
    }
    return RESULT_CONTINUE;
}

int MorvaneLabel::saveonCommand()
{
    saveon_flag = true;
    return RESULT_CONTINUE;
}

int MorvaneLabel::saveoffCommand()
{
    saveon_flag = false;
    return RESULT_CONTINUE;
}
