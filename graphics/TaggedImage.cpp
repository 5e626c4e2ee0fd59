// Tagged image strings: the tag that says how a layer's transparency is
// made, whether it is text, and how it animates; building the layer's
// picture from it; drawing a layer at its place; the animation step; the
// click cursors.
#include "engine/MorvaneLabel.h"
#include "script/FatalError.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// A cell is at least one pixel wide, so a tag asking for more cells than a
// picture may be wide is damaged; refusing it keeps the duration table small.
const int MAX_TAG_CELLS = AnimationInfo::MAX_PICTURE_SIDE;
// Numbers in a tag are plain digits; longer runs are held here rather than
// wrapping into negative durations.
const int MAX_TAG_NUMBER = 100000000;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int readDecimal(const char*& p)
{
    long long v = 0;
    while (isDigit(*p)) {
        if (v < MAX_TAG_NUMBER) v = v * 10 + (*p - '0');
        p++;
    }
    return v > MAX_TAG_NUMBER ? MAX_TAG_NUMBER : static_cast<int>(v);
}

// Separators are counted, not checked; the end of the string is never
// stepped over.
void skipOne(const char*& p)
{
    if (*p) p++;
}

char* copyString(const char* from, size_t n)
{
    char* s = new char[n + 1];
    std::memcpy(s, from, n);
    s[n] = '\0';
    return s;
}

// The script's own readers are used for the numbers and string variables of
// a tag. They read from the script handler's position and leave their
// results in its buffers, which belong to the command that is running; this
// keeps all of that for it and points the readers at the tag meanwhile.
class ReaderDetour {
public:
    ReaderDetour(ScriptHandler& h, const char* at)
        : h_(h), current_(h.current_pos), next_(h.next_pos), end_flags_(h.end_flags),
          string_length_(h.string_length), variable_(h.current_variable)
    {
        std::memcpy(string_buffer_, h.string_buffer, sizeof string_buffer_);
        h.current_pos = h.next_pos = const_cast<char*>(at);
    }
    ~ReaderDetour()
    {
        h_.current_pos = current_;
        h_.next_pos = next_;
        h_.end_flags = end_flags_;
        h_.string_length = string_length_;
        h_.current_variable = variable_;
        std::memcpy(h_.string_buffer, string_buffer_, sizeof string_buffer_);
    }
    ReaderDetour(const ReaderDetour&) = delete;
    ReaderDetour& operator=(const ReaderDetour&) = delete;

private:
    ScriptHandler& h_;
    char* current_;
    char* next_;
    int end_flags_;
    int string_length_;
    ScriptHandler::VariableInfo variable_;
    char string_buffer_[ScriptHandler::STRING_BUFFER_LENGTH];
};

}  // namespace

namespace {

struct TrialStop {};

[[noreturn]] void stopTrial(int) { throw TrialStop(); }

// Runs `work` with the fatal way out turned into a return (and no saving on
// the way): false when it would have ended the program.
template <typename Work>
bool withoutFatalError(Work work)
{
    const fatal::Saver saver = fatal::setSaver(nullptr);
    const fatal::Handler handler = fatal::setHandler(stopTrial);
    bool ok = true;
    try {
        work();
    }
    catch (const TrialStop&) {
        ok = false;
    }
    fatal::setHandler(handler);
    fatal::setSaver(saver);
    return ok;
}

}  // namespace

bool MorvaneLabel::tagParses(const char* tag)
{
    return withoutFatalError([&] {
        AnimationInfo scratch;
        scratch.setImageName(tag);
        parseTaggedString(&scratch);
    });
}

bool MorvaneLabel::backgroundNameParses(const char* name)
{
    if (name[0] != '#') return true;
    return withoutFatalError([&] {
        unsigned char color[3];
        readColor(&color, name);
    });
}

