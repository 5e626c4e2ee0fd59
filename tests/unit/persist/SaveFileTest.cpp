// Save slots: round trips through "save%d.dat", the snapshot's byte layout,
// the headerless copy, old and newer versions, and damaged files.
#include "EngineFixture.h"
#include "graphics/ColorFilters.h"
#include "tests/support/ImageFixtures.h"
#include "text/TextPage.h"

#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <filesystem>

using persisttest::Bytes;
using persisttest::intAt;
using persisttest::putInt;

namespace {

// A subroutine with a loop inside, waiting at its click.
const char SCRIPT[] =
    "*define\n"
    "dim ?0[3]\n"
    "game\n"
    "*start\n"
    "mov %1, 1\n"
    "gosub *sub\n"
    "end\n"
    "*sub\n"
    "for %2 = 1 to 9\n"
    "click\n"
    "next\n"
    "return\n";

// The line of the script (counted from 0) that holds `what`.
int lineOf(const std::string& script, const std::string& what)
{
    size_t at = script.find(what);
    int line = 0;
    for (size_t i = 0; i < at; i++)
        if (script[i] == '\n') line++;
    return line;
}

// Each test of this fixture starts with the engine two levels deep: inside the subroutine called
// by gosub and inside its for loop, stopped at the click. The stack block of a snapshot is
// therefore never empty unless a test builds its file by hand.
class SaveFile : public persisttest::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        load(SCRIPT);
        // One call runs the script from the define section through mov, gosub and for, and stops
        // at the click. The two checks below make sure of that point, because the byte offsets and
        // line numbers used in the tests depend on it.
        engine.executeLabel();
        ASSERT_EQ(token(), "click");
        ASSERT_EQ(var(2), 1);
    }

    // Runs the script on: the click wait is collected and the loop turns.
    void stepLoop() { engine.executeLabel(); }

    // Reads the slot's file whole, so that tests can compare or alter single bytes; putSlot writes
    // such a string back under any slot number.
    std::string slot(int no) { return game.read("save" + std::to_string(no) + ".dat"); }
    void putSlot(int no, const std::string& bytes) { game.write("save" + std::to_string(no) + ".dat", bytes); }

    // Where the stack block of the snapshot begins: found by the loop entry
    // it holds (variable 2, up to 9, step 1), preceded by the count and the
    // return offset of the call.
    size_t nestBlock(const std::string& bytes)
    {
        // The three ints take twelve bytes. In front of them stand the count and the return
        // offset, four bytes each, hence the step back of 8. From the block's start the fields lie
        // at +0 count, +4 return offset, +8 variable, +12 limit, +16 step and +20 body offset,
        // which makes 24 bytes in all. The first match is taken, so nothing before the stack may
        // hold the same three ints.
        std::string loop = Bytes().i32(2).i32(9).i32(1).get();
        size_t at = bytes.find(loop);
        // EXPECT and not ASSERT, because the fatal form returns without a value and so works only
        // in functions returning void.
        EXPECT_NE(at, std::string::npos);
        return at - 8;
    }
};

}  // namespace

