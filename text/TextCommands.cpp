// The text window's settings and background, and the text commands.
#include "engine/MorvaneLabel.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "text/TextPage.h"
#include "text/TextScan.h"
#include "text/TextSpriteTag.h"
#include "text/WindowShade.h"

namespace {

// SDL_Rect positions are 16 bits wide here. A value out of range is pinned rather than wrapped:
// 40000 becomes 32767 instead of a negative position.
Sint16 toPosition(long long v) { return static_cast<Sint16>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }
// A negative length, as from corners given in reverse order, becomes 0 and so an empty area.
Uint16 toLength(long long v) { return static_cast<Uint16>(v < 0 ? 0 : v > 65535 ? 65535 : v); }

}  // namespace

// ---- The window ----

void MorvaneLabel::setwindowCore()
{
    ScriptHandler& h = script_handler;
    FontInfo& f = sentence_font;
    const long long num = screen_scale_num, den = screen_scale_den > 0 ? screen_scale_den : 1;

    // Drops the open font, so that the next drawChar opens one again after the size has changed.
    f.font = nullptr;
    f.top[0] = h.readInt();
    f.top[1] = h.readInt();
    f.grid[0] = h.readInt();
    f.grid[1] = h.readInt();
    f.font_size[0] = h.readInt();
    f.font_size[1] = h.readInt();
    // The script gives the gap between characters, while pitch is the step from one to the next:
    // size 24 and gap 2 give 26. The sizes must therefore be read first.
    f.pitch[0] = h.readInt() + f.font_size[0];
    f.pitch[1] = h.readInt() + f.font_size[1];
    f.wait_time = h.readInt();
    f.bold = h.readInt() != 0;
    f.shadow = h.readInt() != 0;

    const std::string back = h.readStr();
    // Marks the old window before its rectangle is overwritten; otherwise its area would not be
    // redrawn.
    dirty_rect.add(window_background.rect);
    if (back[0] == '#') {
        f.color_window = true;
        readColor(&f.window_color, back.c_str());
        // Here the script gives two corners. They are scaled in long long so that the products
        // cannot overflow, and both belong to the window: 0 to 639 at scale 1 is 640 wide.
        const long long x1 = h.readInt() * num / den, y1 = h.readInt() * num / den;
        const long long x2 = h.readInt() * num / den, y2 = h.readInt() * num / den;
        window_background.rect.x = toPosition(x1);
        window_background.rect.y = toPosition(y1);
        window_background.rect.w = toLength(x2 - x1 + 1);
        window_background.rect.h = toLength(y2 - y1 + 1);
    }
    else {
        f.color_window = false;
        window_background.setImageName(back.c_str());
        parseTaggedString(&window_background);
        setupAnimationInfo(&window_background, nullptr);
        // For a picture the script gives only a position, which is read after the picture has been
        // set up.
        window_background.rect.x = toPosition(h.readInt() * num / den);
        window_background.rect.y = toPosition(h.readInt() * num / den);
        f.window_color[0] = f.window_color[1] = f.window_color[2] = 255;
    }
}

void MorvaneLabel::shadowTextDisplay(SDL_Surface* dst, SDL_Rect& clip)
{
    // With a picture as background, the image is drawn and nothing is shaded. A window without an
    // image draws nothing.
    if (!current_font->color_window) {
        if (window_background.image) drawTaggedSurface(dst, &window_background, clip);
        return;
    }
    SDL_Rect area = window_background.rect;
    // Any font other than the sentence font shades the whole screen instead of the text window.
    if (current_font != &sentence_font) area = {0, 0, toLength(screen_width), toLength(screen_height)};
    // A nonzero result means that the area and the clip do not meet, so there is nothing to shade.
    if (AnimationInfo::doClipping(&area, &clip) != 0) return;
    shadeWindowArea(dst, area, current_font->window_color);
}

int MorvaneLabel::setwindowCommand()
{
    setwindowCore();
    // This form of the command forgets the log as well: all pages are emptied, and oldest_page
    // moves to the current one, so that checkpage and getlog find nothing further back.
    if (text_pages) text_pages->emptyAll();
    clearCurrentPage();
    oldest_page = current_page;
    indent_offset = line_state = page_state = 0;
    display_mode = 0;
    flush(refreshMode(), &window_background.rect, true, false);
    return RESULT_CONTINUE;
}

