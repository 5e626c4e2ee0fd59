// Pictures on the screen: small games put backgrounds, sprites and standing
// figures up, then take a screenshot, which is compared with the picture
// the test works out for itself. The scripts use 320x240 coordinates, so
// positions and loose pictures are taken at their size.
#include "tests/support/GameHarness.h"
#include "tests/support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using gametest::GameDir;
using gametest::Image;
using gametest::Rgb;
using gametest::RunOptions;
using gametest::RunResult;
using gametest::runGame;

namespace {

const Rgb RED{255, 0, 0}, GREEN{0, 255, 0}, BLUE{0, 0, 255}, YELLOW{255, 255, 0}, WHITE{255, 255, 255},
    BLACK{0, 0, 0};

// Saves under the name that `screenshot` loads afterwards, so the two must change together. The
// picture is taken at the display's full 320x240, so its pixels compare one to one with the
// expected image.
const char* const SHOT = "getscreenshot 320,240\nsavescreenshot \"shot.bmp\"\n";

// Both arguments are spliced in as they stand and the next command follows directly, so a
// non-empty `define` and `body` must end in a newline. `define` lands before the `game` line, for
// commands that belong in the definition block, such as `underline` or `effectblank`.
std::string game(const std::string& body, const std::string& define = std::string())
{
    return ";mode320\n*define\n" + define + "game\n*start\n" + body + SHOT + "end\n";
}

Image solid(int w, int h, Rgb c) { return Image(w, h, c); }

// Runs the game and returns its screenshot ("" in `error` when it ran well).
Image screenshot(const GameDir& dir, const std::string& script, RunResult* out = nullptr)
{
    dir.script(script);
    RunResult r = runGame(dir);
    // EXPECT and not ASSERT: the fatal form returns without a value and cannot be used in a
    // function that returns an Image. After a failed run the loading still goes ahead, and
    // `expectPicture` reports an empty picture.
    EXPECT_EQ(r.status, 0) << r.describe();
    // Handed out before the picture is loaded, for callers that also check script variables or
    // printed messages.
    if (out) *out = r;
    // Each run in one folder writes this same file. Tests that run two games in one GameDir
    // therefore rely on the first picture being in memory before the second run replaces it.
    return gametest::loadBmp(dir.path() + "/shot.bmp");
}

// The ASSERT leaves only this helper, not the test that called it, so a table of cases goes on to
// its next entry. `what` names the case in the failure text.
void expectPicture(const Image& expected, const Image& actual, const std::string& what)
{
    ASSERT_FALSE(actual.empty()) << what << ": no screenshot";
    gametest::ImageDiff diff = gametest::compareImages(expected, actual);
    EXPECT_TRUE(diff.matches()) << what << ": " << diff.describe();
}

// For colours that reach the display without a layer's blend, such as backgrounds. Results of
// `blend` and `over` are already cut to 5/6/5 bits and don't need it.
Rgb through(Rgb c) { return gametest::throughRgb565(c); }

// Declared ahead because `over` calls it before its definition.
Rgb blend(Rgb dst, Rgb src, int w);

// A layer's weight is (alpha x alpha byte) >> 11: 31 of 32 even for an
// opaque layer at alpha 256, so the layer below shows through by 1/32.
const int OPAQUE = (256 * 255) >> 11;
// The lower colour comes first, so stacked layers nest with the lowest innermost. Red over black
// gives 31 * 31 / 32 = 30 of 31 in the red channel, which widens to 247, not 255.
Rgb over(Rgb dst, Rgb src) { return blend(dst, src, OPAQUE); }

// The display's blend of src over dst with a weight of 0-32, channel by
// channel in 5/6/5 bits.
Rgb blend(Rgb dst, Rgb src, int w)
{
    auto mix = [w](int d, int s, int bits) {
        // Both colours are cut to the display's depth before mixing; blending at 8 bits and
        // cutting afterwards would round differently.
        int dd = d >> (8 - bits), ss = s >> (8 - bits);
        // The floor matters when the source is darker than the destination. Blue 31 going to 0 at
        // weight 31 is -961 / 32 = -30.03, floored to -31, which leaves 0; integer division would
        // stop at -30 and leave 1.
        int v = dd + (int)std::floor((ss - dd) * w / 32.0);
        // Widens back to 8 bits by repeating the top bits at the bottom, so full intensity stays
        // full: for 5 bits, 31 becomes 248 | 7 = 255 and 30 becomes 240 | 7 = 247.
        return (Uint8)(v << (8 - bits) | v >> (2 * bits - 8));
    };
    return Rgb{mix(dst.r, src.r, 5), mix(dst.g, src.g, 6), mix(dst.b, src.b, 5)};
}

}  // namespace

