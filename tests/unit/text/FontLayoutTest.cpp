// Layout of a text area, without fonts or video.
#include <climits>

#include <gtest/gtest.h>

#include "text/FontInfo.h"

namespace {

// The sentence window the engine sets up at reset.
FontInfo sentenceFont()
{
    // The expected numbers below come from this geometry. The cursor counts half cells, so a
    // position is top + cursor * pitch / 2, and a line of 23 cells holds 46 half cells. The area
    // is 23 * 26 = 598 wide and 16 * 28 = 448 high.
    FontInfo f;
    f.top[0] = 21;
    f.top[1] = 16;
    f.grid[0] = 23;
    f.grid[1] = 16;
    f.font_size[0] = f.font_size[1] = 26;
    f.pitch[0] = 26;
    f.pitch[1] = 28;
    f.wait_time = 20;
    return f;
}

FontInfo verticalFont(int columns, int cells)
{
    FontInfo f = sentenceFont();
    f.grid[0] = columns;
    f.grid[1] = cells;
    // Must come after the grid is set: switching to vertical puts the cursor on the rightmost
    // column, (columns - 1) * 2. Done earlier it would use the 23 columns of the sentence window
    // and start at 44.
    f.setTateyokoMode(1);
    return f;
}

TEST(FontInfoTest, ConstructorDefaults)
{
    FontInfo f;
    EXPECT_EQ(f.font, nullptr);
    EXPECT_EQ(f.color[0], 255);
    EXPECT_EQ(f.plain_color[1], 170);
    EXPECT_EQ(f.disabled_color[0], 85);
    EXPECT_EQ(f.disabled_color[2], 153);
    EXPECT_TRUE(f.color_window);
    EXPECT_TRUE(f.bold);
    EXPECT_TRUE(f.shadow);
    EXPECT_FALSE(f.ruby_on);
    EXPECT_FALSE(f.newline_accepted);
    EXPECT_EQ(f.getTateyokoMode(), 0);
}

TEST(FontInfoTest, ResetKeepsGeometryAndReturnsToWindowStart)
{
    FontInfo f = sentenceFont();
    f.setTateyokoMode(1);
    f.setRubyOnFlag(true);
    // In vertical mode the offset runs down the column, so it lands in line_offset[1]; that is the
    // element checked after the reset.
    f.addLineOffset(7);
    f.shadow = false;
    f.newline_accepted = true;
    f.color[0] = 10;
    f.reset();
    EXPECT_EQ(f.getTateyokoMode(), 0);
    EXPECT_EQ(f.cursor[0], 0);
    EXPECT_EQ(f.cursor[1], 0);
    EXPECT_EQ(f.line_offset[1], 0);
    EXPECT_EQ(f.ruby_offset[0], 0);
    EXPECT_FALSE(f.ruby_on);
    EXPECT_TRUE(f.shadow);
    EXPECT_FALSE(f.newline_accepted);
    EXPECT_EQ(f.grid[0], 23);
    EXPECT_EQ(f.pitch[1], 28);
    EXPECT_EQ(f.color[0], 10);
    EXPECT_EQ(f.wait_time, 20);
}

TEST(FontInfoTest, CellPositionOfThirdCharacterOfSecondLine)
{
    FontInfo f = sentenceFont();
    f.setXY(2, 1);
    EXPECT_EQ(f.cursor[0], 4);
    EXPECT_EQ(f.cursor[1], 2);
    // x is 21 + 4 * 26 / 2 = 73 and y is 16 + 2 * 28 / 2 = 44. The line and ruby offsets are then
    // added in pixels, unscaled: 73 + 5 and 44 + 2.
    EXPECT_EQ(f.x(), 73);
    EXPECT_EQ(f.y(), 44);

    f.line_offset[0] = 5;
    f.ruby_offset[1] = 2;
    EXPECT_EQ(f.x(), 78);
    EXPECT_EQ(f.y(), 46);
}

TEST(FontInfoTest, HalfCellPositionsRoundTowardZero)
{
    FontInfo f = sentenceFont();
    f.pitch[0] = 25;
    f.advanceCharInHankaku(1);
    // The product is halved, not the pitch: one half cell is 25 / 2 = 12, but two are 50 / 2 = 25.
    // Halving the pitch first would lose a pixel per cell and give 24.
    EXPECT_EQ(f.x(), 21 + 12);
    f.advanceCharInHankaku(1);
    EXPECT_EQ(f.x(), 21 + 25);
}

TEST(FontInfoTest, SetXYLeavesMinusOneCoordinateAlone)
{
    FontInfo f = sentenceFont();
    f.setXY(3, 4);
    f.setXY(-1, 7);
    EXPECT_EQ(f.cursor[0], 6);
    EXPECT_EQ(f.cursor[1], 14);
    f.setXY(1, -1);
    EXPECT_EQ(f.cursor[0], 2);
    EXPECT_EQ(f.cursor[1], 14);
}

TEST(FontInfoTest, TwoHalfWidthCharactersMakeOneCell)
{
    FontInfo f = sentenceFont();
    f.advanceCharInHankaku(1);
    EXPECT_FALSE(f.isLineEmpty());
    f.advanceCharInHankaku(1);
    EXPECT_EQ(f.cursor[0], 2);
    EXPECT_EQ(f.x(), 21 + 26);
}

TEST(FontInfoTest, EndOfLineAfterLastCellIsWritten)
{
    FontInfo f = sentenceFont();
    for (int i = 0; i < 22; ++i) {
        EXPECT_FALSE(f.isEndOfLine(0)) << "after " << i << " characters";
        f.advanceCharInHankaku(2);
    }
    // The argument is the room still wanted, in half cells. After 22 characters the cursor is at
    // 44: 44 + 0 is short of 46, while 44 + 2 reaches it and already counts as the end.
    EXPECT_FALSE(f.isEndOfLine(0));
    EXPECT_TRUE(f.isEndOfLine(2));
    f.advanceCharInHankaku(2);
    EXPECT_TRUE(f.isEndOfLine(0));
}

TEST(FontInfoTest, NewLineStartsNextRowAndDropsLineOffset)
{
    FontInfo f = sentenceFont();
    f.advanceCharInHankaku(6);
    f.addLineOffset(13);
    EXPECT_EQ(f.line_offset[0], 13);
    f.newLine();
    EXPECT_EQ(f.cursor[0], 0);
    EXPECT_EQ(f.cursor[1], 2);
    EXPECT_EQ(f.line_offset[0], 0);
    EXPECT_TRUE(f.isLineEmpty());
    EXPECT_EQ(f.x(), 21);
    EXPECT_EQ(f.y(), 44);
}

TEST(FontInfoTest, RemainingLinesHorizontal)
{
    FontInfo f = sentenceFont();
    EXPECT_EQ(f.getRemainingLine(), 16);
    f.newLine();
    EXPECT_EQ(f.getRemainingLine(), 15);
    for (int i = 0; i < 14; ++i) f.newLine();
    // The line being written counts as remaining, so on the last of the 16 rows the answer is 1,
    // not 0.
    EXPECT_EQ(f.getRemainingLine(), 1);
}

TEST(FontInfoTest, ClearStartsNewPageWithRubyRoom)
{
    FontInfo f = sentenceFont();
    f.setRubyOnFlag(true);
    // The room for ruby is what the line pitch leaves over the glyph: 28 - 26 = 2 pixels, put
    // above the text.
    EXPECT_EQ(f.ruby_offset[1], 2);
    f.setXY(5, 5);
    f.addLineOffset(9);
    // A wrong value on purpose: clear() must work the room out again from pitch and font size, not
    // merely keep it. The ruby flag itself survives, so the first line starts at 16 + 2 = 18.
    f.ruby_offset[1] = 99;
    f.clear();
    EXPECT_EQ(f.cursor[0], 0);
    EXPECT_EQ(f.cursor[1], 0);
    EXPECT_EQ(f.line_offset[0], 0);
    EXPECT_EQ(f.ruby_offset[0], 0);
    EXPECT_EQ(f.ruby_offset[1], 2);
    EXPECT_EQ(f.y(), 18);

    f.setRubyOnFlag(false);
    EXPECT_EQ(f.ruby_offset[1], 0);
}

TEST(FontInfoTest, VerticalRubyRoomIsToTheLeft)
{
    FontInfo f = verticalFont(5, 10);
    f.pitch[0] = 30;
    f.setRubyOnFlag(true);
    // Here the gap between columns counts, 30 - 26 = 4, and it is negative because the text moves
    // left to free the space on its right.
    EXPECT_EQ(f.ruby_offset[0], -4);
    EXPECT_EQ(f.ruby_offset[1], 0);
}

TEST(FontInfoTest, VerticalColumnsRunRightToLeft)
{
    FontInfo f = verticalFont(5, 10);
    // Five columns start at (5 - 1) * 2 = 8. A new line takes 2 off cursor[0], so three of them
    // lead to 2, where this column and one more to its left remain.
    EXPECT_EQ(f.cursor[0], 8);
    EXPECT_EQ(f.cursor[1], 0);
    EXPECT_EQ(f.getRemainingLine(), 5);
    EXPECT_EQ(f.x(), 21 + 4 * 26);

    f.advanceCharInHankaku(2);
    EXPECT_EQ(f.cursor[1], 2);
    EXPECT_EQ(f.cursor[0], 8);
    EXPECT_EQ(f.y(), 16 + 28);
    EXPECT_FALSE(f.isLineEmpty());

    for (int i = 0; i < 3; ++i) f.newLine();
    EXPECT_EQ(f.cursor[0], 2);
    EXPECT_EQ(f.cursor[1], 0);
    EXPECT_EQ(f.getRemainingLine(), 2);
    EXPECT_TRUE(f.isLineEmpty());
}

TEST(FontInfoTest, VerticalEndOfColumnCountsCellsDown)
{
    FontInfo f = verticalFont(5, 3);
    f.advanceCharInHankaku(4);
    // Three cells make 6 half cells, counted on cursor[1] in this mode: 4 is inside, 6 is the end.
    EXPECT_FALSE(f.isEndOfLine(0));
    f.advanceCharInHankaku(2);
    EXPECT_TRUE(f.isEndOfLine(0));
    f.addLineOffset(6);
    EXPECT_EQ(f.line_offset[1], 6);
    EXPECT_EQ(f.line_offset[0], 0);
}

TEST(FontInfoTest, TateyokoModeOtherThanOneIsHorizontal)
{
    FontInfo f = sentenceFont();
    f.setXY(3, 3);
    // Besides storing 0 for any value but 1, the call sends the cursor back to the start, which is
    // why (3, 3) is gone.
    f.setTateyokoMode(2);
    EXPECT_EQ(f.getTateyokoMode(), 0);
    EXPECT_EQ(f.cursor[0], 0);
    EXPECT_EQ(f.cursor[1], 0);

    // A stray value written straight into the field still lays out horizontally.
    f.tateyoko_mode = 7;
    f.advanceCharInHankaku(2);
    EXPECT_EQ(f.cursor[0], 2);
}

TEST(FontInfoTest, SetLineAreaMakesSingleLine)
{
    FontInfo h = sentenceFont();
    h.setLineArea(7);
    EXPECT_EQ(h.grid[0], 7);
    EXPECT_EQ(h.grid[1], 1);

    FontInfo v = verticalFont(5, 10);
    v.setLineArea(7);
    EXPECT_EQ(v.grid[0], 1);
    EXPECT_EQ(v.grid[1], 7);
}

// The ruby font as the text renderer prepares it: a copy of the body font
// with the ruby glyph size.
FontInfo rubyFontFor(const FontInfo& body, int size)
{
    FontInfo r = body;
    r.font_size[0] = r.font_size[1] = size;
    return r;
}

// One ruby layout over a body with pitch 26 and ruby glyphs of 13. Ruby wider than its body pushes
// the body along by half the excess, rounded up; narrower ruby keeps the body in place and is
// spread out over it. So a nonzero expect_r goes with an unchanged pitch of 13.
struct RubyCase {
    const char* name;
    int body_count;
    int ruby_count;
    int expect_r;          // returned margin, also added to the body's line offset
    int expect_pitch;      // ruby pitch along the line
    int expect_top_shift;  // first ruby character relative to the body cell
};

class InitRubyTest : public testing::TestWithParam<RubyCase> {};

TEST_P(InitRubyTest, HorizontalSpreadOrPush)
{
    const RubyCase& c = GetParam();
    FontInfo body = sentenceFont();
    body.setXY(3, 1);
    // Taken before initRuby, which adds the margin to the body's line offset and so moves
    // body.x(). The ruby starts at the old position.
    const int body_x = body.x();
    const int body_y = body.y();
    FontInfo ruby = rubyFontFor(body, 13);

    EXPECT_EQ(ruby.initRuby(body, c.body_count, c.ruby_count), c.expect_r);
    EXPECT_EQ(body.line_offset[0], c.expect_r);
    // initRuby places the ruby but does not advance the body; its cursor stays at 3 cells.
    EXPECT_EQ(body.cursor[0], 6);
    EXPECT_EQ(ruby.pitch[0], c.expect_pitch);
    EXPECT_EQ(ruby.pitch[1], 13);
    EXPECT_EQ(ruby.top[0], body_x + c.expect_top_shift);
    EXPECT_EQ(ruby.top[1], body_y - 13);
    EXPECT_EQ(ruby.grid[0], c.ruby_count);
    EXPECT_EQ(ruby.grid[1], 1);
    EXPECT_EQ(ruby.cursor[0], 0);
    EXPECT_EQ(ruby.x(), ruby.top[0]);
}

// RubyWider: 6 * 13 - 2 * 26 = 26, so the margin is (26 + 1) / 2 = 13. RubyOddExcess: 65 - 52 = 13
// gives 7. RubyNarrower: (2 + 104 - 26) / (2 * 2) = 20 pixels go on either side of each glyph,
// making the pitch 13 + 40 = 53 and the first shift 20. NoRuby guards the division by a count of
// zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, InitRubyTest,
    testing::Values(RubyCase{"EqualWidths", 2, 4, 0, 13, 0},
                    RubyCase{"RubyWider", 2, 6, 13, 13, 0},
                    RubyCase{"RubyOddExcess", 2, 5, 7, 13, 0},
                    RubyCase{"RubyNarrower", 4, 2, 0, 53, 20},
                    RubyCase{"NoRuby", 2, 0, 0, 13, 0}),
    [](const testing::TestParamInfo<RubyCase>& p) { return std::string(p.param.name); });

