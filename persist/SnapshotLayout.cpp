// The snapshot layout of the versions 2.00-2.06, written as 2.06: every item
// once, in file order, with the version it starts in (and, where an older
// layout held something else, the version it ends in) and the conversion of
// its stored value. Counting, writing and reading all run this walk.
#include "persist/Snapshot.h"

#include <climits>

namespace {

const SaveVersions V201 = saveSince(201);
const SaveVersions V202 = saveSince(202);
const SaveVersions V203 = saveSince(203);
const SaveVersions V204 = saveSince(204);
const SaveVersions V205 = saveSince(205);
const SaveVersions V206 = saveSince(206);
const SaveVersions ONLY_203 = saveOnly(203);
const SaveVersions ONLY_204 = saveOnly(204);

// A colour byte held in an int.
void byteAsInt(SaveSerializer& s, unsigned char& c)
{
    int v = c;
    s.i32(v);
    if (s.reading()) c = static_cast<unsigned char>(v);
}

// The window rectangle: its corner, then its right and bottom edges.
void windowEdges(SaveSerializer& s, int rect[4])
{
    int x = s.toScript(rect[0]), y = s.toScript(rect[1]);
    int right = s.toScript(rect[2]) + x - 1, bottom = s.toScript(rect[3]) + y - 1;
    s.i32(x);
    s.i32(y);
    s.i32(right);
    s.i32(bottom);
    if (!s.reading()) return;
    rect[0] = s.toScreen(x);
    rect[1] = s.toScreen(y);
    rect[2] = s.toScreen(static_cast<long long>(right) - x + 1);
    rect[3] = s.toScreen(static_cast<long long>(bottom) - y + 1);
}

void sprite(SaveSerializer& s, Snapshot::Sprite& sp)
{
    s.str(sp.tag);
    s.scaled(sp.x);
    s.scaled(sp.y);
    s.flag(sp.visible);
    s.i32(sp.cell_index);
    // Other writers put -1 here: opaque.
    int alpha = sp.alpha == 256 ? -1 : sp.alpha;
    s.i32(alpha, V203);
    if (s.reading() && s.has(V203)) sp.alpha = alpha == -1 ? 256 : alpha;
}

void sprite2(SaveSerializer& s, Snapshot::Sprite2& sp)
{
    s.str(sp.tag);
    s.scaled(sp.x);
    s.scaled(sp.y);
    s.i32(sp.scale_x);
    s.i32(sp.scale_y);
    s.i32(sp.rotation);
    s.flag(sp.visible);
    int alpha = sp.alpha == 256 ? -1 : sp.alpha;
    s.i32(alpha);
    if (s.reading()) sp.alpha = alpha == -1 ? 256 : alpha;
    s.i32(sp.saved_param);
}

// 28 bytes present or absent.
void bar(SaveSerializer& s, Snapshot::Bar& b)
{
    s.i32(b.value);
    if (b.value == 0) {
        s.constant(-1);
        for (int i = 0; i < 5; i++) s.constant(0);
        return;
    }
    s.scaled(b.x);
    s.scaled(b.y);
    s.scaled(b.max_width);
    s.scaled(b.h);
    s.i32(b.max_value);
    s.colorBytesReversed(b.color);
    s.constantByte(0);
}

// 24 bytes present or absent; the glyph size is not converted.
void number(SaveSerializer& s, Snapshot::Number& n)
{
    s.i32(n.value);
    if (n.value == 0) {
        s.constant(-1);
        for (int i = 0; i < 4; i++) s.constant(0);
        return;
    }
    s.scaled(n.x);
    s.scaled(n.y);
    s.i32(n.glyph_size[0]);
    s.i32(n.glyph_size[1]);
    s.colorBytesReversed(n.color);
    s.constantByte(0);
}

// The count of ints, then the entries from the bottom of the stack: a call
// is its (positive) return offset, a loop its variable, bound, step and the
// negated offset of its body. Only read from the end can a call be told
// from the last int of a loop.
void nestStack(SaveSerializer& s, std::vector<Snapshot::Nest>& nests)
{
    if (!s.reading()) {
        int count = 0;
        for (const Snapshot::Nest& n : nests) count += n.kind == 1 ? 4 : 1;
        s.i32(count);
        for (const Snapshot::Nest& n : nests) {
            if (n.kind == 1) {
                int var_no = n.var_no, to = n.to, step = n.step;
                s.i32(var_no);
                s.i32(to);
                s.i32(step);
                s.constant(-n.offset);
            }
            else {
                s.constant(n.offset);
            }
        }
        return;
    }
    int count = 0;
    s.i32(count);
    if (count < 0 || count > s.remaining() / 4) {
        s.fail("the subroutine stack is longer than the file");
        return;
    }
    std::vector<int> ints(static_cast<size_t>(count));
    for (int& v : ints) s.i32(v);
    std::vector<Snapshot::Nest> top_first;
    for (int n = count; n > 0;) {
        const int last = ints[static_cast<size_t>(n - 1)];
        if (last > 0) {
            top_first.push_back({0, last, 0, 0, 0});
            n -= 1;
            continue;
        }
        if (n < 4 || last == INT_MIN) {
            s.fail("a loop entry of the subroutine stack is damaged");
            return;
        }
        const int* loop = &ints[static_cast<size_t>(n - 4)];
        top_first.push_back({1, -last, loop[0], loop[1], loop[2]});
        n -= 4;
    }
    nests.assign(top_first.rbegin(), top_first.rend());
}

// Each page's text and a NUL (a 2.03 file has one byte more after each),
// then from 2.05 the count again and each page's tag.
void textLog(SaveSerializer& s, Snapshot& snap)
{
    int pages = static_cast<int>(snap.pages.size());
    s.i32(pages);
    if (s.reading()) {
        // Every page takes at least its NUL.
        if (pages < 0 || pages > s.remaining()) {
            s.fail("the text log is longer than the file");
            return;
        }
        snap.pages.assign(static_cast<size_t>(pages), std::string());
    }
    for (std::string& page : snap.pages) {
        s.str(page);
        s.constantByte(0, ONLY_203);
    }

    snap.has_page_tags = s.has(V205);
    int tags = static_cast<int>(snap.page_tags.size());
    s.i32(tags, V205);
    if (s.reading() && s.has(V205)) {
        if (tags < 0 || tags > s.remaining()) {
            s.fail("the text log is longer than the file");
            return;
        }
        snap.page_tags.assign(static_cast<size_t>(tags), std::string());
    }
    for (std::string& tag : snap.page_tags) s.str(tag, V205);
    s.constant(0, ONLY_204);
    s.constant(0, ONLY_204);
}

}  // namespace

