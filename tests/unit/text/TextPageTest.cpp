// The page ring, page buffers, name tags and the window shading.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "text/TextPage.h"
#include "text/TextScan.h"
#include "text/WindowShade.h"

namespace {

TEST(TextPageRingTest, RingLinksBothWaysAndWraps)
{
    TextPageRing ring;
    TextPage* first = ring.build(17);
    ASSERT_EQ(ring.size(), 17);
    // Seventeen steps along next must lead back to the start, with each neighbour's previous link
    // pointing back on the way.
    TextPage* p = first;
    for (int i = 0; i < 17; i++) {
        EXPECT_EQ(p->next->previous, p);
        p = p->next;
    }
    EXPECT_EQ(p, first);
    // The pages lie in one array, so the last of 17 is first + 16, and the link before the first
    // page wraps to it.
    EXPECT_EQ(first->previous, first + 16);
}

TEST(TextPageRingTest, CountIsHeldToSaneBounds)
{
    TextPageRing ring;
    ring.build(0);
    EXPECT_EQ(ring.size(), 1);
    // A ring of one page links to itself, so a walk along the links meets no null even at the
    // smallest size.
    EXPECT_EQ(ring.first()->next, ring.first());
    // The same ring is built again, and its size must follow the latest call.
    ring.build(-5);
    EXPECT_EQ(ring.size(), 1);
    ring.build(2000000000);
    EXPECT_EQ(ring.size(), TextPageRing::MAX_PAGES);
}

TEST(TextPageTest, FullPageDropsFurtherBytes)
{
    TextPage page;
    page.prepare(3);
    // A write that is too long is not refused as a whole: "abc" fills the three bytes and only "d"
    // is lost.
    page.add("abcd", 4);
    ASSERT_EQ(page.length, 3);
    EXPECT_EQ(std::string(page.text, 3), "abc");
}

TEST(TextPageTest, PrepareEmptiesAndBoundsTheBuffer)
{
    TextPage page;
    page.prepare(10);
    page.add('x');
    page.setTag("Name", 4);
    // The size is the same as before, yet the text and the tag must still go, so emptying may not
    // depend on a change of capacity.
    page.prepare(10);
    EXPECT_EQ(page.length, 0);
    EXPECT_EQ(page.tag, nullptr);
    EXPECT_EQ(page.capacity, 10);

    // A window size straight from a script: grid y * (2 grid x + 1).
    page.prepare(2000000000LL * 4000000001LL);
    EXPECT_EQ(page.capacity, TextPage::MAX_CAPACITY);
    // A negative size becomes capacity 0, and such a page drops every byte added to it.
    page.prepare(-7);
    EXPECT_EQ(page.capacity, 0);
    page.add('y');
    EXPECT_EQ(page.length, 0);
}

TEST(TextPageRingTest, EmptyAllKeepsBuffers)
{
    TextPageRing ring;
    TextPage* p = ring.build(3);
    p->prepare(8);
    p->add('a');
    // Only the contents go. The capacity of 8 stays, so the page can take text again without
    // another prepare().
    ring.emptyAll();
    EXPECT_EQ(p->length, 0);
    EXPECT_EQ(p->capacity, 8);
}

// end is the byte offset just past the closing bracket: "[Name]" gives 1 + 4 + 1 = 6, and
// full-width brackets give 2 + 4 + 2 = 8. With zenkakko set, a tag opened by the full-width
// bracket may also be closed by "]", which gives 7.
struct TagCase {
    const char* text;
    bool zenkakko;
    bool found;
    const char* tag;
    int end;
};

TEST(NameTagTest, Cases)
{
    const TagCase cases[] = {
        {"[Name]text\n", false, true, "Name", 6},
        {"[]x", false, true, "", 2},
        {"[Name text\n", false, false, "", 0},    // never closed
        {"Name]x", false, false, "", 0},
        {"[\x83\x5D]x", false, true, "\x83\x5D", 4},  // trail byte 0x5D is not the bracket
        {"\x81\x79Name\x81\x7Ax", true, true, "Name", 8},
        {"\x81\x79Name]x", true, true, "Name", 7},
        {"\x81\x79Name\x81\x7Ax", false, false, "", 0},
        {"[ab\x81", false, false, "", 0},          // lead byte at the end
    };
    for (const TagCase& c : cases) {
        int begin = -1, length = -1, end = -1;
        const bool found = textscan::findNameTag(c.text, c.zenkakko, &begin, &length, &end);
        EXPECT_EQ(found, c.found) << c.text;
        // The offsets are read only when a tag was both found and expected, since without one they
        // may still be -1.
        if (!found || !c.found) continue;
        EXPECT_EQ(std::string(c.text + begin, static_cast<size_t>(length)), c.tag) << c.text;
        EXPECT_EQ(end, c.end) << c.text;
    }
}

TEST(NameTagTest, PiecesSplitAtSlashesButNotInsideCharacters)
{
    // The length leaves out the slash itself, and without a slash it runs to the end of the text.
    EXPECT_EQ(textscan::tagPieceLength("12/abc"), 2);
    EXPECT_EQ(textscan::tagPieceLength("abc"), 3);
    EXPECT_EQ(textscan::tagPieceLength("\x83\x2F/x"), 2);  // 0x2F as a trail byte
    // A lead byte at the end counts as one byte; a step of two would pass the terminating zero.
    EXPECT_EQ(textscan::tagPieceLength("\x83"), 1);
}

TEST(LineStartTest, ClosingPunctuation)
{
    EXPECT_TRUE(textscan::isLineStartForbidden("\x81\x42"));
    EXPECT_TRUE(textscan::isLineStartForbidden("\x81\x5B"));
    // The letter v is byte 0x76, so this is 0x8176, the closing corner bracket.
    EXPECT_TRUE(textscan::isLineStartForbidden("\x81v"));
    EXPECT_FALSE(textscan::isLineStartForbidden("\x81\x40"));
    // The trail byte matches the full stop 0x8142 but the lead byte differs, so both bytes have to
    // be compared.
    EXPECT_FALSE(textscan::isLineStartForbidden("\x82\x42"));
    EXPECT_FALSE(textscan::isLineStartForbidden(""));
}

// Rows are reached through the pitch because they may be padded. The caller frees the surface.
SDL_Surface* surface565(int w, int h, Uint16 fill)
{
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 16, 0xF800, 0x07E0, 0x001F, 0);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) reinterpret_cast<Uint16*>(static_cast<Uint8*>(s->pixels) + y * s->pitch)[x] = fill;
    return s;
}