TEST(FontInfoTest, RubyBodyThatDoesNotFitStartsNewLine)
{
    FontInfo body = sentenceFont();
    // 20 cells written; 2 more leave no free last cell on a 23-cell line.
    body.setXY(20, 0);
    // The offset belongs to the line being left, so it must be gone after the move and the ruby
    // must start at the window's left edge, 21.
    body.addLineOffset(5);
    FontInfo ruby = rubyFontFor(body, 13);
    ruby.initRuby(body, 2, 4);
    EXPECT_EQ(body.cursor[0], 0);
    EXPECT_EQ(body.cursor[1], 2);
    EXPECT_EQ(body.line_offset[0], 0);
    EXPECT_EQ(ruby.top[0], 21);
    EXPECT_EQ(ruby.top[1], 44 - 13);

    FontInfo body2 = sentenceFont();
    // One cell earlier, 19 + 2 = 21 cells still fit and the body stays where it is.
    body2.setXY(19, 0);
    FontInfo ruby2 = rubyFontFor(body2, 13);
    ruby2.initRuby(body2, 2, 4);
    EXPECT_EQ(body2.cursor[0], 38);
    EXPECT_EQ(body2.cursor[1], 0);
}

TEST(FontInfoTest, VerticalRubySitsRightOfColumn)
{
    FontInfo body = verticalFont(5, 10);
    body.advanceCharInHankaku(4);
    const int body_x = body.x();
    const int body_y = body.y();
    FontInfo ruby = rubyFontFor(body, 13);
    // Along the column the pitch is 28: 2 body cells are 56 pixels, 4 ruby 52.
    EXPECT_EQ(ruby.initRuby(body, 2, 4), 0);
    EXPECT_EQ(ruby.top[0], body_x + 26);
    EXPECT_EQ(ruby.grid[0], 1);
    EXPECT_EQ(ruby.grid[1], 4);
    // The spreading rule of the horizontal cases, along the column: (4 + 4) / 8 = 1, so the pitch
    // becomes 15 and the first glyph sits 1 pixel down.
    const int o = (4 + 56 - 52) / 8;
    EXPECT_EQ(ruby.pitch[1], 13 + 2 * o);
    EXPECT_EQ(ruby.top[1], body_y + o);
    // The ruby's own single column starts at its top.
    EXPECT_EQ(ruby.cursor[0], 0);
    EXPECT_EQ(ruby.cursor[1], 0);

    // A body that runs past the end of the column moves to the next column.
    FontInfo body2 = verticalFont(5, 10);
    // 9 of 10 cells are used, so 2 more do not fit and cursor[0] goes from 8 to 6. The margin of
    // 11 must be added after that move, since a new line clears the offset.
    body2.advanceCharInHankaku(18);
    FontInfo ruby2 = rubyFontFor(body2, 13);
    EXPECT_EQ(ruby2.initRuby(body2, 2, 6), (78 - 56 + 1) / 2);
    EXPECT_EQ(body2.cursor[0], 6);
    EXPECT_EQ(body2.cursor[1], 0);
    EXPECT_EQ(body2.line_offset[1], 11);
}