TEST(SpriteGame, BackgroundsOfEachKind)
{
    // `argument` goes into the script unchanged, so colour strings and file names carry their own
    // quotes while the words white and black stand bare.
    struct Case {
        const char* what;
        const char* argument;
        Image expected;
    };
    Image centred(320, 240, BLACK);
    // Centred: (320 - 100) / 2 = 110 and (240 - 60) / 2 = 90. A background is not a blended layer,
    // so the green is only rounded to the display's depth and not mixed with the black.
    centred.fillRect(110, 90, 100, 60, through(GREEN));
    const Case cases[] = {
        {"white", "white", solid(320, 240, WHITE)},
        {"black", "black", solid(320, 240, BLACK)},
        {"colour", "\"#336699\"", solid(320, 240, through(Rgb{0x33, 0x66, 0x99}))},
        {"picture smaller than the screen, centred on black", "\"pic.bmp\"", centred},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so no screenshot from the case before can be taken for this
        // one's.
        GameDir dir;
        dir.write("pic.bmp", gametest::bmpBytes(solid(100, 60, GREEN)));
        Image shot = screenshot(dir, game(std::string("bg ") + c.argument + ",1\n"));
        expectPicture(c.expected, shot, c.what);
    }
}

TEST(SpriteGame, SpritesWithTransparencyModesAndAlpha)
{
    GameDir dir;
    dir.write("red.bmp", gametest::bmpBytes(solid(40, 30, RED)));
    Image keyed = solid(40, 30, GREEN);  // the top-left colour is see-through
    keyed.fillRect(10, 10, 20, 10, YELLOW);
    dir.write("key.bmp", gametest::bmpBytes(keyed));

    // Sprites 0, 1 and 2 are to show: plain, keyed and at alpha 128. Sprite 3 is loaded hidden and
    // sprite 4 is hidden before the print, so neither appears in the expected picture.
    Image shot = screenshot(dir, game("bg \"#0000ff\",1\n"
                                      "lsp 0,\":c;red.bmp\",10,20\n"
                                      "lsp 1,\":l;key.bmp\",100,20\n"
                                      "lsp 2,\":c;red.bmp\",200,20,128\n"
                                      "lsph 3,\":c;red.bmp\",0,100\n"
                                      "lsp 4,\":c;red.bmp\",250,150\n"
                                      "vsp 4,0\n"
                                      "print 1\n"));
    Image expected(320, 240, BLUE);
    expected.fillRect(10, 20, 40, 30, over(BLUE, RED));
    // Only the yellow block of the keyed picture remains. It starts at (10, 10) inside the
    // picture, hence 100 + 10 and 20 + 10 on the screen.
    expected.fillRect(110, 30, 20, 10, over(BLUE, YELLOW));
    // The weight is 32640 >> 11 = 15 of 32. Red rises from 0 to 14 of 31 (115 in 8 bits) and blue
    // falls from 31 to 16 (132).
    expected.fillRect(200, 20, 40, 30, blend(BLUE, RED, (128 * 255) >> 11));
    expectPicture(expected, shot, "sprites");
}

TEST(SpriteGame, HiddenSpriteShowsAfterVsp)
{
    GameDir dir;
    dir.write("red.bmp", gametest::bmpBytes(solid(40, 30, RED)));
    // The first print puts the scene up while the sprite is still hidden, so it can only come into
    // the screenshot through `vsp` and the second print.
    Image shot = screenshot(dir, game("bg black,1\nlsph 3,\":c;red.bmp\",5,6\nprint 1\nvsp 3,1\nprint 1\n"));
    Image expected(320, 240, BLACK);
    expected.fillRect(5, 6, 40, 30, over(BLACK, RED));
    expectPicture(expected, shot, "lsph then vsp 3,1");
}

