// Where a game's files go when its directory cannot be written, and that
// the saves it brought still load. As root the runs drop to an ordinary
// user, so that the directory's permissions bind them as they bind a player.
#include "tests/support/GameHarness.h"
#include "tests/support/TempFolders.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

using gametest::contains;
using gametest::GameDir;
using gametest::RunOptions;
using gametest::RunResult;
using gametest::runGame;
using gametest::TempDir;

namespace fs = std::filesystem;

namespace {

// Saves once; the next run finds the slot and loads it, which resumes at
// the save point with %1 as saved (and saves again on the way past). %200
// is not part of a save: it tells that the load happened.
const char* const SAVE_THEN_LOAD =
    "*define\n"
    "game\n"
    "*start\n"
    "savefileexist %5, 1\n"
    "if %5 == 1 goto *load\n"
    "mov %1, 7\n"
    "savegame 1\n"
    "end\n"
    "*load\n"
    "mov %1, 0\n"
    "inc %200\n"
    "loadgame 1\n";

const int NOBODY = 65534;

std::set<std::string> names(const std::string& dir)
{
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        found.insert(fs::relative(entry.path(), dir).string());
    return found;
}

void makeReadOnly(const GameDir& game) { ASSERT_EQ(chmod(game.path().c_str(), 0555), 0); }

RunOptions asPlayer(const std::string& data_home)
{
    RunOptions options;
    options.environment["XDG_DATA_HOME"] = data_home;
    options.user = NOBODY;
    return options;
}

// The one folder below <data home>/morvane/ named for the game.
std::string saveFolderOf(const GameDir& game, const std::string& data_home)
{
    const std::string stem = game.path().substr(game.path().rfind('/') + 1) + "-";
    std::string found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(data_home + "/morvane", ec))
        if (entry.path().filename().string().rfind(stem, 0) == 0) found = entry.path().string();
    return found;
}

}  // namespace

TEST(PlayerFolder, AGameDirectoryThatCannotBeWrittenSavesInTheDataHomeAndLoadsBack)
{
    GameDir game;
    game.script(SAVE_THEN_LOAD);
    makeReadOnly(game);
    const std::set<std::string> shipped = names(game.path());
    TempDir data;
    ASSERT_EQ(chmod(data.path().c_str(), 0777), 0);

    RunResult first = runGame(game, asPlayer(data.path()));
    ASSERT_EQ(first.status, 0) << first.describe();
    const std::string folder = saveFolderOf(game, data.path());
    ASSERT_FALSE(folder.empty()) << first.describe();
    // One line tells where the saves go.
    EXPECT_TRUE(contains(first.out, "saves go to " + folder + "\n")) << first.out;
    EXPECT_TRUE(fs::exists(folder + "/save1.dat"));
    EXPECT_TRUE(fs::exists(folder + "/envdata"));
    EXPECT_EQ(names(game.path()), shipped);
    EXPECT_FALSE(contains(first.err, "can't open save file save1.dat")) << first.err;

    RunResult second = runGame(game, asPlayer(data.path()));
    ASSERT_EQ(second.status, 0) << second.describe();
    EXPECT_EQ(second.number(200), 1) << second.describe();
    EXPECT_EQ(second.number(1), 7);
    EXPECT_EQ(names(game.path()), shipped);
}

TEST(PlayerFolder, SavesInTheGameDirectoryStillLoad)
{
    GameDir game;
    game.script(SAVE_THEN_LOAD);
    // Saved while the directory could be written, as games carried over
    // from elsewhere were: the files stay in the game directory.
    RunResult first = runGame(game);
    ASSERT_EQ(first.status, 0) << first.describe();
    ASSERT_TRUE(game.exists("save1.dat"));
    EXPECT_FALSE(contains(first.out, "saves go to"));
    const std::set<std::string> shipped = names(game.path());
    const auto saved_at = fs::last_write_time(game.path() + "/save1.dat");

    struct Case {
        const char* what;
        bool read_only;
        bool chosen;
    };
    for (const Case& c : {Case{"installed read-only", true, false}, Case{"--save-dir", false, true}}) {
        SCOPED_TRACE(c.what);
        TempDir data;
        ASSERT_EQ(chmod(data.path().c_str(), 0777), 0);
        RunOptions options = asPlayer(data.path());
        if (c.read_only) makeReadOnly(game);
        const std::string chosen = data.path() + "/chosen";
        if (c.chosen) options.arguments = {"--save-dir", chosen};
        if (!c.read_only) options.user = -1;

        RunResult second = runGame(game, options);
        ASSERT_EQ(second.status, 0) << second.describe();
        EXPECT_EQ(second.number(200), 1) << second.describe();
        EXPECT_EQ(second.number(1), 7);
        const std::string folder = c.chosen ? chosen : saveFolderOf(game, data.path());
        EXPECT_TRUE(contains(second.out, "saves go to " + folder + "\n")) << second.out;
        // What the run wrote went to the player's folder; the game's own
        // files are as they were.
        EXPECT_TRUE(fs::exists(folder + "/envdata"));
        EXPECT_TRUE(fs::exists(folder + "/save1.dat"));
        EXPECT_EQ(names(game.path()), shipped);
        EXPECT_EQ(fs::last_write_time(game.path() + "/save1.dat"), saved_at);
        chmod(game.path().c_str(), 0755);
    }
}
