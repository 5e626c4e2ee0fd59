// The loader's cache of pictures made lately: the same bytes made the same
// way give a copy of the same picture; anything else is made anew.
#include "graphics/ImageLoader.h"
#include "graphics/PictureCache.h"

#include "GraphicsTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

std::vector<Uint8> noiseRgba(int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<Uint8> v(static_cast<size_t>(w) * h * 4);
    for (Uint8& b : v) b = static_cast<Uint8>(rng());
    return v;
}

// The picture's pixels, row by row without padding, with its size and masks.
std::vector<Uint32> contents(SDL_Surface* s)
{
    std::vector<Uint32> v = {static_cast<Uint32>(s->w), static_cast<Uint32>(s->h), s->format->BitsPerPixel,
                             s->format->Rmask, s->format->Gmask, s->format->Bmask, s->format->Amask};
    for (int y = 0; y < s->h; y++)
        for (int x = 0; x < s->w; x++) v.push_back(px32(s, x, y));
    return v;
}

SurfacePtr uncachedLoad(const std::vector<Uint8>& bytes, int num, int den, bool disable, bool loose, bool* alpha)
{
    ImageLoader fresh;
    return SurfacePtr(fresh.load(bytes.data(), bytes.size(), "p.png", alpha, num, den, disable, loose));
}

}  // namespace

// Each load is compared with a loader that has never seen the file: the same
// picture, alpha flag included, whether it came from the cache or not.
TEST(PictureCache, TheLoaderGivesWhatItWouldMakeAndMakesOnlyNewBytesOrWays)
{
    const std::vector<Uint8> a = encodePng(64, 48, noiseRgba(64, 48, 1), true);
    const std::vector<Uint8> b = encodePng(64, 48, noiseRgba(64, 48, 2), false);
    // The same picture with one pixel's byte changed deep inside.
    std::vector<Uint8> changed = noiseRgba(64, 48, 1);
    changed[changed.size() / 2] ^= 1;
    const std::vector<Uint8> a_changed = encodePng(64, 48, changed, true);
    struct Load {
        const std::vector<Uint8>* bytes;
        int num, den;
        bool disable, loose;
        bool from_cache;
    } loads[] = {
        {&a, 1, 2, false, true, false},       {&a, 1, 2, false, true, true},   {&b, 1, 2, false, true, false},
        {&a, 1, 2, false, true, true},        {&a, 1, 1, false, true, false},  {&a, 1, 2, true, false, false},
        {&a, 1, 2, true, true, false},        {&a_changed, 1, 2, false, true, false},
        {&b, 1, 2, false, true, true},        {&a_changed, 1, 2, false, true, true},
    };
    ImageLoader loader;
    size_t hits = 0;
    for (const Load& l : loads) {
        SCOPED_TRACE(::testing::Message() << "load " << (&l - loads));
        bool alpha = false, fresh_alpha = true;
        SurfacePtr got(loader.load(l.bytes->data(), l.bytes->size(), "p.png", &alpha, l.num, l.den, l.disable, l.loose));
        SurfacePtr want = uncachedLoad(*l.bytes, l.num, l.den, l.disable, l.loose, &fresh_alpha);
        ASSERT_NE(got, nullptr);
        ASSERT_NE(want, nullptr);
        EXPECT_EQ(contents(got.get()), contents(want.get()));
        EXPECT_EQ(alpha, fresh_alpha);
        if (l.from_cache) hits++;
        EXPECT_EQ(loader.cache.hits(), hits);
        // What the caller does with its copy stays out of the cache.
        std::memset(got->pixels, 0x5A, static_cast<size_t>(got->pitch) * got->h);
    }
}

TEST(PictureCache, TheJpegRetryIsMadeAndAnnouncedEachTime)
{
    std::vector<Uint8> rgb(16 * 8 * 3, 90);
    for (bool jfif : {true, false}) {
        const std::vector<Uint8> jpg = encodeJpeg(16, 8, rgb, jfif);
        ImageLoader loader;
        std::string said[2];
        for (std::string& s : said) {
            ::testing::internal::CaptureStderr();
            SurfacePtr got(loader.load(jpg.data(), jpg.size(), "photo.JPG", nullptr, 1, 1, false, true));
            s = ::testing::internal::GetCapturedStderr();
            ASSERT_NE(got, nullptr);
        }
        EXPECT_EQ(said[0], said[1]);
        const bool forced = said[0].find("force-loading") != std::string::npos;
        EXPECT_EQ(loader.cache.hits(), forced ? 0u : 1u);
    }
}

TEST(PictureCache, KeepsTheMostRecentlyUsedWithinItsBudget)
{
    // 16 x 16 pictures of 32 bits (1 KiB) from 8 KiB files: 9 KiB an entry,
    // four within the budget.
    PictureCache cache(41 * 1024);
    std::vector<std::vector<Uint8>> files;
    std::vector<SurfacePtr> pictures;
    for (unsigned i = 0; i < 5; i++) {
        files.push_back(std::vector<Uint8>(8192, static_cast<Uint8>(i)));
        pictures.push_back(make32(16, 16));
        std::mt19937 rng(i);
        randomize(pictures.back().get(), rng);
    }
    const PictureCache::Making way;
    auto has = [&](unsigned i) {
        SurfacePtr got(cache.find(files[i].data(), files[i].size(), way, nullptr));
        if (got) {
            EXPECT_EQ(contents(got.get()), contents(pictures[i].get())) << i;
        }
        return got != nullptr;
    };
    for (unsigned i = 0; i < 4; i++) cache.store(files[i].data(), files[i].size(), way, pictures[i].get(), false);
    EXPECT_EQ(cache.entries(), 4u);
    EXPECT_TRUE(has(0));  // now the most recent
    cache.store(files[4].data(), files[4].size(), way, pictures[4].get(), false);
    EXPECT_LE(cache.bytesKept(), 41u * 1024);
    EXPECT_FALSE(has(1));  // the least recently used went
    EXPECT_TRUE(has(0));
    EXPECT_TRUE(has(4));

    // Bytes that differ only where the digest does not look, and a file
    // one byte longer: not the same file.
    std::vector<Uint8> other = files[0];
    other[300] ^= 0xFF;
    EXPECT_EQ(cache.find(other.data(), other.size(), way, nullptr), nullptr);
    other = files[0];
    other.push_back(0);
    EXPECT_EQ(cache.find(other.data(), other.size(), way, nullptr), nullptr);

    // A picture above a quarter of the budget is not kept.
    SurfacePtr big = make32(40, 40);
    cache.store(files[1].data(), files[1].size(), way, big.get(), false);
    EXPECT_FALSE(has(1));
    cache.clear();
    EXPECT_EQ(cache.bytesKept(), 0u);
    EXPECT_FALSE(has(0));

    // A smaller budget drops the least recently used at once; none keeps nothing.
    for (unsigned i = 0; i < 4; i++) cache.store(files[i].data(), files[i].size(), way, pictures[i].get(), false);
    cache.setBudget(19 * 1024);
    EXPECT_EQ(cache.entries(), 2u);
    EXPECT_TRUE(has(3));
    EXPECT_TRUE(has(2));
    EXPECT_FALSE(has(1));
    cache.setBudget(0);
    EXPECT_EQ(cache.bytesKept(), 0u);
    cache.store(files[0].data(), files[0].size(), way, pictures[0].get(), false);
    EXPECT_FALSE(has(0));
}