TEST(SpriteGame, StandingFiguresStandOnTheUnderline)
{
    struct Case {
        const char* what;
        const char* define;
        int centre_y, left_y;  // top rows of the two figures
    };
    // The underline is the last row a figure covers, hence the + 1: a figure 80 high on row 239
    // fills rows 160 to 239, and on row 200 it fills 121 to 200.
    const Case cases[] = {
        {"the bottom row of the screen", "", 239 - 80 + 1, 239 - 50 + 1},
        {"underline 200", "underline 200\n", 200 - 80 + 1, 200 - 50 + 1},
    };
    for (const Case& c : cases) {
        GameDir dir;
        dir.write("fig.bmp", gametest::bmpBytes(solid(100, 80, RED)));
        dir.write("fig2.bmp", gametest::bmpBytes(solid(40, 50, YELLOW)));
        // No print is needed: each `ld` names effect 1 itself. The figures cover columns 110-209
        // and 60-99, so they don't overlap and their order plays no part here.
        Image shot = screenshot(dir, game("bg black,1\nld c,\":c;fig.bmp\",1\nld l,\":c;fig2.bmp\",1\n", c.define));
        Image expected(320, 240, BLACK);
        expected.fillRect(110, c.centre_y, 100, 80, over(BLACK, RED));  // 320 / 2 - 100 / 2
        expected.fillRect(60, c.left_y, 40, 50, over(BLACK, YELLOW));  // 320 / 4 - 40 / 2
        expectPicture(expected, shot, c.what);
    }
}

TEST(SpriteGame, HumanorderPutsTheFirstNamedOnTop)
{
    GameDir dir;
    // Two wide figures overlap in the middle: left spans -20 ... 179, centre 60 ... 259.
    dir.write("a.bmp", gametest::bmpBytes(solid(200, 40, RED)));
    dir.write("b.bmp", gametest::bmpBytes(solid(200, 40, YELLOW)));
    // The left figure is loaded first in both runs, so only the order setting differs between
    // them. The figures are 40 high and stand on the bottom row, hence row 200; the left one loses
    // its first 20 columns at the screen's edge and shows 180.
    const std::string body = "bg black,1\nld l,\":c;a.bmp\",1\nld c,\":c;b.bmp\",1\n";

    Image centre_on_top(320, 240, BLACK);  // the default order is r, c, l
    centre_on_top.fillRect(0, 200, 180, 40, over(BLACK, RED));
    centre_on_top.fillRect(60, 200, 200, 40, over(BLACK, YELLOW));
    // `fillRect` is given finished colours, so the shared columns 60-179 are filled last, with
    // both blends worked out in the order the layers are drawn.
    centre_on_top.fillRect(60, 200, 120, 40, over(over(BLACK, RED), YELLOW));
    expectPicture(centre_on_top, screenshot(dir, game(body)), "default order");

    Image left_on_top(320, 240, BLACK);
    left_on_top.fillRect(60, 200, 200, 40, over(BLACK, YELLOW));
    left_on_top.fillRect(0, 200, 180, 40, over(BLACK, RED));
    // The yellow below leaves a trace: its green of 61 out of 63 drops to 1 under the red, which
    // is 4 in 8 bits, where red over plain black has 0.
    left_on_top.fillRect(60, 200, 120, 40, over(over(BLACK, YELLOW), RED));
    expectPicture(left_on_top, screenshot(dir, game(body + "humanorder \"lcr\",1\n")), "humanorder lcr");
}

