// Sounds that played at the save point start again when the game is loaded,
// heard in the mix of SDL's disk audio driver. Each sound is stopped before
// the load, so a long stretch of it afterwards can only come from the load.
#include "tests/games/sound/DiskAudioRun.h"

#include <gtest/gtest.h>

#include <string>

using gametest::GameDir;
using namespace soundgame;

namespace {

const int16_t LEVEL = 1000;
const int FRAMES = MIX_RATE / 10;  // 0.1 s

}  // namespace

TEST(SoundLoad, LoopingSoundsOfTheSavePointPlayAgain)
{
    struct Case {
        const char* what;
        const char* start;
        const char* stop;
    };
    const Case cases[] = {
        {"waveloop", "waveloop \"a.wav\"", "wavestop"},
        {"looping music", "bgm \"a.wav\"", "bgmstop"},
        {"looping CD track", "play \"*3\"", "playstop"},
        {"loop BGM", "loopbgm \"intro.wav\", \"a.wav\"", "loopbgmstop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameDir dir;
        dir.write("a.wav", constantWav(LEVEL, FRAMES));
        dir.write("cd/track03.wav", constantWav(LEVEL, FRAMES));
        dir.write("intro.wav", constantWav(2 * LEVEL, FRAMES / 2));
        // Global %200 tells the run after the load from the first.
        dir.script(std::string("*define\ngame\n*start\n") + c.start +
                   "\n"
                   "savegame 1\n"
                   "if %200 == 1 goto *after\n"
                   "mov %200, 1\n" +
                   c.stop +
                   "\n"
                   "wait 300\n"
                   "loadgame 1\n"
                   "*after\n"
                   "wait 900\n"
                   "end\n");
        DiskRun r = runWithDiskAudio(dir);
        ASSERT_TRUE(r.run.exited) << r.describe();
        ASSERT_EQ(r.run.status, 0) << r.describe();
        EXPECT_GE(longestRun(r.left, LEVEL), 5 * FRAMES) << r.describe();
    }
}
