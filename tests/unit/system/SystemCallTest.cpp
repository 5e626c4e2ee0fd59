// The system calls as a state machine: what is set aside and put back, and
// where each answer of each screen leads. The engine is driven directly,
// the results of the button waits set by hand.
#include "engine/MorvaneLabel.h"
#include "tests/support/GameHarness.h"
#include "tests/support/GlyphReference.h"
#include "text/ScreenTexts.h"
#include "text/TextPage.h"

#include <SDL/SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

class SystemCall : public testing::Test {
protected:
    void SetUp() override
    {
        char dir_template[] = "/tmp/morvane-systemcall-XXXXXX";
        ASSERT_NE(mkdtemp(dir_template), nullptr);
        dir = dir_template;
        engine.setArchivePath((dir + "/").c_str());
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER), 0) << SDL_GetError();
        ASSERT_NE(SDL_SetVideoMode(320, 240, 16, 0), nullptr);
        // The screens draw their entries and questions with a real font.
        ASSERT_EQ(TTF_Init(), 0);
        engine.setStr(&engine.default_font_path, gametest::TEST_FONT);
    }
    void TearDown() override
    {
        engine.removeEngineTimer();
        SDL_Quit();
        std::remove((dir + "/save1.dat").c_str());
        rmdir(dir.c_str());
    }

    // A slot file that is there (so the load screen offers it) but that no
    // loader takes: it claims a version newer than this program's.
    void writeUnloadableSlot()
    {
        FILE* fp = std::fopen((dir + "/save1.dat").c_str(), "wb");
        ASSERT_NE(fp, nullptr);
        std::fputs("MRV\x09\x09", fp);
        std::fclose(fp);
    }

    std::string dir;

    void addMenuEntry(const char* label, int system_call_no)
    {
        auto* link = new ScriptParser::RMenuLink();
        ScriptParser::setStr(&link->label, label);
        link->system_call_no = system_call_no;
        engine.last_rmenu_link->next = link;
        engine.last_rmenu_link = link;
        engine.rmenu_count++;
        engine.rmenu_width = 8;
    }

    // The script was waiting for a click in the text when the system call
    // `no` was asked for; the first call puts its screen up.
    void open(int no)
    {
        engine.wait_mode = WAIT_INPUT | WAIT_TEXT | WAIT_TIMER;
        engine.display_mode = DISPLAY_TEXT;
        engine.show_click_cursor = true;
        engine.pending_system_call = no;
        engine.executeSystemCall();
    }

    // The answer `result` to the screen that is up.
    void answer(int result)
    {
        engine.button_result = result;
        engine.executeSystemCall();
    }

    MorvaneLabel engine;
};

}  // namespace

TEST_F(SystemCall, TheScriptsStateIsSetAsideAndPutBack)
{
    engine.wait_mode = WAIT_INPUT | WAIT_TEXT;
    engine.display_mode = 0;
    engine.show_click_cursor = true;
    engine.enterSystemCall();
    EXPECT_TRUE(engine.in_system_call);
    EXPECT_EQ(engine.wait_mode, 0);
    EXPECT_EQ(engine.display_mode, DISPLAY_TEXT);
    EXPECT_FALSE(engine.show_click_cursor);

    engine.wait_mode = WAIT_BUTTON;
    engine.pending_system_call = 7;
    engine.key_consumed = true;
    engine.leaveSystemCall(true);
    EXPECT_FALSE(engine.in_system_call);
    EXPECT_EQ(engine.pending_system_call, 0);
    EXPECT_EQ(engine.wait_mode, WAIT_INPUT | WAIT_TEXT);
    EXPECT_EQ(engine.display_mode, 0);
    EXPECT_TRUE(engine.show_click_cursor);
    EXPECT_FALSE(engine.key_consumed);
}

TEST_F(SystemCall, LeavingWithoutRestoreKeepsTheNewWait)
{
    engine.wait_mode = WAIT_INPUT;
    engine.enterSystemCall();
    engine.wait_mode = 0;
    engine.leaveSystemCall(false);
    EXPECT_EQ(engine.wait_mode, 0);
    EXPECT_FALSE(engine.show_click_cursor);
}