TEST(SpriteGame, PrintWithATimedEffectTakesItsTime)
{
    // The first frame of an effect counts one millisecond, so an effect of
    // d ms takes at least d - 1; the effect pause comes on top.
    struct Case {
        // `at_least` is the shortest time in milliseconds that the first print may take, pause
        // included.
        const char* what;
        const char* define;
        int at_least;
    };
    const Case cases[] = {
        {"no pause", "effectblank 0\n", 300 - 1},
        // SDL's timers run in steps of 10 ms and may come up to one step early.
        {"a pause of 200 ms after the effect", "effectblank 200\n", 300 - 1 + 200 - 10},
    };
    for (const Case& c : cases) {
        GameDir dir;
        dir.write("red.bmp", gametest::bmpBytes(solid(40, 30, RED)));
        RunResult r;
        // The timer is reset right before each print and read right after it, so loading the
        // sprites is not counted. %1 holds the time of the 300 ms effect, and %2 that of the
        // following print with effect 1.
        Image shot = screenshot(dir,
                                game("bg black,1\nlsp 0,\":c;red.bmp\",0,0\nresettimer\nprint 10,300\ngettimer %1\n"
                                     "lsp 1,\":c;red.bmp\",100,0\nresettimer\nprint 1\ngettimer %2\n",
                                     c.define),
                                &r);
        Image expected(320, 240, BLACK);
        expected.fillRect(0, 0, 40, 30, over(BLACK, RED));
        expected.fillRect(100, 0, 40, 30, over(BLACK, RED));
        expectPicture(expected, shot, c.what);
        EXPECT_GE(r.number(1), c.at_least) << c.what;
        // The two seconds on top are slack for a busy machine. With the pause the accepted span is
        // 489 to 2488 ms.
        EXPECT_LT(r.number(1), c.at_least + 2000) << c.what;
        // The limit lies below the 200 ms pause of the second case, so a pause wrongly added after
        // effect 1 would fail here.
        EXPECT_LT(r.number(2), 150) << c.what;  // effect 1 is at once, and no pause follows it
    }
}

TEST(SpriteGame, MonochromeAndNegative)
{
    // Red as the display holds it: 5 bits, widened back to 248.
    const int r8 = 248;
    // Red's share of the grey is 77 / 256: 77 * 248 = 19096, shifted down to 74. The other two
    // channels are 0 and add nothing.
    int grey = (77 * r8) >> 8;
    struct Case {
        const char* what;
        const char* commands;
        Rgb expected;
    };
    // The tint scales the grey channel by channel: white gives 74 * 255 >> 8 = 73 in all three,
    // and sepia gives 73, 37 and 0. The third case turns the tint on first, so that `off` has
    // something to undo.
    const Case cases[] = {
        {"monochrome white", "monocro \"#ffffff\"\n", through(Rgb{(Uint8)(grey * 255 >> 8), (Uint8)(grey * 255 >> 8), (Uint8)(grey * 255 >> 8)})},
        {"monochrome sepia", "monocro \"#ff8000\"\n", through(Rgb{(Uint8)(grey * 255 >> 8), (Uint8)(grey * 128 >> 8), 0})},
        {"monochrome off again", "monocro \"#ffffff\"\nmonocro off\n", RED},
        {"negative", "nega 1\n", Rgb{0, 255, 255}},
    };
    for (const Case& c : cases) {
        GameDir dir;
        // The background is already up when the colour commands run, so `repaint` is there to
        // bring it to the display again in the new colours.
        Image shot = screenshot(dir, game(std::string("bg \"#ff0000\",1\n") + c.commands + "repaint\n"));
        expectPicture(solid(320, 240, c.expected), shot, c.what);
    }
}

