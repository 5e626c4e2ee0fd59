// The engine's scene: layers composed bottom to top, the filters, the
// dirty-rectangle flushes, the transition and glyph blends, pictures loaded
// through the archive reader and the animation clock.
#include "engine/MorvaneLabel.h"

#include "archive/DirectReader.h"
#include "platform/FilePath.h"
#include "GraphicsTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Colours as the 16-bit scene holds them: the low bits of each channel dropped.
Uint16 pack(int r, int g, int b) { return (Uint16)(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)); }

// An opaque layer pixel: alpha byte 255 at layer opacity 256 is 31 of the
// blend's 32 steps, so 1/32 of what lies below still shows.
Uint16 over(Uint16 below, Uint16 c) { return referenceBlend(below, c, 31); }

// Layers drawn bottom to top over `bottom`.
Uint16 stack(Uint16 bottom, std::initializer_list<Uint16> layers)
{
    for (Uint16 c : layers) bottom = over(bottom, c);
    return bottom;
}

// The monochrome filter's formula on one pixel, tint (cr, cg, cb).
Uint16 mono(Uint16 p, int cr, int cg, int cb)
{
    const int r = (p >> 11) << 3, g = ((p >> 5) & 63) << 2, b = (p & 31) << 3;
    const int i = (77 * r + 151 * g + 28 * b) >> 8;
    return pack(i * cr >> 8, i * cg >> 8, i * cb >> 8);
}

const Uint16 RED = 0xf800, GREEN = 0x07e0, BLUE = 0x001f, WHITE = 0xffff;

class Scene : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    void SetUp() override
    {
        char pattern[] = "/tmp/morvane-scene-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        e = std::make_unique<MorvaneLabel>();
        e->screen_scale_num = e->screen_scale_den = 1;
        e->display_surface = e->presenter.open(320, 240, 16, false);
        ASSERT_NE(e->display_surface, nullptr);
        for (SDL_Surface** s : {&e->scene_surface, &e->effect_before_surface, &e->effect_after_surface}) {
            *s = AnimationInfo::allocSurface(320, 240);
            ASSERT_NE(*s, nullptr);
        }
        e->text_layer.cell_count = 1;
        e->text_layer.allocImage(320, 240);
        e->text_layer.fill(0, 0, 0, 0);
        e->script_handler.archive_reader = new DirectReader((dir + "/").c_str());
        e->script_handler.archive_reader->open();
        background("black");
    }
    void TearDown() override
    {
        e.reset();
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }

    void background(const char* name)
    {
        MorvaneLabel::setStr(&e->background_name, name);
        e->createBackground();
    }
    void writeFile(const std::string& name, const std::vector<Uint8>& bytes)
    {
        FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        // Put in while the engine runs: seen at once only when told.
        platform::noteFileWritten((dir + "/" + name).c_str());
    }
    // A 24-bit BMP whose pixel (x, y) has colour f(x, y).
    void writeBmp(const std::string& name, int w, int h, const std::function<Uint32(int, int)>& f)
    {
        SurfacePtr s(SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0xff0000, 0x00ff00, 0x0000ff, 0));
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                Uint32 c = f(x, y);
                Uint8* p = (Uint8*)s->pixels + y * s->pitch + x * 3;
                SDL_Color rgb = {(Uint8)(c >> 16), (Uint8)(c >> 8), (Uint8)c, 0};
                Uint32 v = SDL_MapRGB(s->format, rgb.r, rgb.g, rgb.b);
                p[0] = (Uint8)v;
                p[1] = (Uint8)(v >> 8);
                p[2] = (Uint8)(v >> 16);
            }
        writeFile(name, encodeBmp(s.get()));
    }
    // A one-cell layer of one colour with the given opacity.
    static void solid(AnimationInfo& a, int x, int y, int w, int h, Uint32 rgb, Uint8 alpha = 255)
    {
        a.reset();
        a.setImageName("solid");
        a.transparency_mode = AnimationInfo::TRANSPARENCY_ALPHA;
        a.cell_count = 1;
        SurfacePtr s = make32(w, h);
        for (int j = 0; j < h; j++)
            for (int i = 0; i < w; i++) px32(s.get(), i, j) = (Uint32)alpha << 24 | rgb;
        a.setupImage(s.get(), nullptr, true);
        a.rect.x = (Sint16)x;
        a.rect.y = (Sint16)y;
        a.visible = true;
    }
    Uint16 scene(int x, int y) { return px16(e->scene_surface, x, y); }
    Uint16 shown(int x, int y) { return px16(e->display_surface, x, y); }
    void compose(int mode = DRAW_SCENE) { e->refreshSurface(e->scene_surface, nullptr, mode); }
    // Every pixel of `s` within (x, y, w, h) is `c`.
    static int countNot(SDL_Surface* s, int x, int y, int w, int h, Uint16 c)
    {
        int n = 0;
        for (int j = y; j < y + h; j++)
            for (int i = x; i < x + w; i++) n += px16(s, i, j) != c;
        return n;
    }

    std::string dir;
    std::unique_ptr<MorvaneLabel> e;
};

