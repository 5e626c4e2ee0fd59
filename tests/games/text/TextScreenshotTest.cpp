// A line of text waiting for a click, as it stands on the screen: the scene
// outside the window untouched, the window area darkened by the window
// colour, glyphs in the cells the text took and none after it.
#include "tests/support/GameHarness.h"
#include "tests/support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>

using gametest::GameDir;
using gametest::Image;
using gametest::Rgb;
using gametest::RunOptions;
using gametest::RunResult;
using gametest::runGame;

namespace {

const std::string A = "\x82\xa0";  // hiragana a
const std::string I = "\x82\xa2";  // hiragana i
const std::string U = "\x82\xa4";  // hiragana u

struct Box {
    int x, y, w, h;
    bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// A pixel as the 16-bit display holds it: 5 bits of red and blue, 6 of
// green. The screenshot widens them back to 8 bits, and the low bits it adds
// are its own business, so pixels are compared at this depth.
struct Pixel565 {
    int r, g, b;
    bool operator==(const Pixel565& o) const { return r == o.r && g == o.g && b == o.b; }
};

Pixel565 held(Rgb c) { return Pixel565{c.r >> 3, c.g >> 2, c.b >> 3}; }

// The window's darkening worked out from the 16-bit pixel: each channel of
// n bits keeps the top n bits of the window colour as a factor, and the
// product drops n bits again.
Pixel565 shaded(Rgb scene, Rgb window)
{
    const Pixel565 c = held(scene), f = held(window);
    return Pixel565{(f.r * c.r) >> 5, (f.g * c.g) >> 6, (f.b * c.b) >> 5};
}

int difference(Rgb a, Rgb b)
{
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

std::string show(Pixel565 c)
{
    std::ostringstream s;
    s << "(" << c.r << "," << c.g << "," << c.b << ")";
    return s.str();
}

}  // namespace

TEST(TextScreenshot, ClickWaitShowsTextInTheDarkenedWindow)
{
    const Rgb scene{200, 120, 60};
    const Rgb window{128, 160, 96};
    // Text area: top (40, 60), 10 cells by 2 lines, 24-pixel glyphs with 2
    // pixels between cells, no bold and no shadow.
    const int top_x = 40, top_y = 60, pitch_x = 26, pitch_y = 26, cells = 10, lines = 2;
    // The window reaches well beyond the text area on every side.
    const Box win{20, 40, 300 - 20, 160 - 40};

    GameDir game;
    gametest::writeClickCursors(game);
    game.script(";mode320\n*define\ngame\n*start\n"
                "bg \"#c8783c\",1\n"
                "setwindow 40,60,10,2,24,24,2,2,0,0,0,\"#80a060\",20,40,299,159\n"
                "textspeed 0\n"
                "text_ready\n" +
                A + I + U + "@\n"
                "getscreenshot 320,240\n"
                "savescreenshot \"shot.bmp\"\n"
                "end\n");
    RunOptions options;
    options.input = {gametest::leftClick(500, "text_ready")};
    RunResult r = runGame(game, options);
    ASSERT_TRUE(r.exited) << r.describe();
    ASSERT_EQ(r.status, 0) << r.describe();

    const Image shot = gametest::loadBmp(game.path() + "/shot.bmp");
    ASSERT_EQ(shot.w, 320) << r.describe();
    ASSERT_EQ(shot.h, 240);

    const Pixel565 outside = held(gametest::throughRgb565(scene));
    const Pixel565 inside = shaded(scene, window);
    // By hand: red 25 x 16 >> 5, green 30 x 40 >> 6, blue 7 x 12 >> 5.
    ASSERT_EQ(inside, (Pixel565{12, 18, 2}));
    // A glyph pixel stands out against the darkened window by far more.
    const Rgb inside8{Uint8(inside.r << 3), Uint8(inside.g << 2), Uint8(inside.b << 3)};

    const Box text_area{top_x, top_y, cells * pitch_x, lines * pitch_y};
    int wrong_outside = 0, wrong_window = 0;
    Pixel565 first_wrong_outside{}, first_wrong_window{};
    for (int y = 0; y < shot.h; ++y) {
        for (int x = 0; x < shot.w; ++x) {
            const Pixel565 p = held(shot.at(x, y));
            if (!win.contains(x, y)) {
                if (!(p == outside) && wrong_outside++ == 0) first_wrong_outside = p;
            } else if (!text_area.contains(x, y)) {
                if (!(p == inside) && wrong_window++ == 0) first_wrong_window = p;
            }
        }
    }
    EXPECT_EQ(wrong_outside, 0) << "scene outside the window, expected " << show(outside) << ", first "
                                << show(first_wrong_outside);
    EXPECT_EQ(wrong_window, 0) << "window margin, expected " << show(inside) << ", first "
                               << show(first_wrong_window);

    // Each of the three characters leaves bright pixels in its own cell.
    for (int cell = 0; cell < 3; ++cell) {
        int glyph_pixels = 0;
        for (int y = top_y; y < top_y + pitch_y; ++y)
            for (int x = top_x + cell * pitch_x; x < top_x + (cell + 1) * pitch_x; ++x)
                if (difference(shot.at(x, y), inside8) > 60) ++glyph_pixels;
        EXPECT_GE(glyph_pixels, 20) << "cell " << cell;
    }

    // After the text the rest of the first line (one pixel left for a glyph
    // reaching past its cell) and the whole second line stay bare.
    int stray = 0, stray_x = -1, stray_y = -1;
    for (int y = top_y; y < top_y + lines * pitch_y; ++y) {
        const int from = y < top_y + pitch_y ? top_x + 3 * pitch_x + 1 : top_x;
        for (int x = from; x < top_x + cells * pitch_x; ++x)
            if (!(held(shot.at(x, y)) == inside) && stray++ == 0) stray_x = x, stray_y = y;
    }
    EXPECT_EQ(stray, 0) << "first at (" << stray_x << ", " << stray_y << ")";
}

TEST(TextScreenshot, WindowEffectZeroShowsTheTextAtOnce)
{
    // Effect 0 is no effect: the window opens at once with the text in it
    // (drawn and logged), and a picture command that closes the window
    // (erasetextwindow 1) still does its work.
    const Rgb scene{200, 120, 60};
    const Rgb window{128, 160, 96};
    GameDir game;
    gametest::writeClickCursors(game);
    game.script(";mode320\n*define\nwindoweffect 0\ngame\n*start\n"
                "bg \"#c8783c\",1\n"
                "setwindow 40,60,10,2,24,24,2,2,0,0,0,\"#80a060\",20,40,299,159\n"
                "textspeed 0\nautoclick 10\n" +
                A + I + "@\n"
                "gettext $1\n"
                "getscreenshot 320,240\n"
                "savescreenshot \"open.bmp\"\n"
                "erasetextwindow 1\n"
                "bg \"#0000ff\",1\n"
                "getscreenshot 320,240\n"
                "savescreenshot \"closed.bmp\"\n"
                "end\n");
    RunResult r = runGame(game);
    ASSERT_TRUE(r.exited) << r.describe();
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.text(1), A + I);