TEST(FontInfoTest, UpdatedAreaOnOneLine)
{
    FontInfo f = sentenceFont();
    // The caller has to save the cursor before writing; the area spans from this saved place to
    // the current cursor.
    int start[2] = {f.cursor[0], f.cursor[1]};
    for (int i = 0; i < 3; ++i) f.advanceCharInHankaku(2);
    SDL_Rect r = f.calcUpdatedArea(start, 1, 1);
    EXPECT_EQ(r.x, 21);
    EXPECT_EQ(r.y, 16);
    // Three cells of 26 plus one extra pixel. At half scale the values round down: 21 gives 10 and
    // 79 gives 39.
    EXPECT_EQ(r.w, 79);
    EXPECT_EQ(r.h, 28);

    SDL_Rect half = f.calcUpdatedArea(start, 1, 2);
    EXPECT_EQ(half.x, 10);
    EXPECT_EQ(half.y, 8);
    EXPECT_EQ(half.w, 39);
    EXPECT_EQ(half.h, 14);

    // The record itself is untouched.
    EXPECT_EQ(f.cursor[0], 6);
}

TEST(FontInfoTest, UpdatedAreaOverSeveralLinesCoversWholeWidth)
{
    FontInfo f = sentenceFont();
    f.setXY(4, 1);
    int start[2] = {f.cursor[0], f.cursor[1]};
    f.newLine();
    f.advanceCharInHankaku(2);
    SDL_Rect r = f.calcUpdatedArea(start, 1, 1);
    EXPECT_EQ(r.x, 21);
    // Once the text has wrapped, the new line begins left of where writing started, so the start
    // column no longer bounds the area; the full line width is taken, over rows 1 and 2.
    EXPECT_EQ(r.w, 23 * 26);
    EXPECT_EQ(r.y, 16 + 28);
    EXPECT_EQ(r.h, 2 * 28);
}