TEST_F(Scene, ColourBackgrounds)
{
    const struct {
        const char* name;
        Uint16 expected;
    } cases[] = {{"white", 0xffff}, {"black", 0}, {"#102030", pack(0x10, 0x20, 0x30)}, {"#ff8040", pack(255, 128, 64)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        background(c.name);
        compose();
        EXPECT_EQ(countNot(e->scene_surface, 0, 0, 320, 240, c.expected), 0);
    }
}

TEST_F(Scene, PictureBackgroundsAreCentred)
{
    auto pattern = [](int x, int y) { return (Uint32)((x & 255) << 16 | (y & 255) << 8 | ((x * 3 + y) & 255)); };
    auto expected = [&](int x, int y) {
        Uint32 c = pattern(x, y);
        return pack(c >> 16 & 255, c >> 8 & 255, c & 255);
    };
    writeBmp("big.bmp", 400, 300, pattern);
    background("big.bmp");
    compose();
    for (int y : {0, 57, 239})
        for (int x : {0, 100, 319}) EXPECT_EQ(scene(x, y), expected(x + 40, y + 30)) << x << "," << y;

    writeBmp("small.bmp", 160, 120, pattern);
    background(":a;small.bmp");  // the tag's mode gives way to a plain copy
    compose();
    EXPECT_EQ(scene(79, 100), 0);
    EXPECT_EQ(scene(80, 60), expected(0, 0));
    EXPECT_EQ(scene(239, 179), expected(159, 119));
    EXPECT_EQ(scene(240, 179), 0);
    EXPECT_EQ(scene(100, 180), 0);
}

TEST_F(Scene, MissingAndDamagedPicturesLeaveABlackBackgroundWithTheMessages)
{
    writeFile("bad.bmp", {'B', 'M', 1, 2, 3});
    writeFile("bad.jpg", {'n', 'o', 't', ' ', 'j', 'p', 'e', 'g'});
    const struct {
        const char* name;
        const char* message;
    } cases[] = {
        {"nothere.bmp", " *** can't find file [nothere.bmp] ***\n"},
        {"bad.bmp", " *** can't load file [bad.bmp] ***\n"},
        {"bad.jpg", " *** force-loading a JPG image [bad.jpg]\n *** can't load file [bad.jpg] ***\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        background("white");
        testing::internal::CaptureStderr();
        background(c.name);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        compose();
        EXPECT_EQ(countNot(e->scene_surface, 0, 0, 320, 240, 0), 0);
    }
}

TEST_F(Scene, LooseFilesAreShrunkByTheScriptScaleEvenWithRescalingOff)
{
    e->screen_scale_num = 1;
    e->screen_scale_den = 2;
    e->disable_rescale_flag = true;
    writeBmp("half.bmp", 64, 40, [](int x, int) { return x < 32 ? 0xff0000u : 0x0000ffu; });
    bool has_alpha = true;
    SDL_Surface* s = e->loadImage("half.bmp", &has_alpha);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(has_alpha);
    EXPECT_EQ(s->w, 32);
    EXPECT_EQ(s->h, 20);
    EXPECT_EQ(s->format->BitsPerPixel, 32);
    EXPECT_EQ(px32(s, 0, 0) & 0xffffff, 0xff0000u);
    EXPECT_EQ(px32(s, 31, 19) & 0xffffff, 0x0000ffu);
    SDL_FreeSurface(s);
    EXPECT_EQ(e->loadImage(nullptr), nullptr);
}

TEST_F(Scene, LoadedNamesGoToTheFileLogWhenItIsOn)
{
    writeBmp("a.bmp", 2, 2, [](int, int) { return 0u; });
    ScriptHandler::LogInfo& log = e->script_handler.log_info[ScriptHandler::FILE_LOG];
    SDL_FreeSurface(e->loadImage("a.bmp"));
    EXPECT_EQ(e->script_handler.findLog(log, "a.bmp"), nullptr);
    e->filelog_flag = true;
    SDL_FreeSurface(e->loadImage("a.bmp"));
    EXPECT_NE(e->script_handler.findLog(log, "a.bmp"), nullptr);
}

TEST_F(Scene, ASpriteWithAlphaIsBlendedOverTheBackground)
{
    background("#0000ff");
    // A PNG with half-transparent red, loaded through its tag.
    std::vector<Uint8> rgba(8 * 6 * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = 255;
        rgba[i + 3] = 128;
    }
    writeFile("sp.png", encodePng(8, 6, rgba, true));
    AnimationInfo& sp = e->sprites[3];
    sp.setImageName(":a;sp.png");
    e->parseTaggedString(&sp);
    e->setupAnimationInfo(&sp);
    ASSERT_NE(sp.image, nullptr);
    sp.rect.x = 10;
    sp.rect.y = 20;
    sp.visible = true;
    compose();
    // Opacity 128 of 255 is 16 of the blend's 32 steps.
    const Uint16 mixed = referenceBlend(pack(0, 0, 255), pack(255, 0, 0), 16);
    EXPECT_EQ(countNot(e->scene_surface, 10, 20, 8, 6, mixed), 0);
    EXPECT_EQ(scene(9, 20), pack(0, 0, 255));
    EXPECT_EQ(scene(18, 25), pack(0, 0, 255));
    EXPECT_EQ(scene(10, 26), pack(0, 0, 255));

    sp.visible = false;
    compose();
    EXPECT_EQ(scene(10, 20), pack(0, 0, 255));
}

TEST_F(Scene, StandingOrderPutsTheFirstOnTop)
{
    const Uint32 colour[3] = {0xff0000, 0x00ff00, 0x0000ff};
    for (int i = 0; i < 3; i++) solid(e->standing[i], 50, 50, 20, 20, colour[i]);
    e->standing[1].visible = false;  // figures are drawn whatever their visibility
    const struct {
        int order[3];
        Uint16 expected;
    } cases[] = {
        {{2, 1, 0}, stack(0, {RED, GREEN, BLUE})},
        {{0, 1, 2}, stack(0, {BLUE, GREEN, RED})},
        {{1, -1, -1}, stack(0, {GREEN})},
        {{-1, 0, -1}, stack(0, {RED})},
        {{-1, -1, -1}, 0},
        {{7, -5, 2}, stack(0, {BLUE})},  // indices off the three are passed over
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.order[0] << c.order[1] << c.order[2]);
        for (int k = 0; k < 3; k++) e->standing_order[k] = c.order[k];
        compose();
        EXPECT_EQ(scene(60, 60), c.expected);
    }
}

TEST_F(Scene, HumanzSplitsTheSpritesAroundTheFigures)
{
    // Three layers over each other, offset so that each shows where it is
    // on top: sprite 500 at x 0, the figure at x 10, sprite 499 at x 20.
    solid(e->sprites[500], 0, 0, 30, 10, 0xff0000);
    solid(e->standing[1], 10, 0, 30, 10, 0x00ff00);
    solid(e->sprites[499], 20, 0, 30, 10, 0x0000ff);
    compose();
    EXPECT_EQ(scene(5, 5), stack(0, {RED}));
    EXPECT_EQ(scene(15, 5), stack(0, {RED, GREEN}));  // the figure covers sprite 500
    EXPECT_EQ(scene(25, 5), stack(0, {RED, GREEN, BLUE}));  // sprite 499 covers the figure
    EXPECT_EQ(scene(45, 5), stack(0, {BLUE}));

    e->humanz_level = 500;  // now both sprites are above the figure
    compose();
    EXPECT_EQ(scene(15, 5), stack(0, {GREEN, RED}));
    EXPECT_EQ(scene(25, 5), stack(0, {GREEN, RED, BLUE}));

    e->humanz_level = 5000;  // held to 999: no sprite below the figure
    compose();
    EXPECT_EQ(scene(25, 5), stack(0, {GREEN, RED, BLUE}));

    e->humanz_level = -20;  // held to -1: every sprite below the figure
    compose();
    EXPECT_EQ(scene(25, 5), stack(0, {RED, BLUE, GREEN}));

    e->hide_all_sprites = true;
    compose();
    EXPECT_EQ(scene(5, 5), 0);
    EXPECT_EQ(scene(45, 5), 0);
}

TEST_F(Scene, TheLowSpritesModeLeavesOutSpritesBelowTen)
{
    solid(e->sprites[5], 0, 0, 10, 10, 0xff0000);
    solid(e->sprites[12], 20, 0, 10, 10, 0x00ff00);
    compose(DRAW_SCENE | DRAW_NO_LOW_SPRITES);
    EXPECT_EQ(scene(5, 5), 0);
    EXPECT_EQ(scene(25, 5), over(0, GREEN));
    compose(DRAW_NO_LOW_SPRITES);  // any mode but 0 draws the scene
    EXPECT_EQ(scene(25, 5), over(0, GREEN));
    compose(DRAW_SCENE);
    EXPECT_EQ(scene(5, 5), over(0, RED));

    // With humanz at or below 9 the figures sit at 9 in this mode, so
    // sprite 7 is not drawn below them either.
    e->humanz_level = 5;
    solid(e->sprites[7], 40, 0, 10, 10, 0x0000ff);
    compose(DRAW_SCENE | DRAW_NO_LOW_SPRITES);
    EXPECT_EQ(scene(45, 5), 0);
    compose(DRAW_SCENE);
    EXPECT_EQ(scene(45, 5), over(0, BLUE));
}

TEST_F(Scene, ModeZeroDrawsNothing)
{
    SDL_FillRect(e->scene_surface, nullptr, 0x1234);
    background("white");
    compose(0);
    EXPECT_EQ(countNot(e->scene_surface, 0, 0, 320, 240, 0x1234), 0);
}

TEST_F(Scene, FiltersAndWindowback)
{
    background("white");
    solid(e->sprites[0], 0, 0, 10, 10, 0xff0000);    // a low sprite
    solid(e->sprites[600], 20, 0, 10, 10, 0xff0000);  // an upper sprite
    const Uint16 red_on_white = over(WHITE, RED);
    // White after 16-bit truncation is (248, 252, 248), grey index
    // (77*248 + 151*252 + 28*248) >> 8 = 250.
    EXPECT_EQ(mono(WHITE, 255, 255, 255), pack(250 * 255 >> 8, 250 * 255 >> 8, 250 * 255 >> 8));
    e->setMonochrome(255, 255, 255);
    compose();
    EXPECT_EQ(scene(50, 50), mono(WHITE, 255, 255, 255));
    EXPECT_EQ(scene(5, 5), mono(red_on_white, 255, 255, 255));
    EXPECT_EQ(scene(25, 5), mono(red_on_white, 255, 255, 255));

    // Below the window the filters stop at the low sprites, which are drawn
    // over the filtered scene.
    e->windowback_flag = true;
    compose();
    EXPECT_EQ(scene(5, 5), over(mono(WHITE, 255, 255, 255), RED));
    EXPECT_EQ(scene(25, 5), mono(red_on_white, 255, 255, 255));
    e->windowback_flag = false;

    e->monochrome_flag = false;
    e->negative_mode = 1;
    compose();
    EXPECT_EQ(scene(50, 50), 0);
    EXPECT_EQ(scene(5, 5), (Uint16)(red_on_white ^ 0xffff));

    // Tinted: negative first, then monochrome ...
    e->setMonochrome(255, 0, 0);
    compose();
    EXPECT_EQ(scene(50, 50), mono(0, 255, 0, 0));
    EXPECT_EQ(scene(5, 5), mono((Uint16)(red_on_white ^ 0xffff), 255, 0, 0));
    // ... or monochrome, then negative.
    e->negative_mode = 2;
    compose();
    EXPECT_EQ(scene(50, 50), (Uint16)(mono(WHITE, 255, 0, 0) ^ 0xffff));
}

TEST_F(Scene, TheTextLayerCoversSpritesUnlessTheWindowIsBehindThem)
{
    solid(e->sprites[0], 0, 0, 10, 10, 0xff0000);
    SurfacePtr text = make32(320, 240);
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) px32(text.get(), x, y) = x < 5 ? 0xff00ff00u : 0;
    e->text_layer.transparency_mode = AnimationInfo::TRANSPARENCY_TEXT;
    e->text_layer.setupImage(text.get(), nullptr, true);
    compose(DRAW_SCENE);
    EXPECT_EQ(scene(2, 2), stack(0, {RED}));
    compose(DRAW_SCENE | DRAW_TEXT);
    EXPECT_EQ(scene(2, 2), stack(0, {RED, GREEN}));
    EXPECT_EQ(scene(7, 2), stack(0, {RED}));
    e->windowback_flag = true;
    compose(DRAW_SCENE | DRAW_TEXT);
    EXPECT_EQ(scene(2, 2), stack(0, {GREEN, RED}));
}

