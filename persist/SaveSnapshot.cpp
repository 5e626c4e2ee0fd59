// The snapshot of the game state in its 2.06 layout, and the reader of the
// layouts 2.00-2.06. Writer and reader walk the same items in the same
// order; items a version lacks are skipped by the reader.
//
// Coordinates are stored in script units and converted back on loading.
// Script positions are stored as offsets from the start of the script and
// as a line with a count of ':' into it; a snapshot whose positions do not
// fit the script now loaded is refused before anything is changed.
#include "engine/MorvaneLabel.h"
#include "graphics/ColorFilters.h"
#include "text/TextPage.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// A stack entry as stored: a call by its return offset, a loop by its
// variable, bounds and the offset of its body.
struct StoredNest {
    int kind;
    int offset;
    int var_no, to, step;
};

// Walks the nest block at file_io_pos from its last int back to its first,
// as only that direction tells a call (one positive int) from a loop (four
// ints ending in a non-positive one). Leaves file_io_pos after the block.
// False when the block does not fit the data or the script.
bool readNestBlock(MorvaneLabel& e, std::vector<StoredNest>* entries, const char** why)
{
    int count = e.readInt();
    if (count < 0 || count > (e.file_io_data_len - e.file_io_pos) / 4) {
        *why = "the subroutine stack is longer than the file";
        return false;
    }
    const int block = e.file_io_pos;
    const int script_length = e.script_handler.script_length;
    int n = count;
    std::vector<StoredNest> found;
    while (n > 0) {
        e.file_io_pos = block + 4 * (n - 1);
        int value = e.readInt();
        if (value > 0) {
            if (value > script_length) {
                *why = "a return position lies beyond the script";
                return false;
            }
            found.push_back({NestInfo::LABEL, value, 0, 0, 0});
            n -= 1;
            continue;
        }
        if (n < 4 || value == INT_MIN || -value > script_length) {
            *why = "a loop entry of the subroutine stack is damaged";
            return false;
        }
        StoredNest loop{NestInfo::FOR, -value, 0, 0, 0};
        e.file_io_pos = block + 4 * (n - 4);
        loop.var_no = e.readInt();
        loop.to = e.readInt();
        loop.step = e.readInt();
        found.push_back(loop);
        n -= 4;
    }
    if (static_cast<int>(found.size()) > ScriptParser::MAX_NEST_DEPTH) {
        *why = "the subroutine stack is deeper than any script can nest";
        return false;
    }
    e.file_io_pos = block + 4 * count;
    // Read from the top down; the caller wants the bottom first.
    if (entries) entries->assign(found.rbegin(), found.rend());
    return true;
}

}  // namespace

// ---- Writing ----

