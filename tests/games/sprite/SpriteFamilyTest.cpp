// The second sprite layer, hiding every sprite at once and reloading a
// sprite's picture, checked on screenshots of small games. The expected
// pictures are worked out here from the display's blend; a transformed
// sprite is placed by its centre.
#include "tests/support/GameHarness.h"
#include "tests/support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using gametest::GameDir;
using gametest::Image;
using gametest::Rgb;
using gametest::RunResult;
using gametest::runGame;

namespace {

const Rgb RED{255, 0, 0}, YELLOW{255, 255, 0}, BLUE{0, 0, 255}, BLACK{0, 0, 0};

// Takes a screenshot of the display as it stands and writes it to `name`.
std::string shot(const std::string& name) { return "getscreenshot 320,240\nsavescreenshot \"" + name + "\"\n"; }

// Neither the hiding commands nor spreload pass the scene on by themselves:
// they only mark what changed. Changing a hidden, empty sprite lets the next
// print show those marked areas.
const std::string SHOW = "vsp 999,0\nprint 1\n";

std::string game(const std::string& body) { return ";mode320\n*define\ngame\n*start\n" + body + "end\n"; }

// The display's blend of src over dst with a weight of 0-32, channel by
// channel in 5/6/5 bits.
Rgb blend(Rgb dst, Rgb src, int w)
{
    auto mix = [w](int d, int s, int bits) {
        int dd = d >> (8 - bits), ss = s >> (8 - bits);
        int v = dd + (int)std::floor((ss - dd) * w / 32.0);
        return (Uint8)(v << (8 - bits) | v >> (2 * bits - 8));
    };
    return Rgb{mix(dst.r, src.r, 5), mix(dst.g, src.g, 6), mix(dst.b, src.b, 5)};
}

// A layer's weight is (alpha x alpha byte) >> 11.
int weight(int alpha) { return (alpha * 255) >> 11; }
Rgb over(Rgb dst, Rgb src) { return blend(dst, src, weight(256)); }

void expectShot(const GameDir& dir, const std::string& name, const Image& expected, const std::string& what)
{
    Image actual = gametest::loadBmp(dir.path() + "/" + name);
    ASSERT_FALSE(actual.empty()) << what << ": no screenshot";
    gametest::ImageDiff diff = gametest::compareImages(expected, actual);
    EXPECT_TRUE(diff.matches()) << what << ": " << diff.describe();
}

}  // namespace

TEST(SpriteFamily, HidingAllSpritesOfOneLayerLeavesTheOtherShown)
{
    GameDir dir;
    dir.write("red.bmp", gametest::bmpBytes(Image(40, 30, RED)));
    dir.write("yellow.bmp", gametest::bmpBytes(Image(40, 30, YELLOW)));
    // The plain sprite at (10, 20); the transformed one centred on (200, 100),
    // covering 180-219 and 85-114 at its own size.
    dir.script(game("bg \"#0000ff\",1\n"
                    "lsp 3,\":c;red.bmp\",10,20\n"
                    "lsp2 4,\":c;yellow.bmp\",200,100,100,100,0\n"
                    "print 1\n" + shot("both.bmp") +
                    "allsphide\n" + SHOW + shot("nolayer1.bmp") +
                    "allspresume\n" + SHOW + shot("resumed1.bmp") +
                    "allsp2hide\n" + SHOW + shot("nolayer2.bmp") +
                    "allsp2resume\n" + SHOW + shot("resumed2.bmp")));
    RunResult r = runGame(dir);
    ASSERT_EQ(r.status, 0) << r.describe();

    Image plain(320, 240, BLUE), transformed(320, 240, BLUE), both(320, 240, BLUE);
    plain.fillRect(10, 20, 40, 30, over(BLUE, RED));
    transformed.fillRect(180, 85, 40, 30, over(BLUE, YELLOW));
    both.fillRect(10, 20, 40, 30, over(BLUE, RED));
    both.fillRect(180, 85, 40, 30, over(BLUE, YELLOW));
    const struct {
        const char* file;
        const Image& expected;
    } cases[] = {
        {"both.bmp", both},
        {"nolayer1.bmp", transformed},  // allsphide
        {"resumed1.bmp", both},         // allspresume
        {"nolayer2.bmp", plain},        // allsp2hide
        {"resumed2.bmp", both},         // allsp2resume
    };
    for (const auto& c : cases) expectShot(dir, c.file, c.expected, c.file);
}

