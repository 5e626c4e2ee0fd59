// Tagged image strings parsed into a layer's tag fields.
#include "engine/MorvaneLabel.h"
#include "script/FatalError.h"

#include <SDL/SDL_ttf.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Parses tag strings such as ":c/4,100,0;anim.bmp" and checks what lands in the fields of an
// AnimationInfo. The fixture gives each test a fresh engine and one layer, and parse returns that
// same layer, so a second parse in a test works on what the first one left. Picture and text tags
// run from tables; the other tests cover the cell count limits, re-parsing, script variables
// inside tags and the read state of a running command. Bad colours take the fatal path, which a
// handler throwing FatalStop turns into an exception the test can catch.
struct FatalStop {};
// Throwing leaves the fatal path before the process can end, so the test goes on with its next
// string.
void throwingHandler(int) { throw FatalStop(); }

class TaggedString : public testing::Test {
protected:
    void SetUp() override { engine = std::make_unique<MorvaneLabel>(); }

    // Nothing is reset here between calls: dropping the fields of the previous tag is left to
    // setImageName and parseTaggedString.
    AnimationInfo& parse(const std::string& tagged)
    {
        anim.setImageName(tagged.c_str());
        engine->parseTaggedString(&anim);
        return anim;
    }
    // Gives a null name a text of its own, so that a missing name and an empty one compare as
    // different. Building a std::string from null would be undefined.
    static std::string str(const char* s) { return s ? s : "<null>"; }
    // Reads cell_count entries, so the array must be at least that long. No array gives an empty
    // vector, which is how the table writes "none stored".
    std::vector<int> durations() const
    {
        if (!anim.cell_durations) return {};
        return std::vector<int>(anim.cell_durations, anim.cell_durations + anim.cell_count);
    }

    std::unique_ptr<MorvaneLabel> engine;
    AnimationInfo anim;
};

struct PictureCase {
    const char* tagged;
    int mode;
    int cells;
    std::vector<int> durations;  // empty: none stored
    // False for a single cell and for loop mode 3; the rows with several cells and loop mode 0, 1
    // or 2 expect true.
    bool animated;
    int loop_mode;  // checked only when there are durations
    const char* source;
    // nullptr expects no mask name at all, "" expects a stored but empty one.
    const char* mask;
};

