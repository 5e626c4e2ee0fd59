// The save layout of the 1.x versions (and of headerless files that are not
// a 2.06 copy): a different shape from the 2.x walk, read into the same
// Snapshot record, which is then checked and applied like any other. Its
// text log is a grid of two-byte cells per page, the page being read last,
// and its script position a label name with a line and an offset.
#include "engine/MorvaneLabel.h"
#include "persist/Snapshot.h"

#include <algorithm>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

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

bool MorvaneLabel::readOldSnapshot(int version, Snapshot& snap, const char** why)
{
    ScriptHandler& h = script_handler;
    snap.layout = Snapshot::LAYOUT_1;
    snap.version = version;
    SaveSerializer s = SaveSerializer::reader(file_io_buf + file_io_pos, file_io_data_len - file_io_pos, version,
                                              SaveSerializer::Scale{screen_scale_num, screen_scale_den});
    auto integer = [&s]() {
        int v = 0;
        s.i32(v);
        return v;
    };
    auto byte = [&s]() {
        unsigned char c = 0;
        s.u8(c);
        return static_cast<int>(c);
    };
    auto string = [&s]() {
        std::string t;
        s.str(t);
        return t;
    };
    auto refuse = [why](const char* reason) {
        *why = reason;
        return false;
    };

    snap.old.tateyoko = version > 106 ? integer() : 0;

    // The text log: pages of columns x rows two-byte cells, the page being
    // read last. Every page has its four ints, so no more pages than that
    // can be there.
    int page_count = integer();
    if (page_count < 0 || page_count > s.remaining() / 16) return refuse("the text log is longer than the file");
    for (int page = 0; page < page_count; page++) {
        int columns = integer(), rows = integer();
        integer();
        integer();
        if (columns < 0 || rows < 0 || (columns > 0 && rows > s.remaining() / 2 / columns))
            return refuse("a text log page is larger than the file");
        // Vertical writing keeps one line per column.
        long long capacity = snap.old.tateyoko == 1 ? static_cast<long long>(columns) * (2LL * rows + 1)
                                                    : static_cast<long long>(rows) * (2LL * columns + 1);
        std::string text;
        int halves = 0;
        auto put = [&](char c) {
            if (static_cast<long long>(text.size()) < capacity) text.push_back(c);
        };
        for (long long cell = 0; cell < static_cast<long long>(columns) * rows; cell++) {
            int first = byte(), second = byte();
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

    integer();
    snap.font_size[0] = integer();
    snap.font_size[1] = version >= 100 ? integer() : snap.font_size[0];
    snap.top[0] = integer();
    snap.top[1] = integer();
    snap.grid[0] = integer();
    snap.grid[1] = integer();
    // Stored in cells; a hostile count must not overflow on doubling.
    for (int& c : snap.old.cursor) {
        long long cells = integer();
        c = static_cast<int>(std::clamp(cells * 2, static_cast<long long>(INT_MIN / 2 * 2),
                                        static_cast<long long>(INT_MAX / 2 * 2)));
    }
    snap.pitch[0] = integer();
    snap.pitch[1] = integer();
    snap.wait_time = integer();
    snap.bold = integer() == 1;
    snap.shadow = integer() == 1;
    snap.color_window = integer() == 1;

    for (int i = 0; i < 8; i++) integer();
    for (unsigned char& c : snap.window_color) c = static_cast<unsigned char>(integer());
    snap.window_tag = string();
    for (int& v : snap.window_rect) v = s.toScreen(integer());

    snap.old.click_state = integer();
    snap.old.line_in_progress = integer() == 1;
    if (version > 102) snap.erase_mode = integer();

    // The call stack: a label, a line in it and an offset per entry; the
    // last entry is where the script goes on.
    for (;;) {
        std::string name = string();
        int line = integer();
        long long offset = integer();
        if (version > 104) {
            offset += integer();
        }
        else if (version > 101) {
            integer();
        }
        integer();
        int more = byte();
        if (s.problem()) return refuse(s.problem());

        int index = -1;
        for (int i = 0; i < h.label_count; i++)
            if (sameName(h.label_table[static_cast<size_t>(i)].name, name)) index = i;
        if (index < 0) return refuse("a saved label is not in the script");
        const LabelEntry& label = h.label_table[static_cast<size_t>(index)];
        int breaks = 0;
        for (const char* p = label.header; p < label.start; p++)
            if (*p == '\n') breaks++;
        long long current = static_cast<long long>(line) + 2 - breaks;
        if (line < 0 || current < 0 || current >= label.line_count || offset < 0)
            return refuse("a saved line lies outside its label");
        char* p = label.header;
        char* end = h.getScriptEnd();
        for (long long n = current; n > 0 && p < end; n--) {
            char* lf = static_cast<char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            p = lf ? lf + 1 : end;
        }
        if (offset > end - p) return refuse("a saved position lies beyond the script");
        const int position = static_cast<int>(p + offset - h.script_text);
        if (more == 0) {
            snap.old.label_index = index;
            snap.old.current_line = static_cast<int>(current);
            snap.old.position = position;
            break;
        }
        if (static_cast<int>(snap.nests.size()) >= MAX_NEST_DEPTH || s.remaining() <= 0)
            return refuse("the call stack is damaged");
        snap.nests.push_back({NestInfo::LABEL, position, 0, 0, 0});
    }

    snap.old.wait_byte = byte();
    snap.variables.assign(200, Snapshot::Variable());
    for (Snapshot::Variable& v : snap.variables) {
        v.value = integer();
        v.text = string();
    }

    // From 1.01 on the filter's flag and tint are stored twice; the second
    // copy counts.
    snap.monochrome = byte() == 1;
    if (version >= 101) snap.monochrome = byte() == 1;
    for (unsigned char& c : snap.monochrome_color) c = static_cast<unsigned char>(byte());
    if (version >= 101) {
        for (unsigned char& c : snap.monochrome_color) c = static_cast<unsigned char>(byte());
        byte();
    }
    if (version > 103) snap.negative_mode = byte();

    for (unsigned char& c : snap.old.background_color) c = static_cast<unsigned char>(byte());
    snap.background_name = string();
    snap.old.plain_background = byte() == 0;

    for (Snapshot::Figure& f : snap.standing) f.tag = string();
    for (Snapshot::Sprite& sp : snap.sprites) {
        sp.visible = integer() == 1;
        sp.x = s.toScreen(integer());
        sp.y = s.toScreen(integer());
        sp.alpha = integer();
        sp.tag = string();
    }

    // A track of -2 means the name is a MIDI file's; otherwise it is the
    // music's, and the loop setting is the music's when there is one, else
    // the CD's.
    snap.cd_track = static_cast<signed char>(byte());
    const bool loop = byte() != 1;
    snap.midi_loop = snap.music_loop = snap.cd_loop = loop;
    if (snap.cd_track == -2)
        snap.midi_name = string();
    else
        snap.music_name = string();

    snap.rmenu_enabled = byte() == 1;
    snap.old.text_on = byte() == 1;
    if (s.problem()) return refuse(s.problem());

    // The page being read is cut at the cursor: the cursor's column on its
    // line.
    if (!snap.pages.empty()) {
        std::string& page = snap.pages.back();
        const bool vertical = snap.old.tateyoko == 1;
        long long line = vertical ? 0 : snap.old.cursor[1] / 2;
        long long column = vertical ? 0 : snap.old.cursor[0];
        if (vertical) {
            // Columns run from the right edge; the cursor's x counts them from there.
            line = (2LL * snap.grid[0] - 2 - snap.old.cursor[0]) / 2;
            column = snap.old.cursor[1];
        }
        size_t at = 0;
        for (long long l = 0; l < line && at < page.size(); l++) {
            size_t lf = page.find('\n', at);
            at = lf == std::string::npos ? page.size() : lf + 1;
        }
        at = std::min(page.size(), at + static_cast<size_t>(std::max(column, 0LL)));
        page.resize(at);
    }
    return true;
}
