// Control strings of sprite buttons and the button list, on an engine
// object that was never initialised (no display, no audio, no script).
#include "engine/MorvaneLabel.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A sprite with a tag and `cells` cells at (x, y), 10 x 10, hidden, cell 0.
void makeSprite(MorvaneLabel& engine, int no, int cells, Sint16 x = 0, Sint16 y = 0)
{
    // The fields are written straight in, with no parse or setup call, so no picture file is
    // needed. The sprite starts hidden so that a test can see a command show it.
    AnimationInfo& s = engine.sprites[no];
    s.setImageName("sprite.bmp");
    s.cell_count = cells;
    s.cell_index = 0;
    s.visible = false;
    s.rect = {x, y, 10, 10};
}

}  // namespace

TEST(ExbtnControl, HidesShowsAndMovesSprites)
{
    MorvaneLabel engine;
    for (int no = 1; no <= 5; no++) makeSprite(engine, no, 2);
    for (int no = 1; no <= 3; no++) engine.sprites[no].visible = true;

    testing::internal::CaptureStderr();
    // Commands follow each other without a separator: "c1-3" hides sprites 1 to 3, "p5,1" shows
    // sprite 5 at cell 1, "s2,(click.wav)" names a sound for channel 2, and "m4,100,200" moves
    // sprite 4 and shows it.
    engine.decodeExbtnControl("c1-3p5,1s2,(click.wav)m4,100,200", nullptr, nullptr);
    testing::internal::GetCapturedStderr();

    for (int no = 1; no <= 3; no++) EXPECT_FALSE(engine.sprites[no].visible) << no;
    EXPECT_TRUE(engine.sprites[5].visible);
    EXPECT_EQ(engine.sprites[5].cell_index, 1);
    // Script coordinates at the default half scale.
    EXPECT_EQ(engine.sprites[4].rect.x, 50);
    EXPECT_EQ(engine.sprites[4].rect.y, 100);
    EXPECT_TRUE(engine.sprites[4].visible);
}

TEST(ExbtnControl, OddStringsDoNoHarm)
{
    struct Case {
        const char* what;
        std::string ctl;
    };
    const Case cases[] = {
        {"reversed range", "c5-3"},
        {"range past the last sprite", "c998-2000000000"},
        {"sprite past the last", "p5000,1m5000,1,1"},
        {"huge numbers", "p99999999999999999999,99999999999999999999"},
        {"sound without parenthesis", "s60,x.wav"},
        {"channel past the last", "s60,(x.wav)"},
        {"unclosed sound name", "s1,(x.wav"},
        {"sound name of 300 bytes", "s1,(" + std::string(300, 'a') + ")p5"},
        {"letters that start nothing", "xyz,,-9"},
        {"move without y", "m5,100"},
        {"empty", ""},
    };
    // Each row gets a new engine, so no row sees the changes of another. Three rows have checks of
    // their own; the rest only have to return.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MorvaneLabel engine;
        // Position (7, 8) and the visible state are the markers that a wrong move or hide would
        // disturb.
        makeSprite(engine, 5, 2, 7, 8);
        engine.sprites[5].visible = true;
        testing::internal::CaptureStderr();
        engine.decodeExbtnControl(c.ctl.c_str(), nullptr, nullptr);
        std::string err = testing::internal::GetCapturedStderr();
        // what is a char pointer; comparing it with a std::string compares the text and not the
        // addresses.
        if (c.what == std::string("reversed range")) {
            // From 5 to 3 is an empty range, so not even sprite 5 is hidden.
            EXPECT_TRUE(engine.sprites[5].visible);
        }
        if (c.what == std::string("move without y")) {
            // The x part is kept; nothing is shown or marked.
            EXPECT_EQ(engine.sprites[5].rect.x, 50);
            EXPECT_EQ(engine.sprites[5].rect.y, 8);
            EXPECT_EQ(engine.dirty_rect.total_area, 0);
        }
        if (c.what == std::string("sound name of 300 bytes")) {
            EXPECT_NE(err.find("longer than 255"), std::string::npos) << err;
            // The commands after the name still run.
            EXPECT_EQ(engine.sprites[5].cell_index, 0);
            // Sprite 5 was already visible at cell 0, so "p5" changes nothing and marks no area.
            EXPECT_EQ(engine.dirty_rect.total_area, 0);
        }
    }
}