void MorvaneLabel::saveSaveFile2(bool write)
{
    ScriptHandler& h = script_handler;
    // Screen units to script units.
    auto S = [this](int v) { return static_cast<int>(static_cast<long long>(v) * screen_scale_den / screen_scale_num); };
    auto flag = [](bool b) { return b ? 1 : 0; };

    writeInt(1, write);
    writeInt(flag(sentence_font.bold), write);
    writeInt(flag(sentence_font.shadow), write);
    writeInt(0, write);
    writeInt(flag(rmenu_enabled), write);
    for (int i = 0; i < 3; i++) writeInt(sentence_font.color[i], write);
    writeStr(click_cursors[0].tagged_name, write);
    writeStr(click_cursors[1].tagged_name, write);
    writeInt(window_effect.effect, write);
    writeInt(window_effect.duration, write);
    writeStr(window_effect.anim.tagged_name, write);

    writeInt(sentence_font.top[0], write);
    writeInt(sentence_font.top[1], write);
    writeInt(sentence_font.grid[0], write);
    writeInt(sentence_font.grid[1], write);
    writeInt(sentence_font.font_size[0], write);
    writeInt(sentence_font.font_size[1], write);
    writeInt(sentence_font.pitch[0], write);
    writeInt(sentence_font.pitch[1], write);
    for (int i = 2; i >= 0; i--) writeChar(static_cast<char>(sentence_font.window_color[i]), write);
    writeChar(static_cast<char>(sentence_font.color_window ? 0 : 0xff), write);
    writeInt(sentence_font.wait_time, write);

    const SDL_Rect& w = window_background.rect;
    writeInt(S(w.x), write);
    writeInt(S(w.y), write);
    writeInt(S(w.w) + S(w.x) - 1, write);
    writeInt(S(w.h) + S(w.y) - 1, write);
    writeStr(window_background.tagged_name, write);

    writeInt(1 - flag(click_cursors[0].absolute), write);
    writeInt(1 - flag(click_cursors[1].absolute), write);
    writeInt(S(click_cursors[0].rect.x), write);
    writeInt(S(click_cursors[1].rect.x), write);
    writeInt(S(click_cursors[0].rect.y), write);
    writeInt(S(click_cursors[1].rect.y), write);

    writeStr(background_name, write);
    for (AnimationInfo& s : standing) writeStr(s.tagged_name, write);
    for (AnimationInfo& s : standing) writeInt(S(s.rect.x), write);
    for (AnimationInfo& s : standing) writeInt(S(s.rect.y), write);
    for (int i = 0; i < 3; i++) writeInt(0, write);
    for (int i = 0; i < 3; i++) writeInt(-1, write);

    for (int i = 0; i < MAX_SPRITE_NUM; i++) {
        AnimationInfo& s = sprites[i];
        writeStr(s.tagged_name, write);
        writeInt(S(s.rect.x), write);
        writeInt(S(s.rect.y), write);
        writeInt(flag(s.visible), write);
        writeInt(s.cell_index, write);
        writeInt(-1, write);
    }

    writeVariables(0, h.global_border, write);

    int nest_ints = 0;
    for (NestInfo* n = nest_root.next; n; n = n->next) nest_ints += n->kind == NestInfo::FOR ? 4 : 1;
    writeInt(nest_ints, write);
    for (NestInfo* n = nest_root.next; n; n = n->next) {
        int offset = h.getOffset(n->return_pos);
        if (n->kind == NestInfo::FOR) {
            writeInt(n->var_no, write);
            writeInt(n->to, write);
            writeInt(n->step, write);
            writeInt(-offset, write);
        }
        else {
            writeInt(offset, write);
        }
    }

    writeInt(flag(monochrome_flag), write);
    for (int i = 2; i >= 0; i--) writeInt(monochrome_color[i], write);
    writeInt(negative_mode, write);

    writeStr(midi_file_name, write);
    writeStr(wave_file_name, write);
    writeInt(current_cd_track, write);
    writeInt(flag(midi_play_loop_flag), write);
    writeInt(flag(wave_play_loop_flag), write);
    writeInt(flag(cd_play_loop_flag), write);
    writeInt(flag(music_play_loop_flag), write);
    writeInt(flag(music_save_flag), write);
    // Music played once is not brought back by a load.
    writeStr(music_save_flag ? music_file_name : nullptr, write);

    writeInt(erase_text_window_mode > 0 ? 1 : 0, write);
    writeInt(1, write);

    for (int i = 0; i < MAX_PARAM_NUM; i++) {
        AnimationInfo* b = bars[i];
        if (b && b->bar_value != 0) {
            writeInt(b->bar_value, write);
            writeInt(S(b->rect.x), write);
            writeInt(S(b->rect.y), write);
            writeInt(S(b->bar_max_width), write);
            writeInt(S(b->rect.h), write);
            writeInt(b->bar_max_value, write);
            for (int c = 2; c >= 0; c--) writeChar(static_cast<char>(b->fill_color[c]), write);
            writeChar(0, write);
        }
        else {
            writeInt(0, write);
            writeInt(-1, write);
            for (int k = 0; k < 5; k++) writeInt(0, write);
        }
    }
    for (int i = 0; i < MAX_PARAM_NUM; i++) {
        AnimationInfo* p = numbers[i];
        if (p && p->bar_value != 0) {
            writeInt(p->bar_value, write);
            writeInt(S(p->rect.x), write);
            writeInt(S(p->rect.y), write);
            writeInt(p->glyph_size[0], write);
            writeInt(p->glyph_size[1], write);
            for (int c = 2; c >= 0; c--) writeChar(static_cast<char>(p->cell_colors ? p->cell_colors[c] : 0), write);
            writeChar(0, write);
        }
        else {
            writeInt(0, write);
            writeInt(-1, write);
            for (int k = 0; k < 4; k++) writeInt(0, write);
        }
    }

    writeInt(1, write);
    writeInt(0, write);
    writeInt(1, write);
    writeStr(btndef_info.tagged_name, write);
    writeArrayVariable(write);
    writeInt(0, write);
    writeChar(erase_text_window_mode == 2 ? 1 : 0, write);
    for (int i = 0; i < 3; i++) writeChar(0, write);
    writeStr(loop_bgm_name[0], write);
    writeStr(loop_bgm_name[1], write);

    writeInt(flag(ruby_flag), write);
    writeInt(ruby_size[0], write);
    writeInt(ruby_size[1], write);
    writeStr(ruby_font_name, write);

    writeInt(0, write);
    for (int i = 0; i < MAX_SPRITE2_NUM; i++) {
        AnimationInfo& s = sprites2[i];
        writeStr(s.tagged_name, write);
        writeInt(S(s.rect.x), write);
        writeInt(S(s.rect.y), write);
        writeInt(s.scale_x, write);
        writeInt(s.scale_y, write);
        writeInt(s.rotation, write);
        writeInt(flag(s.visible), write);
        writeInt(s.alpha == 256 ? -1 : s.alpha, write);
        writeInt(s.saved_param, write);
    }
    writeInt(0, write);
    writeInt(0, write);
    writeInt(1, write);
    for (int i = 0; i < 4; i++) writeInt(0, write);
    writeChar(0, write);
    const int tail[5] = {0, 160, 320, 480, 480};
    for (int v : tail) writeInt(v, write);

    // The finished pages of the text log, oldest first: their texts, then
    // their tags. The current page is empty at a save point.
    int pages = 0;
    for (TextPage* p = oldest_page; p && p != current_page; p = p->next) pages++;
    writeInt(pages, write);
    for (TextPage* p = oldest_page; p && p != current_page; p = p->next) {
        for (int i = 0; i < p->length; i++) writeChar(p->text[i], write);
        writeChar(0, write);
    }
    writeInt(pages, write);
    for (TextPage* p = oldest_page; p && p != current_page; p = p->next) writeStr(p->tag, write);

    int line = current_label.start_line + current_line;
    writeInt(line, write);
    int colons = 0;
    if (!h.isText()) {
        const char* p = h.getAddressByLine(line);
        const char* end = h.getCurrent();
        if (h.isInScript(end))
            for (; p < end; p++)
                if (*p == ':') colons++;
    }
    writeInt(colons, write);
}