TEST_F(TaggedString, PictureTags)
{
    const int D = AnimationInfo::TRANSPARENCY_TOP_LEFT;  // the default of transmode
    // In ":l/3,<200,100,300>,2;blink.bmp" the letter gives the mode, 3 the cells, the angle
    // brackets one duration for each cell and 2 the loop mode; the name follows the semicolon. A
    // single duration, as in ":c/4,100,0", is repeated for all four cells.
    const std::vector<PictureCase> cases = {
        {"plain.jpg", D, 1, {}, false, 0, "plain.jpg", nullptr},
        {":a;sprite.bmp", 1, 1, {}, false, 0, "sprite.bmp", nullptr},
        {":l;s.bmp", 2, 1, {}, false, 0, "s.bmp", nullptr},
        {":r;s.bmp", 7, 1, {}, false, 0, "s.bmp", nullptr},
        {":c;s.bmp", 3, 1, {}, false, 0, "s.bmp", nullptr},
        {":   a;s.bmp", 1, 1, {}, false, 0, "s.bmp", nullptr},
        {":c/4,100,0;anim.bmp", 3, 4, {100, 100, 100, 100}, true, 0, "anim.bmp", nullptr},
        {":l/3,<200,100,300>,2;blink.bmp", 2, 3, {200, 100, 300}, true, 2, "blink.bmp", nullptr},
        {":c/3,100,3;x.bmp", 3, 3, {100, 100, 100}, false, 3, "x.bmp", nullptr},
        {":c/2,<100,400>,0;x.bmp", 3, 2, {100, 400}, true, 0, "x.bmp", nullptr},
        {":c/2,100,1;x.bmp", 3, 2, {100, 100}, true, 1, "x.bmp", nullptr},
        // No mode letter: the default mode, and the animation part is still read.
        {":/2,100,0;x.bmp", D, 2, {100, 100}, true, 0, "x.bmp", nullptr},
        // An unknown letter is skipped with the rest of the tag.
        {":q junk;x.bmp", D, 1, {}, false, 0, "x.bmp", nullptr},
        {":mmask.bmp;face.bmp", 8, 1, {}, false, 0, "face.bmp", "mask.bmp"},
        {":m;face.bmp", 8, 1, {}, false, 0, "face.bmp", ""},
        // Without its closing ';' the mask name swallows everything.
        {":mface.bmp", 8, 1, {}, false, 0, "", nullptr},
        // Tags cut short: separators are counted, never stepped past the end.
        {":c/3", 3, 3, {0, 0, 0}, false, 3, "", nullptr},
        {":c/2,<100", 3, 2, {100, 0}, false, 3, "", nullptr},
        {":c/2,", 3, 2, {0, 0}, false, 3, "", nullptr},
        // Long digit runs are held rather than wrapped into negative times.
        {":c/2,99999999999999,0;x.bmp", 3, 2, {100000000, 100000000}, true, 0, "x.bmp", nullptr},
    };
    // One layer serves all the rows, so durations or a mask name left over from one row would fail
    // the next.
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.tagged);
        parse(c.tagged);
        EXPECT_EQ(anim.transparency_mode, c.mode);
        EXPECT_EQ(anim.cell_count, c.cells);
        EXPECT_EQ(durations(), c.durations);
        EXPECT_EQ(anim.animated, c.animated);
        if (!c.durations.empty()) {
            EXPECT_EQ(anim.loop_mode, c.loop_mode);
        }
        EXPECT_EQ(str(anim.source_name), str(c.source));
        EXPECT_EQ(str(anim.mask_name), str(c.mask));
    }
}

TEST_F(TaggedString, KeyColourAndPaletteIndex)
{
    // Two hex digits for each of red, green and blue: ff, 80 and 01 become 255, 128 and 1.
    parse(":#ff8001;key.bmp");
    EXPECT_EQ(anim.transparency_mode, AnimationInfo::TRANSPARENCY_KEY_COLOR);
    EXPECT_EQ(anim.key_color[0], 0xff);
    EXPECT_EQ(anim.key_color[1], 0x80);
    EXPECT_EQ(anim.key_color[2], 0x01);
    EXPECT_EQ(str(anim.source_name), "key.bmp");

    // The palette index ends at the slash, where the animation part begins: index 12, then 2 cells
    // of 50 each.
    parse(":!12/2,50,0;pal.bmp");
    EXPECT_EQ(anim.transparency_mode, AnimationInfo::TRANSPARENCY_PALETTE);
    EXPECT_EQ(anim.palette_index, 12);
    EXPECT_EQ(anim.cell_count, 2);
    EXPECT_EQ(str(anim.source_name), "pal.bmp");
}

TEST_F(TaggedString, TheDefaultModeFollowsTransmode)
{
    engine->trans_mode = AnimationInfo::TRANSPARENCY_COPY;
    parse("plain.bmp");
    EXPECT_EQ(anim.transparency_mode, AnimationInfo::TRANSPARENCY_COPY);
}

TEST_F(TaggedString, ZeroOrAbsurdCellCountsStoreNothing)
{
    // Zero, a count too big for an int and 20000, which an int holds easily, must all end the same
    // way: a message, no cells, no durations and no name.
    for (const char* tagged : {":c/0,100,0;x.bmp", ":c/99999999999,1,0;x.bmp", ":c/20000,1,0;x.bmp"}) {
        SCOPED_TRACE(tagged);
        testing::internal::CaptureStderr();
        parse(tagged);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(anim.cell_count, 0);
        EXPECT_EQ(anim.source_name, nullptr);
        EXPECT_EQ(anim.cell_durations, nullptr);
        EXPECT_FALSE(anim.animated);
        // Only the common start of the message is compared here; the whole line is checked below
        // for a count of 0.
        EXPECT_NE(err.find("MorvaneLabel::parseTaggedString  The number of cells"), std::string::npos) << err;
    }
    testing::internal::CaptureStderr();
    parse(":c/0,100,0;x.bmp");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "MorvaneLabel::parseTaggedString  The number of cells is 0\n");
}

