/*
 * Checks how DirtyRect collects changed screen areas: overlapping additions are merged, distant
 * ones kept apart, and a summed area and a bounding box are kept up to date alongside the list.
 * Each test feeds add() a few rectangles and reads the public fields directly, so the tests depend
 * on the order of the stored rectangles as well as on their cover. Fixed scenes pin exact numbers,
 * while the last test uses many generated rectangles and checks only what must hold for them all.
 */
#include "graphics/DirtyRect.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The casts narrow to the 16-bit fields of SDL_Rect: x and y are signed, w and h unsigned, so
// 65535 fits as a size but not as a position.
SDL_Rect R(int x, int y, int w, int h) { return SDL_Rect{(Sint16)x, (Sint16)y, (Uint16)w, (Uint16)h}; }

void expectRect(const SDL_Rect& r, int x, int y, int w, int h)
{
    EXPECT_EQ(r.x, x);
    EXPECT_EQ(r.y, y);
    EXPECT_EQ(r.w, w);
    EXPECT_EQ(r.h, h);
}

TEST(DirtyRect, OverlappingRectanglesMergeAndFarOnesStayApart)
{
    DirtyRect d;
    d.add(R(0, 0, 10, 10));
    d.add(R(5, 0, 10, 10));
    ASSERT_EQ(d.num_rects, 1);
    expectRect(d.rects[0], 0, 0, 15, 10);
    EXPECT_EQ(d.total_area, 150);
    d.add(R(200, 200, 10, 10));
    ASSERT_EQ(d.num_rects, 2);
    // The far rectangle adds its own 100 to the 150 of the merged pair; the empty space between
    // them counts only in the bounding box.
    EXPECT_EQ(d.total_area, 250);
    expectRect(d.bounding_box, 0, 0, 210, 210);
}

TEST(DirtyRect, NegativeCoordinatesAreClipped)
{
    DirtyRect d;
    d.add(R(-10, 5, 10, 5));  // nothing left of it
    EXPECT_EQ(d.total_area, 0);
    EXPECT_EQ(d.bounding_box.w, 0);
    d.add(R(-20, 5, 10, 5));  // wholly left of the screen
    d.add(R(-4, -6, 10, 10));
    EXPECT_EQ(d.total_area, 6 * 4);
    expectRect(d.bounding_box, 0, 0, 6, 4);
    d.add(R(3, 3, 0, 9));  // empty
    EXPECT_EQ(d.total_area, 24);
}

TEST(DirtyRect, MergesIntoTheRectangleWithTheSmallestUnion)
{
    DirtyRect d;
    d.add(R(0, 0, 10, 10));
    d.add(R(100, 0, 10, 10));
    d.add(R(95, 0, 10, 10));  // overlaps the second only
    ASSERT_EQ(d.num_rects, 2);
    expectRect(d.rects[0], 0, 0, 10, 10);
    // The union of 95..105 and 100..110 is 95..110, hence width 15.
    expectRect(d.rects[1], 95, 0, 15, 10);
    EXPECT_EQ(d.total_area, 100 + 150);
}

TEST(DirtyRect, GrowsPastItsFirstCapacityAndCopiesAreDeep)
{
    DirtyRect d;
    // A step of 20 with width 5 leaves gaps of 15, so nothing merges and all 35 entries need
    // storage.
    for (int i = 0; i < 35; ++i) d.add(R(i * 20, 0, 5, 5));
    EXPECT_EQ(d.num_rects, 35);
    EXPECT_EQ(d.capacity, 40);
    EXPECT_EQ(d.total_area, 35 * 25);
    DirtyRect copy(d);
    DirtyRect assigned;
    assigned = d;
    // Changing the source after copying would show up in the copies if they shared its array.
    d.clear();
    d.add(R(1, 1, 1, 1));
    EXPECT_EQ(copy.num_rects, 35);
    expectRect(copy.rects[34], 680, 0, 5, 5);
    EXPECT_EQ(assigned.num_rects, 35);
    expectRect(assigned.rects[0], 0, 0, 5, 5);
}

TEST(DirtyRect, FillCoversTheScreenAndClearEmpties)
{
    DirtyRect d;
    d.fill(320, 240);
    d.add(R(10, 10, 5, 5));
    d.add(R(100, 100, 5, 5));
    // the whole-screen refresh wins: the summed area reaches the box
    EXPECT_GE(d.total_area, (long long)d.bounding_box.w * d.bounding_box.h);
    expectRect(d.bounding_box, 0, 0, 320, 240);
    d.clear();
    EXPECT_EQ(d.total_area, 0);
    EXPECT_EQ(d.num_rects, 0);
    EXPECT_EQ(d.bounding_box.w, 0);
}

TEST(DirtyRect, CalcBoundingBoxIgnoresEmptyRectangles)
{
    DirtyRect d;
    SDL_Rect empty = R(50, 50, 0, 0), a = R(1, 2, 3, 4), b = R(10, 10, 2, 2);
    expectRect(d.calcBoundingBox(a, empty), 1, 2, 3, 4);
    expectRect(d.calcBoundingBox(empty, a), 1, 2, 3, 4);
    // The right edge is max(1 + 3, 10 + 2) = 12 and 12 - 1 = 11; the bottom is 12 and 12 - 2 = 10.
    expectRect(d.calcBoundingBox(a, b), 1, 2, 11, 10);
}

TEST(DirtyRect, HugeRectanglesNeitherWrapTheUnionNorTheArea)
{
    DirtyRect d;
    // The right edge would be 32000 + 65535 = 97535, more than a 16-bit width can express from
    // zero.
    d.add(R(32000, 32000, 65535, 65535));
    d.add(R(0, 0, 65535, 65535));
    d.add(R(-32768, 0, 65535, 65535));
    for (int i = 0; i < d.num_rects; ++i) {
        EXPECT_LE(d.rects[i].x + d.rects[i].w, 65535);
        EXPECT_LE(d.rects[i].y + d.rects[i].h, 65535);
    }
    EXPECT_GT(d.total_area, 0);
    EXPECT_EQ(d.bounding_box.x, 0);
    EXPECT_EQ(d.bounding_box.w, 65535);
}

TEST(DirtyRect, StoredRectanglesCoverEverythingAdded)
{
    std::mt19937 rng(3);
    DirtyRect d;
    std::vector<SDL_Rect> added;
    for (int n = 0; n < 300; ++n) {
        SDL_Rect r = R((int)(rng() % 360) - 20, (int)(rng() % 280) - 20, rng() % 60, rng() % 60);
        d.add(r);
        added.push_back(r);
    }
    long long sum = 0;
    for (int i = 0; i < d.num_rects; ++i) sum += (long long)d.rects[i].w * d.rects[i].h;
    // The area is the sum over stored rectangles, not the size of their union, so pixels shared by
    // two entries count twice.
    EXPECT_EQ(sum, d.total_area);
    // Samples every third pixel from the clipped corner; rectangles that are empty or wholly off
    // the left or top give no samples.
    for (const SDL_Rect& r : added)
        for (int y = std::max<int>(r.y, 0); y < r.y + r.h; y += 3)
            for (int x = std::max<int>(r.x, 0); x < r.x + r.w; x += 3) {
                bool covered = false;
                for (int i = 0; i < d.num_rects && !covered; ++i) {
                    const SDL_Rect& s = d.rects[i];
                    covered = x >= s.x && x < s.x + s.w && y >= s.y && y < s.y + s.h;
                }
                ASSERT_TRUE(covered) << x << "," << y;
            }
}

}  // namespace
