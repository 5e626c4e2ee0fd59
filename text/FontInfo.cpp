#include "text/FontInfo.h"

#include "text/SaturatingInt.h"

using text_math::saturate;

namespace {

void setColor(unsigned char dst[3], unsigned char r, unsigned char g, unsigned char b)
{
    dst[0] = r;
    dst[1] = g;
    dst[2] = b;
}

}  // namespace

FontInfo::FontInfo()
    : font(nullptr),
      font_size{0, 0},
      top{0, 0},
      grid{0, 0},
      cursor{0, 0},
      pitch{0, 0},
      wait_time(0),
      bold(true),
      shadow(true),
      color_window(true),
      newline_accepted(false),
      window_color{0, 0, 0},
      line_offset{0, 0},
      ruby_offset{0, 0},
      ruby_on(false),
      tateyoko_mode(0)
{
    setColor(color, 255, 255, 255);
    setColor(hover_color, 255, 255, 255);
    setColor(plain_color, 170, 170, 170);
    setColor(disabled_color, 85, 85, 153);
    reset();
}

// Returns the layout to the start of a window; the configured geometry,
// colours, wait and font stay as they are.
void FontInfo::reset()
{
    tateyoko_mode = 0;
    cursor[0] = cursor[1] = 0;
    line_offset[0] = line_offset[1] = 0;
    ruby_offset[0] = ruby_offset[1] = 0;
    ruby_on = false;
    wrapped_line = false;
    newline_accepted = false;
    color_window = true;
    bold = true;
    shadow = true;
}

void FontInfo::clear()
{
    if (tateyoko_mode == 1) {
        // Columns are filled from the right edge of the window leftwards.
        if (grid[0] != 0) cursor[0] = saturate(2 * (static_cast<text_math::wide>(grid[0]) - 1));
        cursor[1] = 0;
    } else {
        cursor[0] = cursor[1] = 0;
    }
    line_offset[0] = line_offset[1] = 0;
    ruby_offset[0] = ruby_offset[1] = 0;
    wrapped_line = false;
    if (ruby_on) setRubyOnFlag(true);
}

void FontInfo::setTateyokoMode(int mode)
{
    // Only 0 and 1 exist; anything else from a script or a save file is
    // taken as horizontal so that the mode can index the coordinate pairs.
    tateyoko_mode = mode == 1 ? 1 : 0;
    clear();
}

void FontInfo::setRubyOnFlag(bool on)
{
    ruby_on = on;
    ruby_offset[0] = ruby_offset[1] = 0;
    if (!on) return;
    if (tateyoko_mode == 1)
        ruby_offset[0] = saturate(static_cast<text_math::wide>(font_size[0]) - pitch[0]);
    else
        ruby_offset[1] = saturate(static_cast<text_math::wide>(pitch[1]) - font_size[1]);
}