void MorvaneLabel::parseTaggedString(AnimationInfo* anim)
{
    if (!anim || !anim->tagged_name) return;
    anim->removeTag();
    anim->cell_count = 1;
    anim->transparency_mode = trans_mode;

    ScriptHandler& h = script_handler;
    const char* p = anim->tagged_name;

    if (*p == ':') {
        p++;
        while (*p == ' ') p++;
        switch (*p) {
        case 'a': anim->transparency_mode = AnimationInfo::TRANSPARENCY_ALPHA; p++; break;
        case 'l': anim->transparency_mode = AnimationInfo::TRANSPARENCY_TOP_LEFT; p++; break;
        case 'r': anim->transparency_mode = AnimationInfo::TRANSPARENCY_TOP_RIGHT; p++; break;
        case 'c': anim->transparency_mode = AnimationInfo::TRANSPARENCY_COPY; p++; break;
        case '#':
            anim->transparency_mode = AnimationInfo::TRANSPARENCY_KEY_COLOR;
            // The colour reader ends the program on a short or bad colour, so
            // seven characters are there once it returns.
            readColor(&anim->key_color, p);
            p += 7;
            break;
        case '!':
            anim->transparency_mode = AnimationInfo::TRANSPARENCY_PALETTE;
            p++;
            anim->palette_index = readDecimal(p);
            break;
        case 'm': {
            anim->transparency_mode = AnimationInfo::TRANSPARENCY_MASK_IMAGE;
            const char* start = ++p;
            while (*p != ';' && *p != '\n' && *p != '\0') p++;
            if (*p == ';') anim->mask_name = copyString(start, static_cast<size_t>(p - start));
            break;
        }
        case 's': {
            anim->transparency_mode = AnimationInfo::TRANSPARENCY_TEXT;
            anim->cell_count = 0;
            p++;
            if (*p == '/') {
                p++;
                ReaderDetour detour(h, p);
                anim->glyph_size[0] = h.readInt();
                anim->glyph_size[1] = h.readInt();
                int spacing = h.readInt();
                anim->glyph_pitch = static_cast<int>(std::clamp<long long>(
                    static_cast<long long>(spacing) + anim->glyph_size[0], INT_MIN, INT_MAX));
                if (h.getEndStatus() & ScriptHandler::END_COMMA) h.readInt();
                p = h.getNext();
            }
            else {
                anim->glyph_size[0] = sentence_font.font_size[0];
                anim->glyph_size[1] = sentence_font.font_size[1];
                anim->glyph_pitch = sentence_font.pitch[0];
            }
            while (*p != '#' && *p != '\0') p++;
            // Colours stand back to back, seven characters each.
            int count = 0;
            for (const char* q = p; *q == '#'; count++) {
                int n = 1;
                while (n < 7 && q[n] != '\0') n++;
                if (n < 7) {
                    count++;  // a short last colour: the reader below reports it
                    break;
                }
                q += 7;
            }
            anim->cell_count = count;
            anim->cell_color_count = count;
            if (count > 0) {
                anim->cell_colors = new Uint8[static_cast<size_t>(count) * 3];
                for (int i = 0; i < count; i++) {
                    readColor(reinterpret_cast<unsigned char(*)[3]>(anim->cell_colors + i * 3), p);
                    p += 7;
                }
            }
            break;
        }
        default:
            break;
        }

        if (anim->transparency_mode != AnimationInfo::TRANSPARENCY_TEXT)
            while (*p != '/' && *p != ';' && *p != '\0') p++;
    }

    if (*p == '/') {
        p++;
        int cells = readDecimal(p);
        if (cells == 0 || cells > MAX_TAG_CELLS) {
            if (cells == 0)
                std::fprintf(stderr, "MorvaneLabel::parseTaggedString  The number of cells is 0\n");
            else
                std::fprintf(stderr, "MorvaneLabel::parseTaggedString  The number of cells %d is above %d\n",
                             cells, MAX_TAG_CELLS);
            anim->cell_count = 0;
            return;
        }
        anim->cell_count = cells;
        skipOne(p);
        anim->cell_durations = new int[static_cast<size_t>(cells)];
        if (*p == '<') {
            p++;
            for (int i = 0; i < cells; i++) {
                anim->cell_durations[i] = readDecimal(p);
                skipOne(p);
            }
        }
        else {
            int d = readDecimal(p);
            for (int i = 0; i < cells; i++) anim->cell_durations[i] = d;
        }
        skipOne(p);
        // A tag cut short before its loop digit does not animate.
        if (isDigit(*p)) {
            anim->loop_mode = *p - '0';
            p++;
        }
        else {
            anim->loop_mode = 3;
        }
        anim->animated = anim->loop_mode != 3;
        while (*p != ';' && *p != '\0') p++;
    }

    if (*p == ';') p++;

    if (anim->transparency_mode == AnimationInfo::TRANSPARENCY_TEXT && *p == '$') {
        ReaderDetour detour(h, p);
        ScriptParser::setStr(&anim->source_name, h.readStr());
    }
    else {
        ScriptParser::setStr(&anim->source_name, p);
    }
}

