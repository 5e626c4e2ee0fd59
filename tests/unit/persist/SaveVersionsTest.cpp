// Slot files of every version the engine reads, written by hand
// (tests/support/SaveFileBuilder), loaded, and the state checked: what each
// version holds comes back, what it lacks stays as it was.
#include "EngineFixture.h"
#include "text/TextPage.h"

#include <string>

using gametest::SavedScene;

namespace {

const char SCRIPT[] =
    "*define\n"
    "dim ?0[3]\n"
    "game\n"
    "*start\n"
    "mov %10, 1\n"
    "click\n"
    "mov %11, 2\n"
    "click\n"
    "end\n";
// The line "mov %11, 2", counted from 0.
const int RESUME_LINE = 6;

// Full-width letters in Shift_JIS, and the full-width space.
const std::string A = "\x82\x60", B = "\x82\x61", C = "\x82\x62", D = "\x82\x63", E = "\x82\x64", F = "\x82\x65";
const std::string SPACE = "\x81\x40";

SavedScene scene()
{
    SavedScene s;
    s.number1 = 42;
    s.text3 = "words";
    s.sprite_tag = ":c;spr.bmp";
    s.sprite_x = 40;
    s.sprite_y = 60;
    s.sprite_visible = true;
    s.sprite_alpha = 128;
    s.sprite_cell = 1;
    s.sprite2_tag = ":c;spr.bmp";
    s.sprite2_rotation = 30;
    // dim ?0[3] has the elements 0 to 3.
    s.array_elements = 4;
    s.array0 = -9;
    s.ruby = true;
    s.pages = {"one\n", "two"};
    s.page_tags = {"Ann", "Bob"};
    s.line = RESUME_LINE;
    // "mov %11" is the third line after "*start".
    s.label = "start";
    s.label_line = 2;
    // A finished page, then the one being read with the cursor on its
    // second line after one character.
    s.cell_pages = {{A + B + SPACE, C + SPACE + SPACE}, {D + E + SPACE, F + SPACE + SPACE}};
    s.cursor[0] = 1;
    s.cursor[1] = 1;
    return s;
}

std::string pageText(const TextPage* p) { return std::string(p->text, static_cast<size_t>(p->length)); }
std::string tagOf(const TextPage* p) { return p->tag ? p->tag : ""; }

class SaveVersions : public persisttest::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        game.write("spr.bmp", gametest::bmpBytes(gametest::Image(40, 20, {200, 0, 0})));
        load(SCRIPT);
        engine.executeLabel();
        ASSERT_EQ(token(), "click");
        ASSERT_EQ(engine.script_handler.findArray(0)->data.size(), 4u);
    }

    // What a version lacks must stay: marked before loading.
    void markState()
    {
        engine.sprites[5].alpha = 77;
        engine.sprites2[3].setImageName("kept.bmp");
        engine.sprites2[3].rotation = 99;
        engine.script_handler.findArray(0)->data[0] = 66;
        engine.ruby_flag = false;
        engine.script_handler.setNumVariable(1, 0);
    }
};

}  // namespace

