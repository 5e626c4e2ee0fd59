// Choices: select and its kin, the text buttons they are shown with, and
// the commands of custom choice screens.
#include "engine/MorvaneLabel.h"

#include <string>

namespace {

// Runs a choice in two passes of one command. The first pass reads texts and labels into
// select_list, shows a button for each non-empty text and returns with RESULT_REREAD. Later passes
// find WAIT_BUTTON set and do nothing until button_result is positive, then follow the chosen link
// and free the list. select_list and select_return carry the state between passes. A custom screen
// gets only the list: csel fills it and jumps to customsel, whose commands address choices by an
// index from 0.
void skipBlanks(char*& p)
{
    while (*p == ' ' || *p == '\t') p++;
}

}  // namespace

// Builds one text button at the font's cursor and moves that cursor on to the next line. The
// button is allocated here and handed over unowned, so the caller must insert it into button_list.
MorvaneLabel::ButtonLink* MorvaneLabel::getSelectableSentence(char* text, FontInfo* font, bool nofile_flag)
{
    const int saved_cursor[2] = {font->cursor[0], font->cursor[1]};

    ButtonLink* button = new ButtonLink();
    button->button_type = ButtonLink::TEXT_BUTTON;
    button->show_flag = 1;

    AnimationInfo* anim = new AnimationInfo();
    button->anim[0] = anim;
    anim->transparency_mode = AnimationInfo::TRANSPARENCY_TEXT;
    anim->single_line = false;
    anim->cell_count = 2;
    anim->cell_colors = new Uint8[6];
    anim->cell_color_count = 2;
    const unsigned char* off = nofile_flag ? font->disabled_color : font->plain_color;
    // Two cells of three bytes each: bytes 0 to 2 hold the resting colour, bytes 3 to 5 the hover
    // colour.
    for (int i = 0; i < 3; i++) {
        anim->cell_colors[i] = off[i];
        anim->cell_colors[3 + i] = font->hover_color[i];
    }
    setStr(&anim->source_name, text);
    // Script coordinates become screen ones, multiplied in long long before dividing so the
    // product can't overflow and the fraction is lost only once: 101 at 3/2 gives 151.
    anim->rect.x = static_cast<Sint16>(static_cast<long long>(font->x()) * screen_scale_num / screen_scale_den);
    anim->rect.y = static_cast<Sint16>(static_cast<long long>(font->y()) * screen_scale_num / screen_scale_den);
    anim->visible = true;

    setupAnimationInfo(anim, font);
    // Copied after the setup, so both rects take the rect as it leaves it.
    button->select_rect = button->image_rect = anim->rect;

    // The next choice starts at the same column.
    font->newLine();
    if (font->getTateyokoMode() == 1)
        font->cursor[1] = saved_cursor[1];
    else
        font->cursor[0] = saved_cursor[0];

    dirty_rect.add(button->image_rect);
    return button;
}

int MorvaneLabel::selectSub(int select_mode)
{
    ScriptHandler& h = script_handler;

    if (wait_mode & WAIT_BUTTON) {
        // Only a choice ends the wait; right clicks, the wheel and special
        // keys leave it up.
        if (button_result <= 0) return RESULT_WAIT | RESULT_REREAD;
        // Buttons count from 1 and the list head holds no choice, so result 1 is select_list.next
        // and result 3 is two links further.
        SelectLink* chosen = select_list.next;
        for (int i = 1; chosen && i < button_result; i++) chosen = chosen->next;
        if (!chosen) return RESULT_WAIT | RESULT_REREAD;

        playSelectSound(selectvoice_file_name[2]);
        // Without this reset the next select would take this branch instead of reading its own
        // choices.
        wait_mode = 0;
        deleteButtonLink();

        if (select_mode == SELECT_GOTO) {
            setCurrentLabel(chosen->label);
        }
        else if (select_mode == SELECT_GOSUB) {
            gosubReal(chosen->label, select_return);
        }
        else {
            // The script counts from 0, so button 3 stores 2. The target is the variable pushed in
            // the first pass.
            h.setInt(&h.pushed_variable, button_result - 1);
            current_label = h.getLabelByAddress(select_return);
            current_line = h.getLineByAddress(select_return);
            h.setCurrent(select_return);
        }
        // Only now, since the branches above still read the chosen link's label.
        deleteSelectLink();
        newPage(true);
        return RESULT_CONTINUE;
    }

    // Nothing has been read yet, so leaving here lets the command start afresh.
    int r = enterTextDisplayMode(true);
    if (r != 0) return r;

    // True while a separator stands before the next item; it starts true so that the first choice
    // is accepted.
    bool comma = true;
    if (select_mode == SELECT_NUM) {
        h.readInt();
        h.pushVariable();
        comma = (h.getEndStatus() & ScriptHandler::END_COMMA) != 0;
    }

    cursor_button_index = -1;
    if (select_mode == SELECT_CSEL) saveon_flag = false;

    const int saved_cursor[2] = {sentence_font.cursor[0], sentence_font.cursor[1]};
    playSelectSound(selectvoice_file_name[0]);

    // Choices left over from a custom screen that never chose give way.
    deleteSelectLink();
    SelectLink* last = &select_list;
    while (true) {
        char* next = h.getNext();
        skipBlanks(next);
        if (*next != '\n' && *next != '\0' && comma) {
            SelectLink* link = new SelectLink();
            last->next = link;
            last = link;
            setStr(&link->text, h.readStr());
            comma = (h.getEndStatus() & ScriptHandler::END_COMMA) != 0;
            if (select_mode != SELECT_NUM) {
                if (!comma) errorAndExit("select: comma is needed here.");
                const char* label = h.readStr();
                // Labels are stored without the star: *start becomes start.
                if (label[0] == '*') label++;
                setStr(&link->label, label);
                comma = (h.getEndStatus() & ScriptHandler::END_COMMA) != 0;
            }
        }
        else if (*next == '\n') {
            // The list may go on over lines that end with a comma or whose
            // next line starts with one; empty lines in between are passed.
            char* p = next + 1;
            skipBlanks(p);
            if (comma && *p == ',') errorAndExit("select: double comma.");
            bool leading_comma = false;
            if (*p == ',') {
                leading_comma = true;
                p++;
                skipBlanks(p);
            }
            h.setCurrent(p);
            if (*p == '\n') {
                // A comma seen on either side of an empty line still counts after it, so a list
                // may continue several lines below.
                comma = comma || leading_comma;
                continue;
            }
            if (!comma && !leading_comma) {
                // No comma on either side of the line break ends the list; the script resumes at
                // this next line.
                select_return = p;
                break;
            }
            comma = true;
        }
        else {
            // Something other than a choice follows on the same line, or the script ends; the
            // script resumes right there.
            select_return = next;
            break;
        }
    }

    if (select_mode == SELECT_CSEL) {
        setCurrentLabel("customsel");
        return RESULT_CONTINUE;
    }

    int counter = 1;
    // The counter also moves past empty texts, keeping numbers in step with the list: with the
    // second of three texts empty, the buttons are 1 and 3.
    for (SelectLink* link = select_list.next; link; link = link->next, counter++) {
        if (!link->text || link->text[0] == '\0') continue;
        ButtonLink* button = getSelectableSentence(link->text, &sentence_font, false);
        button->no = counter;
        button_list.insert(button);
    }

    auto_mode = false;
    skip_flags &= ~SKIP_ALL;
    // Building the buttons moved the cursor down; text goes on from where it stood before.
    sentence_font.cursor[0] = saved_cursor[0];
    sentence_font.cursor[1] = saved_cursor[1];

    flush(refreshMode(), nullptr, true, false);
    wait_mode = WAIT_TEXT | WAIT_TIMER | WAIT_BUTTON;
    advancePhase();
    refreshMouseOverButton();
    return RESULT_WAIT | RESULT_REREAD;
}

