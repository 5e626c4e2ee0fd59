// Drawing characters: one glyph through the glyph cache onto a surface or a
// layer, whole strings for menus and text sprites, and the redrawing of the
// current page.
#include "engine/MorvaneLabel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "script/FatalError.h"
#include "text/GlyphCache.h"
#include "text/Encoding.h"
#include "text/EnglishLayout.h"
#include "text/TextPage.h"
#include "text/TextScan.h"

namespace {

// The cast is needed where char is signed: a lead byte such as 0x81 would otherwise reach
// isLeadByte as a negative number.
bool isLead(char c) { return Encoding::current().isLeadByte(static_cast<unsigned char>(c)); }

// The font's cell position on the display.
int toDisplay(int v, int num, int den) { return den > 0 ? static_cast<int>(static_cast<long long>(v) * num / den) : v; }

// A character followed by a run of signs that must not start a line is moved
// to the next line with them when they would not all fit.
bool breaksBeforeRun(const FontInfo& f, const char* p)
{
    // p holds a two-byte character, so p + 2 is the sign that follows it. Without a forbidden sign
    // there, no run has to be kept together.
    if (!textscan::isLineStartForbidden(p + 2)) return false;
    // n is both a byte offset from p and a count of half-width cells, because the run is stepped
    // in two-byte characters. It ends at the last sign of the run: with two signs behind the
    // character it goes from 2 to 4, and isEndOfLine(4) then decides for the whole group.
    int n = 2;
    while (!f.isEndOfLine(n) && textscan::isLineStartForbidden(p + n + 2)) n += 2;
    return f.isEndOfLine(n);
}

}  // namespace

unsigned short MorvaneLabel::convSJIS2UTF16(unsigned short code)
{
    // One-byte codes give 0 here, although sjis::toUtf16 itself has values for them. Single bytes
    // are looked up through glyphCode instead, as glyphAdvance does.
    if (code < 0x100) return 0;
    return Encoding::current().toUtf16(code);
}

void MorvaneLabel::drawGlyph(SDL_Surface* surface, FontInfo* font, SDL_Color& color, const char* text,
                             int* position, bool shadow_pass, AnimationInfo* layer, SDL_Rect* clip,
                             SDL_Rect& out_rect)
{
    // The cache owns the picture that g points to, so g is used up within this call and not kept.
    GlyphPlacement g;
    const bool found = glyph_cache->place(*font, text, position, shadow_pass, shade_distance, screen_scale_num,
                                          screen_scale_den, g);
    // Set before the early return: a character without a picture still reports its position with
    // no size, which drawChar passes on to the shade and dirty areas.
    out_rect = g.rect;
    if (!found) return;
    if (layer) layer->blendBySurface(g.surface, g.rect.x, g.rect.y, color, clip, g.rotated);
    if (surface) alphaBlend32(surface, g.rect, g.surface, color, clip, g.rotated);
}

void MorvaneLabel::setEnglishMode(bool on)
{
    // The flag is held twice, here and in the script handler, and both must change together.
    english_text = on;
    script_handler.setEnglishText(on);
}

// Gives the advance in display pixels, or 0 when the font cannot be opened. Measuring goes through
// the glyph cache, so it may render the glyph and push out the least recently used entry. A tab is
// measured as a space.
int MorvaneLabel::glyphAdvance(FontInfo* font, char c)
{
    if (!font->font && !font->openFont(default_font_path, screen_scale_num, screen_scale_den)) return 0;
    const char one[2] = {c == '\t' ? ' ' : c, '\0'};
    const GlyphCacheEntry* entry = glyph_cache->find(glyphCode(one), font->font);
    return entry ? entry->advance : 0;
}

void MorvaneLabel::wrapBeforeWord(FontInfo* font, const char* p, bool lookback)
{
    // A word at the start of a line stays where it is, since a break there would only leave an
    // empty line.
    if (!englishLayout() || !english::isProportional(*font) || font->isLineEmpty()) return;
    const int display = english::wordWidth(p, [this, font](char c) { return glyphAdvance(font, c); });
    const long long num = screen_scale_num > 0 ? screen_scale_num : 1;
    const long long den = screen_scale_den > 0 ? screen_scale_den : 1;
    // Converts display pixels back to script pixels, rounding up so that a word is never taken for
    // narrower than it is. At a scale of 3/2, 100 display pixels give (200 + 2) / 3 = 67, not 66.
    const long long width = (static_cast<long long>(display) * den + num - 1) / num;
    // A word wider than a whole line would not fit on the next one either, so it starts here and
    // drawChar breaks it between characters.
    if (width > english::lineWidth(*font) || english::fits(*font, static_cast<int>(width))) return;
    font->newLine();
    if (font == &sentence_font) indentLine(lookback);
    // Tells drawChar that the line began by wrapping. The next glyph drawn clears the flag.
    font->wrapped_line = true;
}