// ---- Checking and reading ----

bool MorvaneLabel::checkSaveFile2(int version, const char** why)
{
    const int start = file_io_pos;
    bool ok = true;
    char* scratch = nullptr;
    auto ints = [this](long long n) {
        for (; n > 0 && file_io_pos < file_io_data_len; n--) readInt();
    };
    auto bytes = [this](long long n) {
        for (; n > 0 && file_io_pos < file_io_data_len; n--) readChar();
    };
    auto strs = [&](long long n) {
        for (; n > 0 && file_io_pos < file_io_data_len; n--) readStr(&scratch);
    };

    ints(8);
    strs(2);
    ints(2);
    strs(1);
    ints(8);
    bytes(4);
    ints(5);
    strs(1);
    ints(6);
    strs(4);
    ints(9);
    if (version >= 203) ints(3);
    for (int i = 0; i < MAX_SPRITE_NUM && file_io_pos < file_io_data_len; i++) {
        strs(1);
        ints(version >= 203 ? 5 : 4);
    }
    for (int i = 0; i < script_handler.global_border && file_io_pos < file_io_data_len; i++) {
        ints(1);
        strs(1);
    }
    ok = readNestBlock(*this, nullptr, why);

    if (ok) {
        ints(5);
        strs(2);
        ints(6);
        strs(1);
        ints(2);
        bytes(28LL * MAX_PARAM_NUM + 24LL * MAX_PARAM_NUM);
        ints(3);
        strs(1);
        if (version >= 202) {
            long long elements = 0;
            for (ScriptHandler::ArrayVariable* a = script_handler.array_list; a; a = a->next)
                elements += static_cast<long long>(a->data.size());
            ints(elements);
        }
        ints(1);
        bytes(4);
        strs(2);
        if (version >= 201) {
            ints(3);
            strs(1);
        }
        if (version >= 204) {
            ints(1);
            for (int i = 0; i < MAX_SPRITE2_NUM && file_io_pos < file_io_data_len; i++) {
                strs(1);
                ints(8);
            }
            ints(2);
        }
        if (version >= 205) {
            ints(5);
            bytes(1);
        }
        else if (version == 204) {
            ints(4);
        }
        if (version >= 206) ints(5);

        int pages = readInt();
        for (int i = 0; i < pages && file_io_pos < file_io_data_len; i++) {
            strs(1);
            if (version == 203) bytes(1);
        }
        if (version >= 205) {
            int tags = readInt();
            strs(tags);
        }
        else if (version == 204) {
            ints(2);
        }

        // A truncated file reads line 0 here, which is as good a place as
        // any inside the script; a line outside it is not.
        int line = readInt();
        const ScriptHandler& h = script_handler;
        if (h.label_count < 1) {
            *why = "no script is loaded";
            ok = false;
        }
        else {
            const LabelEntry& first = h.label_table[0];
            const LabelEntry& last = h.label_table[static_cast<size_t>(h.label_count) - 1];
            if (line < first.start_line || line >= last.start_line + last.line_count) {
                *why = "the saved line lies outside the script";
                ok = false;
            }
        }
    }

    delete[] scratch;
    file_io_pos = start;
    return ok;
}