TEST(SpriteGame, BarsAndClearedSprites)
{
    GameDir dir;
    dir.write("red.bmp", gametest::bmpBytes(solid(40, 30, RED)));
    // Bar 0 is the only bar expected to show. Bar 1 has the value 0, bar 2 a maximum of 0, and
    // number 150 is not taken. `csp 5` removes one sprite and `csp -1` the rest, so only the
    // sprite 7 loaded after it is left.
    Image shot = screenshot(dir, game("bg black,1\n"
                                      "bar 0,50,10,100,200,20,100,\"#00ff00\"\n"
                                      "bar 1,0,10,130,200,20,100,\"#ffff00\"\n"
                                      "bar 2,5,10,160,200,20,0,\"#ffff00\"\n"
                                      "bar 150,5,10,190,200,20,10,\"#ffff00\"\n"
                                      "lsp 5,\":c;red.bmp\",0,0\nlsp 6,\":c;red.bmp\",50,0\n"
                                      "csp 5\nlsp 7,\":c;red.bmp\",100,0\ncsp -1\nlsp 7,\":c;red.bmp\",150,0\n"
                                      "print 1\n"));
    Image expected(320, 240, BLACK);
    // The bar is still expected although `csp -1` ran after it was made: clearing all sprites
    // leaves bars alone.
    expected.fillRect(10, 100, 100, 20, over(BLACK, GREEN));  // half of 200
    expected.fillRect(150, 0, 40, 30, over(BLACK, RED));
    expectPicture(expected, shot, "bars and sprites");
}

TEST(SpriteGame, ScreenshotErrorsAreReportedAndNothingIsWritten)
{
    GameDir dir;
    // Written out rather than built with `game`, which would add a valid screenshot at the end.
    // The commands after the size error use numbers and positions far out of range; for several of
    // them the only check is that the game still reaches its end with status 0.
    dir.script(";mode320\n*define\ngame\n*start\n"
               "savescreenshot \"early.bmp\"\n"
               "getscreenshot 0,0\n"
               "savescreenshot \"small.bmp\"\n"
               "savescreenshot \"shot.png\"\n"
               "savescreenshot \"nodir/deeper/x.bmp\"\n"
               "getscreenshot -5,100000\n"
               "lsp 1000,\"x.bmp\",0,0\nmsp -1,1,1\ncell 5000,1\nvsp 1000,1\n"
               "bar 3,100,0,0,100000,100000,1,\"#ffffff\"\nbar 4,-5,0,0,100,10,10,\"#ffffff\"\n"
               "prnum 100,1,0,0,10,10,\"#ffffff\"\nlsp 2,\"x.bmp\",100000,-100000\nmsp 2,2000000000,2000000000\n"
               "blt 0,0,100000,-100000,0,0,5,5\nprint 1\n"
               "end\n");
    RunResult r = runGame(dir);
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_FALSE(dir.exists("early.bmp"));
    EXPECT_TRUE(gametest::contains(r.err, "savescreenshot: no screenshot has been taken"));
    // A requested size of 0,0 is raised to one pixel each way, so this file exists and is 1x1.
    Image small = gametest::loadBmp(dir.path() + "/small.bmp");
    EXPECT_EQ(small.w, 1);
    EXPECT_EQ(small.h, 1);
    // This message is looked for on standard output, while the others checked here come on
    // standard error.
    EXPECT_TRUE(gametest::contains(r.out, "savescreenshot: file shot.png is not supported.\n"));
    EXPECT_FALSE(dir.exists("shot.png"));
    EXPECT_TRUE(gametest::contains(r.err, "can't open nodir/deeper/x.bmp"));
    EXPECT_TRUE(gametest::contains(r.err, "getscreenshot: size"));
    EXPECT_TRUE(gametest::contains(r.err, "lsp: sprite No. 1000 is out of range"));
    EXPECT_TRUE(gametest::contains(r.err, "msp: sprite No. -1 is out of range"));
}

TEST(SpriteGame, QuakeEndsAndLeavesTheScene)
{
    GameDir dir;
    RunResult r;
    // One colour fills the whole display and red is compared exactly, so an edge left uncovered by
    // a shake would show. `quakex 0,50` also tries a shake with no amplitude.
    Image shot = screenshot(dir,
                            game("bg \"#ff0000\",1\nresettimer\nquake 4,10\ngettimer %1\n"
                                 "quakex 0,50\nquakey 3,40\n"),
                            &r);
    expectPicture(solid(320, 240, RED), shot, "after the shakes");
    // The script asks for 10 ms with an amplitude of 4, but the shake is lengthened to 4 * 4 = 16
    // ms; the 1 is taken off because the first frame may count a millisecond.
    EXPECT_GE(r.number(1), 16 - 1);  // at least four times the amplitude
}