TEST_F(SystemCall, SkipDropsTheTimerOfAClickWaitOnly)
{
    struct Case {
        int wait;
        int expected;
    };
    const Case cases[] = {
        {WAIT_INPUT | WAIT_TEXT | WAIT_TIMER, WAIT_INPUT | WAIT_TEXT},
        {WAIT_BUTTON | WAIT_TIMER, WAIT_BUTTON | WAIT_TIMER},
    };
    for (const Case& c : cases) {
        engine.skip_flags = 0;
        engine.wait_mode = c.wait;
        engine.pending_system_call = ScriptParser::SYSTEM_SKIP;
        engine.executeSystemCall();
        EXPECT_TRUE(engine.skip_flags & SKIP_ALL);
        EXPECT_EQ(engine.wait_mode, c.expected) << c.wait;
        EXPECT_FALSE(engine.in_system_call);
    }
}

TEST_F(SystemCall, TheMenuHandsItsEntrysSystemCallOn)
{
    addMenuEntry("save", ScriptParser::SYSTEM_SAVE);
    addMenuEntry("load", ScriptParser::SYSTEM_LOAD);
    open(ScriptParser::SYSTEM_MENU);
    EXPECT_TRUE(engine.in_system_call);
    EXPECT_EQ(engine.pending_system_call, ScriptParser::SYSTEM_MENU);
    EXPECT_EQ(engine.yesno_caller, ScriptParser::SYSTEM_MENU);
    EXPECT_EQ(engine.wait_mode, WAIT_BUTTON);
    EXPECT_EQ(engine.shelter_wait_mode, WAIT_INPUT | WAIT_TEXT | WAIT_TIMER);

    answer(0);  // outside every entry
    EXPECT_EQ(engine.pending_system_call, ScriptParser::SYSTEM_MENU);
    EXPECT_EQ(engine.wait_mode, WAIT_BUTTON);

    answer(5);  // no such entry: the menu comes again
    EXPECT_EQ(engine.pending_system_call, ScriptParser::SYSTEM_MENU);
    EXPECT_EQ(engine.wait_mode, 0);

    engine.executeSystemCall();
    answer(2);
    EXPECT_EQ(engine.pending_system_call, ScriptParser::SYSTEM_LOAD);
    EXPECT_TRUE(engine.in_system_call);
}

TEST_F(SystemCall, CancellingTheMenuPutsTheWaitBack)
{
    addMenuEntry("skip", ScriptParser::SYSTEM_SKIP);
    open(ScriptParser::SYSTEM_MENU);
    answer(-1);
    EXPECT_FALSE(engine.in_system_call);
    EXPECT_EQ(engine.pending_system_call, 0);
    EXPECT_EQ(engine.wait_mode, WAIT_INPUT | WAIT_TEXT | WAIT_TIMER);
    EXPECT_TRUE(engine.show_click_cursor);
}

TEST_F(SystemCall, NoLeadsBackToTheScreenThatAsked)
{
    writeUnloadableSlot();
    for (int caller : {ScriptParser::SYSTEM_SAVE, ScriptParser::SYSTEM_LOAD, ScriptParser::SYSTEM_END}) {
        open(caller);
        // The end question comes at once; the screens ask after a slot.
        if (caller != ScriptParser::SYSTEM_END) answer(1);
        ASSERT_EQ(engine.pending_system_call, ScriptParser::SYSTEM_YESNO) << caller;
        EXPECT_EQ(engine.yesno_caller, caller);
        engine.executeSystemCall();
        EXPECT_EQ(engine.wait_mode, WAIT_BUTTON);
        answer(2);
        EXPECT_EQ(engine.pending_system_call, caller);
        EXPECT_TRUE(engine.in_system_call);
        engine.executeSystemCall();
        if (caller == ScriptParser::SYSTEM_END) {
            // Asked again means answered no: back to the script.
            EXPECT_FALSE(engine.in_system_call);
            EXPECT_EQ(engine.wait_mode, WAIT_INPUT | WAIT_TEXT | WAIT_TIMER);
        }
        else {
            EXPECT_EQ(engine.pending_system_call, caller);
            EXPECT_EQ(engine.wait_mode, WAIT_BUTTON);
            answer(-1);
            EXPECT_FALSE(engine.in_system_call);
        }
    }
}