void MorvaneLabel::setupAnimationInfo(AnimationInfo* anim, FontInfo* font)
{
    if (!anim) return;
    anim->deleteSurface();
    anim->absolute = true;

    if (anim->transparency_mode != AnimationInfo::TRANSPARENCY_TEXT) {
        bool has_alpha = false;
        SDL_Surface* picture = loadImage(anim->source_name, &has_alpha);
        SDL_Surface* mask = nullptr;
        if (anim->transparency_mode == AnimationInfo::TRANSPARENCY_MASK_IMAGE) mask = loadImage(anim->mask_name);
        if (picture) anim->setupImage(picture, mask, has_alpha);
        if (picture) SDL_FreeSurface(picture);
        if (mask) SDL_FreeSurface(mask);
        return;
    }

    // Without a colour (or with "/0") a text layer has no cell to draw in.
    if (anim->cell_count <= 0 || !anim->source_name || !anim->cell_colors) return;
    const int cells = anim->cell_count;
    // An animation part may ask for more cells than colours were given; the
    // extra cells take the last colour.
    const int colors = std::max(1, anim->cell_color_count);
    auto cellColor = [&](int i) { return anim->cell_colors + 3 * std::min(i, colors - 1); };

    FontInfo f = font ? *font : sentence_font;
    if (anim->glyph_size[0] >= 0) {
        f.setTateyokoMode(0);
        f.top[0] = toScript(anim->rect.x);
        f.top[1] = toScript(anim->rect.y);
        if (anim->single_line) f.setLineArea(static_cast<int>(std::strlen(anim->source_name) / 2 + 1));
        f.clear();
        for (int i = 0; i < 2; i++) {
            // Sizes come from scripts and save slots: a hostile one must
            // not overflow on its way into the font.
            const long long pitch = static_cast<long long>(f.pitch[i]) + anim->glyph_size[i] - f.font_size[i];
            f.pitch[i] = static_cast<int>(std::clamp<long long>(pitch, INT_MIN, INT_MAX));
            f.font_size[i] = anim->glyph_size[i];
        }
        if (anim->glyph_pitch >= 0) f.pitch[0] = anim->glyph_pitch;
        f.font = nullptr;
    }

    SDL_Rect extent = {0, 0, 0, 0};
    if (anim->tight_fit) {
        drawString(anim->source_name, cellColor(std::max(0, std::min(anim->cell_index, cells - 1))), &f, false,
                   nullptr, &extent, nullptr);
    }
    else {
        int cursor[2] = {f.cursor[0], f.cursor[1]};
        f.setXY(f.grid[0] - 1, f.grid[1] - 1);
        const int origin[2] = {0, 0};
        extent = f.calcUpdatedArea(origin, screen_scale_num, screen_scale_den);
        f.cursor[0] = cursor[0];
        f.cursor[1] = cursor[1];
    }
    if (font) {
        font->cursor[0] = f.cursor[0];
        font->cursor[1] = f.cursor[1];
    }

    anim->allocImage(static_cast<int>(std::min<long long>(static_cast<long long>(cells) * extent.w, INT_MAX)),
                     extent.h);
    if (!anim->image) return;
    anim->fill(0, 0, 0, 0);

    // Cells are drawn side by side into the whole picture, so the cell
    // offset of the record must not move them again meanwhile.
    const int shown_cell = anim->cell_index;
    anim->cell_index = 0;
    f.setRubyOnFlag(anim->ruby_enabled);
    f.top[0] = f.top[1] = 0;
    for (int i = 0; i < cells; i++) {
        f.clear();
        drawString(anim->source_name, cellColor(i), &f, false, nullptr, nullptr, anim);
        f.top[0] += toScript(anim->rect.w);
    }
    anim->cell_index = shown_cell;
}

