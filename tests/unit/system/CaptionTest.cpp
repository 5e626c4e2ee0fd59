// The window title set by `caption` reaches the window system in UTF-8.
#include "engine/MorvaneLabel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(Caption, ShiftJisTitleIsShownAsUtf8)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    struct Case {
        const char* script;
        const char* title;
    } cases[] = {
        // Hiragana a, i, then ASCII; then the half-width katakana a.
        {"\"\x82\xa0\x82\xa2 Story\"", "\xe3\x81\x82\xe3\x81\x84 Story"},
        {"\"\xb1!\"", "\xef\xbd\xb1!"},
        {"\"plain\"", "plain"},
    };
    for (const Case& c : cases) {
        MorvaneLabel engine;
        std::string line = c.script;
        engine.script_handler.pushCurrent(&line[0]);
        engine.captionCommand();
        engine.script_handler.popCurrent();
        char* title = nullptr;
        char* icon = nullptr;
        SDL_WM_GetCaption(&title, &icon);
        ASSERT_NE(title, nullptr);
        EXPECT_STREQ(title, c.title) << c.script;
        EXPECT_STREQ(icon, c.title) << c.script;
    }
    SDL_Quit();
}