TEST_F(SystemCall, AnEmptySlotOnTheLoadScreenDoesNothing)
{
    open(ScriptParser::SYSTEM_LOAD);
    answer(2);
    EXPECT_EQ(engine.pending_system_call, ScriptParser::SYSTEM_LOAD);
    EXPECT_EQ(engine.wait_mode, WAIT_BUTTON);
}

TEST_F(SystemCall, ASlotThatFailsToLoadGoesBackToTheLoadScreen)
{
    writeUnloadableSlot();
    open(ScriptParser::SYSTEM_LOAD);
    answer(1);
    ASSERT_EQ(engine.pending_system_call, ScriptParser::SYSTEM_YESNO);
    engine.executeSystemCall();
    answer(1);  // yes
    EXPECT_EQ(engine.pending_system_call, ScriptParser::SYSTEM_LOAD);
    EXPECT_TRUE(engine.in_system_call);
    engine.executeSystemCall();
    EXPECT_EQ(engine.wait_mode, WAIT_BUTTON);
}

TEST_F(SystemCall, NoToResetLeavesAtOnce)
{
    open(ScriptParser::SYSTEM_RESET);
    ASSERT_EQ(engine.pending_system_call, ScriptParser::SYSTEM_YESNO);
    engine.executeSystemCall();
    answer(-1);
    EXPECT_FALSE(engine.in_system_call);
    EXPECT_EQ(engine.pending_system_call, 0);
    EXPECT_EQ(engine.wait_mode, WAIT_INPUT | WAIT_TEXT | WAIT_TIMER);
}

TEST_F(SystemCall, ScreensAreCentredInScriptUnits)
{
    // 320 x 240 shown, 640 x 480 in script units.
    engine.menu_font.pitch[0] = 20;
    engine.menu_font.pitch[1] = 24;
    engine.setupSystemScreen(10, 5);
    EXPECT_EQ(engine.menu_font.grid[0], 10);
    EXPECT_EQ(engine.menu_font.grid[1], 5);
    EXPECT_EQ(engine.menu_font.top[0], (640 - 200) / 2);
    EXPECT_EQ(engine.menu_font.top[1], (480 - 120) / 2);

    engine.screen_scale_den = 1;
    engine.setupSystemScreen(3, 1);
    EXPECT_EQ(engine.menu_font.top[0], (320 - 60) / 2);
    EXPECT_EQ(engine.menu_font.top[1], (240 - 24) / 2);
}

TEST_F(SystemCall, WindowEraseHidesTheWindowChipUntilAClick)
{
    engine.windowchip_sprite = 3;
    engine.sprites[3].setImageName("chip.bmp");
    engine.sprites[3].visible = true;
    open(ScriptParser::SYSTEM_WINDOWERASE);
    EXPECT_EQ(engine.display_mode, 0);
    EXPECT_FALSE(engine.sprites[3].visible);
    EXPECT_EQ(engine.wait_mode, WAIT_BUTTON);
    answer(0);
    EXPECT_TRUE(engine.sprites[3].visible);
    EXPECT_FALSE(engine.in_system_call);
    EXPECT_EQ(engine.display_mode, DISPLAY_TEXT);
}

namespace {

// What the text layer shows: how far right the text reaches and the colour
// of its most opaque pixel (RGB565, 5-6-5 bits); the layer keeps glyph
// edges blended, so the core is near, not at, the full colour.
struct LayerText {
    int right = -1;
    Uint16 color = 0;
    int red() const { return color >> 11; }
    int green() const { return (color >> 5) & 0x3f; }
    int blue() const { return color & 0x1f; }
};

LayerText layerText(AnimationInfo& layer)
{
    LayerText t;
    int best = 0;
    SDL_Surface* s = layer.image;
    for (int y = 0; y < s->h; y++)
        for (int x = 0; x < s->w; x++) {
            int a = layer.alpha_plane[y * s->w + x];
            if (a == 0) continue;
            if (x > t.right) t.right = x;
            if (a > best) {
                best = a;
                t.color = static_cast<const Uint16*>(s->pixels)[y * s->pitch / 2 + x];
            }
        }
    return t;
}

}  // namespace

