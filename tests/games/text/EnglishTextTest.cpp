// English and Chinese text as a player sees it: with --english the blanks
// between words stay, letters stand at the font's own advance widths, words
// that do not fit move whole to the next line and the click waits work at
// any position; with --encoding gbk a GBK line shows its characters. The
// expected glyphs and their places come from SDL_ttf and a greedy layout
// of the test's own, not from the engine.
#include "tests/support/GameHarness.h"
#include "tests/support/GlyphReference.h"
#include "tests/support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using gametest::GameDir;
using gametest::Image;
using gametest::ReferenceFont;
using gametest::RunOptions;
using gametest::RunResult;
using gametest::runGame;

namespace {

// A proportional font, so that narrow and wide letters differ.
const char* const PROPORTIONAL_FONT = "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf";

// The window: cells of 16 pixels from (8, 8), 18 to a line (288 pixels),
// lines 20 pixels apart, at the display's own scale.
const int TOP_X = 8, TOP_Y = 8, SIZE = 16, CELLS = 18, LINE_PITCH = 20;
const int LINE_WIDTH = CELLS * SIZE;

const std::string WINDOW = "setwindow 8,8,18,6,16,16,0,4,0,0,0,\"#ffffff\",0,0,319,239\n";

std::string game(const std::string& lines)
{
    return ";mode320\n*define\ngame\n*start\nbg \"#000000\",1\n" + WINDOW + "textspeed 0\n" + lines;
}

const std::string SHOT = "getscreenshot 320,240\nsavescreenshot \"shot.bmp\"\nend\n";

struct Placed {
    char c;
    int x;     // pen position from the start of the line
    int line;
};

// Lays out `text` (what is shown: no backquote, no control sequences) one
// letter at a time by the font's advances: a word that does not fit on a
// line that has something on it starts the next line, a blank that does not
// fit or stands first on a wrapped line is not shown, and a word longer than
// a line breaks where it must.
std::vector<Placed> layOut(const ReferenceFont& font, const std::string& text)
{
    std::vector<Placed> out;
    int pen = 0, line = 0;
    bool wrapped = false;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            const int w = font.advance(' ');
            if (wrapped) {
                i++;
                continue;
            }
            if (pen + w > LINE_WIDTH) {
                line++, pen = 0, wrapped = true;
                i++;
                continue;
            }
            pen += w;
            i++;
            continue;
        }
        size_t end = text.find(' ', i);
        if (end == std::string::npos) end = text.size();
        int width = 0;
        for (size_t k = i; k < end; k++) width += font.advance(static_cast<Uint8>(text[k]));
        if (pen > 0 && pen + width > LINE_WIDTH && width <= LINE_WIDTH) line++, pen = 0;
        for (; i < end; i++) {
            const int w = font.advance(static_cast<Uint8>(text[i]));
            if (pen > 0 && pen + w > LINE_WIDTH) line++, pen = 0;
            out.push_back({text[i], pen, line});
            pen += w;
        }
        wrapped = false;
    }
    return out;
}

Image shotOf(const GameDir& g, const RunResult& r)
{
    Image shot = gametest::loadBmp(g.path() + "/shot.bmp");
    EXPECT_EQ(shot.w, 320) << r.describe();
    return shot;
}

RunOptions english(std::vector<gametest::FeedStep> input = {})
{
    RunOptions options;
    options.arguments = {"--font", PROPORTIONAL_FONT, "--english"};
    options.input = std::move(input);
    return options;
}

void expectGlyphsAt(const Image& shot, const ReferenceFont& font, const std::vector<Placed>& placed)
{
    for (const Placed& p : placed) {
        const int pen_x = TOP_X + p.x, line_y = TOP_Y + p.line * LINE_PITCH;
        const gametest::GlyphMatch m = gametest::matchGlyph(shot, font, static_cast<Uint8>(p.c), pen_x, line_y);
        EXPECT_TRUE(m.good()) << "'" << p.c << "' at (" << pen_x << ", " << line_y << "): " << m.found << " of "
                              << m.inked << " inked pixels light, " << m.strays << " strays";
    }
}

}  // namespace

