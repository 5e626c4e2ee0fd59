// The accumulator of screen rectangles that need recomposing, and the bits
// that choose which upper layers a refresh draws.
#pragma once

#include <SDL/SDL.h>

enum {
    DRAW_SCENE = 1,           // background, sprites, characters, filters, bars, buttons
    DRAW_NO_LOW_SPRITES = 2,  // leave out sprites 0-9, bars and numbers
    DRAW_WINDOW = 4,          // the text window background
    DRAW_TEXT = 8,            // the text layer
    DRAW_CURSOR = 16          // the click cursor
};

class DirtyRect {
public:
    DirtyRect();
    DirtyRect(const DirtyRect& other);
    DirtyRect& operator=(const DirtyRect& other);
    ~DirtyRect();

    void add(SDL_Rect r);
    void fill(int w, int h);
    void clear();
    SDL_Rect calcBoundingBox(SDL_Rect a, SDL_Rect& b);

    // Areas are summed in 64 bits: many large rectangles must not wrap the
    // sum that decides between one bounding-box refresh and many small ones.
    long long total_area;
    int capacity;
    int num_rects;
    SDL_Rect bounding_box;
    SDL_Rect* rects;
};
