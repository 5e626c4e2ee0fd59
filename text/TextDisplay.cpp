// The text line: the character loop, click points and new pages, line ends,
// the page log and the opening and closing of the text window.
#include "engine/MorvaneLabel.h"

#include <climits>
#include <cstring>

#include "graphics/EffectFrames.h"
#include "text/GlyphCache.h"
#include "text/Encoding.h"
#include "text/EnglishLayout.h"
#include "text/TextPage.h"
#include "text/TextScan.h"

namespace {

bool isLineEnd(char c) { return c == '\0' || c == '\n'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLead(char c) { return Encoding::current().isLeadByte(static_cast<unsigned char>(c)); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Decimal digits at s[*o], *o moved past them; a number beyond INT_MAX
// stays at INT_MAX.
int readDecimal(const char* s, int* o)
{
    // Accumulating in 64 bits makes the cap work: once v reaches INT_MAX it stops growing, while
    // the loop still moves past the remaining digits. For "99999999999" v halts at 9999999999, the
    // result is INT_MAX and all 11 digits are consumed. With no digit at *o the result is 0 and *o
    // does not move.
    long long v = 0;
    while (isDigit(s[*o])) {
        if (v < INT_MAX) v = v * 10 + (s[*o] - '0');
        ++*o;
    }
    return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

// The bytes one drawing step takes at p: a two-byte character, or a
// single byte and the one after it. The position never passes the line end,
// and a lead byte is never the second of a pair: it starts a character of
// its own.
int pairLength(const char* p)
{
    if (isLineEnd(p[0])) return 0;
    if (isLead(p[0])) return isLineEnd(p[1]) ? 1 : 2;
    // "ab" gives 2. An 'a' standing before the line end or before a lead byte gives 1.
    return (isLineEnd(p[1]) || isLead(p[1])) ? 1 : 2;
}

// The bytes a click point takes: '@' and '\\' one, a click character two,
// but never the line end.
int clickPointLength(const ScriptHandler& h, const char* p)
{
    if (isLineEnd(p[0])) return 0;
    if (h.checkClickstr(p) == 1) return 1;
    return pairLength(p);
}

void skipBlanks(const char* s, int* o)
{
    while (isBlank(s[*o])) ++*o;
}

}  // namespace

// The three page pointers point into the ring, so they are nulled together with it. The destructor
// works through owner, which must still be alive when it runs.
MorvaneLabel::TextRelease::~TextRelease()
{
    delete owner->text_pages;
    owner->text_pages = nullptr;
    owner->current_page = owner->oldest_page = owner->lookback_end_page = nullptr;
    delete owner->glyph_cache;
    owner->glyph_cache = nullptr;
    delete[] owner->current_page_tag;
    owner->current_page_tag = nullptr;
}

GlyphCache* MorvaneLabel::makeGlyphCache() { return new GlyphCache; }

int MorvaneLabel::textWaitTime() const
{
    // -1 means that the script has set no speed of its own. "!s0" is a real setting and gives a
    // pause of 0, while "!sd" puts -1 back.
    if (sentence_font.wait_time != -1) return sentence_font.wait_time;
    // The index comes from the settings file unchecked.
    const int i = text_speed_index < 0 ? 0 : text_speed_index > 2 ? 2 : text_speed_index;
    return default_text_speed[i];
}

void MorvaneLabel::appendPage(char c)
{
    if (current_page) current_page->add(c);
}

void MorvaneLabel::appendPageBytes(const char* bytes, int n)
{
    if (current_page) current_page->add(bytes, n);
}

// One step of indentation is one full-width cell, or two half-width ones: an indent_offset of 3
// moves the cursor by 6. With lookback set, the same spaces go into the page log, so the log keeps
// the layout seen on screen.
void MorvaneLabel::indentLine(bool lookback)
{
    for (int i = 0; i < indent_offset; i++) {
        if (lookback) appendPageBytes(Encoding::current().fullWidthSpace(), 2);
        sentence_font.advanceCharInHankaku(2);
        // A script's indentation wider than the line stops at its end.
        if (sentence_font.isEndOfLine(0)) break;
    }
}

// The ring object is made once and only rebuilt on later calls. All three pointers then start on
// the same page, which stands for an empty log.
void MorvaneLabel::setupTextPages()
{
    if (!text_pages) text_pages = new TextPageRing;
    current_page = oldest_page = text_pages->build(max_lookback_pages);
    lookback_end_page = current_page;
}

void MorvaneLabel::resetTextState()
{
    click_state = 0;
    textgosub_wait_kind = 0;
    indent_offset = 0;
    line_state = 0;
    page_state = 0;
    ruby_stage = 0;
    save_point_pending = true;
}

// ---- The text line ----

int MorvaneLabel::textCommand()
{
    ScriptHandler& h = script_handler;

    // line_state reaches 2 once the text of the line has begun, so coming back in the middle of a
    // line saves nothing. clearCurrentPage sets save_point_pending again, which allows one save
    // for each new page.
    if (line_state < 2 && saveon_flag && save_point_pending) {
        saveSaveFile(-1, nullptr);
        save_point_pending = false;
    }

    if (pretextgosub_label && (!pagetag_flag || page_state == 0) && line_state <= 1) {
        int begin = 0, length = 0, end = 0;
        const char* at = h.getCurrent();
        const bool tagged = at && textscan::findNameTag(at, zenkakko_flag, &begin, &length, &end);
        // The first visit to a line calls the subroutine in any case. At line_state 1 only a
        // further tag calls it again, since the position has already been moved past the previous
        // one.
        if (line_state == 0 || tagged) {
            if (current_page) current_page->setTag(nullptr, 0);
            setStr(&current_page_tag, nullptr);
            if (tagged) {
                if (current_page) current_page->setTag(at + begin, length);
                setStr(&current_page_tag, at + begin, length);
                // The position must move past the tag before gosubReal, because getCurrent is also
                // what the call receives. Otherwise the same tag would be found again after the
                // subroutine.
                h.setCurrent(h.getCurrent() + end);
            }
            // A line whose tag is not closed keeps its text whole and gets
            // no tag; it calls the subroutine once, like a line without one.
            gosubReal(pretextgosub_label, h.getCurrent());
            line_state = 1;
            return RESULT_CONTINUE;
        }
    }

    int r = enterTextDisplayMode(true);
    // Anything but 0 means that the window effect has just been started, is running or has just
    // ended, so no text is processed in this turn.
    if (r != 0) return r;

    line_state = 2;
    if (pagetag_flag) page_state = 1;

    r = processText();
    // A plain RESULT_CONTINUE means that the line is done. With RESULT_NO_READ added there is more
    // of it to come, and line_state has to stay at 2.
    if (r == RESULT_CONTINUE) line_state = 0;
    return r;
}

// Each call handles one step of the line. When a step draws a character and waits, text_offset
// stays on that character, and the next call moves past it on finding wait_mode still set. Steps
// without a wait move the offset themselves. Moving it in both places would lose characters.
int MorvaneLabel::processText()
{
    ScriptHandler& h = script_handler;
    const char* s = h.string_buffer;
    const int n = h.string_length;
    if (text_offset < 0 || text_offset > n) text_offset = n;
    int& o = text_offset;
    const bool skipping = isTextSkipping();

    if (wait_mode & (WAIT_INPUT | WAIT_SLEEP)) {
        show_click_cursor = false;
        if (click_state == 1) {
            o += clickPointLength(h, s + o);
            key_consumed = false;
            click_state = 0;
        }
        else if (click_state == 2) {
            // This branch returns before the common reset of wait_mode below, so it clears the
            // mode itself. The offset moves before newPage, so the text goes on behind the click
            // point on the fresh page.
            wait_mode = 0;
            o += clickPointLength(h, s + o);
            newPage(true);
            key_consumed = false;
            click_state = 0;
            return RESULT_CONTINUE | RESULT_NO_READ;
        }
        else if (s[o] == '!') {
            o++;
            if (s[o] == 'w' || s[o] == 'd') {
                o++;
                readDecimal(s, &o);
                if (!english_text) skipBlanks(s, &o);
            }
        }
        else if (!isLineEnd(s[o])) {
            // The step has to be as long as what was drawn before the wait. Outside English text
            // "ab" was drawn as one pair, so the offset moves by 2.
            o += english_text ? english::characterLength(s + o) : pairLength(s + o);
        }
        wait_mode = 0;
    }

    // An English line written with a leading backquote does not show it.
    if (english_text && o == 0 && s[0] == '`') {
        o = 1;
        // The offset is no longer 0 here, so only a closed word makes processEnglishCharacter run
        // its wrap check for the first letter.
        english_word_open = false;
    }

    // A lead byte right before the line end has no character to go with;
    // it is the line end.
    if (isLead(s[o]) && isLineEnd(s[o + 1])) o++;
    if (isLineEnd(s[o])) {
        indent_offset = 0;
        return RESULT_CONTINUE;
    }

    // Cleared as long as the line still has text. A '/' closing the line sets it again below, and
    // processEOL then starts no new line.
    line_joined = false;
    if (!english_text) skipBlanks(s, &o);
    if (isLead(s[o]) && isLineEnd(s[o + 1])) o++;
    if (isLineEnd(s[o])) {
        indent_offset = 0;
        return RESULT_CONTINUE;
    }
    const char c = s[o];

    if (isLead(c)) {
        english_word_open = false;
        char ch[3] = {c, s[o + 1], '\0'};
        // A character that may not start a line must not be parted from the one before it. k
        // counts the half-width cells from the cursor to the last such follower that has been
        // looked at: one follower gives 2, two in a row give 4. If the line ends within that run,
        // it is broken before the current character, which takes its followers along.
        if (textscan::isLineStartForbidden(s + o + 2)) {
            int k = 2;
            while (!sentence_font.isEndOfLine(k) && textscan::isLineStartForbidden(s + o + k + 2)) k += 2;
            if (sentence_font.isEndOfLine(k)) {
                sentence_font.newLine();
                indentLine(true);
            }
        }
        // click_state 3 comes from a '_' just before and lets this one character through without a
        // click wait.
        if (click_state != 3 && h.checkClickstr(s + o) > 0) {
            // Near the bottom of the page a click point turns the page instead of just waiting.
            // With clickstr_line_limit at 2, 2 remaining lines give a new page and 3 give a wait.
            if (sentence_font.getRemainingLine() <= clickstr_line_limit) return clickNewPage(ch);
            return clickWait(ch);
        }
        click_state = 0;
        if (skipping) {
            drawChar(ch, &sentence_font, false, true, scene_surface, &text_layer);
            o += 2;
            sentence_char_count++;
            return RESULT_CONTINUE | RESULT_NO_READ;
        }
        drawChar(ch, &sentence_font, true, true, scene_surface, &text_layer);
        wait_mode = WAIT_INPUT | WAIT_SLEEP;
        sentence_char_count++;
        advancePhase(textWaitTime());
        return RESULT_WAIT | RESULT_NO_READ;
    }

    switch (c) {
    case '@':
        return clickWait(nullptr);
    case '\\':
        return clickNewPage(nullptr);
    case '_':
        o++;
        // The mark lasts for one character: drawing it sets click_state back to 0.
        click_state = 3;
        return RESULT_CONTINUE | RESULT_NO_READ;
    case '!':
        // In English text a '!' that starts no sequence is punctuation.
        if (english_text && english::controlLength(s + o) == 0) break;
        if (s[o + 1] == 's') {
            o += 2;
            if (s[o] == 'd') {
                o++;
                sentence_font.wait_time = -1;
            }
            else {
                sentence_font.wait_time = readDecimal(s, &o);
            }
            // English text keeps the blank after a sequence as a word gap.
            if (!english_text) skipBlanks(s, &o);
            return RESULT_CONTINUE | RESULT_NO_READ;
        }
        if (s[o + 1] == 'w' || s[o + 1] == 'd') {
            const int bang = o;
            const bool input_ends = s[o + 1] == 'd';
            o += 2;
            const int ms = readDecimal(s, &o);
            if (!english_text) skipBlanks(s, &o);
            // The offset is already past the sequence, so a skipped wait leaves nothing to resume.
            if (skipping) return RESULT_CONTINUE | RESULT_NO_READ;
            wait_mode = input_ends ? (WAIT_SLEEP | WAIT_INPUT) : WAIT_SLEEP;
            key_consumed = false;
            startTimer(ms);
            // The offset goes back to the '!' so that the resumption can step over the whole
            // sequence. For "!w500" at offset 4 it waits at 4 and goes on from 9, or later when
            // blanks follow and the text is not English.
            o = bang;
            return RESULT_WAIT | RESULT_NO_READ;
        }
        // An '!' that starts neither a speed nor a wait is dropped, and the byte after it is read
        // as text in the next step.
        o++;
        return RESULT_CONTINUE | RESULT_NO_READ;
    case '#': {
        bool colour = true;
        // The loop stops at the first byte that is not a hex digit, the line end included, so it
        // never reads past the end of a short line.
        for (int i = 1; i <= 6; i++)
            if (!isHex(s[o + i])) {
                colour = false;
                break;
            }
        if (!colour) break;  // not a colour: drawn as a character
        char code[8];
        std::memcpy(code, s + o, 7);
        code[7] = '\0';
        readColor(&sentence_font.color, code);
        // The ruby font takes the same colour, so that the small text matches the characters it
        // belongs to.
        readColor(&ruby_font.color, code);
        o += 7;
        return RESULT_CONTINUE | RESULT_NO_READ;
    }
    case '(':
        if (english_text && !english::opensRuby(s + o + 1)) break;
        appendPage('(');
        // Only the '(' is consumed here. The characters after it go through the normal drawing
        // steps until the '/' or ')' case meets ruby_stage 1.
        startRuby(s + o + 1, sentence_font);
        o++;
        return RESULT_CONTINUE | RESULT_NO_READ;
    case '/':
        if (ruby_stage == 1) {
            appendPage('/');
            sentence_font.addLineOffset(ruby_margin);
            // The ruby text is jumped over and not drawn as part of the line. In "(ab/cd)" the '/'
            // is at 3; with ruby_text_end on the ')' at 6, endRuby runs and the line goes on at 7.
            // If no ')' is found there, the group is dropped without endRuby.
            o = static_cast<int>(ruby_text_end - s);
            if (o < 0 || o > n) o = n;
            if (s[o] == ')') {
                endRuby(!skipping, true, scene_surface, &text_layer);
                appendPage(')');
                o++;
            }
            else {
                ruby_stage = 0;
            }
            return RESULT_CONTINUE | RESULT_NO_READ;
        }
        // In English text a '/' inside the line is a character ("and/or").
        if (english_text && !isLineEnd(s[o + 1])) break;
        line_joined = true;
        o++;
        if (!isLineEnd(s[o])) errorAndExit("'new line' must follow '/'.");
        return RESULT_CONTINUE;
    case ')':
        if (ruby_stage == 1) {
            appendPage(')');
            // The group closed before any '/', so there is no ruby text to draw and endRuby is not
            // called.
            ruby_stage = 0;
            o++;
            // The text after the group is still to come on this line.
            return RESULT_CONTINUE | RESULT_NO_READ;
        }
        break;
    default:
        break;
    }

    if (english_text) return processEnglishCharacter(skipping);

    // Any other single byte: taken with the byte after it.
    const bool alone = pairLength(s + o) == 1;
    // With a byte standing alone the second char is '\0', which makes the string one letter long:
    // "abc" is drawn as "ab" and then "c".
    char pair[3] = {c, alone ? '\0' : s[o + 1], '\0'};
    if (click_state != 3 && h.checkClickstr(s + o) > 0) {
        if (sentence_font.getRemainingLine() <= clickstr_line_limit) return clickNewPage(pair);
        return clickWait(pair);
    }
    click_state = 0;
    // A byte standing alone before the line end is shown too, so that a
    // line of odd length keeps its last letter.
    drawDoubleChars(pair, &sentence_font, !skipping, true, scene_surface, &text_layer);
    sentence_char_count++;
    if (skipping) {
        o += alone ? 1 : 2;
        return RESULT_CONTINUE | RESULT_NO_READ;
    }
    wait_mode = WAIT_INPUT | WAIT_SLEEP;
    advancePhase(textWaitTime());
    return RESULT_WAIT | RESULT_NO_READ;
}

// English text advances one letter at a time, and words are wrapped whole. The wrap check runs
// only on the first letter of a word, since english_word_open stays set until a blank closes it.
// It comes before the click check, so that the remaining lines are counted from the line the word
// really lands on.
int MorvaneLabel::processEnglishCharacter(bool skipping)
{
    ScriptHandler& h = script_handler;
    const char* s = h.string_buffer;
    int& o = text_offset;
    const char c = s[o];
    const bool blank = isBlank(c);
    if (!blank && (!english_word_open || o == 0)) wrapBeforeWord(&sentence_font, s + o, true);
    english_word_open = !blank;

    if (click_state != 3 && h.checkClickstr(s + o) > 0) {
        const bool alone = pairLength(s + o) == 1;
        char pair[3] = {c, alone ? '\0' : s[o + 1], '\0'};
        if (sentence_font.getRemainingLine() <= clickstr_line_limit) return clickNewPage(pair);
        return clickWait(pair);
    }
    click_state = 0;
    // A tab is drawn as a single space.
    const char one[2] = {blank ? ' ' : c, '\0'};
    drawChar(one, &sentence_font, !skipping && !blank, true, scene_surface, &text_layer);
    // A blank costs no pause.
    if (blank || skipping) {
        if (!blank) sentence_char_count++;
        o++;
        return RESULT_CONTINUE | RESULT_NO_READ;
    }
    sentence_char_count++;
    wait_mode = WAIT_INPUT | WAIT_SLEEP;
    advancePhase(textWaitTime());
    return RESULT_WAIT | RESULT_NO_READ;
}

// All three ways of waiting set WAIT_INPUT or WAIT_SLEEP, which is what processText tests to
// recognize a resumption.
void MorvaneLabel::startClickPointWait()
{
    if (auto_mode) {
        wait_mode = WAIT_TEXT | WAIT_VOICE | WAIT_INPUT;
        // A negative auto_mode_time is a time per character: -50 with 20 characters shown waits
        // 1000 ms. sentence_char_count must therefore be reset after this call, not before it.
        if (auto_mode_time < 0) {
            const long long ms = static_cast<long long>(sentence_char_count) * -static_cast<long long>(auto_mode_time);
            startTimer(ms > INT_MAX ? INT_MAX : static_cast<int>(ms));
        }
        else {
            startTimer(auto_mode_time);
        }
    }
    else if (auto_click_time > 0) {
        wait_mode = WAIT_SLEEP;
        startTimer(auto_click_time);
    }
    else {
        wait_mode = WAIT_TEXT | WAIT_TIMER | WAIT_INPUT;
        advancePhase(0);
    }
}

// c is the character to show at the click point, or null for a bare '@'. In the second case
// nothing is drawn.
int MorvaneLabel::clickWait(const char* c)
{
    ScriptHandler& h = script_handler;
    if (skip_flags & SKIP_TO_WAIT) {
        flush(refreshMode(), nullptr, true, false);
        skip_flags &= ~SKIP_TO_WAIT;
    }
    // Skipping passes the click point without a wait, but not when a text subroutine is set, which
    // has to be called even then. As no resumption follows, the offset moves here.
    if (((skip_flags & (SKIP_ALL | SKIP_PAGE)) || ctrl_keys) && !textgosub_label) {
        click_state = 0;
        if (c) {
            drawDoubleChars(c, &sentence_font, false, true, scene_surface, &text_layer);
            text_offset += c[1] ? 2 : 1;
        }
        else {
            flush(refreshMode(), nullptr, true, false);
            text_offset += 1;
        }
        if (text_offset > h.string_length) text_offset = h.string_length;
        sentence_char_count = 0;
        return RESULT_CONTINUE | RESULT_NO_READ;
    }

    key_consumed = false;
    if (c) {
        drawDoubleChars(c, &sentence_font, true, true, scene_surface, &text_layer);
        sentence_char_count++;
    }
    if (textgosub_label) {
        saveoffCommand();
        const char* next = h.getNext();
        // The subroutine can tell its caller by this number: 5 for a click point at the end of the
        // line, 1 for one with more text behind it. clickNewPage uses 2.
        textgosub_wait_kind = (next && *next == '\n') ? 5 : 1;
        gosubReal(textgosub_label, h.getNext());
        // gosubReal is given the position behind the click point, so the text there is read as a
        // fresh line and the offset into the present one no longer applies.
        indent_offset = text_offset = line_state = page_state = 0;
        return RESULT_CONTINUE;
    }

    click_state = 1;
    startClickPointWait();
    show_click_cursor = true;
    // Reset after startClickPointWait, which may have worked out its time from the count.
    sentence_char_count = 0;
    return RESULT_WAIT | RESULT_NO_READ;
}

int MorvaneLabel::clickNewPage(const char* c)
{
    ScriptHandler& h = script_handler;
    if (c) {
        drawDoubleChars(c, &sentence_font, true, true, scene_surface, &text_layer);
        sentence_char_count++;
    }
    if (isTextSkipping()) {
        flush(refreshMode(), nullptr, true, false);
        // Only skipping everything or a held ctrl key runs on past the end of a page. With
        // SKIP_PAGE or SKIP_TO_WAIT alone the code goes on to the normal wait below.
        const bool all = (skip_flags & SKIP_ALL) || ctrl_keys;
        skip_flags &= ~SKIP_TO_WAIT;
        if (all && !textgosub_label) {
            // The page stays up for one turn of the loop, then the
            // resumption clears it.
            wait_mode = WAIT_SLEEP;
            advancePhase(0);
            click_state = 2;
            sentence_char_count = 0;
            return RESULT_WAIT | RESULT_NO_READ;
        }
    }

    key_consumed = false;
    if (textgosub_label) {
        saveoffCommand();
        textgosub_wait_kind = 2;
        gosubReal(textgosub_label, h.getNext());
        indent_offset = text_offset = line_state = page_state = 0;
        return RESULT_CONTINUE;
    }

    click_state = 2;
    startClickPointWait();
    show_click_cursor = true;
    sentence_char_count = 0;
    return RESULT_WAIT | RESULT_NO_READ;
}

void MorvaneLabel::processEOL()
{
    // An empty line adds no row, and a joined one lets the next script line go on in the same row.
    if (sentence_font.isLineEmpty() || line_joined) return;
    if (page_state == 1) {
        // A tagged page keeps its lines in whole rows of cells.
        for (int i = sentence_font.cursor[0] / 2; i < sentence_font.grid[0]; i++) {
            appendPageBytes(Encoding::current().fullWidthSpace(), 2);
            sentence_font.advanceCharInHankaku(2);
        }
    }
    else {
        appendPage('\n');
    }
    sentence_font.newLine();
    indentLine(true);
}

void MorvaneLabel::newPage(bool next_page)
{
    // An empty page is used again instead of leaving a gap in the log. When the ring is full, the
    // next page is the oldest one: with A, B, C and C current, A becomes current and B the oldest.
    // This must come before clearCurrentPage, which prepares whatever page is current.
    if (current_page && current_page->length != 0) {
        current_page = current_page->next;
        if (current_page == oldest_page) oldest_page = oldest_page->next;
    }
    // With next_page false the page is cleared but its tag state and indentation carry on.
    if (next_page) {
        page_state = 0;
        indent_offset = 0;
    }
    clearCurrentPage();
    flush((display_mode & DISPLAY_TEXT) ? text_refresh_mode : DRAW_SCENE, &window_background.rect, true, false);
}

void MorvaneLabel::clearCurrentPage()
{
    sentence_font.clear();

    if (current_page) {
        const long long columns = sentence_font.grid[0], rows = sentence_font.grid[1];
        // Two bytes for each full-width cell and one more for each line. For 20 columns and 10
        // rows that is 10 * 41 = 410, or 20 * 21 = 420 in mode 1, where the columns are the lines.
        // The product is taken in 64 bits so that it cannot overflow an int.
        const long long needed = sentence_font.getTateyokoMode() == 1 ? columns * (2 * rows + 1)
                                                                      : rows * (2 * columns + 1);
        current_page->prepare(needed);
    }

    save_point_pending = true;
    sentence_char_count = 0;
    text_layer.fill(0, 0, 0, 0);
    lookback_end_page = current_page;
}

// ---- The text window ----

int MorvaneLabel::enterTextDisplayMode(bool save_point)
{
    if (line_state <= 1 && saveon_flag && save_point_pending && save_point) {
        saveSaveFile(-1, nullptr);
        save_point_pending = false;
    }
    if (display_mode & DISPLAY_TEXT) return 0;

    if (wait_mode & WAIT_EFFECT) {
        if (doEffect(&window_effect, false) == RESULT_CONTINUE) {
            text_on = true;
            display_mode = DISPLAY_TEXT;
            return RESULT_CONTINUE | RESULT_NO_READ;
        }
        return RESULT_WAIT | RESULT_REREAD;
    }

    // The picture with the window in it must be ready before setEffect, as the effect leads up to
    // it. The dirty area is cut down to the window, the only part that changes.
    refreshSurface(effect_after_surface, nullptr, text_refresh_mode);
    dirty_rect.clear();
    dirty_rect.add(window_background.rect);
    if (window_effect.effect == EFFECT_NONE) {
        // No effect: the window opens at once and the caller goes on with
        // its text.
        text_on = true;
        display_mode = DISPLAY_TEXT;
        flush(refreshMode());
        return 0;
    }
    return setEffect(&window_effect, false, true);
}

int MorvaneLabel::leaveTextDisplayMode(bool force)
{
    // When the window is to stay, DISPLAY_PENDING is added and DISPLAY_TEXT kept, so the next
    // enterTextDisplayMode returns at once. After a real closing DISPLAY_PENDING replaces it, and
    // the window has to be opened again.
    if (!(display_mode & DISPLAY_TEXT) || (!force && erase_text_window_mode == 0)) {
        display_mode |= DISPLAY_PENDING;
        return 0;
    }

    if (wait_mode & WAIT_EFFECT) {
        if (doEffect(&window_effect, false) == RESULT_CONTINUE) {
            display_mode = DISPLAY_PENDING;
            return RESULT_CONTINUE | RESULT_NO_READ;
        }
        return RESULT_WAIT | RESULT_REREAD;
    }

    // The closing effect leads to the picture without the window, so that one is copied in as its
    // target.
    if (windowless_surface && effect_after_surface) SDL_BlitSurface(windowless_surface, nullptr, effect_after_surface, nullptr);
    dirty_rect.add(window_background.rect);
    if (window_effect.effect == EFFECT_NONE) {
        // No effect: the window closes at once and the caller goes on.
        display_mode = DISPLAY_PENDING;
        flush(refreshMode());
        return 0;
    }
    return setEffect(&window_effect, false, false);
}
