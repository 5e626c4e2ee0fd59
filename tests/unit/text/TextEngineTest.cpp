// The text renderer inside a real engine object (dummy video driver): glyph
// cells, colours, the line-start rule, half-width pairs, the page ring, the
// redrawing of a page, text sprites and the window background. Expected
// positions come from the window layout, not from the renderer.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/MorvaneLabel.h"
#include "script/FatalError.h"
#include "tests/support/GameHarness.h"
#include "text/TextPage.h"

namespace {

struct FatalStop {
    int status;
};
void throwingHandler(int status) { throw FatalStop{status}; }

const std::string A = "\x82\xa0";
const std::string I = "\x82\xa2";
const std::string STOP = "\x81\x42";  // ideographic full stop

// Window: cells of 26 x 28 display pixels from (10, 20), scale 1:1.
const int TOP_X = 10, TOP_Y = 20, PITCH_X = 26, PITCH_Y = 28, SIZE = 24;

class TextEngineTest : public testing::Test {
protected:
    void SetUp() override
    {
        previous_ = fatal::setHandler(throwingHandler);
        game.script("*define\ngame\n*start\nend\n");
        e.setArchivePath((game.path() + "/").c_str());
        e.setFontFile(gametest::TEST_FONT);
        ASSERT_EQ(e.init(), 0);
        e.screen_scale_num = e.screen_scale_den = 1;
        FontInfo& f = e.sentence_font;
        f.font = nullptr;
        f.top[0] = TOP_X;
        f.top[1] = TOP_Y;
        f.grid[0] = 10;
        f.grid[1] = 3;
        f.font_size[0] = f.font_size[1] = SIZE;
        f.pitch[0] = PITCH_X;
        f.pitch[1] = PITCH_Y;
        f.shadow = false;
        f.wait_time = 0;
        e.setupTextPages();
        e.clearCurrentPage();
        // Skipping draws without timers and waits.
        e.skip_flags = SKIP_ALL;
        e.display_mode = DISPLAY_TEXT;
        SDL_FillRect(e.scene_surface, nullptr, 0);
    }
    void TearDown() override { fatal::setHandler(previous_); }

    // Runs a text line through the character loop to its end.
    int show(const std::string& line)
    {
        ScriptHandler& h = e.script_handler;
        std::strcpy(h.string_buffer, line.c_str());
        h.string_length = static_cast<int>(line.size());
        e.text_offset = 0;
        int steps = 0;
        while (e.processText() != RESULT_CONTINUE && steps < 1000) steps++;
        return steps;
    }
    std::string page() const { return std::string(e.current_page->text, static_cast<size_t>(e.current_page->length)); }

    Uint16 scene(int x, int y) const
    {
        return reinterpret_cast<Uint16*>(static_cast<Uint8*>(e.scene_surface->pixels) + y * e.scene_surface->pitch)[x];
    }
    // Lit pixels of the scene inside [x0, x1) x [y0, y1).
    int litIn(int x0, int y0, int x1, int y1) const
    {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) n += scene(x, y) != 0;
        return n;
    }
    int layerAlphaIn(const AnimationInfo& l, int x0, int y0, int x1, int y1) const
    {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) n += l.alpha_plane[static_cast<size_t>(y) * l.image->w + x] != 0;
        return n;
    }
    // The cell (column, row) of the window in display pixels, with a pixel of
    // room for the glyph's overhang.
    int litInCell(int col, int row) const
    {
        const int x = TOP_X + col * PITCH_X, y = TOP_Y + row * PITCH_Y;
        return litIn(x, y, x + PITCH_X, y + PITCH_Y);
    }

    gametest::GameDir game;
    MorvaneLabel e;
    fatal::Handler previous_ = nullptr;
};

TEST_F(TextEngineTest, GlyphsLandInTheirCellsAndTheLog)
{
    show(A + I + "\n");
    EXPECT_GT(litInCell(0, 0), 20);
    EXPECT_GT(litInCell(1, 0), 20);
    EXPECT_EQ(litInCell(2, 0), 0);
    EXPECT_EQ(litInCell(0, 1), 0);
    // Nothing outside the window's first line.
    EXPECT_EQ(litIn(0, 0, 320, TOP_Y), 0);
    EXPECT_EQ(litIn(0, TOP_Y + PITCH_Y, 320, 240), 0);
    // The text layer holds the same glyphs for later redraws.
    EXPECT_GT(layerAlphaIn(e.text_layer, TOP_X, TOP_Y, TOP_X + PITCH_X, TOP_Y + PITCH_Y), 20);
    EXPECT_EQ(page(), A + I);
    EXPECT_EQ(e.sentence_font.cursor[0], 4);
}