TEST_F(Scene, FlushRedrawsOnlyTheDirtyRectangles)
{
    background("#00ff00");
    const Uint16 green = pack(0, 255, 0), stale = 0x1234;
    auto stain = [&] {
        SDL_FillRect(e->scene_surface, nullptr, stale);
        SDL_FillRect(e->display_surface, nullptr, stale);
    };
    stain();
    e->dirty_rect.clear();
    e->dirty_rect.add({10, 10, 20, 20});
    e->dirty_rect.add({200, 100, 10, 10});
    e->flush(DRAW_SCENE);
    for (SDL_Surface* s : {e->scene_surface, e->display_surface}) {
        EXPECT_EQ(countNot(s, 10, 10, 20, 20, green), 0);
        EXPECT_EQ(countNot(s, 200, 100, 10, 10, green), 0);
        EXPECT_EQ(px16(s, 9, 10), stale);
        EXPECT_EQ(px16(s, 30, 29), stale);
        EXPECT_EQ(px16(s, 100, 50), stale);  // between the two: never redrawn
    }
    EXPECT_EQ(e->dirty_rect.total_area, 0);

    // The whole screen marked: one refresh of all of it.
    stain();
    e->dirty_rect.fill(320, 240);
    e->dirty_rect.add({5, 5, 3, 3});
    e->flush(DRAW_SCENE);
    EXPECT_EQ(countNot(e->display_surface, 0, 0, 320, 240, green), 0);

    // A rectangle reaching off the screen is cut to it.
    stain();
    SDL_Rect edge = {300, 220, 100, 100};
    e->flush(DRAW_SCENE, &edge);
    EXPECT_EQ(countNot(e->display_surface, 300, 220, 20, 20, green), 0);
    EXPECT_EQ(shown(299, 220), stale);

    // Without clearing, the rectangles stay for the next flush.
    e->dirty_rect.add({0, 0, 4, 4});
    e->flush(DRAW_SCENE, nullptr, false);
    EXPECT_GT(e->dirty_rect.total_area, 0);

    // Direct: only the given rectangle, the accumulator untouched.
    stain();
    SDL_Rect direct = {40, 40, 8, 8};
    e->flush(DRAW_SCENE, &direct, false, true);
    EXPECT_EQ(countNot(e->display_surface, 40, 40, 8, 8, green), 0);
    EXPECT_EQ(shown(0, 0), stale);

    // Mode 0 only copies what the scene holds.
    SDL_FillRect(e->scene_surface, nullptr, 0x4321);
    SDL_Rect all = {0, 0, 320, 240};
    e->flushDirect(all, 0);
    EXPECT_EQ(countNot(e->display_surface, 0, 0, 320, 240, 0x4321), 0);
}

