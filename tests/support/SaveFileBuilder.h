// Save slot files written by hand, byte by byte, in every layout the engine
// reads (2.00-2.06 and the 1.x layout), so that reading them is checked
// against files the engine's own writer did not make.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gametest {

// Little-endian bytes as the data-file buffer writes them.
class Bytes {
public:
    Bytes& i32(int v);
    Bytes& byte(int v);
    Bytes& str(const std::string& t);
    Bytes& ints(int count, int v);
    Bytes& raw(const std::string& b)
    {
        s_ += b;
        return *this;
    }
    const std::string& get() const { return s_; }

private:
    std::string s_;
};

// What a slot of the golden files holds; everything else is zero, empty or
// what the layout fixes. Coordinates are in script units.
struct SavedScene {
    int text_color[3] = {255, 255, 255};
    int font_size = 20;
    int grid[2] = {10, 3};
    int window[4] = {10, 20, 150, 100};  // x, y, w, h
    int number1 = 0;                      // %1
    std::string text3;                    // $3
    // Sprite 5 of the first layer.
    std::string sprite_tag;
    int sprite_x = 0, sprite_y = 0;
    bool sprite_visible = false;
    int sprite_alpha = -1;  // as stored: -1 is opaque
    int sprite_cell = 0;
    // Sprite 3 of the second layer (2.04 on).
    std::string sprite2_tag;
    int sprite2_rotation = 0;
    // Every element of the script's arrays (2.02 on): `array_elements` of
    // them, the first being `array0`, the others 0.
    int array_elements = 0;
    int array0 = 0;
    bool ruby = false;  // 2.01 on
    // Finished pages of the text log and their tags (tags 2.05 on).
    std::vector<std::string> pages;
    std::vector<std::string> page_tags;
    // 2.x: the script line to go on from.
    int line = 0;
    // 1.x: the label, the line in it (0 = the first after the label's line)
    // and an offset into that line.
    std::string label = "start";
    int label_line = 0;
    // 1.x: the text log as a grid of two-byte cells: each page is `rows`
    // strings of `columns` two-byte cells; the last page is the one being
    // read, and the text cursor (in cells) stands in it.
    std::vector<std::vector<std::string>> cell_pages;
    int cursor[2] = {0, 0};
};

// The slot: the five header bytes ("MRV", major, minor) and the snapshot of
// that version; for a version below 200 the 1.x layout.
std::string savedSlot(int version, const SavedScene& scene);

}  // namespace gametest