TEST_F(TextEngineTest, ColourSequenceTurnsTheTextRed)
{
    show("#ff0000" + A + "\n");
    int red = 0, other = 0;
    for (int y = TOP_Y; y < TOP_Y + PITCH_Y; y++)
        for (int x = TOP_X; x < TOP_X + PITCH_X; x++) {
            const Uint16 p = scene(x, y);
            if (p == 0) continue;
            ((p & 0x07FF) == 0) ? red++ : other++;
        }
    EXPECT_GT(red, 20);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(e.ruby_font.color[0], 255);
    EXPECT_EQ(e.ruby_font.color[1], 0);
}

TEST_F(TextEngineTest, ClosingPunctuationTakesTheCharacterBeforeItToTheNextLine)
{
    e.sentence_font.grid[0] = 3;
    show(A + A + A + STOP + "\n");
    // The third character would fit, but its full stop would not.
    EXPECT_EQ(litInCell(2, 0), 0);
    EXPECT_GT(litInCell(0, 1), 20);
    EXPECT_GT(litInCell(1, 1), 0);
    EXPECT_EQ(e.sentence_font.cursor[1], 2);
    EXPECT_EQ(page(), A + A + A + STOP);
}

TEST_F(TextEngineTest, WithoutPunctuationTheLineIsFilled)
{
    e.sentence_font.grid[0] = 3;
    show(A + A + A + I + "\n");
    EXPECT_GT(litInCell(2, 0), 20);
    EXPECT_GT(litInCell(0, 1), 20);
}

TEST_F(TextEngineTest, HalfWidthCharactersGoInPairs)
{
    ScriptHandler& h = e.script_handler;
    std::strcpy(h.string_buffer, "12\n");
    h.string_length = 3;
    e.text_offset = 0;
    EXPECT_EQ(e.processText(), RESULT_CONTINUE | RESULT_NO_READ);
    EXPECT_EQ(e.text_offset, 2);
    EXPECT_EQ(e.sentence_font.cursor[0], 2);
    EXPECT_EQ(e.processText(), RESULT_CONTINUE);
}

TEST_F(TextEngineTest, LongTextWrapsInsideTheWindow)
{
    std::string line;
    for (int i = 0; i < 40; i++) line += A;
    show(line + "\n");
    // 10 cells by 3 lines; what does not fit goes on below the window
    // but never outside the display surfaces.
    EXPECT_GT(litInCell(9, 2), 20);
    EXPECT_EQ(litIn(TOP_X + 10 * PITCH_X + 2, 0, 320, 240), 0);
}

TEST_F(TextEngineTest, RedrawingThePageGivesTheSameTextLayer)
{
    e.ruby_flag = true;
    show(A + "(" + I + I + "/" + A + A + A + ")" + I + "12\n");
    e.processEOL();
    show(I + "3\n");
    const size_t n = static_cast<size_t>(e.text_layer.image->w) * e.text_layer.image->h;
    const std::vector<Uint8> before(e.text_layer.alpha_plane, e.text_layer.alpha_plane + n);
    e.text_layer.fill(0, 0, 0, 0);
    e.restoreTextBuffer();
    const std::vector<Uint8> after(e.text_layer.alpha_plane, e.text_layer.alpha_plane + n);
    EXPECT_EQ(before, after);
    EXPECT_EQ(page(), A + "(" + I + I + "/" + A + A + A + ")" + I + "12\n" + I + "3");
}

TEST_F(TextEngineTest, RubyIsDrawnAboveItsBody)
{
    e.ruby_flag = true;
    e.sentence_font.top[1] = 60;
    show("(" + I + I + "/" + A + A + A + A + ")\n");
    // Ruby glyphs of half size in the 12 pixels above the body's cells.
    EXPECT_GT(litIn(TOP_X, 60 - 12, TOP_X + 2 * PITCH_X, 60), 10);
    EXPECT_EQ(e.ruby_stage, 0);
}

TEST_F(TextEngineTest, PageRingOverwritesTheOldestPage)
{
    ASSERT_EQ(e.max_lookback_pages, 17);
    for (int i = 0; i < 18; i++) {
        e.appendPage(static_cast<char>('a' + i));
        e.newPage(true);
    }
    int older = 0;
    for (TextPage* p = e.current_page; p != e.oldest_page; p = p->previous) older++;
    EXPECT_EQ(older, 16);
    ASSERT_EQ(e.oldest_page->length, 1);
    EXPECT_EQ(e.oldest_page->text[0], 'c');
    EXPECT_EQ(e.current_page->previous->text[0], 'r');
}

TEST_F(TextEngineTest, PageBufferOfAnAbsurdWindowIsBounded)
{
    e.sentence_font.grid[0] = 2000000000;
    e.sentence_font.grid[1] = 2000000000;
    e.clearCurrentPage();
    EXPECT_EQ(e.current_page->capacity, TextPage::MAX_CAPACITY);
    e.sentence_font.grid[0] = 10;
    e.sentence_font.grid[1] = 3;
    e.clearCurrentPage();
    EXPECT_EQ(e.current_page->capacity, 3 * 21);
}