int MorvaneLabel::selectCommand() { return selectSub(SELECT_GOTO); }
int MorvaneLabel::selgosubCommand() { return selectSub(SELECT_GOSUB); }
int MorvaneLabel::selnumCommand() { return selectSub(SELECT_NUM); }
int MorvaneLabel::cselCommand() { return selectSub(SELECT_CSEL); }

int MorvaneLabel::cselbtnCommand()
{
    ScriptHandler& h = script_handler;
    int index = h.readInt();
    int no = h.readInt();
    int x = h.readInt();
    int y = h.readInt();

    SelectLink* link = select_list.next;
    for (int i = 0; link && i < index; i++) link = link->next;
    // All four arguments are read by now, so a missing or empty choice is passed over with the
    // script position intact.
    if (index < 0 || !link || !link->text || link->text[0] == '\0') return RESULT_CONTINUE;

    // A copy, so that the position, line length and clearing below don't disturb the running text.
    FontInfo font = sentence_font;
    font.setRubyOnFlag(false);
    font.top[0] = x;
    font.top[1] = y;
    // Two bytes are counted to a character, with one place over: 10 bytes give a line of 6.
    font.setLineArea(static_cast<int>(std::string(link->text).size() / 2 + 1));
    font.clear();
    ButtonLink* button = getSelectableSentence(link->text, &font, false);
    button->no = no;
    button->sprite_no = index;
    button_list.insert(button);
    // The copy may have opened the font; the sentence font keeps it.
    sentence_font.font = font.font;
    return RESULT_CONTINUE;
}

int MorvaneLabel::cselgotoCommand()
{
    int index = script_handler.readInt();
    SelectLink* link = select_list.next;
    for (int i = 0; link && i < index; i++) link = link->next;
    // Choices of selnum have no label to go to.
    if (index < 0 || !link || !link->label) errorAndExit("cselgoto: no select link");

    // The label belongs to the link, so the jump comes before the list is freed.
    setCurrentLabel(link->label);
    deleteSelectLink();
    newPage(true);
    return RESULT_CONTINUE;
}

int MorvaneLabel::getcselnumCommand()
{
    ScriptHandler& h = script_handler;
    // Read only to make the argument current_variable, which setInt then fills. Empty choices
    // count too.
    h.readInt();
    int n = 0;
    for (SelectLink* link = select_list.next; link; link = link->next) n++;
    h.setInt(&h.current_variable, n);
    return RESULT_CONTINUE;
}

int MorvaneLabel::getcselstrCommand()
{
    ScriptHandler& h = script_handler;
    h.readVariable();
    // Reading the index may replace the current variable, so the target is put aside first.
    h.pushVariable();
    int index = h.readInt();
    SelectLink* link = select_list.next;
    for (int i = 0; link && i < index; i++) link = link->next;
    if (index < 0 || !link) errorAndExit("getcselstr: no select link");
    if (h.pushed_variable.type & ScriptHandler::VAR_STR) h.setStrVariable(h.pushed_variable.var_no, link->text);
    return RESULT_CONTINUE;
}