TEST(SpriteGame, DrawingStraightIntoTheScene)
{
    GameDir dir;
    dir.write("red.bmp", gametest::bmpBytes(solid(40, 30, RED)));
    // Drawn pictures reach the screen through `draw`, without any layer.
    Image shot = screenshot(dir, game("lsph 0,\":c;red.bmp\",0,0\n"
                                      "drawfill 0,0,255\ndrawsp 0,0,256,50,60\ndraw\n"));
    Image expected(320, 240, BLUE);
    // The sprite was loaded hidden, so only `drawsp` can have put it here. It is blended with the
    // same weight as a shown layer, over the blue that `drawfill` left.
    expected.fillRect(50, 60, 40, 30, over(BLUE, RED));
    expectPicture(expected, shot, "drawfill and drawsp");

    // The scene is filled with blue first, so a black screen proves that `drawclear` took it away.
    shot = screenshot(dir, game("drawfill 0,0,255\ndrawclear\ndraw\n"));
    expectPicture(solid(320, 240, BLACK), shot, "drawclear");
}

TEST(SpriteGame, GradationOverTheKeyColour)
{
    GameDir dir;
    Image picture = solid(40, 30, WHITE);
    picture.fillRect(0, 0, 10, 30, GREEN);  // not the key: stays
    dir.write("white.bmp", gametest::bmpBytes(picture));
    // After the sprite number come the top colour (red), the bottom colour (blue), the key colour
    // (white) and the alpha. Only white pixels are recoloured.
    Image shot = screenshot(dir, game("bg black,1\nlsp 0,\":c;white.bmp\",0,0\n"
                                      "sp_rgb_gradation 0,255,0,0,0,0,255,255,255,255,255\nprint 1\n"));
    Image expected(320, 240, BLACK);
    expected.fillRect(0, 0, 10, 30, over(BLACK, GREEN));
    for (int y = 0; y < 30; y++) {
        // Divided by 29, the last row's number, so that row 0 is pure red and row 29 pure blue.
        // Row 10 has 255 * 10 / 29 = 87 of blue and 255 - 87 = 168 of red.
        Rgb c{(Uint8)(255 - 255 * y / 29), 0, (Uint8)(255 * y / 29)};
        expected.fillRect(10, y, 30, 1, over(BLACK, c));
    }
    expectPicture(expected, shot, "gradation");
}

TEST(SpriteGame, EveryEffectKindEndsOnTheNewPicture)
{
    GameDir dir;
    dir.write("red.bmp", gametest::bmpBytes(solid(40, 30, RED)));
    // A ramp from 0 to 240 in steps of 16 from left to right, used as the mask picture by effects
    // 15 and 18.
    Image mask(16, 16);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) mask.at(x, y) = Rgb{0, 0, (Uint8)(x * 16)};
    dir.write("mask.bmp", gametest::bmpBytes(mask));
    std::string body = "bg \"#0000ff\",1\n";
    // Effect 1 is left out because it is immediate. The list has 18 entries, which fill the grid
    // of 6 by 3 sprites; the loop that draws the expected picture counts to 18 as well and must
    // follow any change here.
    const int kinds[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 50};
    for (int i = 0; i < (int)(sizeof kinds / sizeof kinds[0]); i++) {
        int e = kinds[i];
        // Every print gets one new sprite to bring in, so each effect has a change to show. Sprite
        // 7, for example, goes to column 7 % 6 = 1 and row 7 / 6 = 1, at (50, 50).
        body += "lsp " + std::to_string(i) + ",\":c;red.bmp\"," + std::to_string(i % 6 * 50) + "," +
                std::to_string(i / 6 * 50) + "\n";
        body += "print " + std::to_string(e) + ",40" + (e == 15 || e == 18 ? ",\"mask.bmp\"" : "") + "\n";
    }
    RunResult r;
    Image shot = screenshot(dir, game(body), &r);
    Image expected(320, 240, BLUE);
    for (int i = 0; i < 18; i++) expected.fillRect(i % 6 * 50, i / 6 * 50, 40, 30, over(BLUE, RED));
    expectPicture(expected, shot, "after every effect");
    // An unknown effect number is reported but still ends on the new picture: its sprite is the
    // last of the 18 compared above.
    EXPECT_TRUE(gametest::contains(r.out, "effect No. 50 is not implemented. Crossfade is substituted for that.\n"));
}