TEST_F(TextEngineTest, SlashMustEndTheLine)
{
    try {
        show(A + "/" + I + "\n");
        FAIL() << "no script error";
    }
    catch (const FatalStop& stop) {
        EXPECT_EQ(stop.status, -1);
    }
}

TEST_F(TextEngineTest, TextSpriteStringBreaksLinesAtBackslashPairs)
{
    AnimationInfo layer;
    layer.allocImage(100, 60);
    layer.fill(0, 0, 0, 0);
    FontInfo f = e.sentence_font;
    f.top[0] = f.top[1] = 0;
    f.newline_accepted = true;
    f.clear();
    unsigned char white[3] = {255, 255, 255};
    e.drawString("AB\\C", white, &f, false, nullptr, nullptr, &layer);
    // A and B on the first line (13-pixel half cells), C on the second.
    EXPECT_GT(layerAlphaIn(layer, 0, 0, 13, PITCH_Y), 5);
    EXPECT_GT(layerAlphaIn(layer, 13, 0, 26, PITCH_Y), 5);
    EXPECT_GT(layerAlphaIn(layer, 0, PITCH_Y, 13, 2 * PITCH_Y), 5);

    // With A first, the backslash is the second of a pair and drawn as a glyph.
    layer.fill(0, 0, 0, 0);
    f.clear();
    e.drawString("A\\B", white, &f, false, nullptr, nullptr, &layer);
    EXPECT_EQ(layerAlphaIn(layer, 0, PITCH_Y, 100, 2 * PITCH_Y), 0);
    EXPECT_GT(layerAlphaIn(layer, 26, 0, 39, PITCH_Y), 5);
}

TEST_F(TextEngineTest, MeasuringDrawsNothing)
{
    FontInfo f = e.sentence_font;
    f.clear();
    SDL_Rect r = {0, 0, 0, 0};
    unsigned char white[3] = {255, 255, 255};
    e.drawString((A + I).c_str(), white, &f, false, nullptr, &r, nullptr);
    EXPECT_EQ(r.x, TOP_X);
    EXPECT_EQ(r.y, TOP_Y);
    EXPECT_EQ(r.w, 2 * PITCH_X + 1);
    EXPECT_EQ(r.h, PITCH_Y);
    EXPECT_EQ(litIn(0, 0, 320, 240), 0);
}

TEST_F(TextEngineTest, WindowBackgroundIsDarkenedInsideItsRectangle)
{
    SDL_FillRect(e.scene_surface, nullptr, 0xFFFF);
    e.window_background.rect = {40, 30, 100, 50};
    e.sentence_font.color_window = true;
    e.sentence_font.window_color[0] = e.sentence_font.window_color[1] = e.sentence_font.window_color[2] = 153;
    e.current_font = &e.sentence_font;
    SDL_Rect clip = {0, 0, 320, 240};
    e.shadowTextDisplay(e.scene_surface, clip);
    const Uint16 dark = static_cast<Uint16>(18 << 11 | 37 << 5 | 18);
    EXPECT_EQ(scene(40, 30), dark);
    EXPECT_EQ(scene(139, 79), dark);
    EXPECT_EQ(scene(39, 30), 0xFFFF);
    EXPECT_EQ(scene(140, 79), 0xFFFF);
    EXPECT_EQ(scene(40, 80), 0xFFFF);

    // The clip cuts the area.
    SDL_FillRect(e.scene_surface, nullptr, 0xFFFF);
    SDL_Rect part = {0, 0, 50, 240};
    e.shadowTextDisplay(e.scene_surface, part);
    EXPECT_EQ(scene(49, 40), dark);
    EXPECT_EQ(scene(50, 40), 0xFFFF);
}

}  // namespace

TEST_F(TextEngineTest, EnglishPageRedrawsAsItWasShownWithItsBlanks)
{
    e.setEnglishMode(true);
    // Ten cells of 26 pixels: the second line wraps, once inside the
    // window and once by a word that does not fit.
    show("`A tale of two cities, told by a man.\n");
    e.processEOL();
    show(A + " and/or " + I + " ok\n");
    const size_t n = static_cast<size_t>(e.text_layer.image->w) * e.text_layer.image->h;
    const std::vector<Uint8> before(e.text_layer.alpha_plane, e.text_layer.alpha_plane + n);
    e.text_layer.fill(0, 0, 0, 0);
    e.restoreTextBuffer();
    const std::vector<Uint8> after(e.text_layer.alpha_plane, e.text_layer.alpha_plane + n);
    EXPECT_EQ(before, after);
    // The log keeps every blank; the backquote is not shown and not kept.
    EXPECT_EQ(page(), "A tale of two cities, told by a man.\n" + A + " and/or " + I + " ok");
    // Something was drawn on a third line: the text wrapped.
    EXPECT_GT(layerAlphaIn(e.text_layer, TOP_X, TOP_Y + 2 * PITCH_Y, TOP_X + 10 * PITCH_X, TOP_Y + 3 * PITCH_Y), 0);
}