// The row offset is in bytes, so it is added before the cast to 16-bit pixels. The coordinates
// must lie within the surface.
Uint16 pixel(SDL_Surface* s, int x, int y) { return reinterpret_cast<Uint16*>(static_cast<Uint8*>(s->pixels) + y * s->pitch)[x]; }

TEST(WindowShadeTest, DarkensChannelByChannelInsideTheArea)
{
    SDL_Surface* s = surface565(8, 6, 0xFFFF);
    // In 5 and 6 bits the value 153 becomes 153 >> 3 = 19 and 153 >> 2 = 38, the factors used
    // below.
    const unsigned char grey[3] = {153, 153, 153};
    shadeWindowArea(s, SDL_Rect{2, 1, 3, 2}, grey);
    // (19 * 31 >> 5, 38 * 63 >> 6, 19 * 31 >> 5) = (18, 37, 18)
    const Uint16 expected = static_cast<Uint16>(18 << 11 | 37 << 5 | 18);
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 8; x++) {
            const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
            EXPECT_EQ(pixel(s, x, y), inside ? expected : 0xFFFF) << x << "," << y;
        }
    SDL_FreeSurface(s);
}

TEST(WindowShadeTest, AreaBeyondTheSurfaceIsCut)
{
    SDL_Surface* s = surface565(4, 4, 0xFFFF);
    const unsigned char black[3] = {0, 0, 0};
    // Only columns 0 to 3 of rows 2 and 3 are left of this rectangle after cutting.
    shadeWindowArea(s, SDL_Rect{-10, 2, 100, 100}, black);
    EXPECT_EQ(pixel(s, 0, 1), 0xFFFF);
    EXPECT_EQ(pixel(s, 0, 2), 0);
    EXPECT_EQ(pixel(s, 3, 3), 0);
    shadeWindowArea(s, SDL_Rect{10, 10, 5, 5}, black);  // outside: nothing
    EXPECT_EQ(pixel(s, 0, 0), 0xFFFF);
    SDL_FreeSurface(s);
}

TEST(WindowShadeTest, WhiteWindowKeepsTheSceneNearlyUnchanged)
{
    // White gives factors 31 and 63, which fall just short of 32 and 64, so (20, 40, 10) becomes
    // (19, 39, 9).
    SDL_Surface* s = surface565(1, 1, static_cast<Uint16>(20 << 11 | 40 << 5 | 10));
    const unsigned char white[3] = {255, 255, 255};
    shadeWindowArea(s, SDL_Rect{0, 0, 1, 1}, white);
    // 31/32 and 63/64 of each channel.
    EXPECT_EQ(pixel(s, 0, 0), static_cast<Uint16>((20 * 31 >> 5) << 11 | (40 * 63 >> 6) << 5 | (10 * 31 >> 5)));
    SDL_FreeSurface(s);
}

}  // namespace
