// The tag string strsp gives its sprite: read back into the same layout, and
// only strings of that shape are taken for one.
#include "text/TextSpriteTag.h"

#include <gtest/gtest.h>

TEST(TextSpriteTag, LayoutComesBackFromTheTag)
{
    TextSpriteLayout l;
    l.columns = 12;
    l.rows = 3;
    l.width = 24;
    l.height = 26;
    l.x_spacing = -2;
    l.y_spacing = 4;
    l.bold = true;
    const std::string tag = makeTextSpriteTag(l, {255, 0, 16, 1, 2, 3}, "#text");
    // The standard text form first, so other readers draw the text.
    EXPECT_EQ(tag, ":s/24,26,-2;strsp 12,3,4,1,0#ff0010#010203#text");

    TextSpriteLayout back;
    ASSERT_TRUE(readTextSpriteLayout(tag.c_str(), &back));
    EXPECT_EQ(back.columns, 12);
    EXPECT_EQ(back.rows, 3);
    EXPECT_EQ(back.width, 24);
    EXPECT_EQ(back.height, 26);
    EXPECT_EQ(back.x_spacing, -2);
    EXPECT_EQ(back.y_spacing, 4);
    EXPECT_TRUE(back.bold);
    EXPECT_FALSE(back.shadow);
    FontInfo f = back.font();
    EXPECT_EQ(f.grid[0], 12);
    EXPECT_EQ(f.pitch[0], 22);
    EXPECT_EQ(f.pitch[1], 30);
    EXPECT_TRUE(f.newline_accepted);
}

TEST(TextSpriteTag, OtherStringsAreNotTakenForOne)
{
    const char* const others[] = {
        nullptr,
        "",
        ":s/24,24,2;#ffffffStart",
        ":s;#ffffff$10",
        ":c;sprite.bmp",
        ":s/24,24,2;strsp 12,3,4,1#ffffffA",     // a field short
        ":s/24,24,2;strsp 12,3,4,1,0ffffffA",    // no colour after it
        ":s/24,x,2;strsp 12,3,4,1,0#ffffffA",
    };
    for (const char* tag : others) {
        SCOPED_TRACE(tag ? tag : "(null)");
        TextSpriteLayout l;
        EXPECT_FALSE(readTextSpriteLayout(tag, &l));
    }
    // Numbers beyond an int are held to it rather than wrapped.
    TextSpriteLayout l;
    ASSERT_TRUE(readTextSpriteLayout(":s/99999999999,1,0;strsp 1,1,0,0,0#ffffffA", &l));
    EXPECT_EQ(l.width, 2147483647);
}