TEST_F(Scene, RefreshSpriteMarksOnlyChanges)
{
    solid(e->sprites[4], 30, 40, 10, 10, 0xffffff);
    e->dirty_rect.clear();
    e->refreshSprite(4, true, -1, nullptr, nullptr);
    EXPECT_EQ(e->dirty_rect.total_area, 0);
    e->refreshSprite(4, true, 0, nullptr, nullptr);
    EXPECT_EQ(e->dirty_rect.total_area, 0);

    SDL_Rect far = {200, 200, 5, 5}, near = {35, 45, 100, 100};
    e->refreshSprite(4, true, -1, &far, nullptr);
    EXPECT_EQ(e->dirty_rect.total_area, 0);
    e->refreshSprite(4, true, -1, &far, &near);
    EXPECT_EQ(e->dirty_rect.total_area, 100);
    EXPECT_EQ(near.x, 35);  // cut to the overlap in place
    EXPECT_EQ(near.w, 5);
    EXPECT_EQ(near.h, 5);

    e->dirty_rect.clear();
    e->refreshSprite(4, false, -1, nullptr, nullptr);
    EXPECT_FALSE(e->sprites[4].visible);
    EXPECT_EQ(e->dirty_rect.bounding_box.x, 30);
    EXPECT_EQ(e->dirty_rect.bounding_box.w, 10);

    e->dirty_rect.clear();
    for (int no : {-1, 1000, 5}) e->refreshSprite(no, true, 0, nullptr, nullptr);
    EXPECT_EQ(e->dirty_rect.total_area, 0);
}