int MorvaneLabel::setwindow3Command()
{
    // Unlike setwindow, this keeps the older pages: only the current one is cleared, and
    // oldest_page stays.
    setwindowCore();
    clearCurrentPage();
    indent_offset = line_state = page_state = 0;
    display_mode = 0;
    flush(refreshMode(), &window_background.rect, true, false);
    return RESULT_CONTINUE;
}

int MorvaneLabel::setwindow2Command()
{
    // Changes the background alone; font, text position and page stay as they are.
    const std::string back = script_handler.readStr();
    if (back[0] == '#') {
        sentence_font.color_window = true;
        readColor(&sentence_font.window_color, back.c_str());
    }
    else {
        sentence_font.color_window = false;
        // The command takes no position, so the old one is put back after the new picture has been
        // set up.
        const SDL_Rect keep = window_background.rect;
        window_background.setImageName(back.c_str());
        parseTaggedString(&window_background);
        setupAnimationInfo(&window_background, nullptr);
        window_background.rect.x = keep.x;
        window_background.rect.y = keep.y;
    }
    // The new background may cover another area than the old one, so the whole screen is redrawn.
    dirty_rect.fill(screen_width, screen_height);
    flush(refreshMode(), nullptr, true, false);
    return RESULT_CONTINUE;
}

int MorvaneLabel::erasetextwindowCommand()
{
    erase_text_window_mode = script_handler.readInt();
    // Nothing is flushed here; the area is only marked for a later redraw.
    dirty_rect.add(window_background.rect);
    return RESULT_CONTINUE;
}

int MorvaneLabel::textonCommand()
{
    // The chip is switched on before the window appears, so that it can be drawn along with it.
    // The range test lets a number outside the sprite table mean no chip.
    if (windowchip_sprite >= 0 && windowchip_sprite < MAX_SPRITE_NUM) sprites[windowchip_sprite].visible = true;
    const int r = enterTextDisplayMode(true);
    // A nonzero result goes back to the caller at once, and text_on stays as it was until the mode
    // has really been entered.
    if (r != 0) return r;
    text_on = true;
    return RESULT_CONTINUE;
}

int MorvaneLabel::textoffCommand()
{
    if (windowchip_sprite >= 0 && windowchip_sprite < MAX_SPRITE_NUM) sprites[windowchip_sprite].visible = false;
    // The chip is already hidden at this point, so the scene without the window is rebuilt without
    // it before the text mode is left.
    refreshSurface(windowless_surface, nullptr, DRAW_SCENE);
    const int r = leaveTextDisplayMode(true);
    if (r != 0) return r;
    text_on = false;
    return RESULT_CONTINUE;
}

int MorvaneLabel::textshowCommand()
{
    // The mode is kept for later redraws too, so the text stays visible until texthide takes
    // DRAW_TEXT out again.
    text_refresh_mode = DRAW_SCENE | DRAW_WINDOW | DRAW_TEXT;
    dirty_rect.fill(screen_width, screen_height);
    flush(refreshMode(), nullptr, true, false);
    return RESULT_CONTINUE;
}

int MorvaneLabel::texthideCommand()
{
    // The window itself stays on the screen; only the text is left out of the redraw.
    text_refresh_mode = DRAW_SCENE | DRAW_WINDOW;
    dirty_rect.fill(screen_width, screen_height);
    flush(refreshMode(), nullptr, true, false);
    return RESULT_CONTINUE;
}

int MorvaneLabel::textclearCommand()
{
    newPage(false);
    return RESULT_CONTINUE;
}

int MorvaneLabel::textspeedCommand()
{
    // This speed holds until textspeeddefault replaces it with -1 or a setwindow command reads a
    // new one.
    sentence_font.wait_time = script_handler.readInt();
    return RESULT_CONTINUE;
}

int MorvaneLabel::textspeeddefaultCommand()
{
    // Back to the player's speed (or the middle default when none was
    // chosen): the script's own speed no longer overrides it.
    sentence_font.wait_time = -1;
    return RESULT_CONTINUE;
}

int MorvaneLabel::indentCommand()
{
    // Counted in full-width cells, as drawString applies it after a line break.
    indent_offset = script_handler.readInt();
    return RESULT_CONTINUE;
}

int MorvaneLabel::locateCommand()
{
    // Two separate statements fix the order of reading: C++ does not fix the order in which the
    // arguments of one call are evaluated.
    const int x = script_handler.readInt();
    const int y = script_handler.readInt();
    sentence_font.setXY(x, y);
    return RESULT_CONTINUE;
}