void MorvaneLabel::drawChar(const char* text, FontInfo* font, bool flush_now, bool lookback, SDL_Surface* surface,
                            AnimationInfo* layer, SDL_Rect* clip)
{
    // The font is opened on first use. setwindowCore and startRuby set the handle to null, so the
    // first character after them opens it again. Text cannot go on without a font, hence the exit.
    if (!font->font && !font->openFont(default_font_path, screen_scale_num, screen_scale_den)) {
        std::fprintf(stderr, "can't open font file: %s\n", default_font_path ? default_font_path : "");
        quit();
        fatal::terminate(-1);
    }

    // A lead byte without its trail counts as a single byte, so text[1] is not taken for part of a
    // character.
    const bool two_bytes = isLead(text[0]) && text[1] != '\0';
    const bool proportional = englishLayout() && english::isProportional(*font);
    const bool blank = proportional && !two_bytes && (text[0] == ' ' || text[0] == '\t');
    int width = 0;
    if (proportional) {
        // A blank at the start of a wrapped line is kept in the log only.
        if (blank && font->wrapped_line) {
            if (lookback) appendPage(' ');
            return;
        }
        // Two-byte characters keep the fixed cell pitch even in proportional text, while single
        // bytes take the advance of their own glyph, converted to script pixels.
        width = two_bytes ? font->pitch[0] : english::toScript(*font, glyphAdvance(font, text[0]), screen_scale_num,
                                                                screen_scale_den);
        // The test for an empty line lets a glyph wider than the line be drawn anyway, instead of
        // breaking again and again.
        if (!font->isLineEmpty() && !english::fits(*font, width)) {
            font->newLine();
            if (font == &sentence_font) indentLine(lookback);
            font->wrapped_line = true;
            // A blank that no longer fits is used up by the line break itself: it goes into the
            // log but takes no room on the new line.
            if (blank) {
                if (lookback) appendPage(' ');
                return;
            }
            if (!two_bytes)
                width = english::toScript(*font, glyphAdvance(font, text[0]), screen_scale_num, screen_scale_den);
        }
    }
    else if (font->isEndOfLine(0)) {
        // The break is made when the next character arrives, not when the line fills up, so text
        // that exactly fills a line leaves no empty line behind it.
        font->newLine();
        if (font == &sentence_font) indentLine(lookback);
    }

    // Taken after any line break above, so that the glyph lands on the new line.
    int p[2] = {toDisplay(font->x(), screen_scale_num, screen_scale_den),
                toDisplay(font->y(), screen_scale_num, screen_scale_den)};
    SDL_Rect r = {0, 0, 0, 0};
    if (blank) {
        english::advance(*font, width);
        if (lookback) appendPage(' ');
        return;
    }
    // The shadow goes first so that the character itself covers it.
    if (font->shadow) {
        SDL_Color black = {0, 0, 0, 0};
        drawGlyph(surface, font, black, text, p, true, layer, clip, r);
    }
    SDL_Color c = {font->color[0], font->color[1], font->color[2], 0};
    // This call overwrites r, so r is the place of the character without its shadow. That is why
    // addShadeArea has to widen it before the flush below.
    drawGlyph(surface, font, c, text, p, false, layer, clip, r);

    if (flush_now) {
        font->addShadeArea(r, shade_distance);
        flushDirect(r, 0);
    }
    else if (surface && surface == scene_surface) {
        // The clipping works on a copy because the whole of r is recorded; the copy only tells
        // whether the glyph touches the clip area at all.
        SDL_Rect cut = r;
        if (!clip || AnimationInfo::doClipping(&cut, clip) == 0) dirty_rect.add(r);
    }

    if (proportional) {
        // With a glyph on the line, later blanks count again as real spacing.
        font->wrapped_line = false;
        if (two_bytes)
            font->advanceCharInHankaku(2);
        else
            english::advance(*font, width);
    }
    else {
        font->advanceCharInHankaku(two_bytes ? 2 : 1);
    }

    // The bytes are logged as they came, even when the font has no glyph for them, so the log
    // stays complete.
    if (lookback) {
        appendPage(text[0]);
        if (text[1] != '\0') appendPage(text[1]);
    }
}