TEST_F(Scene, AlphaBlendMixesTheTransitionSurfaces)
{
    SDL_FillRect(e->effect_before_surface, nullptr, pack(255, 0, 0));
    SDL_FillRect(e->effect_after_surface, nullptr, pack(0, 0, 255));
    SDL_FillRect(e->scene_surface, nullptr, 0x1234);
    SDL_Rect clip = {0, 0, 100, 100};
    e->alphaBlend(nullptr, 1, 128, &clip);
    EXPECT_EQ(countNot(e->scene_surface, 0, 0, 100, 100, referenceBlend(pack(255, 0, 0), pack(0, 0, 255), 16)), 0);
    EXPECT_EQ(scene(100, 0), 0x1234);

    // A 2 x 1 mask tiled from the screen origin: blue 0 and blue 16 (of 31).
    SurfacePtr mask = make565(2, 1);
    px16(mask.get(), 0, 0) = 0;
    px16(mask.get(), 1, 0) = 16;
    const struct {
        int mode;
        unsigned value;
        int even, odd;  // weights at even and odd columns
    } cases[] = {
        {3, 80, 31, 0},    // v = 10: above 0, not above 16
        {3, 200, 31, 31},  // v = 25
        {4, 80, 10, 0},
        {4, 200, 25, 9},
        {4, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.value);
        e->alphaBlend(mask.get(), c.mode, c.value, nullptr);
        EXPECT_EQ(scene(4, 7), referenceBlend(pack(255, 0, 0), pack(0, 0, 255), c.even));
        EXPECT_EQ(scene(5, 7), referenceBlend(pack(255, 0, 0), pack(0, 0, 255), c.odd));
    }
    // A masked blend without its mask changes nothing.
    SDL_FillRect(e->scene_surface, nullptr, 0x1234);
    e->alphaBlend(nullptr, 3, 200, nullptr);
    EXPECT_EQ(scene(0, 0), 0x1234);
}