    const Image open = gametest::loadBmp(game.path() + "/open.bmp");
    ASSERT_EQ(open.w, 320) << r.describe();
    EXPECT_EQ(held(open.at(25, 150)), shaded(scene, window)) << "inside the window, below the text";
    EXPECT_EQ(held(open.at(5, 5)), held(gametest::throughRgb565(scene))) << "outside the window";
    int glyph_pixels = 0;
    for (int y = 60; y < 86; ++y)
        for (int x = 40; x < 92; ++x)
            if (!(held(open.at(x, y)) == shaded(scene, window))) ++glyph_pixels;
    EXPECT_GE(glyph_pixels, 40);

    const Image closed = gametest::loadBmp(game.path() + "/closed.bmp");
    ASSERT_EQ(closed.w, 320);
    const Pixel565 blue = held(gametest::throughRgb565(Rgb{0, 0, 255}));
    EXPECT_EQ(held(closed.at(5, 5)), blue);
    EXPECT_EQ(held(closed.at(50, 70)), blue) << "the window is gone with its text";
}

TEST(TextScreenshot, ClosingTheWindowAfterALoadShowsTheLoadedScene)
{
    // The slot holds a blue scene with the window open; before the load the
    // scene is red behind the open window. After the load the first close
    // of the window (lsp, no print) must leave the loaded blue scene in the
    // window area, not the red one from before the load.
    GameDir game;
    gametest::writeClickCursors(game);
    game.write("dot.bmp", gametest::bmpBytes(Image(2, 2, Rgb{0, 255, 0})));
    game.script(";mode320\n*define\nglobalon\ngame\n*start\n"
                "setwindow 40,60,10,2,24,24,2,2,0,0,0,\"#80a060\",20,40,299,159\n"
                "textspeed 0\nautoclick 10\n"
                "bg \"#0000ff\",1\n" +
                A + "\\\n" + I + "@\n"
                "if %200 == 1 goto *after\n"
                "savegame 1\n"
                "bg \"#ff0000\",1\n" +
                U + "@\n"
                "mov %200, 1\n"
                "loadgame 1\n"
                "*after\n"
                "lsp 5, \"dot.bmp\", 300, 220\n"
                "getscreenshot 320,240\n"
                "savescreenshot \"shot.bmp\"\n"
                "mov %200, 0\n"
                "end\n");
    RunResult r = runGame(game);
    ASSERT_TRUE(r.exited) << r.describe();
    ASSERT_EQ(r.status, 0) << r.describe();
    const Image shot = gametest::loadBmp(game.path() + "/shot.bmp");
    ASSERT_EQ(shot.w, 320) << r.describe();
    const Pixel565 blue = held(gametest::throughRgb565(Rgb{0, 0, 255}));
    EXPECT_EQ(held(shot.at(5, 5)), blue) << "outside the window";
    EXPECT_EQ(held(shot.at(25, 150)), blue) << "inside the window area, now closed";
    EXPECT_EQ(held(shot.at(100, 100)), blue) << "inside the window area, now closed";
}
