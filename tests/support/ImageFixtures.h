// Pictures for game tests: BMP files made from pixels a test computes, and
// comparison of a screenshot the engine wrote with expected pixels.
#pragma once

#include <SDL/SDL.h>

#include <string>
#include <vector>

namespace gametest {

class GameDir;

struct Rgb {
    Uint8 r = 0, g = 0, b = 0;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

struct Image {
    int w = 0, h = 0;
    std::vector<Rgb> pixels;  // row by row from the top

    Image() = default;
    Image(int width, int height, Rgb fill = Rgb()) : w(width), h(height), pixels(static_cast<size_t>(width * height), fill) {}
    bool empty() const { return pixels.empty(); }
    Rgb& at(int x, int y) { return pixels[static_cast<size_t>(y * w + x)]; }
    const Rgb& at(int x, int y) const { return pixels[static_cast<size_t>(y * w + x)]; }
    void fillRect(int x, int y, int rw, int rh, Rgb c);
};

// The bytes of a 24-bit BMP file holding `image`.
std::string bmpBytes(const Image& image);

// Reads any BMP that SDL reads; an empty image when it can't.
Image loadBmp(const std::string& path);
// Reads a PNG file through SDL_image; an empty image when it can't.
Image loadPng(const std::string& path);
// The PNG files in `dir` (paths, oldest first); none when the folder is
// missing.
std::vector<std::string> pngFilesIn(const std::string& dir);

// The display keeps 5 bits of red and blue and 6 of green: the colour as it
// comes back from a 16-bit screen, widened by repeating the high bits.
Rgb throughRgb565(Rgb c);

struct ImageDiff {
    bool same_size = true;
    int expected_w = 0, expected_h = 0, actual_w = 0, actual_h = 0;
    int mismatches = 0;  // pixels off by more than the tolerance in any channel
    int first_x = -1, first_y = -1;
    Rgb expected, actual;  // at the first mismatch
    int max_difference = 0;
    bool matches() const { return same_size && mismatches == 0; }
    std::string describe() const;
};

// Compares channel by channel; `tolerance` absorbs the display's rounding.
ImageDiff compareImages(const Image& expected, const Image& actual, int tolerance = 8);

// Writes the two click cursors every game looks for ("cursor0.bmp" and
// "cursor1.bmp", three cells each) into `game`, so that a run prints no
// message about them. They are one colour throughout, which their top-left
// transparency turns invisible: screenshots are not changed by them.
void writeClickCursors(const GameDir& game);

}  // namespace gametest