TEST_F(Scene, AlphaBlend32DrawsCoverageInAColour)
{
    SDL_FillRect(e->scene_surface, nullptr, 0);
    SurfacePtr cov = make8(3, 2);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++) px8(cov.get(), x, y) = (Uint8)(x * 100 + y * 10);
    SDL_Color white = {255, 255, 255, 0};
    e->alphaBlend32(e->scene_surface, {318, 10, 3, 2}, cov.get(), white, nullptr, false);
    // Cut at the right edge: columns 0 and 1 of the coverage land at 318, 319.
    EXPECT_EQ(scene(318, 10), 0);
    EXPECT_EQ(scene(319, 10), referenceBlend(0, 0xffff, 100 >> 3));
    EXPECT_EQ(scene(319, 11), referenceBlend(0, 0xffff, 110 >> 3));

    SDL_FillRect(e->scene_surface, nullptr, 0);
    SDL_Rect clip = {0, 0, 320, 240};
    e->alphaBlend32(e->scene_surface, {-1, 0, 3, 2}, cov.get(), white, &clip, false);
    EXPECT_EQ(scene(0, 0), referenceBlend(0, 0xffff, 100 >> 3));
    EXPECT_EQ(scene(1, 1), referenceBlend(0, 0xffff, 210 >> 3));

    // Turned a quarter clockwise: the destination is 2 wide and 3 high, and
    // its top row is the coverage's first column read from the bottom up.
    SDL_FillRect(e->scene_surface, nullptr, 0);
    e->alphaBlend32(e->scene_surface, {0, 0, 2, 3}, cov.get(), white, nullptr, true);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 2; j++)
            EXPECT_EQ(scene(j, i), referenceBlend(0, 0xffff, px8(cov.get(), i, 1 - j) >> 3)) << j << "," << i;
}

