// Positions, line handling, ruby room and updated areas of a FontInfo.
#include "text/FontInfo.h"

#include <algorithm>

#include "text/SaturatingInt.h"

using text_math::saturate;
using text_math::wide;

namespace {

// The pixel offset of a cell counted in half cells.
wide cellOffset(int halves, int pitch) { return static_cast<wide>(halves) * pitch / 2; }

wide scaled(wide v, int num, int den)
{
    // A broken scale must not divide by zero; it falls back to 1:1.
    if (den <= 0 || num <= 0) return v;
    return v * num / den;
}

Sint16 toPosition(wide v) { return static_cast<Sint16>(std::clamp<wide>(v, -32768, 32767)); }
Uint16 toLength(wide v) { return static_cast<Uint16>(std::clamp<wide>(v, 0, 65535)); }

}  // namespace

int FontInfo::getRemainingLine() const
{
    // Columns are used from grid x - 1 down to 0, so the current column
    // number plus one is what is left, just as rows are counted below.
    if (tateyoko_mode == 1) return saturate(static_cast<wide>(cursor[0] / 2) + 1);
    return saturate(static_cast<wide>(grid[1]) - cursor[1] / 2);
}

int FontInfo::x() const
{
    return saturate(static_cast<wide>(top[0]) + line_offset[0] + ruby_offset[0] +
                    cellOffset(cursor[0], pitch[0]));
}

int FontInfo::y() const
{
    return saturate(static_cast<wide>(top[1]) + line_offset[1] + ruby_offset[1] +
                    cellOffset(cursor[1], pitch[1]));
}

void FontInfo::setXY(int x, int y)
{
    if (x != -1) cursor[0] = saturate(2 * static_cast<wide>(x));
    if (y != -1) cursor[1] = saturate(2 * static_cast<wide>(y));
}

void FontInfo::newLine()
{
    if (tateyoko_mode == 1) {
        cursor[0] = saturate(static_cast<wide>(cursor[0]) - 2);
        cursor[1] = 0;
    } else {
        cursor[0] = 0;
        cursor[1] = saturate(static_cast<wide>(cursor[1]) + 2);
    }
    line_offset[0] = line_offset[1] = 0;
    wrapped_line = false;
}

bool FontInfo::isEndOfLine(int margin) const
{
    const int t = along();
    return static_cast<wide>(cursor[t]) + margin >= 2 * static_cast<wide>(grid[t]);
}

bool FontInfo::isLineEmpty() const { return cursor[along()] == 0; }

void FontInfo::advanceCharInHankaku(int halves)
{
    const int t = along();
    cursor[t] = saturate(static_cast<wide>(cursor[t]) + halves);
}

void FontInfo::addLineOffset(int pixels)
{
    const int t = along();
    line_offset[t] = saturate(static_cast<wide>(line_offset[t]) + pixels);
}

void FontInfo::setLineArea(int cells)
{
    const int t = along();
    grid[t] = cells;
    grid[1 - t] = 1;
}

