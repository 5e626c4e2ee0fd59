// One image layer: a RGB565 picture with a separate byte-per-pixel alpha
// plane, how the script described it, where and how it is drawn, and which
// animation cell is current. The record knows nothing of files, fonts or the
// screen; the engine decides what to load into it and where to draw it.
#pragma once

#include <SDL/SDL.h>

#include <cstdint>

// The plain fields live in a base so that a copy can take them all at once
// and stay correct when a field is added.
struct AnimationInfoFields {
    // Owned pointers are allocated with new[] (strings and arrays) and
    // SDL_CreateRGBSurface (image); whoever fills them must do the same.
    bool is_copy;
    int transparency_mode;
    Uint8 key_color[3];
    int palette_index;
    Uint8 fill_color[3];
    SDL_Rect rect;
    int cell_count;
    int cell_index;
    int cell_step;
    int* cell_durations;
    Uint8* cell_colors;
    // Colours in cell_colors: an animation part may give a text layer more
    // cells than colours.
    int cell_color_count;
    int loop_mode;
    bool animated;
    bool single_line;
    bool tight_fit;
    bool ruby_enabled;
    char* source_name;
    char* mask_name;
    bool visible;
    bool absolute;
    bool transformed;
    int alpha;
    char* tagged_name;
    SDL_Surface* image;
    Uint8* alpha_plane;
    int scale_x, scale_y;
    int rotation;
    int matrix[2][2];
    int inverse[2][2];
    int corners[4][2];
    SDL_Rect bounds;
    int saved_param;
    int glyph_size[2];
    int glyph_pitch;
    int time_to_next_cell;
    int bar_value, bar_max_value, bar_max_width;
};

class AnimationInfo : public AnimationInfoFields {
public:
    enum {
        TRANSPARENCY_ALPHA = 1,
        TRANSPARENCY_TOP_LEFT = 2,
        TRANSPARENCY_COPY = 3,
        TRANSPARENCY_TEXT = 4,
        TRANSPARENCY_KEY_COLOR = 5,
        TRANSPARENCY_PALETTE = 6,
        TRANSPARENCY_TOP_RIGHT = 7,
        TRANSPARENCY_MASK_IMAGE = 8
    };

    // A layer picture larger than this is refused (no picture is made): no
    // script or file may make the engine allocate without bound.
    static const int MAX_PICTURE_SIDE = 16384;
    static const long MAX_PICTURE_PIXELS = 1L << 25;
    // All layer pictures together (picture and alpha plane, three bytes a
    // pixel) take at most this; a picture past it is refused with a
    // message. Two hundred sprites of one large picture must not take the
    // machine's memory.
    static const size_t PICTURE_BUDGET_BYTES = size_t(512) << 20;
    static size_t pictureBytesHeld();
    // For tests: another budget (0 puts back PICTURE_BUDGET_BYTES).
    static void setPictureBudget(size_t bytes);

    AnimationInfo();
    AnimationInfo(const AnimationInfo& other);
    AnimationInfo& operator=(const AnimationInfo& other);
    ~AnimationInfo();

    void reset();
    void remove();
    void removeTag();
    void deleteImageName();
    void setImageName(const char* name);
    void deleteSurface();

    static SDL_Surface* allocSurface(int w, int h);
    void allocImage(int w, int h);
    void setupImage(SDL_Surface* picture, SDL_Surface* mask, bool has_alpha);
    void fill(Uint8 r, Uint8 g, Uint8 b, Uint8 a);
    void copySurface(SDL_Surface* src, SDL_Rect* src_rect, SDL_Rect* dst_rect = nullptr);

    void setCell(int cell);
    bool proceedAnimation();

    static int doClipping(SDL_Rect* dst, SDL_Rect* clip, SDL_Rect* clipped = nullptr);

    void blendOnSurface(SDL_Surface* dst, int x, int y, SDL_Rect& clip, int alpha);
    void blendOnSurface2(SDL_Surface* dst, int x, int y, SDL_Rect& clip, int alpha);
    void blendBySurface(SDL_Surface* coverage, int x, int y, SDL_Color& color, SDL_Rect* clip,
                        bool rotate);

    void calcAffineMatrix();

    // The number of cells the picture is divided by: a layer whose tag gave
    // no cells is treated as one cell wide, so no width is divided by zero.
    int cellDivisor() const { return cell_count > 0 ? cell_count : 1; }
    // First picture column of the current cell, with an out-of-range index
    // held to the last cell.
    int cellOffset() const;

private:
    void releaseOwned();
};

// The packed RGB565 blend shared by every pixel loop: green is spread to bits
// 21-26 so that the three channels are mixed by one multiply. w is 0-32;
// 0 keeps d, 32 gives s.
inline Uint32 spreadRgb565(Uint32 p) { return (p | p << 16) & 0x07E0F81Fu; }

inline Uint16 blendRgb565(Uint16 d, Uint16 s, Uint32 w)
{
    Uint32 sd = spreadRgb565(d);
    Uint32 t = sd + (((spreadRgb565(s) - sd) * w) >> 5);
    t &= 0x07E0F81Fu;
    return (Uint16)(t | t >> 16);
}

inline Uint16 packRgb565(Uint8 r, Uint8 g, Uint8 b)
{
    return (Uint16)((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}
