// Layout state of one text area: font, geometry in character cells, the
// writing position, colours, window settings and ruby room.
//
// A FontInfo draws nothing; the text renderer asks it where the next glyph
// goes and advances it. Records are plain values: copies share the font
// handle, which belongs to the font cache and is never closed.
#pragma once

#include "SDL.h"
#include "SDL_ttf.h"

class FontInfo {
public:
    // One opened size of the game's font. The cache is keyed by pixel size
    // alone because a run uses a single font file.
    struct FontContainer {
        FontContainer* next = nullptr;
        int size = 0;
        TTF_Font* font = nullptr;
    };
    // Shared by every record and kept for the whole run, in creation order.
    static FontContainer root_font_container;

    // Point sizes are kept within this range whatever the script asks for,
    // so that a wild size neither fails inside FreeType nor renders glyphs
    // many times larger than the display.
    static const int MIN_POINT_SIZE = 1;
    static const int MAX_POINT_SIZE = 512;

    TTF_Font* font;
    unsigned char color[3];
    unsigned char hover_color[3];
    unsigned char plain_color[3];
    unsigned char disabled_color[3];
    int font_size[2];
    int top[2];
    int grid[2];
    int cursor[2];
    int pitch[2];
    int wait_time;
    bool bold;
    bool shadow;
    bool color_window;
    bool newline_accepted;
    unsigned char window_color[3];
    int line_offset[2];
    int ruby_offset[2];
    bool ruby_on;
    int tateyoko_mode;
    // The current line was started by the English layout's word wrap, and
    // nothing but blanks has been laid out on it since (those are not drawn).
    bool wrapped_line = false;

    FontInfo();
    void reset();
    void clear();

    TTF_Font* openFont(const char* path, int ratio1, int ratio2);

    int getTateyokoMode() const { return tateyoko_mode; }
    void setTateyokoMode(int mode);

    int getRemainingLine() const;

    int x() const;
    int y() const;
    void setXY(int x = -1, int y = -1);

    void newLine();
    bool isEndOfLine(int margin = 0) const;
    bool isLineEmpty() const;
    void advanceCharInHankaku(int halves);
    void addLineOffset(int pixels);
    void setLineArea(int cells);

    void setRubyOnFlag(bool on);
    int initRuby(FontInfo& body, int body_count, int ruby_count);

    SDL_Rect calcUpdatedArea(const int start_xy[2], int ratio1, int ratio2) const;
    void addShadeArea(SDL_Rect& rect, const int shade_distance[2]) const;

private:
    // The direction along the line: 0 (x) in horizontal writing, 1 (y) in vertical.
    int along() const { return tateyoko_mode == 1 ? 1 : 0; }
};
