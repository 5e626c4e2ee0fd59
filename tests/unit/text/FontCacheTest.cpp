// Opening the font through the shared size-keyed cache.
#include <climits>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/unit/text/TtfSetup.h"
#include "text/FontInfo.h"

namespace {

// Registered during static initialization, so its set-up runs before the first test. googletest
// owns the object from here on; nothing may delete it.
testing::Environment* const ttf_env = testing::AddGlobalTestEnvironment(new TtfEnvironment);

// Counts from the static head's next, leaving the head out. The list is shared by the whole
// process, so what one test opens is still there for the next.
int nodesOfSize(int size)
{
    int n = 0;
    for (FontInfo::FontContainer* c = FontInfo::root_font_container.next; c; c = c->next)
        if (c->size == size) ++n;
    return n;
}

FontInfo fontOfSize(int w, int h)
{
    FontInfo f;
    f.font_size[0] = w;
    f.font_size[1] = h;
    return f;
}

TEST(FontCacheTest, OpensFontAndSharesNodeBySmallerSize)
{
    // The key is the smaller side: min(26, 20) and min(20, 30) are both 20, hence one node and one
    // handle.
    FontInfo a = fontOfSize(26, 20);
    FontInfo b = fontOfSize(20, 30);
    TTF_Font* fa = a.openFont(testFontPath(), 1, 1);
    ASSERT_NE(fa, nullptr);
    EXPECT_EQ(a.font, fa);
    EXPECT_EQ(b.openFont(testFontPath(), 1, 1), fa);
    EXPECT_EQ(b.font, fa);
    EXPECT_EQ(nodesOfSize(20), 1);

    // Copies share the handle.
    FontInfo c = a;
    EXPECT_EQ(c.font, fa);
}

TEST(FontCacheTest, PointSizeFollowsScreenScale)
{
    // 44 * 1/2 and 22 * 1/1 both give 22 points, so the heights match. The handles still differ,
    // because the key is the size before scaling.
    FontInfo big = fontOfSize(44, 44);
    FontInfo small = fontOfSize(22, 22);
    TTF_Font* half = big.openFont(testFontPath(), 1, 2);
    TTF_Font* full = small.openFont(testFontPath(), 1, 1);
    ASSERT_NE(half, nullptr);
    ASSERT_NE(full, nullptr);
    EXPECT_NE(half, full);
    EXPECT_EQ(TTF_FontHeight(half), TTF_FontHeight(full));
    EXPECT_LT(TTF_FontHeight(half), 30);
}

TEST(FontCacheTest, MissingFileGivesNullAndRetriesLater)
{
    FontInfo f = fontOfSize(37, 37);
    EXPECT_EQ(f.openFont("/nonexistent/dir/default.ttf", 1, 1), nullptr);
    EXPECT_EQ(f.font, nullptr);
    EXPECT_EQ(f.openFont(nullptr, 1, 1), nullptr);
    // Two failed attempts must leave one node between them, not one each.
    EXPECT_EQ(nodesOfSize(37), 1);

    // The failed size keeps its node but is tried again when asked.
    TTF_Font* later = f.openFont(testFontPath(), 1, 1);
    EXPECT_NE(later, nullptr);
    EXPECT_EQ(nodesOfSize(37), 1);
}

TEST(FontCacheTest, FindsDefaultFontInAnyCase)
{
    char dir[] = "/tmp/morvane_font_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string upper = std::string(dir) + "/DEFAULT.TTF";
    ASSERT_EQ(symlink(testFontPath(), upper.c_str()), 0);

    FontInfo f = fontOfSize(43, 43);
    // EXPECT rather than ASSERT, so that the clean-up below still runs on failure; the link must
    // go first, as rmdir takes an empty directory only.
    EXPECT_NE(f.openFont((std::string(dir) + "/default.ttf").c_str(), 1, 1), nullptr);

    unlink(upper.c_str());
    rmdir(dir);
}

TEST(FontCacheTest, FileThatIsNotAFontGivesNull)
{
    FontInfo f = fontOfSize(41, 41);
    // A readable text file, then a directory: both paths exist, unlike the missing file above.
    EXPECT_EQ(f.openFont("/proc/self/status", 1, 1), nullptr);
    EXPECT_EQ(f.openFont("/", 1, 1), nullptr);
}

TEST(FontCacheTest, AbsurdSizesAndScalesStillOpen)
{
    struct Case {
        int w, h, num, den;
    } cases[] = {
        {0, 0, 1, 1}, {-50, 20, 1, 1}, {INT_MAX, INT_MAX, 1, 1}, {INT_MIN, 5, 4, 5},
        {30, 30, 0, 0}, {31, 31, 1, -1}, {100000, 90000, INT_MAX, 1},
    };
    for (const Case& c : cases) {
        FontInfo f = fontOfSize(c.w, c.h);
        TTF_Font* font = f.openFont(testFontPath(), c.num, c.den);
        ASSERT_NE(font, nullptr) << c.w << "x" << c.h << " at " << c.num << "/" << c.den;
        // A line is usually taller than its point size, so the bound allows twice the largest
        // size.
        EXPECT_LE(TTF_FontHeight(font), 2 * FontInfo::MAX_POINT_SIZE);
        EXPECT_GE(TTF_FontHeight(font), 1);
    }
}

}  // namespace