TEST_F(TaggedString, ReparsingDropsThePreviousTag)
{
    parse(":mm.bmp;c/3,<1,2,3>,0;a.bmp");
    // Two colours give a layer with a colour array, which the plain name after it must clear away
    // again.
    parse(":s;#ff0000#00ff00T");
    parse("b.bmp");
    EXPECT_EQ(anim.cell_count, 1);
    EXPECT_EQ(anim.cell_durations, nullptr);
    EXPECT_EQ(anim.cell_colors, nullptr);
    EXPECT_EQ(anim.mask_name, nullptr);
    EXPECT_FALSE(anim.animated);
    EXPECT_EQ(str(anim.source_name), "b.bmp");
}

TEST_F(TaggedString, NoTaggedNameDoesNothing)
{
    // 5 is a marker. The fresh layer has no name yet, so the parser has to return before it writes
    // the cell count.
    anim.cell_count = 5;
    engine->parseTaggedString(&anim);
    EXPECT_EQ(anim.cell_count, 5);
    // A null layer must be tolerated too; returning at all is the whole check.
    engine->parseTaggedString(nullptr);
}

struct TextCase {
    const char* tagged;
    // The pitch is the glyph width plus the third number of the tag: 24 and 2 give 26.
    int glyph_w, glyph_h, pitch;
    // One red, green, blue triple for each colour in the tag. Empty expects no colour array at
    // all.
    std::vector<std::vector<int>> colors;
    // The number of colours, unless an animation part follows them: one colour with "/3,100,0"
    // gives 3.
    int cells;
    const char* text;
};

TEST_F(TaggedString, TextTags)
{
    // Three different numbers, so that a width, height or pitch taken from the wrong field shows
    // up.
    engine->sentence_font.font_size[0] = 26;
    engine->sentence_font.font_size[1] = 27;
    engine->sentence_font.pitch[0] = 28;
    const std::vector<TextCase> cases = {
        {":s/24,24,2;#ffffff#ffff00Start", 24, 24, 26, {{255, 255, 255}, {255, 255, 0}}, 2, "Start"},
        // The fourth number is read and ignored.
        {":s/20,22,0,9;#102030Text", 20, 22, 20, {{0x10, 0x20, 0x30}}, 1, "Text"},
        // Without sizes the sentence font's are used.
        {":s;#ffffff#000000#ff0000abc", 26, 27, 28, {{255, 255, 255}, {0, 0, 0}, {255, 0, 0}}, 3, "abc"},
        {":s#00ff00;go", 26, 27, 28, {{0, 255, 0}}, 1, "go"},
        // An animation part replaces the colour count.
        {":s/10,10,0;#ffffff/3,100,0;X", 10, 10, 10, {{255, 255, 255}}, 3, "X"},
        // No colour at all: no cells.
        {":s/10,10,0;plain", 10, 10, 10, {}, 0, ""},
        // The pitch of hostile sizes saturates instead of overflowing.
        {":s/2147483647,5,2147483647;#ffffffX", INT_MAX, 5, INT_MAX, {{255, 255, 255}}, 1, "X"},
        {":s/-2147483647,5,-2147483647;#ffffffX", -INT_MAX, 5, INT_MIN, {{255, 255, 255}}, 1, "X"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.tagged);
        parse(c.tagged);
        EXPECT_EQ(anim.transparency_mode, AnimationInfo::TRANSPARENCY_TEXT);
        EXPECT_EQ(anim.glyph_size[0], c.glyph_w);
        EXPECT_EQ(anim.glyph_size[1], c.glyph_h);
        EXPECT_EQ(anim.glyph_pitch, c.pitch);
        EXPECT_EQ(anim.cell_count, c.cells);
        // A fatal check, because the loop below indexes the array and would read through null.
        ASSERT_EQ(anim.cell_colors != nullptr, !c.colors.empty());
        for (size_t i = 0; i < c.colors.size(); i++)
            for (int k = 0; k < 3; k++) EXPECT_EQ(anim.cell_colors[i * 3 + k], c.colors[i][k]) << i << "," << k;
        EXPECT_EQ(str(anim.source_name), c.text);
    }
}