// Works in three steps: set distinctive values and save, change or clear them so that nothing can
// match by being left over, then load and compare. Variable 300 runs the other way round: its
// later value has to survive the load.
TEST_F(SaveFile, RoundTripRestoresTheStateAndTheStack)
{
    engine.script_handler.setNumVariable(1, 42);
    engine.script_handler.setStrVariable(3, "words");
    engine.script_handler.setNumVariable(300, 77);  // global: not in the snapshot
    // SCRIPT dims the array as ?0[3]; index 2 is the last element set here, and the negative value
    // shows that the sign is kept.
    engine.script_handler.findArray(0)->data[2] = -9;
    engine.sprites[5].setImageName(":c;sprite.bmp");
    engine.sprites[5].rect.x = 100;
    engine.sprites[5].rect.y = -20;
    engine.sprites[5].visible = true;
    engine.sprites[5].cell_index = 2;
    engine.sprites2[3].setImageName("rot.bmp");
    engine.sprites2[3].rotation = 45;
    engine.sprites2[3].scale_x = 150;
    engine.sprites2[3].alpha = 256;
    engine.sprites2[3].visible = true;
    engine.standing[1].setImageName("girl.bmp");
    engine.standing[1].rect.x = 60;
    engine.sentence_font.bold = true;
    engine.sentence_font.color[0] = 12;
    engine.sentence_font.window_color[2] = 200;
    engine.sentence_font.color_window = true;
    engine.sentence_font.wait_time = 33;
    engine.window_background.rect = {10, 20, 150, 100};
    // game leaves both cursors relative to the text: one is set back to the screen.
    engine.click_cursors[0].absolute = true;
    engine.click_cursors[1].absolute = false;
    engine.click_cursors[1].rect.x = 70;
    engine.window_effect.effect = 5;
    engine.window_effect.duration = 300;
    engine.rmenu_enabled = false;
    engine.ruby_flag = true;
    engine.ruby_size[0] = 8;
    engine.erase_text_window_mode = 2;
    // The bar gets no width in its rect, only a height of 6. The width of the picture after
    // loading has to come from the value, the maximum and the maximum width.
    engine.bars[4] = new AnimationInfo();
    engine.bars[4]->bar_value = 50;
    engine.bars[4]->bar_max_value = 100;
    engine.bars[4]->bar_max_width = 80;
    engine.bars[4]->rect = {10, 30, 0, 6};
    engine.bars[4]->fill_color[0] = 255;
    engine.numbers[7] = new AnimationInfo();
    engine.numbers[7]->bar_value = 12;
    engine.numbers[7]->rect = {40, 50, 0, 0};
    engine.numbers[7]->glyph_size[0] = 16;
    engine.numbers[7]->glyph_size[1] = 18;
    engine.numbers[7]->cell_colors = new Uint8[3]{1, 2, 3};
    ASSERT_EQ(engine.saveSaveFile(1, nullptr), 0);

    // Everything of the snapshot changed or cleared, and the script moved on.
    engine.resetSub();
    // Moves the script position out of the subroutine, so that finding the click again after the
    // load proves that the position came from the file.
    engine.setCurrentLabel("start");
    // Changed after saving: were 300 part of the snapshot, the load would bring back 77 and the
    // check for 78 would fail.
    engine.script_handler.setNumVariable(300, 78);
    engine.script_handler.findArray(0)->data[2] = 0;
    engine.sentence_font.bold = false;
    engine.window_background.rect = {0, 0, 1, 1};
    engine.rmenu_enabled = true;
    engine.ruby_flag = false;
    engine.erase_text_window_mode = 1;
    // A wait left over from before the load must not carry on; the load is expected to set the
    // mode back to 0.
    engine.wait_mode = WAIT_INPUT;

    testing::internal::CaptureStdout();
    ASSERT_EQ(engine.loadSaveFile(1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Save file version is 2.6\n");

    EXPECT_EQ(var(1), 42);
    EXPECT_EQ(text(3), "words");
    EXPECT_EQ(var(300), 78);
    EXPECT_EQ(engine.script_handler.findArray(0)->data[2], -9);
    EXPECT_STREQ(engine.sprites[5].tagged_name, ":c;sprite.bmp");
    EXPECT_EQ(engine.sprites[5].rect.x, 100);
    EXPECT_EQ(engine.sprites[5].rect.y, -20);
    EXPECT_TRUE(engine.sprites[5].visible);
    EXPECT_EQ(engine.sprites[5].cell_index, 2);
    // A sprite that was never named is stored with an empty string and must come back with a null
    // name, not with an empty one.
    EXPECT_EQ(engine.sprites[6].tagged_name, nullptr);
    EXPECT_FALSE(engine.sprites[6].visible);
    EXPECT_STREQ(engine.sprites2[3].tagged_name, "rot.bmp");
    EXPECT_EQ(engine.sprites2[3].rotation, 45);
    EXPECT_EQ(engine.sprites2[3].scale_x, 150);
    EXPECT_EQ(engine.sprites2[3].alpha, 256);
    EXPECT_TRUE(engine.sprites2[3].visible);
    EXPECT_STREQ(engine.standing[1].tagged_name, "girl.bmp");
    EXPECT_EQ(engine.standing[1].rect.x, 60);
    EXPECT_TRUE(engine.sentence_font.bold);
    EXPECT_EQ(engine.sentence_font.color[0], 12);
    EXPECT_EQ(engine.sentence_font.window_color[2], 200);
    EXPECT_TRUE(engine.sentence_font.color_window);
    EXPECT_EQ(engine.sentence_font.wait_time, 33);
    EXPECT_EQ(engine.window_background.rect.x, 10);
    EXPECT_EQ(engine.window_background.rect.y, 20);
    EXPECT_EQ(engine.window_background.rect.w, 150);
    EXPECT_EQ(engine.window_background.rect.h, 100);
    EXPECT_TRUE(engine.click_cursors[0].absolute);
    EXPECT_FALSE(engine.click_cursors[1].absolute);
    EXPECT_EQ(engine.click_cursors[1].rect.x, 70);
    EXPECT_EQ(engine.window_effect.effect, 5);
    EXPECT_EQ(engine.window_effect.duration, 300);
    EXPECT_FALSE(engine.rmenu_enabled);
    EXPECT_TRUE(engine.ruby_flag);
    EXPECT_EQ(engine.ruby_size[0], 8);
    EXPECT_EQ(engine.erase_text_window_mode, 2);
    ASSERT_NE(engine.bars[4], nullptr);
    EXPECT_EQ(engine.bars[4]->bar_value, 50);
    EXPECT_EQ(engine.bars[4]->rect.x, 10);
    EXPECT_EQ(engine.bars[4]->rect.y, 30);
    // Half of the maximum width is filled.
    ASSERT_NE(engine.bars[4]->image, nullptr);
    // 50 of 100 at a maximum width of 80 gives 50 * 80 / 100 = 40; the height is the 6 of the
    // saved rect.
    EXPECT_EQ(engine.bars[4]->image->w, 40);
    EXPECT_EQ(engine.bars[4]->image->h, 6);
    EXPECT_EQ(engine.bars[4]->fill_color[0], 255);
    EXPECT_EQ(engine.bars[3], nullptr);
    ASSERT_NE(engine.numbers[7], nullptr);
    EXPECT_EQ(engine.numbers[7]->bar_value, 12);
    EXPECT_EQ(engine.numbers[7]->glyph_size[1], 18);
    EXPECT_EQ(engine.numbers[7]->cell_colors[2], 3);
    // Three full-width places: space, '1', '2'.
    EXPECT_STREQ(engine.numbers[7]->source_name, "\x81\x40\x82\x50\x82\x51");
    EXPECT_EQ(engine.wait_mode, 0);
    EXPECT_EQ(engine.display_mode, DISPLAY_TEXT);

    // The position and the stack: the loop goes on and the call returns.
    EXPECT_EQ(engine.nest_depth, 2);
    // loadSaveFile only sets the position and reads no token, so the test has to read the click
    // itself before it can run on.
    engine.readToken();
    EXPECT_EQ(token(), "click");
    // The load cleared the wait, so the click has to run afresh. This first call runs it and stops
    // there; the next one passes it, and `next` jumps back through the restored body offset,
    // raising variable 2 from 1 to 2.
    engine.executeLabel();
    stepLoop();
    EXPECT_EQ(var(2), 2);
    EXPECT_EQ(token(), "click");
}

// Pins the file format down field by field against bytes written by hand. A round trip alone would
// not notice a change made to the writer and the reader alike, though it would make existing slots
// unreadable.
TEST_F(SaveFile, SnapshotLayoutAgainstHandMadeBytes)
{
    // Starts from the font's defaults, so that the fields not set below have known values in the
    // expected bytes.
    engine.sentence_font.reset();
    engine.sentence_font.bold = true;
    engine.sentence_font.shadow = false;
    engine.sentence_font.color[0] = 255;
    engine.sentence_font.color[1] = 128;
    engine.sentence_font.color[2] = 1;
    engine.sentence_font.top[0] = 7;
    engine.sentence_font.top[1] = 8;
    engine.sentence_font.grid[0] = 20;
    engine.sentence_font.grid[1] = 10;
    engine.sentence_font.font_size[0] = engine.sentence_font.font_size[1] = 26;
    engine.sentence_font.pitch[0] = 27;
    engine.sentence_font.pitch[1] = 29;
    // Three different values, so that the order of the colour bytes shows in the file.
    engine.sentence_font.window_color[0] = 1;
    engine.sentence_font.window_color[1] = 2;
    engine.sentence_font.window_color[2] = 3;
    engine.sentence_font.color_window = true;
    engine.sentence_font.wait_time = 15;
    engine.click_cursors[0].setImageName("c0.bmp");
    engine.click_cursors[1].setImageName("c1.bmp");
    engine.window_effect.effect = 10;
    engine.window_effect.duration = 500;
    // At 1/2 scale a window at (10, 20) of 150 x 100 on screen is
    // (20, 40) to (319, 239) in script units.
    engine.window_background.rect = {10, 20, 150, 100};
    engine.window_background.setImageName("#ff0000");
    engine.click_cursors[0].rect.x = 5;
    engine.click_cursors[0].absolute = true;
    engine.click_cursors[1].rect.y = 6;
    engine.click_cursors[1].absolute = false;
    engine.standing[2].setImageName("right.bmp");
    engine.standing[2].rect.y = 50;
    engine.setStr(&engine.background_name, "#102030");
    engine.monochrome_flag = true;
    engine.monochrome_color[0] = 10;
    engine.monochrome_color[1] = 20;
    engine.monochrome_color[2] = 30;
    engine.negative_mode = 2;
    ASSERT_EQ(engine.saveSaveFile(2, nullptr), 0);
    std::string file = slot(2);

    // Positions are stored in script units, twice those of the screen: the cursor x of 5 becomes
    // 10, the other cursor's y of 6 becomes 12 and the right figure's y of 50 becomes 100. The
    // font's top, grid, size and pitch go out as they are set. The window colour is written last
    // component first, so 1, 2, 3 becomes the bytes 3, 2, 1. Strings end with a zero byte, and an
    // empty one is that byte alone.
    std::string head = Bytes()
                           .byte('M')
                           .byte('R')
                           .byte('V')
                           .byte(2)
                           .byte(6)
                           .i32(1)
                           .i32(1)
                           .i32(0)
                           .i32(0)
                           .i32(1)
                           .i32(255)
                           .i32(128)
                           .i32(1)
                           .str("c0.bmp")
                           .str("c1.bmp")
                           .i32(10)
                           .i32(500)
                           .str("")
                           .i32(7)
                           .i32(8)
                           .i32(20)
                           .i32(10)
                           .i32(26)
                           .i32(26)
                           .i32(27)
                           .i32(29)
                           .byte(3)
                           .byte(2)
                           .byte(1)
                           .byte(0)
                           .i32(15)
                           .i32(20)
                           .i32(40)
                           .i32(319)
                           .i32(239)
                           .str("#ff0000")
                           .i32(0)
                           .i32(1)
                           .i32(10)
                           .i32(0)
                           .i32(0)
                           .i32(12)
                           .str("#102030")
                           .str("")
                           .str("")
                           .str("right.bmp")
                           .i32(0)
                           .i32(0)
                           .i32(0)
                           .i32(0)
                           .i32(0)
                           .i32(100)
                           .i32(0)
                           .i32(0)
                           .i32(0)
                           .i32(-1)
                           .i32(-1)
                           .i32(-1)
                           .get();
    // substr throws when its start lies past the end of the string, so the size is asserted before
    // head.size() serves as an offset below.
    ASSERT_GT(file.size(), head.size());
    EXPECT_EQ(file.substr(0, head.size()), head);

    // The first empty sprite follows.
    EXPECT_EQ(file.substr(head.size(), 21), Bytes().str("").i32(0).i32(0).i32(0).i32(0).i32(-1).get());

    // The end: the trailing constants, an empty text log, the line of the
    // click and no colons before it.
    std::string tail = Bytes()
                           .i32(1)
                           .i32(0)
                           .i32(0)
                           .i32(0)
                           .i32(0)
                           .byte(0)
                           .i32(0)
                           .i32(160)
                           .i32(320)
                           .i32(480)
                           .i32(480)
                           .i32(0)
                           .i32(0)
                           .i32(lineOf(SCRIPT, "click"))
                           .i32(0)
                           .get();
    // Compared from the end, because the data before it varies in length. The last eight bytes are
    // the position: the line, here 9, and the number of colons passed on it.
    EXPECT_EQ(file.substr(file.size() - tail.size()), tail);

    // The stack: one call and a loop, five ints; the loop's body offset is
    // stored negated.
    size_t block = nestBlock(file);
    // The count is in ints, not in entries: one for the call and four for the loop. The sign of an
    // entry's last int tells the two kinds apart: a positive return offset stands alone, a
    // negative body offset closes a group of four.
    EXPECT_EQ(intAt(file, block), 5);
    EXPECT_GT(intAt(file, block + 4), 0);
    EXPECT_LT(intAt(file, block + 20), 0);

    // The colour filters follow the stack, the tint from blue to red.
    EXPECT_EQ(file.substr(block + 24, 20), Bytes().i32(1).i32(30).i32(20).i32(10).i32(2).get());
}

// A headerless file gives no version, so the loader has to tell its layout from the contents. This
// test takes the branch for the current layout, the next one the branch for the old layout.
TEST_F(SaveFile, CopyInSavIsTheSnapshotWithoutHeaderAndLoads)
{
    // The copy is written inside this folder, so it is made before the save.
    std::filesystem::create_directory(game.path() + "/sav");
    // White is needed for the second half of the test: it is what makes the loader take the
    // headerless copy for the current layout.
    engine.sentence_font.color[0] = engine.sentence_font.color[1] = engine.sentence_font.color[2] = 255;
    engine.script_handler.setNumVariable(1, 5);
    ASSERT_EQ(engine.saveSaveFile(3, "chapter one"), 0);
    std::string main = slot(3);
    std::string copy = game.read("sav/save3.dat");
    // The header is five bytes, the letters M, R, V and two version bytes; everything after it is
    // the same in both files, the description at the end included.
    EXPECT_EQ(copy, main.substr(5));
    // The description follows the data in quotes.
    EXPECT_EQ(main.substr(main.size() - 14), "\"chapter one\"*");

    // A headerless file whose text colour is white is a 2.06 snapshot.
    putSlot(4, copy);
    // Overwrites the saved 5, so that finding 5 again proves the load.
    engine.script_handler.setNumVariable(1, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(engine.loadSaveFile(4), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Save file version is unknown\n");
    EXPECT_EQ(var(1), 5);
}

TEST_F(SaveFile, HeaderlessCopyWithOtherColourIsTakenForTheOldLayout)
{
    std::filesystem::create_directory(game.path() + "/sav");
    // Any colour but white would do: one component below 255 is enough to send the headerless copy
    // down the other branch.
    engine.sentence_font.color[0] = 200;
    engine.script_handler.setNumVariable(1, 5);
    ASSERT_EQ(engine.saveSaveFile(3, nullptr), 0);
    putSlot(4, game.read("sav/save3.dat"));
    // Differs from the saved 5, so the last check can tell a refused load from one that restored
    // the variables before it failed.
    engine.script_handler.setNumVariable(1, 6);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int result = engine.loadSaveFile(4);
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "Save file version is 0.0\n");
    // Read as the old layout its call stack names no label of the script.
    EXPECT_EQ(result, -1);
    EXPECT_NE(err.find("can't load the save file"), std::string::npos) << err;
    EXPECT_EQ(var(1), 6);
}

// Two refusals that come early: a slot with no file and a slot with a higher version. In both the
// script variable set just before has to stay as it is.
TEST_F(SaveFile, MissingAndNewerFilesChangeNothing)
{
    engine.script_handler.setNumVariable(1, 3);
    testing::internal::CaptureStderr();
    EXPECT_EQ(engine.loadSaveFile(8), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "can't open save file save8.dat\n");

    ASSERT_EQ(engine.saveSaveFile(1, nullptr), 0);
    std::string file = slot(1);
    // Byte 4 is the minor version. Raising it from 6 to 7 makes a 2.7 file whose data is otherwise
    // good, so only the version check can refuse it.
    file[4] = 7;
    putSlot(1, file);
    engine.script_handler.setNumVariable(1, 4);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(engine.loadSaveFile(1), -1);
    // The version is announced before it is judged, so the line appears on stdout even for a file
    // that is then refused.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Save file version is 2.7\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Save file is newer than 2.6, please use the latest Morvane.\n");
    EXPECT_EQ(var(1), 4);
}

TEST_F(SaveFile, OlderVersionsSkipTheItemsTheyLack)
{
    // A 2.00 file: no stack entries' trailing -1, no arrays, no ruby, no
    // second-layer sprites, no page tags. Written by hand with just the
    // fields that matter here, the rest zeros.
    Bytes b;
    // The version bytes 2 and 0 decide which items the loader expects. The format has no field
    // names or lengths, so every loop below must write exactly the number of items the loader
    // reads; one int too many would shift all that follows.
    b.byte('M').byte('R').byte('V').byte(2).byte(0);
    b.i32(1).i32(1).i32(0).i32(0).i32(0).i32(9).i32(8).i32(7).str("").str("").i32(0).i32(0).str("");
    // Eight ints for the text font, two each for the top, the grid, the size and the pitch.
    for (int i = 0; i < 8; i++) b.i32(0);
    b.byte(0).byte(0).byte(0).byte(0xff).i32(0);
    for (int i = 0; i < 4; i++) b.i32(0);
    b.str("");
    for (int i = 0; i < 6; i++) b.i32(0);
    b.str("").str("").str("").str("");
    // Nine ints follow the figures' names here; the 2.6 layout has three more, the -1 for each
    // figure's alpha.
    for (int i = 0; i < 9; i++) b.i32(0);
    // One entry for each of the thousand sprites: the name and four ints, without the alpha int
    // that 2.6 puts after each. Sprite 2 alone is filled, so a wrong entry size would put its data
    // under another number.
    for (int i = 0; i < 1000; i++) {
        b.str(i == 2 ? "two.bmp" : "").i32(i == 2 ? 40 : 0).i32(0).i32(i == 2 ? 1 : 0).i32(0);
    }
    // An int and a string for each of the variables 0 to 199. Numbers from 200 up are global and
    // have no place in a slot, which is why variable 300 survives the load in the round trip.
    for (int i = 0; i < 200; i++) b.i32(i == 1 ? 11 : 0).str("");
    b.i32(0);                                      // empty stack
    for (int i = 0; i < 5; i++) b.i32(0);          // monochrome, negative
    b.str("").str("").i32(-1);                     // sound names, CD track
    for (int i = 0; i < 5; i++) b.i32(0);          // loop flags
    b.str("").i32(0).i32(1);                       // music name, erase mode
    for (int i = 0; i < 100; i++) b.i32(0).i32(-1).i32(0).i32(0).i32(0).i32(0).i32(0);
    for (int i = 0; i < 100; i++) b.i32(0).i32(-1).i32(0).i32(0).i32(0).i32(0);
    b.i32(1).i32(0).i32(1).str("");                // btndef
    b.i32(0).byte(0).byte(0).byte(0).byte(0).str("").str("");
    b.i32(0);                                      // text log
    b.i32(lineOf(SCRIPT, "mov %1")).i32(0);
    putSlot(5, b.get());

    // Set just before loading: an item the file lacks must keep the value the engine has at that
    // moment, not fall back to a default.
    engine.script_handler.findArray(0)->data[0] = 66;
    engine.ruby_flag = true;
    testing::internal::CaptureStdout();
    ASSERT_EQ(engine.loadSaveFile(5), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Save file version is 2.0\n");
    EXPECT_EQ(var(1), 11);
    EXPECT_EQ(engine.sentence_font.color[0], 9);
    EXPECT_STREQ(engine.sprites[2].tagged_name, "two.bmp");
    // The 40 in the file is in script units and is halved for the screen.
    EXPECT_EQ(engine.sprites[2].rect.x, 20);
    EXPECT_TRUE(engine.sprites[2].visible);
    // Arrays and ruby are not in a 2.00 file and stay as they were.
    EXPECT_EQ(engine.script_handler.findArray(0)->data[0], 66);
    EXPECT_TRUE(engine.ruby_flag);
    // The engine stood two levels deep when the load began; an empty stack in the file has to
    // replace that, not be added to it.
    EXPECT_EQ(engine.nest_depth, 0);
    engine.readToken();
    EXPECT_EQ(token(), "mov");
}

// Each case alters or cuts one good slot and loads it. A refusal must be complete: result -1, a
// message, and the variables untouched. That needs the loader to read and check the whole file
// before it changes the engine.
TEST_F(SaveFile, DamagedFilesAreRefused)
{
    ASSERT_EQ(engine.saveSaveFile(1, nullptr), 0);
    const std::string good = slot(1);
    const size_t block = nestBlock(good);
    // The line number starts eight bytes before the end and the colon count four bytes after it.
    // This holds because the slot was saved without a description, which would follow them.
    const size_t line_at = good.size() - 8;

    struct Case {
        const char* name;
        std::string bytes;
        int result;
    };
    // Works on a copy, so `good` stays whole for the cases that follow; `pos` is a byte offset,
    // not an index of ints.
    auto with = [&](size_t pos, int value) {
        std::string b = good;
        putInt(b, pos, value);
        return b;
    };
    // One int, and that one a loop's last.
    std::string cutLoop = with(block, 1);
    // A negative int closes a group of four, but the count promises only one, so the three ints
    // before it do not belong to the stack.
    putInt(cutLoop, block + 4, -5);
    // The lowest int has no positive counterpart, so turning the stored body offset back by
    // negating it would overflow; it is spelled as a subtraction because 2147483648 does not fit
    // an int literal. The cuts fall inside fields on purpose: block + 6 leaves two bytes of the
    // return offset, size - 6 two bytes of the line, and size - 1 three bytes of the colon count.
    const Case cases[] = {
        {"lying stack count", with(block, 0x7fffffff), -1},
        {"negative stack count", with(block, -3), -1},
        {"return offset beyond the script", with(block + 4, 1 << 30), -1},
        {"loop body beyond the script", with(block + 20, -(1 << 30)), -1},
        {"loop offset of the lowest int", with(block + 20, -2147483647 - 1), -1},
        {"loop entry cut short", cutLoop, -1},
        {"line beyond the script", with(line_at, 100000), -1},
        {"negative line", with(line_at, -1), -1},
        {"huge colon count stays on the line", with(line_at + 4, 0x7fffffff), 0},
        // A slot is read to its end before anything changes: a cut one is
        // refused wherever it was cut.
        {"header only", good.substr(0, 5), -1},
        {"cut in the sprites", good.substr(0, 300), -1},
        {"cut in the stack", good.substr(0, block + 6), -1},
        {"cut before the position", good.substr(0, good.size() - 6), -1},
        {"cut after the last byte but one", good.substr(0, good.size() - 1), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The good slot holds 1 for this variable, set by the script's mov, so 123 after a refusal
        // means that nothing was restored.
        engine.script_handler.setNumVariable(1, 123);
        putSlot(6, c.bytes);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int result = engine.loadSaveFile(6);
        // The version line is of no interest here, but the capture has to be ended: Google Test
        // allows only one stdout capture at a time, and the next case starts another.
        testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, c.result) << err;
        if (c.result == -1) {
            EXPECT_EQ(var(1), 123);
            EXPECT_NE(err.find("can't load the save file"), std::string::npos) << err;
        }
        else {
            // The position is inside the script whatever was read.
            EXPECT_TRUE(engine.script_handler.isInScript(engine.script_handler.getCurrent()));
            // Lines are counted from 0 within the label, so the last valid one is line_count - 1.
            EXPECT_GE(engine.current_line, 0);
            EXPECT_LT(engine.current_line, engine.current_label.line_count);
        }
    }
}

TEST_F(SaveFile, SlotDatesComeFromTheFileTime)
{
    MorvaneLabel::SaveFileInfo info;
    // A slot without a file still gets its number as text, since a menu has to show empty slots
    // too. With the number of slots not yet raised to 10, it is a single full-width digit.
    engine.searchSaveFile(info, 1);
    EXPECT_FALSE(info.exists);
    EXPECT_STREQ(info.no_text, "\x82\x50");

    ASSERT_EQ(engine.saveSaveFile(1, nullptr), 0);
    struct stat st {};
    ASSERT_EQ(stat((game.path() + "/save1.dat").c_str(), &st), 0);
    std::tm when{};
    // The slot stores no date of its own. The file's modification time is turned into local time
    // here, as the engine is expected to do it.
    localtime_r(&st.st_mtime, &when);
    // Ten slots need two digits, so from here on every slot number is padded to two places.
    engine.num_save_file = 10;
    engine.searchSaveFile(info, 1);
    ASSERT_TRUE(info.exists);
    // tm_mon runs from 0 to 11, the slot's month from 1 to 12.
    EXPECT_EQ(info.month, when.tm_mon + 1);
    EXPECT_EQ(info.day, when.tm_mday);
    EXPECT_EQ(info.hour, when.tm_hour);
    EXPECT_EQ(info.minute, when.tm_min);
    // Two places: a full-width space before the digit, the minute zero-padded.
    EXPECT_STREQ(info.no_text, "\x81\x40\x82\x50");
    // Two full-width digits of two bytes each and the closing zero.
    char expected[5];
    ScriptHandler::getStringFromInteger(expected, when.tm_min, 2, true);
    EXPECT_STREQ(info.minute_text, expected);
    // Four bytes are two full-width places, so a month below 10 is padded as well.
    EXPECT_EQ(std::strlen(info.month_text), 4u);
}

// Separates taking a snapshot from writing it to a slot. Variable 1 goes through 1, 2 and 3, but
// only the first value is caught; both slots must hold 1, whichever of the two flags kept the
// later values out.
TEST_F(SaveFile, SaveoffFreezesTheSnapshot)
{
    engine.script_handler.setNumVariable(1, 1);
    // With -1 the snapshot is taken without a numbered slot; the saves below write it out.
    ASSERT_EQ(engine.saveSaveFile(-1, nullptr), 0);
    engine.saveon_flag = false;
    engine.script_handler.setNumVariable(1, 2);
    ASSERT_EQ(engine.saveSaveFile(1, nullptr), 0);
    engine.saveon_flag = true;
    // Saving is on again, but with no save point pending the stored snapshot is still the one
    // written, not the 3 set next.
    engine.save_point_pending = false;
    engine.script_handler.setNumVariable(1, 3);
    ASSERT_EQ(engine.saveSaveFile(2, nullptr), 0);

    testing::internal::CaptureStdout();
    ASSERT_EQ(engine.loadSaveFile(1), 0);
    EXPECT_EQ(var(1), 1);
    ASSERT_EQ(engine.loadSaveFile(2), 0);
    EXPECT_EQ(var(1), 1);
    testing::internal::GetCapturedStdout();
}

TEST_F(SaveFile, ShortForeignFileIsRefusedAtOnce)
{
    // Neither a header nor anything of either layout: ten bytes of text.
    putSlot(1, "not a save");
    engine.script_handler.setNumVariable(1, 7);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int result = engine.loadSaveFile(1);
    testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, -1);
    EXPECT_NE(err.find("can't load the save file"), std::string::npos) << err;
    EXPECT_EQ(var(1), 7);
}

// A snapshot holds names, not pixels, so each layer's picture must be read and scaled anew on
// loading. The sizes are checked as proof: half of each source, such as 40 x 20 giving 20 x 10.
TEST_F(SaveFile, LayersComeBackWithTheirPictures)
{
    // Loose pictures are halved on their way to the 320 x 240 screen.
    game.write("spr.bmp", gametest::bmpBytes(gametest::Image(40, 20, {200, 0, 0})));
    game.write("fig.bmp", gametest::bmpBytes(gametest::Image(60, 80, {0, 200, 0})));
    game.write("bg.bmp", gametest::bmpBytes(gametest::Image(640, 480, {0, 0, 200})));
    engine.sprites[9].setImageName(":c;spr.bmp");
    engine.sprites[9].rect.x = 30;
    engine.sprites[9].visible = true;
    engine.sprites2[1].setImageName(":c;spr.bmp");
    engine.sprites2[1].visible = true;
    engine.standing[0].setImageName(":c;fig.bmp");
    engine.standing[0].rect.x = 11;
    engine.standing[0].rect.y = 22;
    engine.click_cursors[0].setImageName(":c;spr.bmp");
    // The one layer named without a tag; after loading its mode has to be the plain copy checked
    // below.
    engine.btndef_info.setImageName("spr.bmp");
    // Only the name is set and no background is drawn, as the snapshot needs nothing more; the 320
    // x 240 picture has to be made by the load.
    engine.setStr(&engine.background_name, ":c;bg.bmp");
    engine.monochrome_flag = true;
    engine.monochrome_color[0] = 255;
    engine.monochrome_color[1] = 128;
    engine.monochrome_color[2] = 0;
    engine.negative_mode = 1;
    ASSERT_EQ(engine.saveSaveFile(1, nullptr), 0);

    engine.resetSub();
    engine.monochrome_flag = false;
    engine.negative_mode = 0;
    // The table is not in the file, which stores just the flag, the tint and the negative mode.
    // Zeroing it shows that the load works it out again from the tint.
    std::memset(engine.monochrome_table, 0, sizeof(engine.monochrome_table));
    testing::internal::CaptureStdout();
    ASSERT_EQ(engine.loadSaveFile(1), 0);
    testing::internal::GetCapturedStdout();

    struct Layer {
        const char* name;
        // A reference, so the list looks at the engine's own layers and copies no picture.
        AnimationInfo& anim;
        int w, h;
    };
    const Layer layers[] = {
        {"sprite", engine.sprites[9], 20, 10},
        {"second-layer sprite", engine.sprites2[1], 20, 10},
        {"standing figure", engine.standing[0], 30, 40},
        {"click cursor", engine.click_cursors[0], 20, 10},
        {"button image", engine.btndef_info, 20, 10},
        {"background", engine.background, 320, 240},
    };
    for (const Layer& l : layers) {
        SCOPED_TRACE(l.name);
        // A fatal check, since the next lines read through the pointer.
        ASSERT_NE(l.anim.image, nullptr);
        EXPECT_EQ(l.anim.image->w, l.w);
        EXPECT_EQ(l.anim.image->h, l.h);
    }
    EXPECT_TRUE(engine.sprites[9].visible);
    EXPECT_EQ(engine.sprites[9].rect.x, 30);
    EXPECT_EQ(engine.standing[0].rect.x, 11);
    EXPECT_EQ(engine.standing[0].rect.y, 22);
    EXPECT_TRUE(engine.click_cursors[0].visible);
    EXPECT_EQ(engine.btndef_info.transparency_mode, AnimationInfo::TRANSPARENCY_COPY);
    EXPECT_STREQ(engine.background_name, ":c;bg.bmp");

    EXPECT_TRUE(engine.monochrome_flag);
    EXPECT_EQ(engine.monochrome_color[0], 255);
    EXPECT_EQ(engine.monochrome_color[1], 128);
    EXPECT_EQ(engine.monochrome_color[2], 0);
    EXPECT_EQ(engine.negative_mode, 1);
    Uint8 expected[256][3];
    // The expected table comes from the same function with the saved tint, and all 256 entries of
    // three bytes are compared at once.
    buildMonochromeTable(expected, 255, 128, 0);
    EXPECT_EQ(std::memcmp(expected, engine.monochrome_table, sizeof(expected)), 0);
}

TEST_F(SaveFile, MissingBackgroundNameLoadsAsBlack)
{
    engine.setStr(&engine.background_name, nullptr);
    ASSERT_EQ(engine.saveSaveFile(1, nullptr), 0);
    // Puts a white background in place before loading, so that a black pixel afterwards cannot be
    // left over from an earlier state.
    engine.setStr(&engine.background_name, "white");
    engine.createBackground();
    testing::internal::CaptureStdout();
    ASSERT_EQ(engine.loadSaveFile(1), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(engine.background_name, nullptr);
    ASSERT_NE(engine.background.image, nullptr);
    EXPECT_EQ(engine.background.image->w, 320);
    // The surface has 16-bit pixels, so the first one is read as a Uint16; 0 is black whatever the
    // split of the bits.
    Uint16 pixel = static_cast<Uint16*>(engine.background.image->pixels)[0];
    EXPECT_EQ(pixel, 0);
}

// Runs twice on one engine, so each turn sets every value anew. The turns differ only in
// music_save_flag, which decides whether the music's name is restored.
TEST_F(SaveFile, SoundStateComesBack)
{
    struct Case {
        const char* name;
        bool music_saved;
    };
    const Case cases[] = {{"music kept", true}, {"music played once", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.setStr(&engine.wave_file_name, "wave.wav");
        engine.wave_play_loop_flag = true;
        engine.current_cd_track = 4;
        engine.cd_play_loop_flag = true;
        engine.setStr(&engine.music_file_name, "bgm.ogg");
        engine.music_play_loop_flag = true;
        engine.music_save_flag = c.music_saved;
        engine.setStr(&engine.loop_bgm_name[0], "intro.wav");
        engine.setStr(&engine.loop_bgm_name[1], "loop.wav");
        ASSERT_EQ(engine.saveSaveFile(1, nullptr), 0);

        // Stops the sounds and clears flags and a loop name by hand, so that the values checked
        // below can only come from the slot.
        engine.stopCommand();
        engine.loopbgmstopCommand();
        engine.wave_play_loop_flag = engine.cd_play_loop_flag = false;
        engine.setStr(&engine.loop_bgm_name[1], nullptr);
        testing::internal::CaptureStdout();
        // The test writes none of the sound files it names, so messages about them are dropped;
        // names, flags and track must come back all the same.
        testing::internal::CaptureStderr();
        ASSERT_EQ(engine.loadSaveFile(1), 0);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();

        EXPECT_STREQ(engine.wave_file_name, "wave.wav");
        EXPECT_TRUE(engine.wave_play_loop_flag);
        EXPECT_EQ(engine.current_cd_track, 4);
        EXPECT_TRUE(engine.cd_play_loop_flag);
        // The loop flag returns in both turns, even in the second, where the name does not.
        EXPECT_TRUE(engine.music_play_loop_flag);
        EXPECT_EQ(engine.music_save_flag, c.music_saved);
        // For music marked as not to be saved the name must be null after the load, not the name
        // played before.
        if (c.music_saved)
            EXPECT_STREQ(engine.music_file_name, "bgm.ogg");
        else
            EXPECT_EQ(engine.music_file_name, nullptr);
        EXPECT_STREQ(engine.loop_bgm_name[0], "intro.wav");
        EXPECT_STREQ(engine.loop_bgm_name[1], "loop.wav");
        EXPECT_EQ(engine.midi_file_name, nullptr);
        EXPECT_FALSE(engine.midi_play_loop_flag);
    }
}

TEST_F(SaveFile, LoopingMidiComesBackInPlaceOfTheCdTrack)
{
    engine.setStr(&engine.midi_file_name, "song.mid");
    engine.midi_play_loop_flag = true;
    engine.current_cd_track = -2;
    ASSERT_EQ(engine.saveSaveFile(1, nullptr), 0);
    // The names and flags follow the colour filters, after the stack.
    std::string file = slot(1);
    // 24 bytes of stack block, then 20 bytes of colour filters. The sound data begins with two
    // names and the CD track, followed by five loop flags, the first of them for the MIDI song,
    // and the name of the music file.
    size_t sound = nestBlock(file) + 24 + 20;
    const std::string expected =
        Bytes().str("song.mid").str("").i32(-2).i32(1).i32(0).i32(0).i32(0).i32(0).str("").get();
    EXPECT_EQ(file.substr(sound, expected.size()), expected);

    engine.stopCommand();
    testing::internal::CaptureStdout();
    ASSERT_EQ(engine.loadSaveFile(1), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ(engine.midi_file_name, "song.mid");
    EXPECT_TRUE(engine.midi_play_loop_flag);
    EXPECT_EQ(engine.current_cd_track, -2);
}

namespace {

// Has no script of its own, unlike SaveFile: the test needs a second label that holds the loadgame
// command.
class LoadGameCommand : public persisttest::EngineTest {};

}  // namespace

// Covers what the command does beyond loadSaveFile: it drops the state tied to the place the
// player is leaving, redraws the screen, and reads the first token at the new position.
TEST_F(LoadGameCommand, LoadingDropsButtonsChoicesAndTheLineState)
{
    load("*define\ngame\n*start\nclick\n*load\nloadgame 1\nend\n");
    engine.executeLabel();
    ASSERT_EQ(token(), "click");
    ASSERT_EQ(engine.saveSaveFile(1, nullptr), 0);

    // Everything from here to the dirty rectangle stands for a moment in the middle of a choice, a
    // half-written line and auto mode, none of which belongs to the saved place.
    engine.button_list.insert(new MorvaneLabel::ButtonLink());
    engine.select_list.next = new MorvaneLabel::SelectLink();
    engine.indent_offset = 3;
    engine.page_state = 2;
    engine.line_state = 1;
    engine.auto_mode = true;
    engine.saveon_flag = false;
    engine.dirty_rect.add(SDL_Rect{0, 0, 10, 10});
    // The command reads its slot number from the script, so the position has to be just behind the
    // word loadgame when it is called directly.
    engine.setCurrentLabel("load");
    engine.readToken();
    ASSERT_EQ(token(), "loadgame");

    testing::internal::CaptureStdout();
    int result = engine.loadgameCommand();
    testing::internal::GetCapturedStdout();
    // RESULT_NO_READ goes with the last check of this test: the command has already read the token
    // at the restored position, so reading once more would skip the click.
    EXPECT_EQ(result, RESULT_CONTINUE | RESULT_NO_READ);
    EXPECT_EQ(engine.button_list.next, nullptr);
    EXPECT_EQ(engine.select_list.next, nullptr);
    EXPECT_EQ(engine.indent_offset, 0);
    EXPECT_EQ(engine.page_state, 0);
    EXPECT_EQ(engine.line_state, 0);
    EXPECT_FALSE(engine.auto_mode);
    // Either flag left false would make the next save write the older snapshot again, as
    // SaveoffFreezesTheSnapshot shows.
    EXPECT_TRUE(engine.saveon_flag);
    EXPECT_TRUE(engine.save_point_pending);
    // The whole screen was drawn again.
    EXPECT_EQ(engine.dirty_rect.total_area, 0);
    // Back at the saved click.
    EXPECT_EQ(token(), "click");
}

namespace {

// Fills the current page and moves on, as a finished page is left behind.
void finishPage(MorvaneLabel& e, const std::string& text, const char* tag)
{
    e.current_page->prepare(200);
    e.current_page->add(text.data(), static_cast<int>(text.size()));
    // A null tag is passed with length 0, as strlen must not be given null.
    e.current_page->setTag(tag, tag ? static_cast<int>(std::strlen(tag)) : 0);
    e.current_page = e.current_page->next;
    // The page moved to may hold text from an earlier round of the ring, so it is made ready
    // before anything else uses it.
    e.current_page->prepare(200);
}

// Built from the length, so it does not depend on a closing zero behind the text.
std::string pageText(const TextPage* p) { return std::string(p->text, static_cast<size_t>(p->length)); }

}  // namespace

TEST_F(SaveFile, TextLogPagesAndTagsComeBack)
{
    ASSERT_NE(engine.current_page, nullptr);
    finishPage(engine, "first page\n", "Ann");
    finishPage(engine, "second", nullptr);
    ASSERT_EQ(engine.saveSaveFile(1, nullptr), 0);
    std::string file = slot(1);
    // The log is a count with the texts, oldest first, then a count with the tags. A page without
    // a tag is written as an empty string, so both lists stay the same length. The unfinished
    // current page is not included.
    const std::string log = Bytes().i32(2).str("first page\n").str("second").i32(2).str("Ann").str("").get();
    EXPECT_NE(file.find(log), std::string::npos);

    struct Case {
        const char* name;
        int ring;
        std::vector<std::string> texts;
        std::vector<std::string> tags;
    };
    const Case cases[] = {
        {"a ring with room", 20, {"first page\n", "second"}, {"Ann", ""}},
        // One page of a two-page ring is the current one.
        {"a ring too small keeps the newest", 2, {"second"}, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The new size takes effect only when the pages are set up again, so the order of these
        // two lines matters.
        engine.max_lookback_pages = c.ring;
        engine.setupTextPages();
        testing::internal::CaptureStdout();
        ASSERT_EQ(engine.loadSaveFile(1), 0);
        testing::internal::GetCapturedStdout();
        TextPage* p = engine.oldest_page;
        for (size_t i = 0; i < c.texts.size(); i++, p = p->next) {
            // Stops the walk if fewer pages came back than expected; the ring has no end, so going
            // on would compare the current page and then whatever follows it.
            ASSERT_NE(p, engine.current_page);
            EXPECT_EQ(pageText(p), c.texts[i]);
            // A null tag and an empty one count as the same here, since the file cannot tell them
            // apart.
            EXPECT_EQ(p->tag ? std::string(p->tag) : std::string(), c.tags[i]);
        }
        // After the expected texts the current page must follow at once, which rules out extra
        // pages.
        EXPECT_EQ(p, engine.current_page);
        EXPECT_EQ(engine.current_page->length, 0);
    }
}

// Alpha 256 is stored as -1 and -1 is read as 256, while other values go through unchanged. Files
// whose writers put a fixed -1 there therefore show their sprites opaque.
TEST_F(SaveFile, FirstLayerSpriteAlphaIsStoredInTheIntAfterEachEntry)
{
    engine.sprites[0].alpha = 128;
    engine.sprites[1].alpha = 256;
    ASSERT_EQ(engine.saveSaveFile(1, nullptr), 0);
    std::string file = slot(1);
    // Sprite 0's entry follows the three -1 of the standing figures; its
    // empty string, four ints, then the alpha. Sprite 1 stays at -1.
    const std::string entries = Bytes().str("").i32(0).i32(0).i32(0).i32(0).i32(128)
                                    .str("").i32(0).i32(0).i32(0).i32(0).i32(-1).get();
    const std::string standing_tail = Bytes().i32(-1).i32(-1).i32(-1).get();
    // The bytes of a sprite entry alone might match elsewhere, so the search includes the three
    // ints before it to fix the place of sprite 0.
    size_t at = file.find(standing_tail + entries);
    EXPECT_NE(at, std::string::npos);

    struct Case {
        const char* name;
        int stored;
        int alpha;
    };
    const Case cases[] = {{"half", 128, 128}, {"opaque as other writers store it", -1, 256}, {"transparent", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string b = file;
        // Skips the twelve bytes of the figures' ints, then the entry's empty name of one byte and
        // four ints: 1 + 16 = 17.
        putInt(b, at + standing_tail.size() + 17, c.stored);
        putSlot(2, b);
        // A value found in none of the cases, so an alpha the load failed to set would show up as
        // 77.
        engine.sprites[0].alpha = 77;
        testing::internal::CaptureStdout();
        ASSERT_EQ(engine.loadSaveFile(2), 0);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(engine.sprites[0].alpha, c.alpha);
        EXPECT_EQ(engine.sprites[1].alpha, 256);
    }
}

namespace {

// Kept apart from SaveFile because the test runs its own script, whose strsp commands make the
// sprites.
class TextSpriteSave : public persisttest::EngineTest {};

}  // namespace

namespace {

// The picture of a layer: its size, its pixels and its alpha plane.
std::string pictureOf(const AnimationInfo& a)
{
    if (!a.image) return "none";
    // The size leads the string, so the first twelve characters quoted in a failure message show
    // it, without printing raw pixels.
    std::string out = std::to_string(a.image->w) + "x" + std::to_string(a.image->h) + ":";
    // Rows are copied one by one with two bytes to a pixel, because the pitch may be wider than
    // the row and padding bytes would make equal pictures differ.
    for (int y = 0; y < a.image->h; y++)
        out.append(static_cast<const char*>(a.image->pixels) + y * a.image->pitch, static_cast<size_t>(a.image->w) * 2);
    // The alpha plane has one byte per pixel and no padding between rows, so it is added in one
    // piece.
    if (a.alpha_plane) out.append(reinterpret_cast<const char*>(a.alpha_plane), static_cast<size_t>(a.image->w) * a.image->h);
    return out;
}

}  // namespace

TEST_F(TextSpriteSave, StrspSpritesComeBackAsStrspDrewThem)
{
    game.write("spr.bmp", gametest::bmpBytes(gametest::Image(40, 20, {0, 0, 200})));
    // Sprite 3 first holds a blue picture and is then given text with two colours; sprite 4 is
    // text of several rows with other pitches, styles and no colour. Between them the numbers
    // differ enough to show an argument stored in the wrong place.
    load("*define\ngame\n*start\n"
         "lsp 3, \":c;spr.bmp\", 0, 0\n"
         "strsp 3, \"Hi\", 10, 20, 5, 1, 16, 16, 0, 0, 0, 0, \"#ff0000\", \"#00ff00\"\n"
         "strsp 4, \"long text\\two\", 30, 40, 4, 3, 20, 22, 2, 6, 1, 1\n"
         "click\n");
    engine.executeLabel();
    ASSERT_EQ(token(), "click");
    const int nos[] = {3, 4};
    std::string drawn[2];
    for (int i = 0; i < 2; i++) {
        AnimationInfo& sp = engine.sprites[nos[i]];
        ASSERT_EQ(sp.transparency_mode, AnimationInfo::TRANSPARENCY_TEXT);
        ASSERT_NE(sp.image, nullptr);
        drawn[i] = pictureOf(sp);
    }
    ASSERT_EQ(engine.saveSaveFile(1, nullptr), 0);
    const std::string file = game.read("save1.dat");
    // A text sprite is saved as a made-up image name. The tag holds the font's width, height and
    // horizontal pitch; after strsp come columns, rows, vertical pitch, bold and shadow, then the
    // colours and the text itself.
    EXPECT_NE(file.find(Bytes().str(":s/16,16,0;strsp 5,1,0,0,0#ff0000#00ff00Hi").get()), std::string::npos);
    // From the script's 4, 3, 20, 22, 2, 6, 1, 1 the tag takes 20, 22 and 2, the rest follows as
    // 4, 3, 6, 1, 1. With no colour given, white is written.
    EXPECT_NE(file.find(Bytes().str(":s/20,22,2;strsp 4,3,6,1,1#fffffflong text\\two").get()), std::string::npos);

    // Drops the drawn pictures, so the load has to draw them again from the saved name alone.
    for (int no : nos) engine.sprites[no].remove();
    testing::internal::CaptureStdout();
    ASSERT_EQ(engine.loadSaveFile(1), 0);
    testing::internal::GetCapturedStdout();
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(nos[i]);
        AnimationInfo& sp = engine.sprites[nos[i]];
        EXPECT_EQ(sp.transparency_mode, AnimationInfo::TRANSPARENCY_TEXT);
        EXPECT_TRUE(sp.visible);
        // The same picture, not the blue one the sprite held before.
        EXPECT_TRUE(pictureOf(sp) == drawn[i]) << "picture differs: " << pictureOf(sp).substr(0, 12) << " vs "
                                               << drawn[i].substr(0, 12);
    }
    // The source name is the bare text again, without the settings that were packed around it in
    // the file.
    EXPECT_STREQ(engine.sprites[3].source_name, "Hi");
    // The script's 10, 20 halved for the screen.
    EXPECT_EQ(engine.sprites[3].rect.x, 5);
    EXPECT_EQ(engine.sprites[3].rect.y, 10);
    // One cell for each of the two colours.
    EXPECT_EQ(engine.sprites[3].cell_count, 2);
}