TEST(ExbtnControl, ShowingTouchesTheCheckRectangles)
{
    MorvaneLabel engine;
    makeSprite(engine, 7, 2, 20, 20);
    engine.sprites[7].visible = true;
    engine.sprites[7].cell_index = 1;
    // Nothing changes and the sprite lies outside the check: no redraw.
    SDL_Rect away = {100, 100, 10, 10};
    // The sprite covers 20 to 30 on both axes, well clear of the check rectangle at 100.
    engine.decodeExbtnControl("p7,1", &away, nullptr);
    EXPECT_EQ(engine.dirty_rect.total_area, 0);
    // Over the check rectangle it is redrawn.
    SDL_Rect over = {25, 25, 10, 10};
    // 25 to 35 overlaps 20 to 30. Cell and visibility stay the same, so the overlap alone causes
    // the redraw. The capital P works like the small one.
    engine.decodeExbtnControl("P7,1", &over, nullptr);
    EXPECT_GT(engine.dirty_rect.total_area, 0);
}

TEST(ButtonList, SpriteButtonsNeedCells)
{
    MorvaneLabel engine;
    makeSprite(engine, 1, 1, 30, 40);
    makeSprite(engine, 2, 2, 50, 60);
    // A button is still made for a sprite that has a cell but no picture.
    engine.sprites[1].image = nullptr;

    struct Case {
        // min_cells is the least number of cells the sprite must have: sprite 1 with its single
        // cell passes for 1 and fails for 2.
        int sprite, type, min_cells;
        bool made;
    };
    const Case cases[] = {
        {1, MorvaneLabel::ButtonLink::SPRITE_BUTTON, 1, true},
        {1, MorvaneLabel::ButtonLink::SPRITE_BUTTON, 2, false},
        {2, MorvaneLabel::ButtonLink::EXSPRITE_BUTTON, 2, true},
        {3, MorvaneLabel::ButtonLink::SPRITE_BUTTON, 1, false},  // no cells at all
        {1000, MorvaneLabel::ButtonLink::SPRITE_BUTTON, 1, false},
        {-1, MorvaneLabel::ButtonLink::EXSPRITE_BUTTON, 1, true},  // a button without area
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sprite);
        MorvaneLabel::ButtonLink* b = engine.makeSpriteButton(c.sprite, 9, c.type, c.min_cells);
        EXPECT_EQ(b != nullptr, c.made);
        if (b) {
            // New buttons go in at the front, directly behind the list head.
            EXPECT_EQ(engine.button_list.next, b);
        }
        // The test for a negative number keeps -1 from being used as an index into sprites.
        if (b && c.sprite >= 0) {
            EXPECT_TRUE(engine.sprites[c.sprite].visible);
        }
        if (b && c.sprite < 0) {
            // A negative sprite number still makes a button, but one of zero width.
            EXPECT_EQ(b->select_rect.w, 0);
        }
    }
    engine.deleteButtonLink();
    EXPECT_EQ(engine.button_list.next, nullptr);
    // The hover pointer must not be left on a deleted link; it goes back to the list head, which
    // is part of the engine itself.
    EXPECT_EQ(engine.hover_link, &engine.button_list);
}

TEST(ButtonList, ShowFlagsAtTheStartOfAWait)
{
    MorvaneLabel engine;
    using B = MorvaneLabel::ButtonLink;
    struct Case {
        int type;
        bool second_image;
        // The flag expected after resetButtonShowFlags(true): 2 where there is a second image, 1
        // for the text button without one, 0 for the others.
        int shown;
    };
    const Case cases[] = {{B::IMAGE_BUTTON, false, 0}, {B::IMAGE_BUTTON, true, 2}, {B::SPRITE_BUTTON, false, 0},
                          {B::TEXT_BUTTON, false, 1},  {B::LOOKBACK_BUTTON, true, 2}};
    // Lives on the stack, so deleting it through a button would be undefined.
    AnimationInfo borrowed;
    for (const Case& c : cases) {
        B* b = new B();
        b->button_type = c.type;
        // Lookback arrows must not free what they show.
        if (c.second_image) b->anim[1] = c.type == B::IMAGE_BUTTON ? new AnimationInfo() : &borrowed;
        engine.button_list.insert(b);
    }
    engine.resetButtonShowFlags(true);
    // Inserting at the front reverses the order, so the walk meets the last case first. i starts
    // one past the end and is lowered before each use: 4, 3, 2, 1, 0.
    int i = static_cast<int>(sizeof(cases) / sizeof(cases[0]));
    for (B* b = engine.button_list.next; b; b = b->next) {
        const Case& c = cases[--i];
        EXPECT_EQ(b->show_flag, c.shown) << c.type;
    }
    engine.resetButtonShowFlags(false);
    // With false the flags are cleared whatever the type or images.
    for (B* b = engine.button_list.next; b; b = b->next) EXPECT_EQ(b->show_flag, 0);
}