int MorvaneLabel::tateyokoCommand()
{
    sentence_font.setTateyokoMode(script_handler.readInt());
    return RESULT_CONTINUE;
}

int MorvaneLabel::brCommand()
{
    const int r = enterTextDisplayMode(true);
    if (r != 0) return r;
    sentence_font.newLine();
    // The break is logged too, so that restoreTextBuffer breaks the line at the same place when it
    // draws the page again.
    appendPage('\n');
    return RESULT_CONTINUE;
}

int MorvaneLabel::puttextCommand()
{
    const int entered = enterTextDisplayMode(false);
    if (entered != 0) return entered;

    ScriptHandler& h = script_handler;
    h.readStr();
    // The added newline marks the end of the string: text_offset standing on it is how the code
    // below knows that all of the text has been processed.
    h.addStringBuffer('\n');
    const int r = processText();
    if (text_offset >= 0 && text_offset < h.string_length && h.string_buffer[text_offset] == '\n') {
        processEOL();
        text_offset = 0;
        return RESULT_CONTINUE;
    }
    // The command is to be run again after the wait. text_offset is kept, because it is the record
    // of how far the string has been shown.
    if (r & RESULT_WAIT) return (r & ~RESULT_NO_READ) | RESULT_REREAD;
    // A finished step resets the offset, so that the next text starts at its beginning.
    if (r == RESULT_CONTINUE) text_offset = 0;
    // Further characters of the string follow at once.
    if (r & RESULT_NO_READ) return (r & ~RESULT_NO_READ) | RESULT_REREAD;
    return r;
}

// ---- The page log ----

int MorvaneLabel::checkpageCommand()
{
    ScriptHandler& h = script_handler;
    h.readVariable();
    if (!(h.current_variable.type & (ScriptHandler::VAR_INT | ScriptHandler::VAR_ARRAY)))
        errorAndExit("checkpage: no variable.");
    // The target variable is put aside before the next argument is read; setInt then writes to
    // pushed_variable.
    h.pushVariable();
    const int n = h.readInt();
    int steps = 0;
    // Walks back from the current page and never past oldest_page. With three pages in the log, n
    // = 2 makes two steps and gives 1, while n = 3 also stops after two and gives 0.
    for (TextPage* page = current_page; page && page != oldest_page && steps < n; page = page->previous) steps++;
    h.setInt(&h.pushed_variable, (n <= 0 || steps >= n) ? 1 : 0);
    return RESULT_CONTINUE;
}

int MorvaneLabel::getlogCommand()
{
    ScriptHandler& h = script_handler;
    h.readVariable();
    if (!(h.current_variable.type & ScriptHandler::VAR_STR)) errorAndExit("getlog: no string variable.");
    h.pushVariable();
    const int n = h.readInt();
    TextPage* page = current_page;
    int steps = 0;
    for (; page && page != oldest_page && steps < n; page = page->previous) steps++;
    // Page 0 is the current one. Fewer than n steps means that the log does not reach back that
    // far, and the variable is then set from null.
    if (page && steps >= n && page->text) {
        // The page text has no terminating NUL, so it is copied by its length to get one for
        // setStrVariable.
        const std::string text(page->text, static_cast<size_t>(page->length));
        h.setStrVariable(h.pushed_variable.var_no, text.c_str());
    }
    else {
        h.setStrVariable(h.pushed_variable.var_no, nullptr);
    }
    return RESULT_CONTINUE;
}

int MorvaneLabel::gettaglogCommand()
{
    ScriptHandler& h = script_handler;
    h.readVariable();
    if (!(h.current_variable.type & ScriptHandler::VAR_STR)) errorAndExit("gettaglog: no string variable.");
    h.pushVariable();
    const int n = h.readInt();
    TextPage* page = current_page;
    for (int steps = 0; page && page != oldest_page && steps < n; steps++) page = page->previous;
    h.setStrVariable(h.pushed_variable.var_no, page && page->tag ? page->tag : nullptr);
    return RESULT_CONTINUE;
}