// Lays out the ruby font (this record, a copy of the body font with the ruby
// size set) over the body text that starts at the body's cursor. Returns the
// pixels by which the body is moved on each side to centre it under a ruby
// wider than itself.
int FontInfo::initRuby(FontInfo& body, int body_count, int ruby_count)
{
    const bool vertical = tateyoko_mode == 1;

    // Horizontal text keeps its last cell free, vertical text does not.
    const bool fits = vertical
        ? static_cast<wide>(body_count) + body.cursor[1] / 2 <= body.grid[1]
        : static_cast<wide>(body_count) + body.cursor[0] / 2 < static_cast<wide>(body.grid[0]) - 1;
    if (!fits) {
        if (body.tateyoko_mode == 1) {
            body.cursor[0] = saturate(static_cast<wide>(body.cursor[0]) - 2);
            body.cursor[1] = 0;
        } else {
            body.cursor[0] = 0;
            body.cursor[1] = saturate(static_cast<wide>(body.cursor[1]) + 2);
        }
        body.line_offset[0] = body.line_offset[1] = 0;
    }

    top[0] = body.x();
    top[1] = body.y();
    pitch[0] = font_size[0];
    pitch[1] = font_size[1];

    if (vertical) {
        top[0] = saturate(static_cast<wide>(top[0]) + body.font_size[0]);
        grid[0] = 1;
        grid[1] = ruby_count;
    } else {
        top[1] = saturate(static_cast<wide>(top[1]) - font_size[1]);
        grid[0] = ruby_count;
        grid[1] = 1;
    }

    const int t = along();
    const wide ruby_width = static_cast<wide>(ruby_count) * font_size[t];
    const wide body_width = static_cast<wide>(body_count) * body.pitch[t];
    int r = 0;
    if (ruby_width < body_width) {
        // Spread the ruby evenly over the body: half the spare space per
        // ruby character goes before it and half after.
        const wide o = ruby_count > 0
            ? (static_cast<wide>(ruby_count) + body_width - ruby_width) / (2 * static_cast<wide>(ruby_count))
            : 0;
        pitch[t] = saturate(pitch[t] + 2 * o);
        top[t] = saturate(top[t] + o);
    } else {
        r = saturate((ruby_width - body_width + 1) / 2);
    }
    body.line_offset[t] = saturate(static_cast<wide>(body.line_offset[t]) + r);

    clear();
    return r;
}

SDL_Rect FontInfo::calcUpdatedArea(const int start_xy[2], int ratio1, int ratio2) const
{
    wide x, y, w, h;
    if (tateyoko_mode == 1) {
        if (start_xy[0] == cursor[0]) {
            y = top[1] + cellOffset(start_xy[1], pitch[1]);
            h = (static_cast<wide>(cursor[1]) - start_xy[1]) * pitch[1] / 2 + 1;
        } else {
            y = top[1];
            h = static_cast<wide>(grid[1]) * pitch[1];
        }
        x = top[0] + cellOffset(cursor[0], pitch[0]);
        w = (static_cast<wide>(start_xy[0]) - cursor[0] + 2) * pitch[0] / 2;
    } else {
        if (start_xy[1] == cursor[1]) {
            x = top[0] + cellOffset(start_xy[0], pitch[0]);
            w = (static_cast<wide>(cursor[0]) - start_xy[0]) * pitch[0] / 2 + 1;
        } else {
            x = top[0];
            w = static_cast<wide>(grid[0]) * pitch[0];
        }
        y = top[1] + cellOffset(start_xy[1], pitch[1]);
        h = (static_cast<wide>(cursor[1]) - start_xy[1] + 2) * pitch[1] / 2;
    }

    SDL_Rect rect;
    rect.x = toPosition(scaled(x, ratio1, ratio2));
    rect.y = toPosition(scaled(y, ratio1, ratio2));
    rect.w = toLength(scaled(w, ratio1, ratio2));
    rect.h = toLength(scaled(h, ratio1, ratio2));
    return rect;
}

void FontInfo::addShadeArea(SDL_Rect& rect, const int shade_distance[2]) const
{
    if (!shadow) return;
    if (shade_distance[0] > 0) {
        rect.w = toLength(static_cast<wide>(rect.w) + shade_distance[0]);
    } else {
        rect.x = toPosition(static_cast<wide>(rect.x) + shade_distance[0]);
        rect.w = toLength(static_cast<wide>(rect.w) - shade_distance[0]);
    }
    if (shade_distance[1] > 0) {
        rect.h = toLength(static_cast<wide>(rect.h) + shade_distance[1]);
    } else {
        rect.y = toPosition(static_cast<wide>(rect.y) + shade_distance[1]);
        rect.h = toLength(static_cast<wide>(rect.h) - shade_distance[1]);
    }
}
