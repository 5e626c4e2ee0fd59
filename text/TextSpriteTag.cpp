/*
 * Writes a layout, its colours and its text as one string, and parses the layout back out of it.
 * Writer and reader share MARK and the order of the fields, so a change to one must be made in the
 * other; the colours and text are not read back.
 */
#include "text/TextSpriteTag.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// What stands between the sizes and the colours.
const char MARK[] = ";strsp ";

}  // namespace

FontInfo TextSpriteLayout::font() const
{
    FontInfo f;
    f.grid[0] = columns;
    f.grid[1] = rows;
    f.font_size[0] = width;
    f.font_size[1] = height;
    // Pitch is the glyph size plus the gap. The sum is unsigned because sizes read from a tag can
    // lie at the int limits, where signed overflow would be undefined.
    f.pitch[0] = static_cast<int>(static_cast<unsigned>(x_spacing) + static_cast<unsigned>(width));
    f.pitch[1] = static_cast<int>(static_cast<unsigned>(y_spacing) + static_cast<unsigned>(height));
    f.bold = bold;
    f.shadow = shadow;
    f.newline_accepted = true;
    return f;
}

std::string makeTextSpriteTag(const TextSpriteLayout& l, const std::vector<unsigned char>& colors,
                              const std::string& text)
{
    char head[160];
    std::snprintf(head, sizeof(head), ":s/%d,%d,%d%s%d,%d,%d,%d,%d", l.width, l.height, l.x_spacing, MARK, l.columns,
                  l.rows, l.y_spacing, l.bold ? 1 : 0, l.shadow ? 1 : 0);
    std::string tag = head;
    // An incomplete last triple is skipped: 7 bytes give two colours.
    for (size_t i = 0; i + 2 < colors.size(); i += 3) {
        char hex[8];
        std::snprintf(hex, sizeof(hex), "#%02x%02x%02x", colors[i], colors[i + 1], colors[i + 2]);
        tag += hex;
    }
    return tag + text;
}

namespace {

// A decimal int at *p held to the int range, then the separator `sep`.
bool number(const char*& p, int* out, char sep)
{
    // Parsed as long long so that values beyond int can be clamped.
    char* end = nullptr;
    long long v = std::strtoll(p, &end, 10);
    // Fails when there are no digits or another separator follows; a `sep` of 0 accepts whatever
    // comes next and leaves p on it.
    if (end == p || (sep && *end != sep)) return false;
    *out = static_cast<int>(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v);
    p = sep ? end + 1 : end;
    return true;
}

}  // namespace

bool readTextSpriteLayout(const char* tag, TextSpriteLayout* l)
{
    if (!tag || std::strncmp(tag, ":s/", 3) != 0) return false;
    const char* p = tag + 3;
    int bold = 0, shadow = 0;
    // x_spacing takes no separator because MARK, which starts with `;`, must follow directly.
    if (!number(p, &l->width, ',') || !number(p, &l->height, ',') || !number(p, &l->x_spacing, 0)) return false;
    if (std::strncmp(p, MARK, sizeof(MARK) - 1) != 0) return false;
    p += sizeof(MARK) - 1;
    // The `#` of a first colour is required, so a tag written with no colours is refused. Failure
    // here leaves the sizes already stored in `l`, while bold and shadow change only on success.
    if (!number(p, &l->columns, ',') || !number(p, &l->rows, ',') || !number(p, &l->y_spacing, ',') ||
        !number(p, &bold, ',') || !number(p, &shadow, 0) || *p != '#')
        return false;
    l->bold = bold != 0;
    l->shadow = shadow != 0;
    return true;
}