int MorvaneLabel::gettextCommand()
{
    ScriptHandler& h = script_handler;
    h.readVariable();
    if (!(h.current_variable.type & ScriptHandler::VAR_STR)) errorAndExit("gettext: no string variable.");
    h.pushVariable();
    std::string text;
    // Line breaks are left out, so the variable receives the page as one running text. Without a
    // page it becomes an empty string.
    if (current_page && current_page->text)
        for (int i = 0; i < current_page->length; i++)
            if (current_page->text[i] != '\n') text += current_page->text[i];
    h.setStrVariable(h.pushed_variable.var_no, text.c_str());
    return RESULT_CONTINUE;
}

int MorvaneLabel::gettagCommand()
{
    // The tag is only available inside a subroutine call, so the innermost nesting level must be a
    // label and not the root.
    if (last_nest == &nest_root || last_nest->kind != NestInfo::LABEL)
        errorAndExit("gettag: not in a subroutine, i.e. pretextgosub");

    ScriptHandler& h = script_handler;
    // The pieces are cut from a copy, so setting variables below cannot disturb the text being
    // read.
    const std::string tag = current_page_tag ? current_page_tag : "";
    const char* p = tag.c_str();
    // Without a tag, every variable in the list is still set, to 0 or to an empty string, so no
    // old value is left in it.
    bool exhausted = !current_page_tag;
    bool more;
    do {
        h.readVariable();
        h.pushVariable();
        // Asked directly after the variable has been read, since the end status belongs to the
        // last argument.
        more = (h.getEndStatus() & ScriptHandler::END_COMMA) != 0;
        ScriptHandler::VariableInfo& target = h.pushed_variable;
        const int length = exhausted ? 0 : textscan::tagPieceLength(p);
        if (target.type & (ScriptHandler::VAR_INT | ScriptHandler::VAR_ARRAY)) {
            int value = 0;
            if (!exhausted) {
                const std::string piece(p, static_cast<size_t>(length));
                const long long v = std::strtoll(piece.c_str(), nullptr, 10);
                // Pinned to the int range; a piece that does not start with a number gives 0.
                value = static_cast<int>(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v);
            }
            h.setInt(&target, value);
        }
        else if (target.type & ScriptHandler::VAR_STR) {
            const std::string piece = exhausted ? std::string() : std::string(p, static_cast<size_t>(length));
            h.setStrVariable(target.var_no, piece.c_str());
        }
        if (!exhausted) {
            // Moves on to the next piece. The tag "a/12" read into a string and two numbers gives
            // "a", 12 and 0: after 12 there is no '/', so the rest counts as exhausted.
            p += length;
            if (*p == '/')
                p++;
            else
                exhausted = true;
        }
    } while (more);
    return RESULT_CONTINUE;
}

// ---- Text sprites ----

namespace {

// The optional colours after a text sprite's arguments, at least one (white).
std::vector<unsigned char> readCellColors(ScriptParser& parser)
{
    // Must run after the fixed arguments have been read, because the loop goes on as long as a
    // comma follows the last argument.
    ScriptHandler& h = parser.script_handler;
    std::vector<unsigned char> colors;
    while (h.getEndStatus() & ScriptHandler::END_COMMA) {
        unsigned char rgb[3];
        parser.readColor(&rgb, h.readStr());
        colors.insert(colors.end(), rgb, rgb + 3);
    }
    if (colors.empty()) colors.assign(3, 255);
    return colors;
}

void storeCellColors(AnimationInfo& sp, const std::vector<unsigned char>& colors)
{
    // The sprite owns this array, so the old one is released before the new one takes its place.
    delete[] sp.cell_colors;
    // One cell for each colour, three bytes apiece: two colours make 6 bytes and 2 cells.
    sp.cell_count = static_cast<int>(colors.size() / 3);
    sp.cell_color_count = sp.cell_count;
    sp.cell_colors = new Uint8[colors.size()];
    std::memcpy(sp.cell_colors, colors.data(), colors.size());
}

}  // namespace

