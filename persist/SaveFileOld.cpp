// The save layout of the 1.x versions (and of headerless files that are not
// a 2.06 copy). Its text log is a grid of two-byte cells per page and its
// script position a label name with a line and an offset. The whole file is
// read and checked first and applied only when its positions fit the
// script, so a damaged file changes nothing.
#include "engine/MorvaneLabel.h"
#include "graphics/ColorFilters.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct OldCall {
    char* pos;  // the position plus its offset
};

struct OldSnapshot {
    int tateyoko = 0;
    std::vector<std::string> pages;
    int font_width = 0, font_height = 0;
    int top[2] = {}, grid[2] = {}, cursor[2] = {}, pitch[2] = {};
    int wait_time = 0;
    bool bold = false, shadow = false, color_window = false;
    unsigned char window_color[3] = {};
    std::string window_image;
    int window_rect[4] = {};
    int click_state = 0;
    int erase_mode = 1;
    std::vector<char*> returns;  // pushed calls, outermost first
    LabelEntry label;
    int line = 0;
    char* position = nullptr;
    int wait_byte = 0;
    std::vector<std::pair<int, std::string>> variables;
    std::string standing[3];
    struct Sprite {
        bool visible;
        int x, y, alpha;
        std::string tag;
    };
    std::vector<Sprite> sprites;
    bool monochrome = false;
    unsigned char monochrome_color[3] = {};
    int negative_mode = 0;
    unsigned char background_color[3] = {};
    std::string background_name;
    bool plain_background = false;
    int cd_track = -1;
    bool loop = false;
    std::string midi_name, music_name;
    bool rmenu_enabled = true;
    bool text_on = true;
};

std::string takeStr(MorvaneLabel& e)
{
    char* s = nullptr;
    e.readStr(&s);
    std::string out = s ? s : "";
    delete[] s;
    return out;
}

int byteAt(MorvaneLabel& e) { return static_cast<unsigned char>(e.readChar()); }

