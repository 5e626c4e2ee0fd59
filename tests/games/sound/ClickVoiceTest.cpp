// The click voice of a text wait plays whatever ends the wait. The engine
// runs in a forked child (so that input can be fed) with the disk audio
// driver, and the mix is read back.
#include "tests/games/sound/DiskAudioRun.h"
#include "tests/support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using gametest::GameDir;
using gametest::RunResult;
using namespace soundgame;

namespace {

const int16_t LEVEL = 1000;
const int VOICE_FRAMES = MIX_RATE / 10;  // 0.1 s

// The left channel of what the mixer wrote to `pcm`.
std::vector<int> leftChannel(const std::string& pcm)
{
    std::ifstream in(pcm, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int> left;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
        left.push_back(static_cast<int16_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return left;
}

}  // namespace

TEST(ClickVoice, PlaysWhenCtrlOrAClickEndsTheWait)
{
    struct Case {
        const char* what;
        std::vector<gametest::FeedStep> input;
    } cases[] = {
        {"left click", {gametest::leftClick(200, "text_ready")}},
        {"Ctrl", {gametest::keyDown(SDLK_LCTRL, 200, "text_ready"), gametest::keyUp(SDLK_LCTRL, 50)}},
    };
    for (const Case& c : cases) {
        GameDir dir;
        dir.write("click.wav", constantWav(LEVEL, VOICE_FRAMES));
        dir.write("page.wav", constantWav(LEVEL / 2, VOICE_FRAMES));
        dir.script("*define\nclickvoice \"click.wav\", \"page.wav\"\ngame\n*start\ntextspeed 0\n"
                   "text_ready\n\x82\xa0@\nmov %1, 1\nwait 500\nend\n");
        gametest::writeClickCursors(dir);
        const std::string pcm = dir.path() + ".pcm";
        gametest::RunOptions options;
        options.environment = {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", pcm}};
        options.input = c.input;
        RunResult r = gametest::runGame(dir, options);
        const std::vector<int> left = leftChannel(pcm);
        std::remove(pcm.c_str());

        ASSERT_EQ(r.status, 0) << c.what << ": " << r.describe();
        EXPECT_EQ(r.number(1), 1) << c.what;
        EXPECT_TRUE(gametest::contains(r.out, "Audio: 44100 Hz")) << r.describe();
        // The click voice (not the page voice) played once, whole.
        EXPECT_EQ(countOf(left, LEVEL), VOICE_FRAMES) << c.what;
        EXPECT_EQ(countOf(left, LEVEL / 2), 0) << c.what;
    }
}