void MorvaneLabel::drawDoubleChars(const char* text, FontInfo* font, bool flush_now, bool lookback,
                                   SDL_Surface* surface, AnimationInfo* layer, SDL_Rect* clip)
{
    // Two single-byte characters are drawn one by one, so each gets its own line-end test and
    // advance. A two-byte character or a lone byte goes through unchanged.
    if (!isLead(text[0]) && text[0] != '\0' && text[1] != '\0') {
        const char first[2] = {text[0], '\0'};
        const char second[2] = {text[1], '\0'};
        drawChar(first, font, flush_now, lookback, surface, layer, clip);
        drawChar(second, font, flush_now, lookback, surface, layer, clip);
        return;
    }
    drawChar(text, font, flush_now, lookback, surface, layer, clip);
}

void MorvaneLabel::drawString(const char* str, unsigned char color[3], FontInfo* font, bool flush_now,
                              SDL_Surface* surface, SDL_Rect* out_rect, AnimationInfo* layer)
{
    if (!str) str = "";
    unsigned char saved[3];
    std::memcpy(saved, font->color, 3);
    // The colour is lent to the font for this string and put back at the end. The cursor is not
    // restored: the font stays behind the text.
    std::memcpy(font->color, color, 3);
    const int start[2] = {font->cursor[0], font->cursor[1]};
    const bool ruby_syntax = layer && !layer->tight_fit;

    const int start_offset = font->line_offset[0];
    const bool english = englishLayout() && english::isProportional(*font);
    bool in_word = false;

    const char* p = str;
    while (*p) {
        // Cell layout skips a space met here without moving the cursor. In English layout it goes
        // on to the word handling below.
        if (*p == ' ' && !english) {
            p++;
            continue;
        }
        if (ruby_syntax) {
            // In English text a parenthesis may be plain punctuation, so opensRuby decides.
            // Otherwise it starts a ruby group.
            if (*p == '(' && (!english || english::opensRuby(p + 1))) {
                startRuby(p + 1, *font);
                p++;
                continue;
            }
            if (*p == '/' && ruby_stage == 1) {
                // The body has been drawn by now. The reading is jumped over here, and endRuby
                // draws it from the pointers startRuby kept into this same string.
                font->addLineOffset(ruby_margin);
                p = ruby_text_end ? ruby_text_end : p + std::strlen(p);
                if (*p == ')') {
                    endRuby(false, false, nullptr, layer);
                    p++;
                }
                else {
                    // startRuby stopped at the end of the line without finding ')', so the group
                    // is dropped and its reading is not drawn.
                    ruby_stage = 0;
                }
                continue;
            }
            if (*p == ')' && ruby_stage == 1) {
                ruby_stage = 0;
                p++;
                continue;
            }
        }
        if (isLead(*p)) {
            if (p[1] == '\0') break;  // a lead byte without its trail ends the text
            // Looks one sign ahead: the character moves down together with a sign that may not
            // start a line. breaksBeforeRun, used for the page, weighs the whole run.
            if (font->isEndOfLine(2) && textscan::isLineStartForbidden(p + 2)) {
                font->newLine();
                // The indent is counted in full-width cells, and the end-of-line test stops a
                // large offset at the end of the line.
                if (font == &sentence_font)
                    for (int i = 0; i < indent_offset && !font->isEndOfLine(0); i++) font->advanceCharInHankaku(2);
            }
            const char ch[3] = {p[0], p[1], '\0'};
            drawChar(ch, font, false, false, surface, layer, nullptr);
            p += 2;
            in_word = false;
            continue;
        }
        if (*p == '\n' || (*p == '\\' && font->newline_accepted)) {
            font->newLine();
            p++;
            in_word = false;
            continue;
        }
        if (english) {
            const bool blank = *p == ' ' || *p == '\t';
            // The width is measured once, at the first letter of a word; in_word keeps the later
            // letters from being tested again.
            if (!blank && !in_word) wrapBeforeWord(font, p, false);
            in_word = !blank;
            const char one[2] = {blank ? ' ' : p[0], '\0'};
            drawChar(one, font, false, false, surface, layer, nullptr);
            p++;
            continue;
        }
        const char first[2] = {p[0], '\0'};
        drawChar(first, font, false, false, surface, layer, nullptr);
        p++;
        // Single bytes are taken in pairs, and the second one is drawn without passing the tests
        // at the head of the loop.
        if (*p != '\0' && *p != '\n' && !isLead(*p)) {
            const char second[2] = {p[0], '\0'};
            drawChar(second, font, false, false, surface, layer, nullptr);
            p++;
        }
    }

    std::memcpy(font->color, saved, 3);
    SDL_Rect r = font->calcUpdatedArea(start, screen_scale_num, screen_scale_den);
    // On one line the English layout may reach past the cells it counted.
    if (english && font->cursor[1] == start[1] && font->line_offset[0] > start_offset) {
        // The growth of the line offset is scaled to display pixels: 10 script pixels at 3/2 add
        // 15. The sum is pinned at 0xFFFF so that the cast cannot wrap.
        const long long extra = static_cast<long long>(font->line_offset[0] - start_offset) * screen_scale_num /
                                (screen_scale_den > 0 ? screen_scale_den : 1);
        r.w = static_cast<Uint16>(std::min<long long>(r.w + extra, 0xFFFF));
    }
    font->addShadeArea(r, shade_distance);
    if (flush_now) flush(text_refresh_mode, &r, true, false);
    if (out_rect) *out_rect = r;
}

