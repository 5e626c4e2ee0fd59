// Where the engine's files go: the game directory while it can be written,
// else the player's folder; reading falls back to the game directory.
#include "platform/SaveFolder.h"
#include "tests/support/TempFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

using gametest::ScopedEnv;
using gametest::TempDir;

namespace {

std::string hostSpelling(std::string engine_path)
{
    for (char& c : engine_path)
        if (c == '\\') c = '/';
    return engine_path;
}

}  // namespace

TEST(SaveFolder, AWritableGameDirectoryKeepsEverything)
{
    TempDir game;
    platform::SaveFolder folder;
    EXPECT_EQ(folder.choose(game.engine(), ""), "");
    EXPECT_FALSE(folder.separate());
    EXPECT_EQ(folder.writePath(game.engine().c_str(), "save1.dat"), game.engine() + "save1.dat");
    EXPECT_EQ(folder.readPath(game.engine().c_str(), "save1.dat"), game.engine() + "save1.dat");
    // Nothing is left behind by the test of writing.
    EXPECT_TRUE(fs::is_empty(game.path()));
}

TEST(SaveFolder, AChosenFolderIsMadeAndReadFirst)
{
    TempDir game, mine;
    const std::string chosen = mine.path() + "/deeper/saves";
    platform::SaveFolder folder;
    EXPECT_EQ(folder.choose(game.engine(), chosen), "saves go to " + chosen);
    ASSERT_TRUE(folder.separate());
    EXPECT_TRUE(fs::is_directory(chosen));
    EXPECT_EQ(hostSpelling(folder.writePath(game.engine().c_str(), "envdata")), chosen + "/envdata");

    // Only in the game directory: read from there.
    game.write("save1.dat", "x");
    EXPECT_EQ(folder.readPath(game.engine().c_str(), "save1.dat"), game.engine() + "save1.dat");
    // In both: the player's folder wins.
    std::ofstream(chosen + "/save1.dat") << "y";
    EXPECT_EQ(hostSpelling(folder.readPath(game.engine().c_str(), "save1.dat")), chosen + "/save1.dat");
    // In neither: the game directory's name, so that "not found" reads as before.
    EXPECT_EQ(folder.readPath(game.engine().c_str(), "save2.dat"), game.engine() + "save2.dat");
}

TEST(SaveFolder, AGameDirectoryThatCannotBeWrittenSavesInTheDataHome)
{
    TempDir data;
    ScopedEnv env("XDG_DATA_HOME", data.path().c_str());
    // /proc takes no new files, whoever asks.
    ASSERT_FALSE(platform::directoryWritable("/proc"));
    platform::SaveFolder folder;
    std::string said = folder.choose("\\proc\\", "");
    ASSERT_TRUE(folder.separate());
    const std::string expected = platform::defaultSaveDirectory("/proc");
    EXPECT_EQ(said, "saves go to " + expected);
    EXPECT_EQ(expected.rfind(data.path() + "/morvane/proc-", 0), 0u) << expected;
    EXPECT_TRUE(fs::is_directory(expected));
}

TEST(SaveFolder, DefaultFolderNames)
{
    TempDir data, one, two;
    fs::create_directories(one.path() + "/foo");
    fs::create_directories(two.path() + "/foo");
    {
        ScopedEnv env("XDG_DATA_HOME", data.path().c_str());
        const std::string a = platform::defaultSaveDirectory(one.path() + "/foo");
        const std::string b = platform::defaultSaveDirectory(two.path() + "/foo");
        // <data>/morvane/foo-<eight hex digits>
        const std::string stem = data.path() + "/morvane/foo-";
        ASSERT_EQ(a.size(), stem.size() + 8) << a;
        EXPECT_EQ(a.substr(0, stem.size()), stem);
        EXPECT_EQ(a.find_first_not_of("0123456789abcdef", stem.size()), std::string::npos) << a;
        // Same name elsewhere: another folder. The same place spelt another
        // way: the same folder.
        EXPECT_NE(a, b);
        EXPECT_EQ(platform::defaultSaveDirectory(one.path() + "/foo/"), a);
        EXPECT_EQ(platform::defaultSaveDirectory(one.path() + "/./foo"), a);
    }
    {
        ScopedEnv env("XDG_DATA_HOME", "relative/data");
        ScopedEnv home("HOME", "/home/player");
        EXPECT_EQ(platform::defaultSaveDirectory(one.path() + "/foo").rfind("/home/player/.local/share/morvane/foo-", 0),
                  0u);
    }
    {
        ScopedEnv env("XDG_DATA_HOME", nullptr);
        ScopedEnv home("HOME", nullptr);
        EXPECT_EQ(platform::defaultSaveDirectory(one.path() + "/foo"), "");
    }
}

TEST(SaveFolder, AFolderThatCannotBeMadeIsToldAndStillUsed)
{
    TempDir game;
    platform::SaveFolder folder;
    std::string said = folder.choose(game.engine(), "/dev/null/saves");
    // Writes then fail (and are reported) rather than landing somewhere the
    // player did not choose.
    EXPECT_TRUE(folder.separate());
    EXPECT_EQ(said.rfind("saves go to /dev/null/saves, which cannot be made", 0), 0u) << said;
}

TEST(SaveFolder, AGameDirectoryThatIsNotThereKeepsTheGameDirectory)
{
    platform::SaveFolder folder;
    EXPECT_EQ(folder.choose("\\dev\\null\\nothing\\", ""), "");
    EXPECT_FALSE(folder.separate());
}
