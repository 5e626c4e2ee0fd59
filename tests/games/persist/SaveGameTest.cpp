// Games that save, change and load again, run by the engine in a forked
// child. Variables from 200 on are global: a save does not hold them, so
// they count what happened across loads.
#include "tests/support/GameHarness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <filesystem>

using gametest::contains;
using gametest::GameDir;
using gametest::RunResult;
using gametest::runGame;

namespace {

// "ＭＳ ゴシック" in Shift_JIS, what "envdata" holds when no font was named.
const std::string DEFAULT_FONT = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";

}  // namespace

TEST(SaveGame, LoadResumesAtTheSavedPositionWithTheSavedVariables)
{
    GameDir game;
    std::filesystem::create_directory(game.path() + "/sav");
    game.script(
        "*define\n"
        "loadgosub *onload\n"
        "game\n"
        "*start\n"
        "mov %1, 7\n"
        "mov $2, \"kept\"\n"
        "for %3 = 1 to 3\n"
        "savegame 1\n"
        "inc %200\n"
        "if %200 >= 2 goto *done\n"
        "mov %1, 99\n"
        "mov $2, \"lost\"\n"
        "loadgame 1\n"
        "mov %202, 1\n"
        "*done\n"
        "next\n"
        "end\n"
        "*onload\n"
        "inc %201\n"
        "return\n");
    RunResult r = runGame(game);
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 0) << r.describe();
    // Saved, loaded once (through the load subroutine), saved again on the
    // way past, then the loop ran its three turns.
    EXPECT_EQ(r.number(201), 1);
    EXPECT_EQ(r.number(202), 0);
    EXPECT_EQ(r.number(1), 7);
    EXPECT_EQ(r.text(2), "kept");
    EXPECT_EQ(r.number(3), 4);
    EXPECT_EQ(r.number(200), 4);
    EXPECT_TRUE(contains(r.out, "Save file version is 2.6\n")) << r.out;
    EXPECT_TRUE(game.exists("save1.dat"));
    // The copy in "sav" is the slot without its five header bytes.
    ASSERT_TRUE(game.exists("sav/save1.dat"));
    EXPECT_EQ(game.read("sav/save1.dat"), game.read("save1.dat").substr(5));
}

TEST(SaveGame, SlotQueriesAndTheCopyThatCannotBeWritten)
{
    GameDir game;
    game.script(
        "*define\n"
        "game\n"
        "*start\n"
        "savefileexist %1, 1\n"
        "savegame2 1, \"first\"\n"
        "savefileexist %2, 1\n"
        "savefileexist %3, 2\n"
        "savetime 1, %4, %5, %6, %7\n"
        "mov %8, 5 : mov %9, 6\n"
        "savetime 2, %8, %9, %10, %11\n"
        "loadgame 3\n"
        "mov %12, 1\n"
        "end\n");
    RunResult r = runGame(game);
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.number(1), 0);
    EXPECT_EQ(r.number(2), 1);
    EXPECT_EQ(r.number(3), 0);

    struct stat st {};
    ASSERT_EQ(stat((game.path() + "/save1.dat").c_str(), &st), 0);
    std::tm when{};
    localtime_r(&st.st_mtime, &when);
    EXPECT_EQ(r.number(4), when.tm_mon + 1);
    EXPECT_EQ(r.number(5), when.tm_mday);
    EXPECT_EQ(r.number(6), when.tm_hour);
    EXPECT_EQ(r.number(7), when.tm_min);
    // An empty slot sets only the first variable.
    EXPECT_EQ(r.number(8), 0);
    EXPECT_EQ(r.number(9), 6);

    // A missing slot: the message, and the script goes on.
    EXPECT_TRUE(contains(r.err, "can't open save file save3.dat\n")) << r.err;
    EXPECT_EQ(r.number(12), 1);
    // Without a "sav" directory the copy fails, which is no error.
    EXPECT_TRUE(contains(r.err, "can't open save file sav\\save1.dat for writing (not an error)\n")) << r.err;
    std::string slot = game.read("save1.dat");
    EXPECT_EQ(slot.substr(slot.size() - 8), "\"first\"*");
}

TEST(SaveGame, NegativeSlotsEndTheScript)
{
    struct Case {
        const char* command;
        const char* message;
    };
    const Case cases[] = {
        {"savegame -1", "savegame: the specified number is less than 0."},
        {"loadgame -2", "loadgame: no < 0."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        GameDir game;
        game.script(std::string("*define\ngame\n*start\n") + c.command + "\nmov %1, 1\nend\n");
        RunResult r = runGame(game);
        ASSERT_TRUE(r.exited) << r.describe();
        EXPECT_EQ(r.status, 255);
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
        EXPECT_EQ(r.number(1), 0);
        EXPECT_FALSE(game.exists("save0.dat"));
    }
}

TEST(SaveGame, SettingsAreReadAtStartAndWrittenAtExit)
{
    GameDir game;
    game.script("*define\ngame\n*start\nend\n");
    RunResult first = runGame(game);
    ASSERT_TRUE(first.exited) << first.describe();
    ASSERT_TRUE(game.exists("envdata"));
    std::string file = game.read("envdata");
    ASSERT_EQ(file.size(), 60u);
    EXPECT_EQ(file.substr(16, DEFAULT_FONT.size() + 1), DEFAULT_FONT + std::string(1, '\0'));

    // A stored voice volume of 30 (kept as 70) and the page mode survive a
    // run that does not touch them.
    file[0] = 0;
    file[12] = 1;
    size_t volumes = 16 + DEFAULT_FONT.size() + 1 + 4 + 1;
    file[volumes] = 70;
    game.write("envdata", file);
    RunResult second = runGame(game);
    ASSERT_TRUE(second.exited) << second.describe();
    EXPECT_EQ(game.read("envdata"), file);
}

TEST(SaveGame, ForeignSlotFileIsRefusedAndTheScriptGoesOn)
{
    GameDir game;
    game.write("save1.dat", "not a save");
    game.script(
        "*define\n"
        "game\n"
        "*start\n"
        "mov %1, 3\n"
        "loadgame 1\n"
        "mov %2, 4\n"
        "end\n");
    RunResult r = runGame(game);
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 0) << r.describe();
    EXPECT_TRUE(contains(r.err, "can't load the save file")) << r.err;
    EXPECT_EQ(r.number(1), 3);
    EXPECT_EQ(r.number(2), 4);
    EXPECT_EQ(game.read("save1.dat"), "not a save");
}

TEST(SaveGame, SlotCutToItsHeaderIsRefusedAndTheGameGoesOn)
{
    GameDir game;
    game.script(
        "*define\n"
        "globalon\n"
        "game\n"
        "*start\n"
        "mov %1, 5\n"
        "mov %300, 8\n"
        "loadgame 1\n"
        "add %1, 1\n"
        "add %300, 1\n"
        "end\n");
    // A slot of this version with nothing after its header.
    game.write("save1.dat", std::string("MRV\x02\x06", 5));
    RunResult r = runGame(game);
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 0) << r.describe();
    EXPECT_TRUE(contains(r.err, "can't load the save file: ")) << r.err;
    // The line after loadgame ran, with the session's values.
    EXPECT_EQ(r.number(1), 6);
    EXPECT_EQ(r.number(300), 9);
    EXPECT_TRUE(game.exists("gloval.sav"));
}