TEST(SpriteFamily, TransformedSpritePlacedMovedScaledAndCleared)
{
    GameDir dir;
    Image halves(40, 30, RED);  // red left half, yellow right half
    halves.fillRect(20, 0, 20, 30, YELLOW);
    dir.write("halves.bmp", gametest::bmpBytes(halves));
    dir.script(game("bg black,1\n"
                    "lsp2 7,\":c;halves.bmp\",100,100,100,100,0\nprint 1\n" + shot("placed.bmp") +
                    "msp2 7,50,20,100,100,0\nprint 1\n" + shot("doubled.bmp") +
                    "amsp2 7,60,60,100,100,180,128\nprint 1\n" + shot("turned.bmp") +
                    "vsp2 7,0\nprint 1\n" + shot("hidden.bmp") +
                    "vsp2 7,1\nprint 1\n" + shot("shown.bmp") +
                    "csp2 7\nprint 1\n" + shot("cleared.bmp") +
                    "lsph2 8,\":c;halves.bmp\",100,100,100,100,0\nprint 1\n" + shot("loadedhidden.bmp")));
    RunResult r = runGame(dir);
    ASSERT_EQ(r.status, 0) << r.describe();

    const Rgb red = over(BLACK, RED), yellow = over(BLACK, YELLOW);
    // Centred on (100, 100) at its own size: 80-119 by 85-114.
    Image placed(320, 240, BLACK);
    placed.fillRect(80, 85, 20, 30, red);
    placed.fillRect(100, 85, 20, 30, yellow);
    // Moved by (50, 20) to (150, 120) and grown to 200 %: 110-189 by 90-149.
    // Source columns are halved toward zero, so the column just left of the
    // centre still reads column 20, the first of the yellow half.
    Image doubled(320, 240, BLACK);
    doubled.fillRect(110, 90, 39, 60, red);
    doubled.fillRect(149, 90, 41, 60, yellow);
    // Put at (60, 60), half size again, turned half round and half
    // transparent: each screen pixel takes the picture pixel mirrored through
    // the centre, so the covered span moves one pixel right and down
    // (41-80 by 46-75) and the yellow half comes first.
    Image turned(320, 240, BLACK);
    turned.fillRect(41, 46, 20, 30, blend(BLACK, YELLOW, weight(128)));
    turned.fillRect(61, 46, 20, 30, blend(BLACK, RED, weight(128)));
    const Image empty(320, 240, BLACK);
    const struct {
        const char* file;
        const Image& expected;
    } cases[] = {
        {"placed.bmp", placed},   {"doubled.bmp", doubled}, {"turned.bmp", turned},
        {"hidden.bmp", empty},    {"shown.bmp", turned},    {"cleared.bmp", empty},
        {"loadedhidden.bmp", empty},
    };
    for (const auto& c : cases) expectShot(dir, c.file, c.expected, c.file);
}

TEST(SpriteFamily, SpreloadTakesTheChangedPictureFile)
{
    GameDir dir;
    dir.write("pic.bmp", gametest::bmpBytes(Image(40, 30, RED)));
    // The game itself replaces the sprite's picture file: its screenshot of
    // the whole screen is written over "pic.bmp" (a picture of another size),
    // and spreload must then show that file in the sprite's place.
    dir.script(game("bg black,1\nlsp 2,\":c;pic.bmp\",10,10\nprint 1\n" + shot("before.bmp") +
                    "savescreenshot \"pic.bmp\"\n"
                    "spreload 2\n" + SHOW + shot("after.bmp")));
    RunResult r = runGame(dir);
    ASSERT_EQ(r.status, 0) << r.describe();

    Image before(320, 240, BLACK);
    before.fillRect(10, 10, 40, 30, over(BLACK, RED));
    expectShot(dir, "before.bmp", before, "first picture");
    // The reloaded picture is the first screen, drawn again 10 pixels right
    // and down: its red block moves to (20, 20) and is blended once more;
    // the black rest of it covers the old block.
    Image after(320, 240, BLACK);
    after.fillRect(20, 20, 40, 30, over(BLACK, over(BLACK, RED)));
    expectShot(dir, "after.bmp", after, "reloaded picture");
}