TEST_F(SystemCall, TheLookbackShowsThePreviousPageInItsColour)
{
    const std::string a = "\x82\xa0";  // one full-width character
    engine.text_layer.cell_count = 1;
    engine.text_layer.allocImage(320, 240);
    ASSERT_NE(engine.text_layer.image, nullptr);
    // The text window as a reset leaves it: from (21, 16), 23 x 16 cells
    // of 26 x 28.
    FontInfo& f = engine.sentence_font;
    f.top[0] = 21;
    f.top[1] = 16;
    f.grid[0] = 23;
    f.grid[1] = 16;
    f.font_size[0] = f.font_size[1] = 26;
    f.pitch[0] = 26;
    f.pitch[1] = 28;
    engine.max_lookback_pages = 4;
    engine.setupTextPages();
    engine.clearCurrentPage();
    // Six characters on the page read before, one on the page being read.
    for (int i = 0; i < 6; i++) engine.current_page->add(a.data(), 2);
    engine.newPage(true);
    engine.current_page->add(a.data(), 2);
    TextPage* reading = engine.current_page;
    const unsigned char green[3] = {0, 255, 0};
    std::copy(green, green + 3, engine.lookback_color);

    open(ScriptParser::SYSTEM_LOOKBACK);
    EXPECT_EQ(engine.pending_system_call, ScriptParser::SYSTEM_LOOKBACK);
    EXPECT_EQ(engine.wait_mode, WAIT_BUTTON);
    EXPECT_EQ(engine.current_page, reading->previous);
    // The window starts at x 10 on the screen and a character is 13 pixels
    // wide there: six of them reach past 60, one stops before 30.
    LayerText shown = layerText(engine.text_layer);
    EXPECT_GT(shown.right, 60);
    EXPECT_EQ(shown.red(), 0);
    EXPECT_GE(shown.green(), 48);
    EXPECT_EQ(shown.blue(), 0);
    EXPECT_EQ(engine.sentence_font.color[1], 255);
    EXPECT_EQ(engine.sentence_font.color[0], 255);  // back to white

    answer(-2);  // the oldest page already: nothing happens
    EXPECT_EQ(engine.current_page, reading->previous);
    EXPECT_TRUE(engine.in_system_call);

    answer(-3);  // forward reaches the page being read: closed
    EXPECT_FALSE(engine.in_system_call);
    EXPECT_EQ(engine.current_page, reading);
    shown = layerText(engine.text_layer);
    EXPECT_GE(shown.right, 0);
    EXPECT_LT(shown.right, 30);
    // The page being read is white again.
    EXPECT_GE(shown.red(), 24);
    EXPECT_GE(shown.green(), 48);
    EXPECT_GE(shown.blue(), 24);
}