TEST_F(SaveVersions, EveryVersionLoadsWhatItHoldsAndKeepsWhatItLacks)
{
    struct Case {
        int version;
        const char* banner;
    };
    const Case cases[] = {
        {200, "2.0"}, {201, "2.1"}, {202, "2.2"}, {203, "2.3"}, {204, "2.4"}, {205, "2.5"}, {206, "2.6"},
        {105, "1.5"}, {107, "1.7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const bool old = c.version < 200;
        game.write("save1.dat", gametest::savedSlot(c.version, scene()));
        markState();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int result = engine.loadSaveFile(1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("Save file version is ") + c.banner + "\n");
        std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(result, 0) << err;

        EXPECT_EQ(var(1), 42);
        EXPECT_EQ(text(3), "words");
        // Script units at half scale.
        AnimationInfo& sp = engine.sprites[5];
        EXPECT_STREQ(sp.tagged_name, ":c;spr.bmp");
        ASSERT_NE(sp.image, nullptr);
        EXPECT_EQ(sp.image->w, 20);
        EXPECT_EQ(sp.rect.x, 20);
        EXPECT_EQ(sp.rect.y, 30);
        EXPECT_TRUE(sp.visible);
        // Sprite alpha is kept from 2.03 on (and in the 1.x layout); before
        // that a sprite comes back opaque.
        EXPECT_EQ(sp.alpha, c.version == 200 || c.version == 201 || c.version == 202 ? 256 : 128);
        EXPECT_EQ(sp.cell_index, old ? 0 : 1);
        EXPECT_EQ(engine.sentence_font.font_size[0], 20);
        EXPECT_EQ(engine.sentence_font.grid[0], 10);
        EXPECT_EQ(engine.window_background.rect.x, 5);
        EXPECT_EQ(engine.window_background.rect.y, 10);
        EXPECT_EQ(engine.window_background.rect.w, 75);
        EXPECT_EQ(engine.window_background.rect.h, 50);

        const bool has_ruby = !old && c.version >= 201;
        const bool has_arrays = !old && c.version >= 202;
        const bool has_sprites2 = !old && c.version >= 204;
        EXPECT_EQ(engine.ruby_flag, has_ruby);
        EXPECT_EQ(engine.script_handler.findArray(0)->data[0], has_arrays ? -9 : 66);
        EXPECT_STREQ(engine.sprites2[3].tagged_name, has_sprites2 ? ":c;spr.bmp" : "kept.bmp");
        EXPECT_EQ(engine.sprites2[3].rotation, has_sprites2 ? 30 : 99);

        // The text log: finished pages oldest first, then the current page.
        const TextPage* p = engine.oldest_page;
        ASSERT_NE(p, nullptr);
        if (old) {
            EXPECT_EQ(pageText(p), A + B + "\n" + C + "\n");
            ASSERT_EQ(p->next, engine.current_page);
            // The page being read, cut at the cursor.
            EXPECT_EQ(pageText(engine.current_page), D + E + "\n" + F);
        }
        else {
            const bool tags = c.version >= 205;
            EXPECT_EQ(pageText(p), "one\n");
            EXPECT_EQ(tagOf(p), tags ? "Ann" : "");
            EXPECT_EQ(pageText(p->next), "two");
            EXPECT_EQ(tagOf(p->next), tags ? "Bob" : "");
            EXPECT_EQ(p->next->next, engine.current_page);
            EXPECT_EQ(engine.current_page->length, 0);
        }

        // The script goes on at the saved line.
        EXPECT_EQ(engine.script_handler.getCurrent(), engine.script_handler.getAddressByLine(RESUME_LINE));
        EXPECT_STREQ(engine.current_label.name, "start");
        EXPECT_EQ(engine.nest_depth, 0);
        engine.readToken();
        EXPECT_EQ(token(), "mov");
    }
}

TEST_F(SaveVersions, EveryVersionCutShortIsRefusedAndChangesNothing)
{
    for (int version : {200, 203, 204, 205, 206, 105, 107}) {
        SCOPED_TRACE(version);
        const std::string whole = gametest::savedSlot(version, scene());
        for (size_t keep : {size_t(5), whole.size() / 2, whole.size() - 1}) {
            SCOPED_TRACE(keep);
            game.write("save1.dat", whole.substr(0, keep));
            engine.script_handler.setNumVariable(1, 5);
            engine.sprites[5].remove();
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            EXPECT_EQ(engine.loadSaveFile(1), -1);
            testing::internal::GetCapturedStdout();
            std::string err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(err.rfind("can't load the save file: ", 0), 0u) << err;
            EXPECT_EQ(var(1), 5);
            EXPECT_EQ(engine.sprites[5].tagged_name, nullptr);
            EXPECT_EQ(token(), "click");
        }
    }
}

TEST_F(SaveVersions, ASlotWithADamagedPictureTagIsRefusedAndChangesNothing)
{
    // Tags no script could have written: the slot is refused before
    // anything changes, instead of a script error halfway through applying.
    for (int version : {206, 107}) {
        for (const char* tag : {":s/20,20,0;#zz0000text", ":#12345g;spr.bmp"}) {
            SCOPED_TRACE(std::to_string(version) + " " + tag);
            SavedScene s = scene();
            s.sprite_tag = tag;
            game.write("save1.dat", gametest::savedSlot(version, s));
            engine.script_handler.setNumVariable(1, 5);
            engine.sprites[5].remove();
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            EXPECT_EQ(engine.loadSaveFile(1), -1);
            testing::internal::GetCapturedStdout();
            std::string err = testing::internal::GetCapturedStderr();
            EXPECT_TRUE(err.find("can't load the save file: a picture's tag string is damaged\n") != std::string::npos)
                << err;
            EXPECT_EQ(var(1), 5);
            EXPECT_EQ(engine.sprites[5].tagged_name, nullptr);
            EXPECT_EQ(token(), "click");
        }
    }
}
