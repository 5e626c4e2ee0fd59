// SDL_ttf is initialised once per test process and never shut down, because
// the font cache keeps its handles for the whole run.
#pragma once

#include <gtest/gtest.h>

#include "SDL_ttf.h"

class TtfEnvironment : public testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(TTF_Init(), 0) << TTF_GetError(); }
};

inline const char* testFontPath() { return MORVANE_TEST_FONT; }
