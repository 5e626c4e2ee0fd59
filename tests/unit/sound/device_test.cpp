// Opening the mixer's device: SDL's audio part is left running only when
// the mixer opened on it.
#include "sound/AudioDevice.h"

#include "tests/support/TempFolders.h"

#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>
#include <gtest/gtest.h>

#include <string>

namespace {

struct Driver {
    const char* what;
    const char* driver;
    const char* file;  // the disk driver's output file, or null
    bool opens;
};

}  // namespace

TEST(AudioDevice, SdlsAudioStaysOnlyUnderAnOpenMixer)
{
    const Driver drivers[] = {
        {"a driver that opens", "dummy", nullptr, true},
        {"no such driver", "no_such_driver", nullptr, false},
        // SDL's audio part starts, the device does not open.
        {"a device that cannot open", "disk", "/nonexistent-folder/out.raw", false},
    };
    for (const Driver& d : drivers) {
        SCOPED_TRACE(d.what);
        gametest::ScopedEnv driver("SDL_AUDIODRIVER", d.driver);
        gametest::ScopedEnv file("SDL_DISKAUDIOFILE", d.file);
        ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
        std::string error;
        EXPECT_EQ(sound::openMixerDevice(22050, &error), d.opens);
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO) != 0, d.opens);
        if (d.opens) {
            EXPECT_TRUE(error.empty()) << error;
            Mix_CloseAudio();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}