TEST_F(Scene, AnimationStepsPutTheNewCellOnTheScreen)
{
    background("black");
    writeBmp("anim.bmp", 20, 10, [](int x, int) { return x < 10 ? 0xff0000u : 0x00ff00u; });
    AnimationInfo& sp = e->sprites[8];
    sp.setImageName(":c/2,100,0;anim.bmp");
    e->parseTaggedString(&sp);
    e->setupAnimationInfo(&sp);
    ASSERT_NE(sp.image, nullptr);
    EXPECT_EQ(sp.rect.w, 10);
    sp.rect.x = 50;
    sp.rect.y = 60;
    sp.visible = true;
    SDL_FillRect(e->display_surface, nullptr, 0x1234);

    // Due at once: the cell moves and its rectangle goes to the display.
    EXPECT_EQ(e->proceedAnimation(), 100);
    EXPECT_EQ(sp.cell_index, 1);
    EXPECT_EQ(countNot(e->display_surface, 50, 60, 10, 10, over(0, GREEN)), 0);
    EXPECT_EQ(shown(49, 60), 0x1234);

    // Not due yet: nothing moves.
    EXPECT_EQ(e->proceedAnimation(), 100);
    EXPECT_EQ(sp.cell_index, 1);
    e->resetRemainingTime(60);
    EXPECT_EQ(e->proceedAnimation(), 40);
    e->resetRemainingTime(40);
    EXPECT_EQ(e->proceedAnimation(), 100);
    EXPECT_EQ(sp.cell_index, 0);
    EXPECT_EQ(shown(55, 65), over(0, RED));

    sp.visible = false;
    EXPECT_EQ(e->proceedAnimation(), 0);
}

TEST_F(Scene, StoppingTheWaitErasesTheClickCursor)
{
    background("#0000ff");
    writeBmp("cursor0.bmp", 6, 4, [](int, int) { return 0xffffffu; });
    e->loadCursor(0, ":c;cursor0.bmp", 100, 80, true);
    AnimationInfo& cursor = e->click_cursors[0];
    ASSERT_NE(cursor.image, nullptr);
    EXPECT_TRUE(cursor.visible);
    e->click_state = 1;
    SDL_Rect r = cursor.rect;
    e->flushDirect(r, DRAW_SCENE | DRAW_CURSOR);
    EXPECT_EQ(countNot(e->display_surface, 100, 80, 6, 4, over(BLUE, WHITE)), 0);

    e->wait_mode = WAIT_TIMER | WAIT_INPUT;
    e->stopAnimation(1);
    EXPECT_EQ(e->wait_mode, WAIT_INPUT);
    EXPECT_EQ(e->remaining_wait, -1);
    EXPECT_EQ(countNot(e->display_surface, 100, 80, 6, 4, BLUE), 0);

    // A cursor file that is not there leaves no cursor.
    testing::internal::CaptureStderr();
    e->loadCursor(1, ":c;none.bmp", 0, 0, false);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(e->click_cursors[1].image, nullptr);
    EXPECT_FALSE(e->click_cursors[1].visible);
    EXPECT_EQ(e->click_cursors[1].tagged_name, nullptr);
}

TEST_F(Scene, ATextRelativeCursorFollowsTheTextPosition)
{
    writeBmp("c.bmp", 4, 4, [](int, int) { return 0xffffffu; });
    e->screen_scale_num = 1;
    e->screen_scale_den = 2;
    e->loadCursor(0, ":c;c.bmp", 10, 6, false);
    ASSERT_NE(e->click_cursors[0].image, nullptr);
    e->sentence_font.top[0] = 40;
    e->sentence_font.top[1] = 20;
    SDL_Rect r = e->absoluteRect(e->click_cursors[0]);
    EXPECT_EQ(r.x, 10 + e->sentence_font.x() / 2);
    EXPECT_EQ(r.y, 6 + e->sentence_font.y() / 2);
    e->click_state = 1;
    compose(DRAW_SCENE | DRAW_CURSOR);
    EXPECT_EQ(scene(r.x, r.y), over(0, WHITE));
    EXPECT_EQ(scene(r.x - 1, r.y), 0);
}

}  // namespace