TEST(SpriteGame, BltCopiesOrStretchesTheButtonPicture)
{
    GameDir dir;
    Image src = solid(40, 30, GREEN);
    src.fillRect(20, 0, 20, 30, YELLOW);
    dir.write("src.bmp", gametest::bmpBytes(src));
    // The first four numbers are the place and size on the display, the last four the part of the
    // button picture. No print follows, and the colours are expected without a layer's blend.
    Image shot = screenshot(dir, game("bg black,1\nbtndef \"src.bmp\"\n"
                                      "blt 10,10,40,30,0,0,40,30\n"
                                      "blt 100,100,80,60,0,0,40,30\n"));
    Image expected(320, 240, BLACK);
    expected.fillRect(10, 10, 20, 30, GREEN);  // straight onto the display
    expected.fillRect(30, 10, 20, 30, YELLOW);
    expected.fillRect(100, 100, 40, 60, GREEN);  // twice the size
    expected.fillRect(140, 100, 40, 60, YELLOW);
    expectPicture(expected, shot, "blt");
}

TEST(SpriteGame, MovedAlphaIsHeldToTheRange)
{
    GameDir dir;
    dir.write("red.bmp", gametest::bmpBytes(solid(40, 30, RED)));
    // `msp` adds to what the sprite has, so 128 + 200 gives 328, while `amsp` sets new values.
    // Sprite 1 gets no alpha in its `amsp` and keeps 100.
    Image shot = screenshot(dir, game("bg black,1\n"
                                      "lsp 0,\":c;red.bmp\",0,0,128\nmsp 0,10,5,200\n"
                                      "lsp 1,\":c;red.bmp\",100,0,100\namsp 1,200,100\n"
                                      "lsp 2,\":c;red.bmp\",100,150\namsp 2,100,150,-50\n"
                                      "print 1\n"));
    Image expected(320, 240, BLACK);
    expected.fillRect(10, 5, 40, 30, over(BLACK, RED));                          // 328 held to 256
    expected.fillRect(200, 100, 40, 30, blend(BLACK, RED, (100 * 255) >> 11));  // alpha kept
    expectPicture(expected, shot, "moved sprites");                             // -50 held to 0
}

TEST(SpriteGame, SpriteQueriesAnswerInScriptUnits)
{
    struct Case {
        const char* what;
        const char* header;
        int w, h;
    };
    // A loose picture is shrunk to the display; the answer is scaled back.
    const Case cases[] = {
        {"320x240 script", ";mode320\n", 20, 30},
        {"640x480 script", "", 20, 30},
    };
    for (const Case& c : cases) {
        GameDir dir;
        dir.write("red.bmp", gametest::bmpBytes(solid(40, 30, RED)));
        // Put together by hand because `game` always starts with the 320x240 header, and the
        // header is what differs between the cases.
        dir.script(std::string(c.header) +
                   "*define\ngame\n*start\n"
                   "lsph 0,\":c/2,100,0;red.bmp\",0,0\ngetspmode %1,0\nvsp 0,1\ngetspmode %2,0\n"
                   "getspsize 0,%3,%4,%5\ngetspmode %6,5000\nend\n");
        RunResult r = runGame(dir);
        ASSERT_EQ(r.status, 0) << c.what << r.describe();
        EXPECT_EQ(r.number(1), 0) << c.what;
        EXPECT_EQ(r.number(2), 1) << c.what;
        // The 40x30 picture is loaded as two cells side by side, so the width is that of one cell,
        // 20. In the 640x480 script the loose picture is held at half size, 10x15 a cell, and the
        // answer is doubled back to 20x30.
        EXPECT_EQ(r.number(3), c.w) << c.what;
        EXPECT_EQ(r.number(4), c.h) << c.what;
        EXPECT_EQ(r.number(5), 2) << c.what;
        // Sprite number 5000 does not exist; the query answers 0 and the game goes on.
        EXPECT_EQ(r.number(6), 0) << c.what;
    }
}

