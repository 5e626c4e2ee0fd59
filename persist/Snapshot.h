// A save snapshot as a plain record: everything a slot file holds, in the
// engine's units (screen coordinates, RGB colours, booleans), with no engine
// state behind it. A file is read whole into one, checked, and only then
// applied; writing captures one from the engine and walks it.
#pragma once

#include "persist/SaveSerializer.h"

#include <string>
#include <vector>

struct Snapshot {
    static const int SPRITES = 1000;
    static const int SPRITES2 = 256;
    static const int BARS = 100;
    static const int NUMBERS = 100;

    // The layout the snapshot came from: the 2.x walk or the 1.x reader.
    enum Layout { LAYOUT_2, LAYOUT_1 };
    Layout layout = LAYOUT_2;
    int version = 206;

    // ---- The text window ----
    bool bold = false, shadow = false;
    bool rmenu_enabled = true;
    unsigned char text_color[3] = {};
    std::string cursor_tag[2];
    int window_effect = 0, window_effect_duration = 0;
    std::string window_effect_tag;
    int top[2] = {}, grid[2] = {}, font_size[2] = {}, pitch[2] = {};
    unsigned char window_color[3] = {};
    bool color_window = false;
    int wait_time = 0;
    int window_rect[4] = {};  // x, y, w, h
    std::string window_tag;
    bool cursor_absolute[2] = {};
    int cursor_x[2] = {}, cursor_y[2] = {};
    int erase_mode = 1;

    // ---- Layers ----
    std::string background_name;
    struct Figure {
        std::string tag;
        int x = 0, y = 0;
    };
    Figure standing[3];
    struct Sprite {
        std::string tag;
        int x = 0, y = 0;
        bool visible = false;
        int cell_index = 0;
        int alpha = 256;
    };
    std::vector<Sprite> sprites = std::vector<Sprite>(SPRITES);
    bool has_sprites2 = false;
    struct Sprite2 {
        std::string tag;
        int x = 0, y = 0;
        int scale_x = 0, scale_y = 0, rotation = 0;
        bool visible = false;
        int alpha = 256;
        int saved_param = 0;
    };
    std::vector<Sprite2> sprites2 = std::vector<Sprite2>(SPRITES2);
    // A value of 0 is an absent bar or number.
    struct Bar {
        int value = 0, x = 0, y = 0, max_width = 0, h = 0, max_value = 0;
        unsigned char color[3] = {};
    };
    Bar bars[BARS];
    struct Number {
        int value = 0, x = 0, y = 0;
        int glyph_size[2] = {};
        unsigned char color[3] = {};
    };
    Number numbers[NUMBERS];
    std::string btndef_tag;
    bool monochrome = false;
    unsigned char monochrome_color[3] = {};
    int negative_mode = 0;

    // ---- Variables and the stack ----
    struct Variable {
        int value = 0;
        std::string text;
    };
    // Sized by the script before reading (the local variables, every
    // declared array's elements): a file of another script does not fit.
    std::vector<Variable> variables;
    bool has_arrays = false;
    std::vector<int> arrays;
    // Outermost first; offsets from the start of the script.
    struct Nest {
        int kind = 0;  // NestInfo::LABEL or NestInfo::FOR
        int offset = 0;
        int var_no = 0, to = 0, step = 0;
    };
    std::vector<Nest> nests;

    // ---- Sound ----
    std::string midi_name, wave_name, music_name;
    std::string loop_bgm[2];
    int cd_track = -1;
    bool midi_loop = false, wave_loop = false, cd_loop = false, music_loop = false, music_save = false;

    // ---- Ruby ----
    bool has_ruby = false;
    bool ruby_flag = false;
    int ruby_size[2] = {};
    std::string ruby_font;

    // ---- The text log: finished pages, oldest first ----
    std::vector<std::string> pages;
    bool has_page_tags = false;
    std::vector<std::string> page_tags;

    // ---- Where the script goes on: a line and the ':' before the position ----
    int line = 0;
    int colons = 0;

    // ---- What only the 1.x layout holds ----
    struct Old {
        int tateyoko = 0;
        int cursor[2] = {};
        int click_state = 0;
        bool line_in_progress = false;
        bool text_on = true;
        int wait_byte = 0;
        bool plain_background = false;
        unsigned char background_color[3] = {};
        // The position: a label of the table, the line counted from its
        // header, and the read position as an offset in the script.
        int label_index = -1;
        int current_line = 0;
        int position = 0;
        // The current page is the last of `pages`, cut at the cursor.
    } old;
};

// The 2.00-2.06 layout, item by item in file order (persist/SnapshotLayout.cpp).
void syncSnapshot(SaveSerializer& s, Snapshot& snap);