void MorvaneLabel::restoreTextBuffer()
{
    // The page is the game's text, laid out as it was shown, whatever
    // screen asks for it.
    const bool screen_text = english_screen_text;
    english_screen_text = false;
    // Puts the flag back on every way out, the early return below included.
    struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{english_screen_text, screen_text};
    // Cleared before the check for a page, so that an empty page leaves an empty layer.
    text_layer.fill(0, 0, 0, 0);
    if (!current_page || !current_page->text) return;
    // A copy keeps the real cursor where it is. As f is not sentence_font, line breaks in drawChar
    // and wrapBeforeWord do not call indentLine, and with lookback false nothing is appended to
    // the page while it is being replayed.
    FontInfo f = sentence_font;
    f.clear();
    // The page holds no terminating NUL; the ruby scan needs one.
    const std::string page(current_page->text, static_cast<size_t>(current_page->length));
    const char* p = page.c_str();
    const char* const end = p + page.size();
    const bool english = english_text && english::isProportional(f);
    bool in_word = false;
    while (p < end) {
        if (*p == '\n') {
            f.newLine();
            p++;
            in_word = false;
        }
        else if (english && !isLead(*p) && (*p != '(' || !english::opensRuby(p + 1)) &&
                 ((*p != '/' && *p != ')') || ruby_stage != 1)) {
            // Tabs need no test here, because drawChar logs a blank of proportional text as a
            // space.
            const bool blank = *p == ' ';
            if (!blank && !in_word) wrapBeforeWord(&f, p, false);
            in_word = !blank;
            const char one[2] = {p[0], '\0'};
            drawChar(one, &f, false, false, nullptr, &text_layer);
            p++;
        }
        else if (*p == '(') {
            startRuby(p + 1, f);
            p++;
        }
        else if (*p == '/' && ruby_stage == 1) {
            f.addLineOffset(ruby_margin);
            p = ruby_text_end ? ruby_text_end : end;
            if (p < end && *p == ')') {
                endRuby(false, false, nullptr, &text_layer);
                p++;
            }
            else {
                ruby_stage = 0;
            }
        }
        else if (*p == ')' && ruby_stage == 1) {
            ruby_stage = 0;
            p++;
        }
        else if (isLead(*p)) {
            if (p + 1 >= end) break;
            // Weighs the whole run of forbidden signs, so that several closing signs move down
            // with their character.
            if (breaksBeforeRun(f, p)) f.newLine();
            in_word = false;
            const char ch[3] = {p[0], p[1], '\0'};
            drawChar(ch, &f, false, false, nullptr, &text_layer);
            p += 2;
        }
        else {
            const char first[2] = {p[0], '\0'};
            drawChar(first, &f, false, false, nullptr, &text_layer);
            p++;
            if (p < end && *p != '\n' && !isLead(*p)) {
                const char second[2] = {p[0], '\0'};
                drawChar(second, &f, false, false, nullptr, &text_layer);
                p++;
            }
        }
    }
    // A group left open at the end of the page must not make a later '/' or ')' look like ruby.
    ruby_stage = 0;
}