TEST(SpriteGame, TransformedDrawingIntoTheScene)
{
    struct Case {
        const char* what;
        const char* command;
        bool drawn;
    };
    // Centred on (100, 100): a 40x30 picture covers 80-119 and 85-114.
    const Case cases[] = {
        {"drawsp2 at its own size", "drawsp2 0,0,256,100,100,100,100,0\n", true},
        {"drawsp3 through the unit matrix", "drawsp3 0,0,256,100,100,1000,0,0,1000\n", true},
        {"drawsp3 through a flat matrix draws nothing", "drawsp3 0,0,256,100,100,0,0,0,0\n", false},
    };
    for (const Case& c : cases) {
        GameDir dir;
        dir.write("red.bmp", gametest::bmpBytes(solid(40, 30, RED)));
        Image shot = screenshot(dir, game(std::string("lsph 0,\":c;red.bmp\",0,0\ndrawfill 0,0,255\n") + c.command +
                                          "draw\n"));
        Image expected(320, 240, BLUE);
        // The matrix values are in thousandths, so 1000,0,0,1000 leaves the picture as it is. The
        // all-zero matrix flattens it to nothing, and the blue fill must stay untouched.
        if (c.drawn) expected.fillRect(80, 85, 40, 30, over(BLUE, RED));
        expectPicture(expected, shot, c.what);
    }

    GameDir dir;
    Image shot = screenshot(dir, game("bg \"#ff0000\",1\ndrawfill 0,0,255\ndrawbg2 160,120,100,100,0\ndraw\n"));
    // Unlike a plain `bg`, the background drawn this way is blended like a layer, so the expected
    // red is mixed over the blue fill.
    expectPicture(solid(320, 240, over(BLUE, RED)), shot, "drawbg2 at its own size");
}

TEST(SpriteGame, AnimationsRunThroughShortWaits)
{
    // Three 300 ms cells (red, green, blue) while the script waits 100 ms at
    // a time. A new layer's first cell change is due at once (its countdown
    // starts at 0), so the cells change at 0, 300, 600, 900 ms: after five
    // waits (500 ms) the third cell shows, after eleven (1100 ms) the second
    // again.
    Image cells(30, 10);
    cells.fillRect(0, 0, 10, 10, RED);
    cells.fillRect(10, 0, 10, 10, GREEN);
    cells.fillRect(20, 0, 10, 10, BLUE);
    GameDir dir;
    dir.write("anim.bmp", gametest::bmpBytes(cells));
    std::string five;
    for (int i = 0; i < 5; i++) five += "wait 100\n";
    // The second stretch has six waits, which brings the total to 1100 ms. Both shots fall between
    // two changes: 500 ms lies between those at 300 and 600, and 1100 ms between those at 900 and
    // 1200.
    dir.script(";mode320\n*define\ngame\n*start\nlsp 1, \":c/3,300,0;anim.bmp\", 50, 50\nprint 1\n" + five +
               "getscreenshot 320,240\nsavescreenshot \"half.bmp\"\n" + five + "wait 100\n" + SHOT + "end\n");
    RunResult r = runGame(dir);
    ASSERT_EQ(r.status, 0) << r.describe();
    const Image half = gametest::loadBmp(dir.path() + "/half.bmp");
    const Image full = gametest::loadBmp(dir.path() + "/shot.bmp");
    // Stops the test before `at` is asked for a pixel of a picture that was not loaded.
    ASSERT_FALSE(half.empty() || full.empty());
    // Which cell shows is all that is asked: compared at the display's depth.
    auto same = [](Rgb a, Rgb b) { return a.r >> 3 == b.r >> 3 && a.g >> 2 == b.g >> 2 && a.b >> 3 == b.b >> 3; };
    // (55, 55) lies in the middle of the 10x10 cell placed at (50, 50), away from its edges.
    EXPECT_TRUE(same(half.at(55, 55), over(BLACK, BLUE))) << "after 500 ms";
    EXPECT_TRUE(same(full.at(55, 55), over(BLACK, GREEN))) << "after 1100 ms";
}