TEST(EnglishText, LettersStandAtTheirOwnWidthsAndWordsWrapWhole)
{
    ReferenceFont font(PROPORTIONAL_FONT, SIZE);
    ASSERT_TRUE(font.ok());
    struct Case {
        const char* line;   // as the script has it
        const char* shown;  // what is drawn
    };
    const Case cases[] = {
        {"`Hi, we met at noon.", "Hi, we met at noon."},
        {"`The quick brown fox jumps over the lazy dog, and then it runs far away.",
         "The quick brown fox jumps over the lazy dog, and then it runs far away."},
        // '/' inside a line, '!' that starts no sequence and parentheses
        // without a ruby '/' are ordinary characters.
        {"`See http://a.b/c and/or (sigh) now! Yes!", "See http://a.b/c and/or (sigh) now! Yes!"},
        // Colour and speed sequences take no room inside a word.
        {"`Red#ffff00Yellow!s0 fast", "RedYellow fast"},
        // A word longer than a line breaks at the line's end.
        {"`Supercalifragilisticexpialidociousandmore wow", "Supercalifragilisticexpialidociousandmore wow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        GameDir g;
        gametest::writeClickCursors(g);
        g.script(game(std::string(c.line) + "\n" + SHOT));
        RunResult r = runGame(g, english());
        ASSERT_EQ(r.status, 0) << r.describe();
        const Image shot = shotOf(g, r);
        const std::vector<Placed> placed = layOut(font, c.shown);
        expectGlyphsAt(shot, font, placed);

        // The gaps between words are background on the whole height of the
        // line: from the end of a word's last ink to the start of the next.
        for (size_t i = 0; i + 1 < placed.size(); i++) {
            const Placed& a = placed[i];
            const Placed& b = placed[i + 1];
            if (a.line != b.line || b.x - a.x <= font.advance(static_cast<Uint8>(a.c))) continue;
            const int from = TOP_X + a.x + font.glyph(static_cast<Uint8>(a.c)).maxx;
            const int to = TOP_X + b.x + font.glyph(static_cast<Uint8>(b.c)).minx;
            const int y = TOP_Y + a.line * LINE_PITCH;
            EXPECT_EQ(gametest::lightPixels(shot, from + 1, y, to - 1, y + LINE_PITCH), 0)
                << "gap after '" << a.c << "' at x " << from;
        }
        // Nothing below the last line.
        const int below = TOP_Y + (placed.back().line + 1) * LINE_PITCH;
        EXPECT_EQ(gametest::lightPixels(shot, 0, below, 320, 240), 0);
    }
}

TEST(EnglishText, TheBackquoteIsNotShownAndTheLogKeepsTheBlanks)
{
    GameDir g;
    gametest::writeClickCursors(g);
    g.script(game("`Hello there, you.\n`And you too.\ngettext $1\nend\n"));
    RunResult r = runGame(g, english());
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.text(1), "Hello there, you.And you too.");
}

namespace {

// Runs `line` and then a marker, with `clicks` clicks given on the virtual
// clock, each at the next wait the game stands at; true when the marker was
// reached (and the game ended).
bool finishesWith(const std::string& line, int clicks, RunResult* out)
{
    GameDir g;
    gametest::writeClickCursors(g);
    g.script(game(line + "\nmarker_done\nend\n"));
    std::vector<gametest::FeedStep> input(static_cast<size_t>(clicks), gametest::leftClick());
    RunOptions options = english(input);
    *out = gametest::playAtStops(g, options);
    return out->exited && out->status == 0 && gametest::contains(out->err, "marker_done");
}

}  // namespace

TEST(EnglishText, ClickWaitsHoldAtOddAndEvenPositions)
{
    struct Case {
        const char* line;
        int waits;
    };
    // In pairs of letters half of these would fall second and be drawn.
    const Case cases[] = {
        {"`ab@cde@f", 2},   // '@' at offsets 3 and 7
        {"`a@b\\", 2},      // '@' at 2, '\' at 4
        {"`abc\\", 1},      // '\' at 4
        {"`ab\\", 1},       // '\' at 3
        {"\"I didn't do anything wrong. I didn't...\"\\", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        RunResult r;
        EXPECT_FALSE(finishesWith(c.line, c.waits - 1, &r)) << "one click too few still finished: " << r.describe();
        // It was still waiting at a click point of the line (the fourth after
        // the label) when the clicks ran out.
        EXPECT_TRUE(gametest::contains(r.out, "replay: " + std::to_string(c.waits - 1) + " events, ended at *start:4\n"))
            << r.describe();
        EXPECT_TRUE(finishesWith(c.line, c.waits, &r)) << r.describe();
    }
}

TEST(EnglishText, ALineEndingInABackslashStartsANewPage)
{
    ReferenceFont font(PROPORTIONAL_FONT, SIZE);
    ASSERT_TRUE(font.ok());
    GameDir g;
    gametest::writeClickCursors(g);
    g.script(game("\"I didn't do anything wrong. I didn't...\"\\\n`Next page.\n" + SHOT));
    RunResult r = runGame(g, english({gametest::leftClick(400, "Display:")}));
    ASSERT_EQ(r.status, 0) << r.describe();
    const Image shot = shotOf(g, r);
    // Only the second line, at the top of the cleared page.
    expectGlyphsAt(shot, font, layOut(font, "Next page."));
    EXPECT_EQ(gametest::lightPixels(shot, 0, TOP_Y + LINE_PITCH, 320, 240), 0);
}

TEST(ChineseText, AGbkLineShowsItsCharacters)
{
    ReferenceFont font(gametest::TEST_FONT, SIZE);
    ASSERT_TRUE(font.ok());
    // zhong wen: "Chinese"; as Shift_JIS the same bytes are other characters.
    const std::string line = "\xD6\xD0\xCE\xC4\xA3\xA1";
    GameDir g;
    gametest::writeClickCursors(g);
    g.script(game(line + "\n" + SHOT));
    RunOptions options;
    options.arguments = {"--encoding", "gbk"};
    RunResult r = runGame(g, options);
    ASSERT_EQ(r.status, 0) << r.describe();
    const Image shot = shotOf(g, r);
    const Uint16 codes[] = {0x4E2D, 0x6587, 0xFF01};
    for (int i = 0; i < 3; i++) {
        const gametest::GlyphMatch m = gametest::matchGlyph(shot, font, codes[i], TOP_X + i * SIZE, TOP_Y);
        EXPECT_TRUE(m.good()) << "character " << i << ": " << m.found << " of " << m.inked << ", " << m.strays
                              << " strays";
    }
    EXPECT_EQ(gametest::lightPixels(shot, TOP_X + 3 * SIZE + 2, 0, 320, 240), 0);
}