TEST_F(TaggedString, HostileGlyphSizesMakeNoPictureAndNoOverflow)
{
    // As a save slot or a script may give them; the sanitizer build fails
    // on any overflow on the way.
    ASSERT_EQ(TTF_Init(), 0);
    // SDL_ttf opens fonts only after TTF_Init, so that call has to come before setupAnimationInfo
    // can need this file.
    MorvaneLabel::setStr(&engine->default_font_path, "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf");
    struct Case {
        const char* tagged;
        bool too_large;  // no picture can hold it; else any picture will do
    };
    // 16384 by 16384 must be refused although each side is small for an int. With a negative width
    // the call only has to return, with a picture or without.
    const Case cases[] = {{":s/2147483647,2147483647,2147483647;#ffffffAB", true},
                          {":s/16384,16384,-2147483647;#ffffff#000000AB", true},
                          {":s/-2147483647,2147483647,5;#ffffffAB", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tagged);
        parse(c.tagged);
        testing::internal::CaptureStderr();
        engine->setupAnimationInfo(&anim);
        testing::internal::GetCapturedStderr();
        if (c.too_large) {
            EXPECT_EQ(anim.image, nullptr);
        }
    }
}

TEST_F(TaggedString, TextSizesMayBeExpressionsAndTheTextAStringVariable)
{
    ScriptHandler& h = engine->script_handler;
    // With variable 3 at 16, "%3" gives width 16, "%3+2" height 18, and the 4 makes the pitch 16 +
    // 4 = 20. "$10" is replaced by the string variable's content.
    h.setNumVariable(3, 16);
    h.setStrVariable(10, "Hello");
    parse(":s/%3,%3+2,4;#ffffff$10");
    EXPECT_EQ(anim.glyph_size[0], 16);
    EXPECT_EQ(anim.glyph_size[1], 18);
    EXPECT_EQ(anim.glyph_pitch, 20);
    EXPECT_EQ(str(anim.source_name), "Hello");
}

TEST_F(TaggedString, TheRunningCommandKeepsItsReadPositionAndBuffer)
{
    ScriptHandler& h = engine->script_handler;
    h.setStrVariable(10, "Hello");
    char line[] = "7, 8\n";
    h.setCurrent(line);
    // Stops in the middle of the line. The parse below uses the same handler to look up "$10", and
    // afterwards the next readInt must still find the 8.
    EXPECT_EQ(h.readInt(), 7);
    // Copied into a std::string, because the parse may reuse the buffer and comparing pointers
    // would then prove nothing.
    const std::string token = h.getStringBuffer();
    const int end = h.getEndStatus();

    parse(":s/24,24,2;#ffffff$10");
    EXPECT_EQ(str(anim.source_name), "Hello");

    EXPECT_EQ(std::string(h.getStringBuffer()), token);
    EXPECT_EQ(h.getEndStatus(), end);
    EXPECT_EQ(h.readInt(), 8);
}

TEST_F(TaggedString, BadColoursEndTheProgramThroughTheScriptError)
{
    // The handler outlives this test, so the old one is kept and put back at the end; otherwise a
    // fatal error in a later test would throw FatalStop as well.
    fatal::Handler previous = fatal::setHandler(throwingHandler);
    // In turn: too few digits, letters that are not hex, a second colour cut short, and a colour
    // that goes bad after three digits.
    for (const char* tagged : {":#12;x.bmp", ":#gg0000;x.bmp", ":s;#ffffff#ff", ":s;#fffzzzX"}) {
        SCOPED_TRACE(tagged);
        testing::internal::CaptureStderr();
        EXPECT_THROW(parse(tagged), FatalStop);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Parse error"), std::string::npos) << err;
    }
    fatal::setHandler(previous);
}

}  // namespace