void syncSnapshot(SaveSerializer& s, Snapshot& snap)
{
    s.constant(1);
    s.flag(snap.bold);
    s.flag(snap.shadow);
    s.constant(0);
    s.flag(snap.rmenu_enabled);
    for (unsigned char& c : snap.text_color) byteAsInt(s, c);
    s.str(snap.cursor_tag[0]);
    s.str(snap.cursor_tag[1]);
    s.i32(snap.window_effect);
    s.i32(snap.window_effect_duration);
    s.str(snap.window_effect_tag);

    s.i32(snap.top[0]);
    s.i32(snap.top[1]);
    s.i32(snap.grid[0]);
    s.i32(snap.grid[1]);
    s.i32(snap.font_size[0]);
    s.i32(snap.font_size[1]);
    s.i32(snap.pitch[0]);
    s.i32(snap.pitch[1]);
    s.colorBytesReversed(snap.window_color);
    unsigned char color_window = snap.color_window ? 0 : 0xff;
    s.u8(color_window);
    if (s.reading()) snap.color_window = color_window == 0;
    s.i32(snap.wait_time);
    windowEdges(s, snap.window_rect);
    s.str(snap.window_tag);

    // Stored as 1 for a cursor drawn relative to the text.
    for (bool& absolute : snap.cursor_absolute) {
        int relative = absolute ? 0 : 1;
        s.i32(relative);
        if (s.reading()) absolute = relative != 1;
    }
    s.scaled(snap.cursor_x[0]);
    s.scaled(snap.cursor_x[1]);
    s.scaled(snap.cursor_y[0]);
    s.scaled(snap.cursor_y[1]);

    s.str(snap.background_name);
    for (Snapshot::Figure& f : snap.standing) s.str(f.tag);
    for (Snapshot::Figure& f : snap.standing) s.scaled(f.x);
    for (Snapshot::Figure& f : snap.standing) s.scaled(f.y);
    for (int i = 0; i < 3; i++) s.constant(0);
    for (int i = 0; i < 3; i++) s.constant(-1, V203);

    for (Snapshot::Sprite& sp : snap.sprites) sprite(s, sp);

    for (Snapshot::Variable& v : snap.variables) {
        s.i32(v.value);
        s.str(v.text);
    }
    nestStack(s, snap.nests);

    s.flag(snap.monochrome);
    s.colorIntsReversed(snap.monochrome_color);
    s.i32(snap.negative_mode);

    s.str(snap.midi_name);
    s.str(snap.wave_name);
    s.i32(snap.cd_track);
    s.flag(snap.midi_loop);
    s.flag(snap.wave_loop);
    s.flag(snap.cd_loop);
    s.flag(snap.music_loop);
    s.flag(snap.music_save);
    s.str(snap.music_name);

    // The erase mode: here whether it is on, further on whether it is 2.
    int erase = snap.erase_mode > 0 ? 1 : 0;
    s.i32(erase);
    if (s.reading()) snap.erase_mode = erase;
    s.constant(1);

    for (Snapshot::Bar& b : snap.bars) bar(s, b);
    for (Snapshot::Number& n : snap.numbers) number(s, n);

    s.constant(1);
    s.constant(0);
    s.constant(1);
    s.str(snap.btndef_tag);
    snap.has_arrays = s.has(V202);
    for (int& v : snap.arrays) s.i32(v, V202);
    s.constant(0);
    unsigned char erase2 = snap.erase_mode == 2 ? 1 : 0;
    s.u8(erase2);
    if (s.reading() && erase2 == 1) snap.erase_mode = 2;
    for (int i = 0; i < 3; i++) s.constantByte(0);
    s.str(snap.loop_bgm[0]);
    s.str(snap.loop_bgm[1]);

    snap.has_ruby = s.has(V201);
    s.flag(snap.ruby_flag, V201);
    s.i32(snap.ruby_size[0], V201);
    s.i32(snap.ruby_size[1], V201);
    s.str(snap.ruby_font, V201);

    snap.has_sprites2 = s.has(V204);
    s.constant(0, V204);
    if (s.has(V204))
        for (Snapshot::Sprite2& sp : snap.sprites2) sprite2(s, sp);
    s.constant(0, V204);
    s.constant(0, V204);
    s.constant(1, V205);
    for (int i = 0; i < 4; i++) s.constant(0, V205);
    s.constantByte(0, V205);
    for (int i = 0; i < 4; i++) s.constant(0, ONLY_204);
    for (int v : {0, 160, 320, 480, 480}) s.constant(v, V206);

    textLog(s, snap);

    s.i32(snap.line);
    s.i32(snap.colons);
}
