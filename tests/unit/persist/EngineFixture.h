// An engine object over a small game directory, standing where init()
// leaves it (at "define"), without SDL's display: for the save-file and
// settings-file tests.
#pragma once

#include "engine/MorvaneLabel.h"
#include "script/FatalError.h"
#include "tests/support/GameHarness.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/SaveFileBuilder.h"

#include <SDL/SDL_ttf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace persisttest {

struct FatalStop {
    int status;
};

inline void throwingHandler(int status) { throw FatalStop{status}; }

// Little-endian bytes as the data-file buffer writes them.
using Bytes = gametest::Bytes;

inline int intAt(const std::string& bytes, size_t pos)
{
    uint32_t u = 0;
    for (int i = 0; i < 4; i++) u |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[pos + i])) << (8 * i);
    return static_cast<int>(u);
}

inline void putInt(std::string& bytes, size_t pos, int v)
{
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; i++) bytes[pos + i] = static_cast<char>((u >> (8 * i)) & 0xff);
}

class EngineTest : public testing::Test {
protected:
    void SetUp() override
    {
        previous_ = fatal::setHandler(throwingHandler);
        // Drawn numbers and text pages are drawn with a real font.
        ASSERT_EQ(TTF_Init(), 0);
        engine.setStr(&engine.default_font_path, gametest::TEST_FONT);
    }
    // SDL_ttf stays open: the engine closes its fonts only when it goes,
    // after TearDown.
    void TearDown() override { fatal::setHandler(previous_); }

    void load(const std::string& script)
    {
        game.script(script);
        gametest::writeClickCursors(game);
        engine.setArchivePath(game.path().c_str());
        ASSERT_EQ(engine.open(), 0);
        engine.defineresetCommand();
        engine.readToken();
    }
    int var(int no) { return engine.script_handler.getVariableData(no)->value; }
    std::string text(int no)
    {
        const char* t = engine.script_handler.getVariableData(no)->text;
        return t ? t : "";
    }
    std::string token() const { return engine.script_handler.getStringBuffer(); }

    gametest::GameDir game;
    MorvaneLabel engine;

private:
    fatal::Handler previous_ = nullptr;
};

}  // namespace persisttest
