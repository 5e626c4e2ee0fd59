// The engine under quit signals, hostile names and folders that refuse
// writes: it leaves through the normal way out (which saves), never reads
// or writes outside the game folder, and reports a failed write with its
// cause and goes on.
#include "tests/support/GameHarness.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

using gametest::contains;
using gametest::GameDir;
using gametest::RunOptions;
using gametest::RunResult;
using gametest::runGame;

namespace fs = std::filesystem;

namespace {

// Global variable %300 as "gloval.sav" holds it: the globals from %200 on,
// each four bytes and an empty string.
int storedGlobal300(const std::string& gloval)
{
    const size_t at = (300 - 200) * 5;
    if (gloval.size() < at + 4) return -1;
    unsigned v = 0;
    for (int i = 0; i < 4; i++) v |= static_cast<unsigned>(static_cast<unsigned char>(gloval[at + i])) << (8 * i);
    return static_cast<int>(v);
}

// The script marks with an unknown command that it has reached a point.
const char BUSY_MARK[] = " command [busy_now] is not supported yet!!";

struct QuitCase {
    const char* name;
    int signal_number;  // 0: the window is closed
    bool waiting;       // the script waits for a click instead of looping
};

class QuitRequest : public testing::TestWithParam<QuitCase> {};

TEST_P(QuitRequest, LeavesThroughTheNormalWayOutAndSaves)
{
    const QuitCase& c = GetParam();
    GameDir game;
    game.script(std::string("*define\nglobalon\ngame\n*start\nmov %300, 42\nbusy_now\n") +
                (c.waiting ? "click\nend\n" : "*spin\ninc %1\ngoto *spin\n"));
    RunOptions options;
    options.input = {c.signal_number ? gametest::processSignal(c.signal_number, 100, BUSY_MARK)
                                     : gametest::quitRequest(100, BUSY_MARK)};
    RunResult r = runGame(game, options);
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(storedGlobal300(game.read("gloval.sav")), 42);
    EXPECT_TRUE(game.exists("envdata"));
    if (!c.waiting) {
        EXPECT_GT(r.number(1), 0) << "the loop never ran";
    }
}

INSTANTIATE_TEST_SUITE_P(Requests, QuitRequest,
                         testing::Values(QuitCase{"term", SIGTERM, false}, QuitCase{"int", SIGINT, false},
                                         QuitCase{"hup", SIGHUP, false}, QuitCase{"quit", SIGQUIT, false},
                                         QuitCase{"close", 0, false}, QuitCase{"term_waiting", SIGTERM, true},
                                         QuitCase{"hup_waiting", SIGHUP, true}),
                         [](const testing::TestParamInfo<QuitCase>& param_info) { return std::string(param_info.param.name); });

TEST(GameFolder, NamesThatLeaveItAreNeitherReadNorWritten)
{
    // The game lives in "game"; beside it lie a file to be kept and one to
    // be kept secret.
    GameDir root;
    root.write("outside/victim.bmp", "keep me");
    root.write("secret.bmp", "secret");
    root.write("game/sub/inside.txt", "in");
    root.write("game/0.txt",
               "*define\ngame\n*start\n"
               "fileexist %1, \"..\\secret.bmp\"\n"
               "fileexist %2, \"sub\\..\\sub\\inside.txt\"\n"
               "fileexist %3, \"..\\..\\..\\..\\..\\..\\..\\..\\etc\\passwd\"\n"
               "fileexist %4, \"/etc/passwd\"\n"
               "getscreenshot 32,24\n"
               "savescreenshot \"..\\outside\\victim.bmp\"\n"
               "savescreenshot \"..\\..\\..\\..\\..\\..\\..\\..\\tmp\\" +
                   fs::path(root.path()).filename().string() +
                   "-escaped.bmp\"\n"
                   "savescreenshot \"/tmp/" +
                   fs::path(root.path()).filename().string() +
                   "-absolute.bmp\"\n"
                   "savescreenshot \"shot.bmp\"\n"
                   "mov %5, 1\nend\n");
    RunOptions options;
    options.arguments = {"--root", root.path() + "/game", "--font", gametest::TEST_FONT};
    options.default_arguments = false;
    RunResult r = runGame(root, options);
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.number(1), 0);
    EXPECT_EQ(r.number(2), 1);
    EXPECT_EQ(r.number(3), 0);
    EXPECT_EQ(r.number(4), 0);
    EXPECT_EQ(r.number(5), 1);
    EXPECT_EQ(root.read("outside/victim.bmp"), "keep me");
    const std::string stem = "/tmp/" + fs::path(root.path()).filename().string();
    EXPECT_FALSE(fs::exists(stem + "-escaped.bmp"));
    EXPECT_FALSE(fs::exists(stem + "-absolute.bmp"));
    EXPECT_TRUE(root.exists("game/shot.bmp"));
    EXPECT_TRUE(contains(r.err, "savescreenshot: ..\\outside\\victim.bmp is outside the game folder; not written\n"))
        << r.err;
}

