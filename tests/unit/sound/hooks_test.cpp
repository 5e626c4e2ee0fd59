/*
 * Calls the Ogg and MP3 music callbacks by hand, with a buffer of 16384 bytes, until the tones
 * have run out. The end of the music is announced through SDL's event queue, so the fixture starts
 * SDL's video part and sets a mode before each test. Counting the end events also removes them, so
 * each count covers only the time since the one before.
 */
#include "sound/MusicHooks.h"
#include "sound/Mp3Stream.h"
#include "sound/OggStream.h"

#include "SoundTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace soundtest;

namespace {

class MusicHooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This must come before SDL_Init, which reads the variable. The last argument, 0, lets a
        // driver already set in the environment win.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_NE(SDL_SetVideoMode(320, 240, 16, SDL_SWSURFACE), nullptr);
    }
    void TearDown() override { SDL_Quit(); }

    static int endEvents()
    {
        SDL_PumpEvents();
        int count = 0;
        SDL_Event event;
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_EVENTMASK(MUSIC_STREAM_END_EVENT)) > 0) count++;
        return count;
    }
};

} // namespace

TEST_F(MusicHooks, OggHookWritesTheMusicAndAnnouncesItsEndOnce)
{
    std::vector<unsigned char> data = readFile(oggFixture("tone_22k_stereo.ogg"));
    SDL_AudioSpec audio;
    std::memset(&audio, 0, sizeof(audio));
    audio.freq = 22050;
    audio.format = AUDIO_S16LSB;
    audio.channels = 2;
    int channels = 0, rate = 0;
    MusicStruct music{ openOggVorbis(data.data(), static_cast<long>(data.size()), channels, rate, audio), 100 };
    ASSERT_NE(music.ovi, nullptr);

    std::vector<unsigned char> buffer(16384);
    long music_bytes = 0;
    for (int call = 0; call < 20; call++) {
        // Music left over from the previous call would be counted again once the stream has ended.
        std::fill(buffer.begin(), buffer.end(), 0);
        oggcallback(&music, buffer.data(), 16384);
        music_bytes += 16384 - std::count(buffer.begin(), buffer.end(), 0);
        if (call == 0) {
            EXPECT_EQ(endEvents(), 0);
        }
    }
    // Half a second at 22050 Hz is 11025 frames of 4 bytes, 44100 in all. A tenth is allowed for,
    // because zero bytes within the music are not counted.
    EXPECT_GT(music_bytes, 11025 * 4 * 9 / 10);
    EXPECT_EQ(endEvents(), 1);
    closeOggVorbis(music.ovi);

    MusicStruct none{ nullptr, 100 };
    oggcallback(&none, buffer.data(), 16384);
    oggcallback(nullptr, buffer.data(), 16384);
    EXPECT_EQ(endEvents(), 0);
}

TEST_F(MusicHooks, Mp3HookMixesAndAnnouncesItsEndOnce)
{
    const std::vector<unsigned char> data = readFile(mp3Fixture("tone_22k_mono.mp3"));
    // SDL_RWFromConstMem does not copy, so data has to outlive mad.
    MAD_WRAPPER* mad = MAD_WRAPPER_new_rwops(SDL_RWFromConstMem(data.data(), static_cast<int>(data.size())), 22050, 2);
    ASSERT_NE(mad, nullptr);
    std::vector<unsigned char> buffer(16384, 0);
    mp3callback(mad, buffer.data(), 16384);  // not started: nothing, no end
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), 16384);
    EXPECT_EQ(endEvents(), 0);

    MAD_WRAPPER_play(mad);
    for (int call = 0; call < 20; call++) mp3callback(mad, buffer.data(), 16384);
    EXPECT_LT(std::count(buffer.begin(), buffer.end(), 0), 16384);
    EXPECT_EQ(endEvents(), 1);
    MAD_WRAPPER_delete(mad);
}