int MorvaneLabel::loadSaveFile2(int version)
{
    const char* why = nullptr;
    if (!checkSaveFile2(version, &why)) {
        std::fprintf(stderr, "can't load the save file: %s\n", why);
        return -1;
    }

    ScriptHandler& h = script_handler;
    // Script units to screen units, kept within what a rectangle can hold.
    auto toScreen = [this](long long u) {
        long long v = u * screen_scale_num / screen_scale_den;
        return static_cast<Sint16>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
    };
    auto toScreenSize = [this](long long u) {
        long long v = u * screen_scale_num / screen_scale_den;
        return static_cast<Uint16>(v < 0 ? 0 : v > 65535 ? 65535 : v);
    };
    auto readFlag = [this]() { return readInt() == 1; };
    auto skipInts = [this](int n) {
        for (; n > 0; n--) readInt();
    };
    char* text = nullptr;
    // Reads a tagged image string into the layer; true when one is stored.
    auto readTag = [&](AnimationInfo& layer) {
        readStr(&text);
        layer.setImageName(text);
        return text != nullptr;
    };
    auto setUp = [this](AnimationInfo& layer) {
        parseTaggedString(&layer);
        setupAnimationInfo(&layer);
    };

    deleteNestInfo();

    readInt();
    sentence_font.bold = readFlag();
    sentence_font.shadow = readFlag();
    readInt();
    rmenu_enabled = readFlag();
    for (int i = 0; i < 3; i++) sentence_font.color[i] = static_cast<unsigned char>(readInt());
    for (AnimationInfo& c : click_cursors) {
        c.remove();
        if (readTag(c)) {
            setUp(c);
            c.visible = c.image != nullptr;
        }
    }
    window_effect.effect = readInt();
    window_effect.duration = readInt();
    readTag(window_effect.anim);
    // The font is opened again when next used.
    sentence_font.clear();
    sentence_font.font = nullptr;

    sentence_font.top[0] = readInt();
    sentence_font.top[1] = readInt();
    sentence_font.grid[0] = readInt();
    sentence_font.grid[1] = readInt();
    sentence_font.font_size[0] = readInt();
    sentence_font.font_size[1] = readInt();
    sentence_font.pitch[0] = readInt();
    sentence_font.pitch[1] = readInt();
    for (int i = 2; i >= 0; i--) sentence_font.window_color[i] = static_cast<unsigned char>(readChar());
    sentence_font.color_window = readChar() == 0;
    sentence_font.wait_time = readInt();

    {
        long long x = readInt(), y = readInt();
        long long right = readInt(), bottom = readInt();
        SDL_Rect& w = window_background.rect;
        w.x = toScreen(x);
        w.y = toScreen(y);
        w.w = toScreenSize(right - x + 1);
        w.h = toScreenSize(bottom - y + 1);
    }
    readStr(&text);
    if (!sentence_font.color_window && text) {
        window_background.setImageName(text);
        setUp(window_background);
    }

    click_cursors[0].absolute = readInt() != 1;
    click_cursors[1].absolute = readInt() != 1;
    click_cursors[0].rect.x = toScreen(readInt());
    click_cursors[1].rect.x = toScreen(readInt());
    click_cursors[0].rect.y = toScreen(readInt());
    click_cursors[1].rect.y = toScreen(readInt());

    background.remove();
    readStr(&text);
    setStr(&background_name, text);
    createBackground();
    for (AnimationInfo& s : standing) {
        s.remove();
        if (readTag(s)) setUp(s);
    }
    for (AnimationInfo& s : standing) s.rect.x = toScreen(readInt());
    for (AnimationInfo& s : standing) s.rect.y = toScreen(readInt());
    skipInts(3);
    if (version >= 203) skipInts(3);

    for (int i = 0; i < MAX_SPRITE_NUM; i++) {
        AnimationInfo& s = sprites[i];
        s.remove();
        bool stored = readTag(s);
        if (stored) setUp(s);
        s.rect.x = toScreen(readInt());
        s.rect.y = toScreen(readInt());
        // A sprite without an image stays out of sight whatever was stored.
        s.visible = readFlag() && stored;
        s.cell_index = readInt();
        if (version >= 203) readInt();
    }

    readVariables(0, h.global_border);

    std::vector<StoredNest> nests;
    readNestBlock(*this, &nests, &why);
    for (const StoredNest& n : nests) {
        NestInfo* info = pushNest(n.kind);
        info->return_pos = h.getAddress(n.offset);
        info->var_no = n.var_no;
        info->to = n.to;
        info->step = n.step;
    }

    monochrome_flag = readFlag();
    for (int i = 2; i >= 0; i--) monochrome_color[i] = static_cast<Uint8>(readInt());
    buildMonochromeTable(monochrome_table, monochrome_color[0], monochrome_color[1], monochrome_color[2]);
    negative_mode = readInt();

    // What played before the load stops; what played at the save point
    // starts again.
    stopCommand();
    loopbgmstopCommand();
    stopAllDWAVE();
    readStr(&midi_file_name);
    readStr(&wave_file_name);
    int cd_track = readInt();
    if (cd_track >= 0) current_cd_track = cd_track;
    if (readInt() == 1) {
        current_cd_track = -2;
        midi_play_loop_flag = true;
        if (midi_file_name) playSound(midi_file_name, SOUND_MIDI, true, VOICE_CHANNEL);
    }
    wave_play_loop_flag = readFlag();
    if (wave_play_loop_flag && wave_file_name)
        playSound(wave_file_name, SOUND_WAVE | SOUND_OGG, true, MIX_WAVE_CHANNEL);
    cd_play_loop_flag = readFlag();
    if (current_cd_track >= 0) playCDAudio();
    music_play_loop_flag = readFlag();
    music_save_flag = readFlag();
    readStr(&music_file_name);
    if (music_file_name)
        playSound(music_file_name, SOUND_WAVE | SOUND_OGG_STREAMING | SOUND_MP3 | SOUND_MIDI, music_play_loop_flag,
                  MIX_BGM_CHANNEL);

    erase_text_window_mode = readInt();
    readInt();

    for (AnimationInfo*& b : bars) {
        delete b;
        b = nullptr;
    }
    for (AnimationInfo*& bar : bars) {
        int value = readInt();
        if (value == 0) {
            skipInts(6);
            continue;
        }
        AnimationInfo* b = new AnimationInfo();
        bar = b;
        b->cell_count = 1;
        b->transparency_mode = AnimationInfo::TRANSPARENCY_COPY;
        b->bar_value = value;
        b->rect.x = toScreen(readInt());
        b->rect.y = toScreen(readInt());
        b->bar_max_width = toScreenSize(readInt());
        b->rect.h = toScreenSize(readInt());
        b->bar_max_value = readInt();
        for (int c = 2; c >= 0; c--) b->fill_color[c] = static_cast<Uint8>(readChar());
        readChar();
        // A maximum of 0 would divide by zero; such a bar has no length.
        long long width = b->bar_max_value != 0
                              ? static_cast<long long>(b->bar_max_width) * b->bar_value / b->bar_max_value
                              : 0;
        if (b->bar_max_width > 0 && width > 0) {
            b->allocImage(static_cast<int>(width), b->rect.h);
            b->fill(b->fill_color[0], b->fill_color[1], b->fill_color[2], 255);
        }
    }

    for (AnimationInfo*& p : numbers) {
        delete p;
        p = nullptr;
    }
    for (AnimationInfo*& number : numbers) {
        int value = readInt();
        if (value == 0) {
            skipInts(5);
            continue;
        }
        AnimationInfo* p = new AnimationInfo();
        number = p;
        p->cell_count = 1;
        p->transparency_mode = AnimationInfo::TRANSPARENCY_TEXT;
        p->bar_value = value;
        p->rect.x = toScreen(readInt());
        p->rect.y = toScreen(readInt());
        p->glyph_size[0] = readInt();
        p->glyph_size[1] = readInt();
        p->cell_colors = new Uint8[3];
        for (int c = 2; c >= 0; c--) p->cell_colors[c] = static_cast<Uint8>(readChar());
        readChar();
        char digits[ScriptHandler::INTEGER_TEXT_SIZE];
        ScriptHandler::getStringFromInteger(digits, value, 3, false);
        setStr(&p->source_name, digits);
        setupAnimationInfo(p);
    }

    skipInts(3);
    btndef_info.remove();
    if (readTag(btndef_info)) {
        // Made as the btndef command makes it: buttons are cut from it by
        // plain copies.
        parseTaggedString(&btndef_info);
        btndef_info.transparency_mode = AnimationInfo::TRANSPARENCY_COPY;
        setupAnimationInfo(&btndef_info);
        if (btndef_info.image) SDL_SetAlpha(btndef_info.image, 0, SDL_ALPHA_OPAQUE);
    }
    if (version >= 202) readArrayVariable();
    readInt();
    if (readChar() == 1) erase_text_window_mode = 2;
    for (int i = 0; i < 3; i++) readChar();
    readStr(&loop_bgm_name[0]);
    readStr(&loop_bgm_name[1]);
    if (loop_bgm_name[0]) {
        // The loop part waits on its channel until the first part has ended.
        if (loop_bgm_name[1])
            playSound(loop_bgm_name[1], SOUND_PRELOAD | SOUND_WAVE | SOUND_OGG, false, MIX_LOOPBGM_CHANNEL1);
        playSound(loop_bgm_name[0], SOUND_WAVE | SOUND_OGG, false, MIX_LOOPBGM_CHANNEL0);
    }

    if (version >= 201) {
        ruby_flag = readFlag();
        ruby_size[0] = readInt();
        ruby_size[1] = readInt();
        readStr(&ruby_font_name);
        sentence_font.setRubyOnFlag(ruby_flag);
    }

    if (version >= 204) {
        readInt();
        for (int i = 0; i < MAX_SPRITE2_NUM; i++) {
            AnimationInfo& s = sprites2[i];
            s.remove();
            if (readTag(s)) setUp(s);
            s.rect.x = toScreen(readInt());
            s.rect.y = toScreen(readInt());
            s.scale_x = readInt();
            s.scale_y = readInt();
            s.rotation = readInt();
            s.visible = readFlag();
            int alpha = readInt();
            s.alpha = alpha == -1 ? 256 : alpha;
            s.saved_param = readInt();
            s.calcAffineMatrix();
        }
        skipInts(2);
    }
    if (version >= 205) {
        skipInts(5);
        readChar();
    }
    else if (version == 204) {
        skipInts(4);
    }
    if (version >= 206) skipInts(5);

    // The stored pages go into the ring from the current page on. A ring
    // keeps one page fewer than it has (the current one), so of more pages
    // than that the oldest are passed over.
    clearCurrentPage();
    oldest_page = current_page;
    const int ring_pages = text_pages ? text_pages->size() : 0;
    int pages = readInt();
    const int skipped = pages > ring_pages - 1 ? pages - std::max(ring_pages - 1, 0) : 0;
    for (int i = 0; i < pages && file_io_pos < file_io_data_len; i++) {
        const bool kept = i >= skipped && current_page;
        if (kept) clearCurrentPage();
        while (file_io_pos < file_io_data_len && file_io_buf[file_io_pos] != '\0') {
            if (kept) current_page->add(file_io_buf[file_io_pos]);
            file_io_pos++;
        }
        readChar();
        if (version == 203) readChar();
        if (kept) current_page = current_page->next;
    }
    clearCurrentPage();
    if (version >= 205) {
        int tags = readInt();
        TextPage* page = oldest_page;
        for (int i = 0; i < tags && file_io_pos < file_io_data_len; i++) {
            readStr(&text);
            if (i < skipped || !page || page == current_page) continue;
            page->setTag(text, text ? static_cast<int>(std::strlen(text)) : 0);
            page = page->next;
        }
    }
    else if (version == 204) {
        skipInts(2);
    }

    int line = readInt();
    int colons = readInt();
    current_label = h.getLabelByLine(line);
    current_line = line - current_label.start_line;
    char* p = h.getAddressByLine(line);
    char* end = h.getScriptEnd();
    // The colons counted on the saved line; none beyond it.
    for (; colons > 0 && p < end && *p != '\n'; p++)
        if (*p == ':') colons--;
    h.setCurrent(p);

    delete[] text;

    show_click_cursor = false;
    shelter_display_mode = DISPLAY_TEXT;
    display_mode = DISPLAY_TEXT;
    click_state = 0;
    wait_mode = 0;
    return 0;
}