bool sameName(const char* a, const std::string& b)
{
    size_t n = std::strlen(a);
    if (n != b.size()) return false;
    for (size_t i = 0; i < n; i++)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

int MorvaneLabel::loadSaveFile1(int version)
{
    ScriptHandler& h = script_handler;
    OldSnapshot snap;
    const char* why = nullptr;
    auto remaining = [this]() { return file_io_data_len - file_io_pos; };

    snap.tateyoko = version > 106 ? readInt() : 0;

    // Text log: pages of columns x rows two-byte cells.
    // Every page has its four ints, so no more pages than that can be there.
    int page_count = readInt();
    if (page_count < 0 || page_count > remaining() / 16) why = "the text log is longer than the file";
    for (int page = 0; page < page_count && !why; page++) {
        int columns = readInt(), rows = readInt();
        readInt();
        readInt();
        if (columns < 0 || rows < 0 || (columns > 0 && rows > remaining() / 2 / columns)) {
            why = "a text log page is larger than the file";
            break;
        }
        // Vertical writing keeps one line per column.
        long long capacity = snap.tateyoko == 1 ? static_cast<long long>(columns) * (2LL * rows + 1)
                                                : static_cast<long long>(rows) * (2LL * columns + 1);
        std::string text;
        int halves = 0;
        auto put = [&](char c) {
            if (static_cast<long long>(text.size()) < capacity) text.push_back(c);
        };
        for (long long cell = 0; cell < static_cast<long long>(columns) * rows; cell++) {
            int first = byteAt(*this), second = byteAt(*this);
            if (first == 0x81 && second == 0x40) {
                halves += 2;
            }
            else {
                if (first != 0) {
                    put(static_cast<char>(first));
                    halves++;
                }
                if (second != 0 || first >= 0x80) {
                    put(static_cast<char>(second));
                    halves++;
                }
            }
            if (halves >= 2 * columns) {
                put('\n');
                halves = 0;
            }
        }
        snap.pages.push_back(text);
    }

    if (!why) {
        readInt();
        snap.font_width = readInt();
        snap.font_height = version >= 100 ? readInt() : snap.font_width;
        snap.top[0] = readInt();
        snap.top[1] = readInt();
        snap.grid[0] = readInt();
        snap.grid[1] = readInt();
        // Stored in cells; a hostile count must not overflow on doubling.
        for (int& c : snap.cursor) {
            long long cells = readInt();
            c = static_cast<int>(cells > INT_MAX / 2 ? INT_MAX / 2 * 2 : cells < INT_MIN / 2 ? INT_MIN / 2 * 2 : cells * 2);
        }
        snap.pitch[0] = readInt();
        snap.pitch[1] = readInt();
        snap.wait_time = readInt();
        snap.bold = readInt() == 1;
        snap.shadow = readInt() == 1;
        snap.color_window = readInt() == 1;

        for (int i = 0; i < 8; i++) readInt();
        snap.window_color[0] = static_cast<unsigned char>(readInt());
        snap.window_color[1] = static_cast<unsigned char>(readInt());
        snap.window_color[2] = static_cast<unsigned char>(readInt());
        snap.window_image = takeStr(*this);
        for (int& v : snap.window_rect) v = readInt();

        snap.click_state = readInt();
        readInt();  // the line-in-progress flag goes with the text display
        if (version > 102) snap.erase_mode = readInt();

        // The call stack: a label, a line in it and an offset per entry.
        while (!why) {
            std::string name = takeStr(*this);
            int line = readInt();
            long long offset = readInt();
            if (version > 104) {
                offset += readInt();
            }
            else if (version > 101) {
                readInt();
            }
            readInt();
            int more = byteAt(*this);

            int index = -1;
            for (int i = 0; i < h.label_count; i++)
                if (sameName(h.label_table[static_cast<size_t>(i)].name, name)) index = i;
            if (index < 0) {
                why = "a saved label is not in the script";
                break;
            }
            const LabelEntry& label = h.label_table[static_cast<size_t>(index)];
            int breaks = 0;
            for (const char* p = label.header; p < label.start; p++)
                if (*p == '\n') breaks++;
            long long current = static_cast<long long>(line) + 2 - breaks;
            if (line < 0 || current < 0 || current >= label.line_count || offset < 0) {
                why = "a saved line lies outside its label";
                break;
            }
            char* p = label.header;
            char* end = h.getScriptEnd();
            for (long long n = current; n > 0 && p < end; n--) {
                char* lf = static_cast<char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
                p = lf ? lf + 1 : end;
            }
            if (offset > end - p) {
                why = "a saved position lies beyond the script";
                break;
            }
            if (more == 0) {
                snap.label = label;
                snap.line = static_cast<int>(current);
                snap.position = p + offset;
                break;
            }
            if (static_cast<int>(snap.returns.size()) >= MAX_NEST_DEPTH || remaining() <= 0) {
                why = "the call stack is damaged";
                break;
            }
            snap.returns.push_back(p + offset);
        }
    }

    if (why) {
        std::fprintf(stderr, "can't load the save file: %s\n", why);
        return -1;
    }

    snap.wait_byte = byteAt(*this);
    for (int i = 0; i < 200; i++) {
        int value = readInt();
        snap.variables.emplace_back(value, takeStr(*this));
    }

    // From 1.01 on the filter's flag and tint are stored twice; the second
    // copy counts.
    snap.monochrome = byteAt(*this) == 1;
    if (version >= 101) snap.monochrome = byteAt(*this) == 1;
    for (unsigned char& c : snap.monochrome_color) c = static_cast<unsigned char>(byteAt(*this));
    if (version >= 101) {
        for (unsigned char& c : snap.monochrome_color) c = static_cast<unsigned char>(byteAt(*this));
        readChar();
    }
    if (version > 103) snap.negative_mode = byteAt(*this);

    for (unsigned char& c : snap.background_color) c = static_cast<unsigned char>(byteAt(*this));
    snap.background_name = takeStr(*this);
    snap.plain_background = byteAt(*this) == 0;

    for (std::string& s : snap.standing) s = takeStr(*this);
    for (int i = 0; i < MAX_SPRITE_NUM; i++) {
        OldSnapshot::Sprite s;
        s.visible = readInt() == 1;
        s.x = readInt();
        s.y = readInt();
        s.alpha = readInt();
        s.tag = takeStr(*this);
        snap.sprites.push_back(s);
    }

    // A track of -2 means the name is a MIDI file's; otherwise it is the
    // music's, and the loop setting is the music's when there is one, else
    // the CD's.
    snap.cd_track = static_cast<signed char>(readChar());
    snap.loop = byteAt(*this) != 1;
    if (snap.cd_track == -2)
        snap.midi_name = takeStr(*this);
    else
        snap.music_name = takeStr(*this);

    snap.rmenu_enabled = byteAt(*this) == 1;
    snap.text_on = byteAt(*this) == 1;

    // ---- Everything read and checked: the state is replaced. ----
    auto toScreen = [this](long long u) {
        long long v = u * screen_scale_num / screen_scale_den;
        return static_cast<Sint16>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
    };
    auto toScreenSize = [this](long long u) {
        long long v = u * screen_scale_num / screen_scale_den;
        return static_cast<Uint16>(v < 0 ? 0 : v > 65535 ? 65535 : v);
    };

    deleteNestInfo();
    sentence_font.setTateyokoMode(snap.tateyoko);
    // The pages of the text log (the current one cut at the cursor) are put
    // into the ring here with the text display.
    sentence_font.font_size[0] = snap.font_width;
    sentence_font.font_size[1] = snap.font_height;
    for (int i = 0; i < 2; i++) {
        sentence_font.top[i] = snap.top[i];
        sentence_font.grid[i] = snap.grid[i];
        sentence_font.cursor[i] = snap.cursor[i];
        sentence_font.pitch[i] = snap.pitch[i];
    }
    sentence_font.wait_time = snap.wait_time;
    sentence_font.bold = snap.bold;
    sentence_font.shadow = snap.shadow;
    sentence_font.color_window = snap.color_window;
    for (int i = 0; i < 3; i++) sentence_font.window_color[i] = snap.window_color[i];
    window_background.remove();
    window_background.rect.x = toScreen(snap.window_rect[0]);
    window_background.rect.y = toScreen(snap.window_rect[1]);
    window_background.rect.w = toScreenSize(snap.window_rect[2]);
    window_background.rect.h = toScreenSize(snap.window_rect[3]);
    if (!snap.color_window && !snap.window_image.empty()) {
        window_background.setImageName(snap.window_image.c_str());
        parseTaggedString(&window_background);
        setupAnimationInfo(&window_background);
    }
    sentence_font.font = nullptr;

    click_state = snap.click_state;
    erase_text_window_mode = snap.erase_mode;

    for (char* pos : snap.returns) pushNest(NestInfo::LABEL)->return_pos = pos;
    current_label = snap.label;
    current_line = snap.line;
    h.setCurrent(snap.position);

    for (int i = 0; i < 200; i++) {
        ScriptHandler::VariableData* v = h.getVariableData(i);
        v->value = snap.variables[static_cast<size_t>(i)].first;
        setStr(&v->text, snap.variables[static_cast<size_t>(i)].second.empty()
                             ? nullptr
                             : snap.variables[static_cast<size_t>(i)].second.c_str());
    }

    monochrome_flag = snap.monochrome;
    for (int i = 0; i < 3; i++) monochrome_color[i] = snap.monochrome_color[i];
    buildMonochromeTable(monochrome_table, monochrome_color[0], monochrome_color[1], monochrome_color[2]);
    negative_mode = snap.negative_mode;

    background.remove();
    setStr(&background_name, snap.background_name.empty() ? nullptr : snap.background_name.c_str());
    createBackground();
    if (snap.plain_background)
        makeColorBackground(background, screen_width, screen_height, snap.background_color[0],
                            snap.background_color[1], snap.background_color[2]);

    for (int k = 0; k < STANDING_NUM; k++) {
        AnimationInfo& figure = standing[k];
        figure.remove();
        if (snap.standing[k].empty()) continue;
        figure.setImageName(snap.standing[k].c_str());
        parseTaggedString(&figure);
        setupAnimationInfo(&figure);
        // Standing on the underline, centred on its quarter of the screen.
        long long y = static_cast<long long>(underline_value) - figure.rect.h + 1;
        figure.rect.x = static_cast<Sint16>(screen_width * (k + 1) / 4 - figure.rect.w / 2);
        figure.rect.y = static_cast<Sint16>(y < -32768 ? -32768 : y > 32767 ? 32767 : y);
        figure.visible = figure.image != nullptr;
    }
    for (int i = 0; i < MAX_SPRITE_NUM; i++) {
        AnimationInfo& s = sprites[i];
        const OldSnapshot::Sprite& stored = snap.sprites[static_cast<size_t>(i)];
        s.remove();
        s.rect.x = toScreen(stored.x);
        s.rect.y = toScreen(stored.y);
        s.alpha = stored.alpha;
        s.visible = stored.visible && !stored.tag.empty();
        if (!stored.tag.empty()) {
            s.setImageName(stored.tag.c_str());
            parseTaggedString(&s);
            setupAnimationInfo(&s);
        }
    }

    stopCommand();
    loopbgmstopCommand();
    stopAllDWAVE();
    if (snap.cd_track == -2) {
        setStr(&midi_file_name, snap.midi_name.empty() ? nullptr : snap.midi_name.c_str());
        midi_play_loop_flag = snap.loop;
    }
    else {
        current_cd_track = snap.cd_track;
        if (!snap.music_name.empty()) {
            setStr(&music_file_name, snap.music_name.c_str());
            music_play_loop_flag = snap.loop;
        }
        else {
            cd_play_loop_flag = snap.loop;
        }
    }
    if (midi_play_loop_flag && midi_file_name) {
        playSound(midi_file_name, SOUND_MIDI, true, VOICE_CHANNEL);
    }
    else if (music_play_loop_flag && music_file_name) {
        playSound(music_file_name, SOUND_WAVE | SOUND_OGG_STREAMING | SOUND_MP3 | SOUND_MIDI, true,
                  MIX_BGM_CHANNEL);
    }
    else if (current_cd_track >= 0) {
        playCDAudio();
    }

    rmenu_enabled = snap.rmenu_enabled;
    text_on = snap.text_on;

    // The pages of the old text grid are not put into the ring; the window
    // is drawn from the current page as it stands.
    restoreTextBuffer();
    lookback_end_page = current_page;
    sentence_char_count = 0;
    shelter_display_mode = DISPLAY_TEXT;
    display_mode = DISPLAY_TEXT;
    int mode = snap.wait_byte;
    if (mode & 2)
        mode = 0;
    else if (mode & 16)
        mode &= ~16;
    else
        mode |= WAIT_TIMER;
    if (mode & WAIT_INPUT) mode |= WAIT_TEXT;
    wait_mode = mode;
    show_click_cursor = click_state != 0;
    return 0;
}