TEST_F(SystemCall, MesboxShowsItsTextInTheMenuColoursUntilAnswered)
{
    engine.text_layer.cell_count = 1;
    engine.text_layer.allocImage(320, 240);
    ASSERT_NE(engine.text_layer.image, nullptr);
    engine.menu_font.font_size[0] = engine.menu_font.font_size[1] = 26;
    engine.menu_font.pitch[0] = 26;
    engine.menu_font.pitch[1] = 28;
    // The title in the plain colour (red), the text in the hover one (blue).
    const unsigned char red[3] = {255, 0, 0}, blue[3] = {0, 0, 255};
    std::copy(red, red + 3, engine.menu_font.plain_color);
    std::copy(blue, blue + 3, engine.menu_font.hover_color);
    engine.mesbox_title = "\x82\xa0";
    engine.mesbox_text = "\x82\xa0\x82\xa0\x82\xa0\x82\xa0";

    open(ScriptParser::SYSTEM_MESBOX);
    EXPECT_TRUE(engine.in_system_call);
    EXPECT_EQ(engine.wait_mode, WAIT_BUTTON);
    // Centred: four cells of 13 pixels on the screen around its middle.
    LayerText shown = layerText(engine.text_layer);
    EXPECT_GT(shown.right, 160 + 13);
    EXPECT_LT(shown.right, 160 + 2 * 13 + 2);
    int red_rows = 0, blue_rows = 0;
    SDL_Surface* s = engine.text_layer.image;
    for (int y = 0; y < s->h; y++)
        for (int x = 0; x < s->w; x++) {
            if (engine.text_layer.alpha_plane[y * s->w + x] < 200) continue;
            const Uint16 c = static_cast<const Uint16*>(s->pixels)[y * s->pitch / 2 + x];
            if ((c >> 11) > 20 && (c & 0x1f) < 5) red_rows = std::max(red_rows, y);
            if ((c & 0x1f) > 20 && (c >> 11) < 5) blue_rows = std::max(blue_rows, y);
        }
    EXPECT_GT(red_rows, 0);
    EXPECT_GT(blue_rows, red_rows) << "the text stands below the title";

    answer(0);
    EXPECT_FALSE(engine.in_system_call);
    EXPECT_EQ(engine.wait_mode, WAIT_INPUT | WAIT_TEXT | WAIT_TIMER);
}

namespace {

// Puts the language of the screens back after a test that changes it.
struct ScreenLanguage {
    ~ScreenLanguage() { ScreenTexts::select(ScreenTexts::japanese()); }
};

// The alpha plane of a text layer as a grey picture: light where a glyph is.
gametest::Image coverageOf(const AnimationInfo& layer)
{
    gametest::Image image(layer.image ? layer.image->w : 0, layer.image ? layer.image->h : 0);
    for (int y = 0; y < image.h; y++)
        for (int x = 0; x < image.w; x++) {
            const Uint8 a = layer.alpha_plane[y * image.w + x];
            image.at(x, y) = gametest::Rgb{a, a, a};
        }
    return image;
}

}  // namespace

TEST_F(SystemCall, TheEnglishSaveScreenShowsSlotNumbersAndDates)
{
    ScreenLanguage restore;
    // --lang en alone: the game's text keeps the Japanese layout, the
    // screens' own English texts are laid out as English all the same.
    ScreenTexts::select(ScreenTexts::english());
    // The default titles and slot word come from the language's table.
    engine.ScriptParser::reset();
    engine.num_save_file = 3;
    EXPECT_STREQ(engine.save_item_name, "Slot");
    open(ScriptParser::SYSTEM_SAVE);
    EXPECT_FALSE(engine.english_screen_text) << "only while the screen is drawn";

    std::vector<const MorvaneLabel::ButtonLink*> slots;
    for (const auto* b = engine.button_list.next; b; b = b->next) slots.insert(slots.begin(), b);
    ASSERT_EQ(slots.size(), 3u);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(slots[i]->no, i + 1);
        EXPECT_EQ(std::string(slots[i]->anim[0]->source_name), "Slot " + std::to_string(i + 1) + "  ------------");
    }

    // "Slot 1" is drawn letter by letter at the font's own advances, the
    // blank between the word and the number kept.
    const int size = engine.menu_font.font_size[0] * engine.screen_scale_num / engine.screen_scale_den;
    gametest::ReferenceFont font(gametest::TEST_FONT, size);
    ASSERT_TRUE(font.ok());
    const gametest::Image drawn = coverageOf(*slots[0]->anim[0]);
    int pen = 0;
    for (char c : std::string("Slot 1")) {
        if (c != ' ') {
            const gametest::GlyphMatch m = gametest::matchGlyph(drawn, font, static_cast<Uint8>(c), pen, 0);
            EXPECT_TRUE(m.good()) << "'" << c << "' at " << pen << ": " << m.found << " of " << m.inked << ", "
                                  << m.strays << " strays, layer " << drawn.w << " x " << drawn.h;
        }
        pen += font.advance(static_cast<Uint8>(c));
    }
}