TEST(FontInfoTest, UpdatedAreaVertical)
{
    FontInfo f = verticalFont(5, 10);
    int start[2] = {f.cursor[0], f.cursor[1]};
    f.advanceCharInHankaku(4);
    SDL_Rect same = f.calcUpdatedArea(start, 1, 1);
    EXPECT_EQ(same.x, 21 + 4 * 26);
    EXPECT_EQ(same.w, 26);
    EXPECT_EQ(same.y, 16);
    EXPECT_EQ(same.h, 2 * 28 + 1);

    f.newLine();
    SDL_Rect two = f.calcUpdatedArea(start, 1, 1);
    // The new column lies to the left, so the area now begins at column 3 instead of 4. It takes
    // the full height of both columns, without the extra pixel.
    EXPECT_EQ(two.x, 21 + 3 * 26);
    EXPECT_EQ(two.w, 2 * 26);
    EXPECT_EQ(two.y, 16);
    EXPECT_EQ(two.h, 10 * 28);
}

TEST(FontInfoTest, ShadeAreaGrowsTowardShadow)
{
    FontInfo f;
    SDL_Rect r = {10, 20, 30, 40};
    const int down_right[2] = {2, 3};
    f.addShadeArea(r, down_right);
    EXPECT_EQ(r.x, 10);
    EXPECT_EQ(r.y, 20);
    EXPECT_EQ(r.w, 32);
    EXPECT_EQ(r.h, 43);

    SDL_Rect l = {10, 20, 30, 40};
    const int up_left[2] = {-2, -1};
    f.addShadeArea(l, up_left);
    // A negative offset moves the corner and widens by the same amount, so the far edges stay put:
    // 8 + 32 = 40 and 19 + 41 = 60, as before.
    EXPECT_EQ(l.x, 8);
    EXPECT_EQ(l.y, 19);
    EXPECT_EQ(l.w, 32);
    EXPECT_EQ(l.h, 41);

    f.shadow = false;
    SDL_Rect n = {10, 20, 30, 40};
    f.addShadeArea(n, down_right);
    EXPECT_EQ(n.w, 30);
    EXPECT_EQ(n.h, 40);
}