int MorvaneLabel::strspCommand()
{
    const int r = leaveTextDisplayMode(false);
    if (r != 0) return r;

    ScriptHandler& h = script_handler;
    const int no = h.readInt();
    const std::string text = h.readStr();
    const long long num = screen_scale_num, den = screen_scale_den > 0 ? screen_scale_den : 1;
    const long long x = h.readInt() * num / den, y = h.readInt() * num / den;

    TextSpriteLayout layout;
    layout.columns = h.readInt();
    layout.rows = h.readInt();
    layout.width = h.readInt();
    layout.height = h.readInt();
    layout.x_spacing = h.readInt();
    layout.y_spacing = h.readInt();
    layout.bold = h.readInt() != 0;
    layout.shadow = h.readInt() != 0;
    const std::vector<unsigned char> colors = readCellColors(*this);

    // Checked only after all arguments have been read, so that the script goes on behind the
    // command even when the sprite does not exist.
    if (no < 0 || no >= MAX_SPRITE_NUM) {
        std::fprintf(stderr, "strsp: no sprite %d\n", no);
        return RESULT_CONTINUE;
    }
    AnimationInfo& sp = sprites[no];
    sp.removeTag();
    // Saved games draw the sprite again from this.
    sp.setImageName(makeTextSpriteTag(layout, colors, text).c_str());
    // The font above is the whole size: a glyph size left by an earlier
    // text tag on this sprite must not override it.
    sp.glyph_size[0] = sp.glyph_size[1] = -1;
    sp.glyph_pitch = -1;
    setStr(&sp.source_name, text.c_str());
    sp.rect.x = toPosition(x);
    sp.rect.y = toPosition(y);
    storeCellColors(sp, colors);
    sp.transparency_mode = AnimationInfo::TRANSPARENCY_TEXT;
    sp.alpha = 256;
    // drawString reads ruby groups only for a layer without tight_fit.
    sp.tight_fit = false;
    sp.single_line = false;
    sp.visible = true;
    // The font is built from the layout just for this setup, so the sentence font is not touched.
    FontInfo f = layout.font();
    setupAnimationInfo(&sp, &f);
    // Marked after the setup, when the rectangle belongs to the new text.
    dirty_rect.add(sp.rect);
    return RESULT_CONTINUE;
}

int MorvaneLabel::logspCommand()
{
    const int r = leaveTextDisplayMode(false);
    if (r != 0) return r;

    ScriptHandler& h = script_handler;
    // logsp and logsp2 share this handler and are told apart by the command's name. Plain logsp
    // takes its glyph size and pitch from the text window.
    const bool second_form = h.isName("logsp2");
    const int no = h.readInt();
    const std::string text = h.readStr();
    const long long num = screen_scale_num, den = screen_scale_den > 0 ? screen_scale_den : 1;
    const long long x = h.readInt() * num / den, y = h.readInt() * num / den;
    int glyph_size[2] = {sentence_font.font_size[0], sentence_font.font_size[1]};
    int glyph_pitch = sentence_font.pitch[0];
    if (second_form) {
        glyph_size[0] = h.readInt();
        glyph_size[1] = h.readInt();
        // The script gives the gap, and the glyph width is added to it: 20 and 2 make a pitch of
        // 22. The sum is formed in long long and pinned to the int range.
        glyph_pitch = static_cast<int>(
            std::clamp<long long>(static_cast<long long>(h.readInt()) + glyph_size[0], INT_MIN, INT_MAX));
        // It still has to be read, or the colours would be looked for one argument too early.
        h.readInt();  // the line spacing is not used
    }
    const std::vector<unsigned char> colors = readCellColors(*this);

    if (no < 0 || no >= MAX_SPRITE_NUM) {
        std::fprintf(stderr, "%s: no sprite %d\n", second_form ? "logsp2" : "logsp", no);
        return RESULT_CONTINUE;
    }
    AnimationInfo& sp = sprites[no];
    // The old picture's area is marked before remove() clears the sprite, so that it is wiped from
    // the screen.
    if (sp.visible) dirty_rect.add(sp.rect);
    sp.remove();
    setStr(&sp.source_name, text.c_str());
    sp.rect.x = toPosition(x);
    sp.rect.y = toPosition(y);
    sp.transparency_mode = AnimationInfo::TRANSPARENCY_TEXT;
    sp.glyph_size[0] = glyph_size[0];
    sp.glyph_size[1] = glyph_size[1];
    sp.glyph_pitch = glyph_pitch;
    storeCellColors(sp, colors);
    sp.single_line = false;
    sp.tight_fit = false;
    sp.ruby_enabled = true;

    // While this is set, drawString takes a backslash as a line break. It is switched on just for
    // the setup, so that other text keeps its backslashes.
    sentence_font.newline_accepted = true;
    setupAnimationInfo(&sp, nullptr);
    sentence_font.newline_accepted = false;

    sp.visible = true;
    dirty_rect.add(sp.rect);
    return RESULT_CONTINUE;
}

int MorvaneLabel::logsp2Command() { return logspCommand(); }