int MorvaneLabel::toScript(int screen_value) const
{
    long long v = static_cast<long long>(screen_value) * screen_scale_den / screen_scale_num;
    return static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, v)));
}

SDL_Rect MorvaneLabel::absoluteRect(const AnimationInfo& anim) const
{
    SDL_Rect r = anim.rect;
    if (!anim.absolute) {
        long long x = r.x + static_cast<long long>(sentence_font.x()) * screen_scale_num / screen_scale_den;
        long long y = r.y + static_cast<long long>(sentence_font.y()) * screen_scale_num / screen_scale_den;
        r.x = static_cast<Sint16>(x < -32768 ? -32768 : (x > 32767 ? 32767 : x));
        r.y = static_cast<Sint16>(y < -32768 ? -32768 : (y > 32767 ? 32767 : y));
    }
    return r;
}

void MorvaneLabel::drawTaggedSurface(SDL_Surface* dst, AnimationInfo* anim, SDL_Rect& clip)
{
    if (!anim || !anim->image) return;
    SDL_Rect r = absoluteRect(*anim);
    if (anim->transformed)
        anim->blendOnSurface2(dst, r.x, r.y, clip, anim->alpha);
    else
        anim->blendOnSurface(dst, r.x, r.y, clip, anim->alpha);
}

int MorvaneLabel::estimateNextDuration(AnimationInfo* anim, SDL_Rect& rect, int minimum)
{
    if (anim->time_to_next_cell != 0) {
        if (minimum == -1 || anim->time_to_next_cell < minimum) minimum = anim->time_to_next_cell;
        return minimum;
    }
    int duration = 0;
    if (anim->cell_durations && anim->cell_index >= 0 && anim->cell_index < anim->cell_count)
        duration = anim->cell_durations[anim->cell_index];
    if (minimum == -1 || duration < minimum) minimum = duration;
    if (anim->proceedAnimation()) flushDirect(rect, refreshMode() | (show_click_cursor ? DRAW_CURSOR : 0));
    return minimum;
}

void MorvaneLabel::loadCursor(int no, const char* str, int x, int y, bool abs_flag)
{
    if (no < 0 || no > 1) return;
    AnimationInfo& cursor = click_cursors[no];
    cursor.setImageName(str);
    cursor.rect.x = static_cast<Sint16>(x);
    cursor.rect.y = static_cast<Sint16>(y);
    parseTaggedString(&cursor);
    setupAnimationInfo(&cursor);
    // Only a picture that was really read is logged (loading it logged it
    // already; a missing file must not pass `fchk`).
    if (filelog_flag && cursor.source_name && cursor.image)
        script_handler.findAndAddLog(script_handler.log_info[ScriptHandler::FILE_LOG], cursor.source_name, true);
    cursor.absolute = abs_flag;
    if (cursor.image)
        cursor.visible = true;
    else
        cursor.remove();
}