// Window geometry straight from a script or a save file can be anything; the
// layout must stay defined (this runs under the overflow sanitizer too).
TEST(FontInfoTest, AbsurdGeometryStaysDefined)
{
    FontInfo f;
    f.top[0] = INT_MAX;
    f.top[1] = INT_MIN;
    f.pitch[0] = INT_MAX;
    f.pitch[1] = INT_MAX;
    f.grid[0] = INT_MAX;
    f.grid[1] = INT_MIN;
    f.font_size[0] = INT_MIN;
    f.font_size[1] = INT_MAX;
    f.setXY(INT_MAX, INT_MAX);
    f.advanceCharInHankaku(INT_MAX);
    f.addLineOffset(INT_MAX);
    // Results too large for an int stop at its limit instead of wrapping round to a negative
    // position.
    EXPECT_EQ(f.x(), INT_MAX);
    EXPECT_EQ(f.y(), INT_MAX);
    EXPECT_FALSE(f.isEndOfLine(INT_MIN));
    EXPECT_TRUE(f.isEndOfLine(INT_MAX));
    EXPECT_EQ(f.getRemainingLine(), INT_MIN);

    int start[2] = {INT_MIN, INT_MIN};
    SDL_Rect r = f.calcUpdatedArea(start, INT_MAX, 1);
    // SDL_Rect has 16-bit fields, signed for x and y and unsigned for w and h. The values are held
    // at those limits; a plain conversion would cut off the high bits and give an arbitrary
    // rectangle.
    EXPECT_EQ(r.x, 32767);
    EXPECT_EQ(r.w, 65535);
    // A zero denominator must not reach a division; the call still returns a rectangle.
    SDL_Rect zero_den = f.calcUpdatedArea(start, 1, 0);
    EXPECT_EQ(zero_den.h, 65535);
    const int far[2] = {INT_MIN, INT_MAX};
    f.addShadeArea(r, far);
    EXPECT_EQ(r.x, -32768);

    f.setRubyOnFlag(true);
    f.setTateyokoMode(1);
    // The room is font size less pitch, and INT_MIN - INT_MAX lies below the range of int, so it
    // stops at INT_MIN. The flag was set while horizontal, so this also shows that changing the
    // mode works the ruby room out again.
    EXPECT_EQ(f.ruby_offset[0], INT_MIN);
    f.newLine();
    f.setLineArea(INT_MAX);
    FontInfo ruby = f;
    // No result is checked for these two calls: they have to return without overflow or division
    // by zero, for huge counts as well as negative ones.
    ruby.initRuby(f, INT_MAX, INT_MAX);
    ruby.initRuby(f, INT_MIN, -5);
    for (int i = 0; i < 3; ++i) {
        // The mode is still vertical, so a new line subtracts 2; from INT_MIN + 1 that would wrap
        // to a large positive column if it were not stopped.
        f.cursor[0] = INT_MIN + 1;
        f.newLine();
        EXPECT_EQ(f.cursor[0], INT_MIN);
    }
}

}  // namespace