namespace {

// Opaque-enough pixels of the layer's cell `cell` whose colour is `c`.
int cellPixels(const AnimationInfo& a, int cell, Uint16 c)
{
    const int w = a.image->w / a.cell_count;
    int n = 0;
    for (int y = 0; y < a.image->h; y++)
        for (int x = cell * w; x < (cell + 1) * w; x++)
            n += a.alpha_plane[y * a.image->w + x] > 128 && px16(a.image, x, y) == c;
    return n;
}

TEST_F(Scene, TextLayersDrawTheirTextOncePerCellColour)
{
    ASSERT_EQ(TTF_Init(), 0);
    const char* font = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
    MorvaneLabel::setStr(&e->default_font_path, font);
    ASSERT_NE(e->sentence_font.openFont(font, 1, 1), nullptr);
    AnimationInfo& sp = e->sprites[1];
    sp.setImageName(":s/24,24,0;#ff0000#00ff00AB");
    e->parseTaggedString(&sp);
    e->setupAnimationInfo(&sp);
    ASSERT_NE(sp.image, nullptr);
    EXPECT_EQ(sp.cell_count, 2);
    EXPECT_EQ(sp.image->w, 2 * sp.rect.w);
    EXPECT_GT(sp.rect.h, 0);
    EXPECT_GT(cellPixels(sp, 0, RED), 20);
    EXPECT_EQ(cellPixels(sp, 0, GREEN), 0);
    EXPECT_GT(cellPixels(sp, 1, GREEN), 20);
    EXPECT_EQ(cellPixels(sp, 1, RED), 0);

    // More cells than colours: the extra cells take the last colour.
    sp.setImageName(":s/24,24,0;#ff0000/3,100,0;A");
    e->parseTaggedString(&sp);
    e->setupAnimationInfo(&sp);
    ASSERT_NE(sp.image, nullptr);
    EXPECT_EQ(sp.cell_count, 3);
    EXPECT_GT(cellPixels(sp, 2, RED), 20);

    // No colour: no cells and no picture.
    sp.setImageName(":s/24,24,0;A");
    e->parseTaggedString(&sp);
    e->setupAnimationInfo(&sp);
    EXPECT_EQ(sp.image, nullptr);
    TTF_Quit();
}

}  // namespace

// On the real clock a slow cross-fade is drawn once per weight: the frames
// between would repeat the picture on the screen, so the loop sleeps over
// them, and every weight is still shown, in order, and the fade lasts its
// time.
TEST_F(Scene, ASlowCrossFadeOnTheRealClockDrawsEachWeightOnce)
{
    const Uint16 from = pack(255, 0, 0), to = pack(0, 0, 255);
    SDL_FillRect(e->effect_before_surface, nullptr, from);
    SDL_FillRect(e->effect_after_surface, nullptr, to);
    SDL_FillRect(e->scene_surface, nullptr, from);
    e->dirty_rect.fill(320, 240);
    MorvaneLabel::EffectLink link;
    link.effect = 10;
    link.duration = 1000;
    e->effect_counter = 0;
    std::vector<int> weights;  // of the pictures drawn, in order
    int frames = 0;
    const Uint32 start = SDL_GetTicks();
    for (;;) {
        frames++;
        ASSERT_LT(frames, 1000);
        const Uint16 before = scene(0, 0);
        const int ret = e->doEffect(&link, true);
        if (ret & RESULT_CONTINUE) break;
        if (frames == 1 || scene(0, 0) != before) {
            int w = 0;
            while (w < 32 && referenceBlend(from, to, w) != scene(0, 0)) w++;
            ASSERT_LT(w, 32) << "frame " << frames << " is no weight of the fade";
            weights.push_back(w);
        }
        // As the event loop does between two frames.
        SDL_Delay(static_cast<Uint32>(e->effectFrameDelay()));
    }
    EXPECT_GE(SDL_GetTicks() - start, 990u);
    EXPECT_EQ(scene(0, 0), to);
    ASSERT_FALSE(weights.empty());
    EXPECT_EQ(weights.front(), 0);
    for (size_t i = 1; i < weights.size(); i++) EXPECT_GT(weights[i], weights[i - 1]) << "picture " << i;
    // 32 weights in 1 s, 31 ms each: at 60 frames a second about 62 frames;
    // a frame per weight and a few more where a wake came late.
    EXPECT_GE(weights.size(), 24u);
    EXPECT_LE(frames, 45) << "frames " << frames;
}