TEST(GameFolder, PicturesOutsideAreMissingFiles)
{
    GameDir root;
    // A picture the engine could decode, had it been allowed to read it.
    root.write("secret.bmp", std::string("BM") + std::string(60, '\0'));
    root.write("game/0.txt", "*define\ngame\n*start\nbg \"..\\secret.bmp\", 1\nmov %1, 1\nend\n");
    RunOptions options;
    options.arguments = {"--root", root.path() + "/game", "--font", gametest::TEST_FONT};
    options.default_arguments = false;
    RunResult r = runGame(root, options);
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.number(1), 1);
    EXPECT_TRUE(contains(r.err, "can't find file [..\\secret.bmp]")) << r.err;
}

// A game that saves, then marks that it went on, then ends.
const char SAVING_GAME[] =
    "*define\nglobalon\nlabellog\nkidokuskip\ngame\n*start\nmov %300, 7\n"
    "savegame 1\nsaved_and_going_on\nmov %300, 8\nend\n";
const char GOING_ON[] = " command [saved_and_going_on] is not supported yet!!";
// The failed save is also told on screen until a click.
gametest::FeedStep closeSaveNotice() { return gametest::leftClick(50, "notice: saving to slot 1 failed"); }

std::string leftovers(const std::string& dir)
{
    std::string names;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind('.', 0) == 0) names += e.path().filename().string() + " ";
    return names;
}

TEST(FailedWrites, AReadOnlyGameFolderKeepsTheGameGoing)
{
    GameDir game;
    game.script(SAVING_GAME);
    game.write("gloval.sav", "old globals");
    ASSERT_EQ(::chmod(game.path().c_str(), 0555), 0);
    // The player's own data folder can't be written either, so the saves
    // have nowhere to go.
    GameDir home;
    ASSERT_EQ(::chmod(home.path().c_str(), 0555), 0);
    RunOptions options;
    options.environment["XDG_DATA_HOME"] = home.path();
    // The administrator writes anywhere; the game runs as nobody then.
    options.user = 65534;
    options.input = {closeSaveNotice()};
    RunResult r = runGame(game, options);
    ::chmod(game.path().c_str(), 0755);
    ::chmod(home.path().c_str(), 0755);
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 0) << r.describe();
    EXPECT_TRUE(contains(r.err, GOING_ON)) << r.err;
    // Each failure once, with the cause the system gave.
    for (const char* line : {"can't open save file save1.dat for writing: ", "can't open gloval.sav for writing: ",
                             "can't write NScrllog.dat: ", "can't open envdata for writing: "}) {
        size_t at = r.err.find(line);
        ASSERT_NE(at, std::string::npos) << line << "\n" << r.err;
        size_t cause = at + std::strlen(line);
        EXPECT_TRUE(cause < r.err.size() && r.err[cause] >= 'A' && r.err[cause] <= 'Z') << r.err.substr(at, 80);
    }
    EXPECT_EQ(game.read("gloval.sav"), "old globals");
    EXPECT_FALSE(game.exists("save1.dat"));
    EXPECT_EQ(leftovers(game.path()), "");
}

TEST(FailedWrites, AFullDiskKeepsTheGameGoingAndTheOldFiles)
{
    GameDir game;
    game.script(SAVING_GAME);
    game.write("gloval.sav", "old globals");
    game.write("save1.dat", "old slot");
    RunOptions options;
    options.in_child = [] {
        // The disk takes no file past a few kilobytes: the globals (some
        // 19 KB) and the slot do not fit, the small files do.
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(77);
    };
    options.input = {closeSaveNotice()};
    RunResult r = runGame(game, options);
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 0) << r.describe();
    EXPECT_TRUE(contains(r.err, GOING_ON)) << r.err;
    EXPECT_TRUE(contains(r.err, "can't write gloval.sav: File too large\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "can't write save file save1.dat: File too large\n")) << r.err;
    EXPECT_EQ(game.read("gloval.sav"), "old globals");
    EXPECT_EQ(game.read("save1.dat"), "old slot");
    // What fits is written.
    EXPECT_TRUE(game.exists("NScrllog.dat"));
    EXPECT_TRUE(game.exists("kidoku.dat"));
    EXPECT_TRUE(game.exists("envdata"));
    EXPECT_EQ(leftovers(game.path()), "");
}

TEST(StaleTemporaryFiles, AreRemovedAtStartUp)
{
    GameDir game;
    game.script("*define\ngame\n*start\nend\n");
    game.write(".save1.dat.Xy12Ab", "half a slot");
    game.write(".gloval.sav.a0B1c2", "half the globals");
    game.write("sav/.save3.dat.qwerty", "half a copy");
    game.write(".notes.txt.Xy12Ab", "not ours");
    game.write("save1.dat", "the slot");
    RunResult r = runGame(game);
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 0) << r.describe();
    EXPECT_FALSE(game.exists(".save1.dat.Xy12Ab"));
    EXPECT_FALSE(game.exists(".gloval.sav.a0B1c2"));
    EXPECT_FALSE(game.exists("sav/.save3.dat.qwerty"));
    EXPECT_EQ(game.read(".notes.txt.Xy12Ab"), "not ours");
    EXPECT_EQ(game.read("save1.dat"), "the slot");
}

}  // namespace
