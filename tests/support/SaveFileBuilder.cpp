/*
 * Writes a save slot field by field from a SavedScene, in the layout that the version number
 * selects. savedSlot puts down the header and hands the same Bytes to snapshot2 from version 200
 * on, or to snapshot1 below it; each appends to the buffer in file order. Apart from the counts
 * before some lists nothing in the stream names or delimits a field, so the order and width of
 * every write matter, and one left out shifts all that follows.
 */
#include "tests/support/SaveFileBuilder.h"

namespace gametest {

Bytes& Bytes::i32(int v)
{
    // Going through unsigned keeps the shifts well defined for negative values; 258 is written as
    // 02 01 00 00 and -1 as four ff bytes.
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; i++) s_.push_back(static_cast<char>((u >> (8 * i)) & 0xff));
    return *this;
}

Bytes& Bytes::byte(int v)
{
    s_.push_back(static_cast<char>(v));
    return *this;
}

Bytes& Bytes::str(const std::string& t)
{
    // The closing zero is written for an empty text too, so str("") still takes one byte.
    s_ += t;
    s_.push_back('\0');
    return *this;
}

Bytes& Bytes::ints(int count, int v)
{
    for (int i = 0; i < count; i++) i32(v);
    return *this;
}

namespace {

// The places in the sprite tables where the scene's two sprites go; the other entries are written
// as unused.
const int SPRITE = 5;
const int SPRITE2 = 3;

void snapshot2(Bytes& b, int version, const SavedScene& c)
{
    b.i32(1).i32(0).i32(0).i32(0).i32(1);
    b.i32(c.text_color[0]).i32(c.text_color[1]).i32(c.text_color[2]);
    b.str("").str("");                      // click cursors
    b.i32(0).i32(0).str("");                // window effect
    b.i32(8).i32(16).i32(c.grid[0]).i32(c.grid[1]);
    b.i32(c.font_size).i32(c.font_size).i32(c.font_size + 2).i32(c.font_size + 2);
    b.byte(0).byte(0).byte(0).byte(0xff);   // window colour, no colour window
    b.i32(0);                               // wait time
    b.i32(c.window[0]).i32(c.window[1]);
    // The 2.x layout stores the window's last pixel, not its size: x 10 and width 150 give 159, y
    // 20 and height 100 give 119.
    b.i32(c.window[0] + c.window[2] - 1).i32(c.window[1] + c.window[3] - 1);
    b.str("");                              // window image
    b.i32(1).i32(1).ints(4, 0);             // cursors relative, at 0
    b.str("");                              // background
    b.str("").str("").str("").ints(6, 0);   // standing figures
    b.ints(3, 0);
    if (version >= 203) b.ints(3, -1);
    // All 1000 entries are written whether used or not; an unused one takes 17 bytes (an empty tag
    // and four numbers), and 21 from 2.03 on with its alpha.
    for (int i = 0; i < 1000; i++) {
        if (i == SPRITE)
            b.str(c.sprite_tag).i32(c.sprite_x).i32(c.sprite_y).i32(c.sprite_visible ? 1 : 0).i32(c.sprite_cell);
        else
            b.str("").ints(4, 0);
        if (version >= 203) b.i32(i == SPRITE ? c.sprite_alpha : -1);
    }
    // Numbers and texts alternate, one pair for each variable, so %1 and $3 land in different
    // pairs.
    for (int i = 0; i < 200; i++) b.i32(i == 1 ? c.number1 : 0).str(i == 3 ? c.text3 : "");
    b.i32(0);                               // an empty stack
    b.ints(5, 0);                           // filters
    b.str("").str("").i32(-1).ints(5, 0).str("");  // sound
    b.i32(0).i32(1);                        // erase mode off
    for (int i = 0; i < 100; i++) b.i32(0).i32(-1).ints(5, 0);  // bars
    for (int i = 0; i < 100; i++) b.i32(0).i32(-1).ints(4, 0);  // numbers
    b.i32(1).i32(0).i32(1).str("");         // button image
    if (version >= 202)
        for (int i = 0; i < c.array_elements; i++) b.i32(i == 0 ? c.array0 : 0);
    b.i32(0).byte(0).byte(0).byte(0).byte(0);
    b.str("").str("");                      // loop BGM
    if (version >= 201) b.i32(c.ruby ? 1 : 0).i32(10).i32(10).str("");
    if (version >= 204) {
        b.i32(0);
        // Used and unused entries both hold a tag and eight numbers; a field added to one branch
        // has to be added to the other.
        for (int i = 0; i < 256; i++) {
            if (i == SPRITE2)
                b.str(c.sprite2_tag).i32(0).i32(0).i32(100).i32(100).i32(c.sprite2_rotation).i32(1).i32(-1).i32(0);
            else
                b.str("").ints(8, 0);
        }
        b.i32(0).i32(0);
    }
    // From 2.05 on this block has a leading 1 and a closing byte around the four zeros that 2.04
    // writes alone.
    if (version >= 205)
        b.i32(1).ints(4, 0).byte(0);
    else if (version == 204)
        b.ints(4, 0);
    if (version >= 206) b.i32(0).i32(160).i32(320).i32(480).i32(480);
    b.i32(static_cast<int>(c.pages.size()));
    for (const std::string& page : c.pages) {
        b.str(page);
        // Only 2.03 has this byte after each page; neither older nor newer layouts write it.
        if (version == 203) b.byte(0);
    }
    if (version >= 205) {
        // The tags carry their own count, so it may differ from the number of pages.
        b.i32(static_cast<int>(c.page_tags.size()));
        for (const std::string& tag : c.page_tags) b.str(tag);
    }
    else if (version == 204) {
        b.i32(0).i32(0);
    }
    b.i32(c.line).i32(0);
}

// The gates mix > and >=, so read them by number: "> 102" starts with 1.03, while ">= 101" takes
// in 1.01 itself.
void snapshot1(Bytes& b, int version, const SavedScene& c)
{
    if (version > 106) b.i32(0);            // horizontal writing
    b.i32(static_cast<int>(c.cell_pages.size()));
    for (const std::vector<std::string>& rows : c.cell_pages) {
        // A cell is two bytes, so a first row of 8 bytes makes 4 columns. The rows go out raw with
        // no terminator, so each row of a page must be as long as its first.
        const int columns = rows.empty() ? 0 : static_cast<int>(rows[0].size() / 2);
        b.i32(columns).i32(static_cast<int>(rows.size())).i32(0).i32(0);
        for (const std::string& row : rows) b.raw(row);
    }
    b.i32(0).i32(c.font_size);
    if (version >= 100) b.i32(c.font_size);
    b.i32(8).i32(16).i32(c.grid[0]).i32(c.grid[1]);
    b.i32(c.cursor[0]).i32(c.cursor[1]);
    b.i32(c.font_size + 2).i32(c.font_size + 2);
    b.i32(0).i32(0).i32(0).i32(0);          // wait time, bold, shadow, no colour window
    b.ints(8, 0).i32(0).i32(0).i32(0);      // window colour
    b.str("");
    // Stored as x, y, width and height, unlike the corner pair in the 2.x layout.
    for (int v : c.window) b.i32(v);
    b.i32(0).i32(0);                        // click state, line in progress
    if (version > 102) b.i32(1);            // erase mode
    b.str(c.label).i32(c.label_line).i32(0);
    if (version > 101) b.i32(0);
    b.i32(0).byte(0);                       // the last (and only) entry
    b.byte(0);                              // wait mode
    for (int i = 0; i < 200; i++) b.i32(i == 1 ? c.number1 : 0).str(i == 3 ? c.text3 : "");
    b.byte(0);
    if (version >= 101) b.byte(0);
    b.byte(0).byte(0).byte(0);
    if (version >= 101) b.byte(0).byte(0).byte(0).byte(0);
    if (version > 103) b.byte(0);
    b.byte(0).byte(0).byte(0).str("").byte(1);  // background: black, a picture
    b.str("").str("").str("");
    for (int i = 0; i < 1000; i++) {
        // Here the tag comes last and the visible flag first, the other way round from 2.x, and
        // unused sprites carry an alpha of 256 where 2.x writes -1.
        if (i == SPRITE)
            b.i32(c.sprite_visible ? 1 : 0).i32(c.sprite_x).i32(c.sprite_y).i32(c.sprite_alpha).str(c.sprite_tag);
        else
            b.i32(0).i32(0).i32(0).i32(256).str("");
    }
    // byte() keeps the low eight bits, so -1 is stored as ff.
    b.byte(-1).byte(1).str("");             // no CD track, not looping, no music
    b.byte(1).byte(1);                      // right-click menu, text shown
}

}  // namespace

std::string savedSlot(int version, const SavedScene& scene)
{
    Bytes b;
    // The version is split into two bytes: 206 gives 2 and 6, 106 gives 1 and 6.
    b.byte('M').byte('R').byte('V').byte(version / 100).byte(version % 100);
    if (version >= 200)
        snapshot2(b, version, scene);
    else
        snapshot1(b, version, scene);
    return b.get();
}

}  // namespace gametest
