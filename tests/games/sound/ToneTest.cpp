// Every sample rate plays at its own pitch. Tones of 1000 Hz (and 2000 Hz on
// the right of stereo files) at 8 to 48 kHz, mono and stereo, in WAV, Ogg
// and MP3 files, are played by the game and measured in the mix that SDL's
// disk audio driver writes at the device's rate.
#include "tests/games/sound/DiskAudioRun.h"
#include "tests/unit/sound/SoundTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using gametest::GameDir;
using namespace soundgame;

namespace {

struct Tone {
    std::string file;  // as the game sees it
    std::string data;
    int rate;
    int channels;
    double seconds = 0.5;
};

std::string sineWav(int rate, int channels)
{
    std::vector<int16_t> samples;
    const int frames = rate / 2;
    for (int i = 0; i < frames; i++)
        for (int c = 0; c < channels; c++)
            samples.push_back(static_cast<int16_t>(std::lround(8000 * std::sin(2 * M_PI * 1000.0 * (c + 1) * i / rate))));
    return wavFile(rate, channels, samples);
}

// The middle of the sounding stretch of one channel of the mix: the first
// frames of an MP3 file carry the encoder's start-up noise.
std::vector<int> steady(const std::vector<int>& s)
{
    const long quarter = static_cast<long>(s.size() / 4);
    return std::vector<int>(s.begin() + quarter, s.end() - quarter);
}

// The sounding stretch of one channel of the mix.
std::vector<int> sounding(const std::vector<int>& mix)
{
    size_t first = 0, last = mix.size();
    while (first < mix.size() && mix[first] == 0) first++;
    while (last > first && mix[last - 1] == 0) last--;
    return std::vector<int>(mix.begin() + static_cast<long>(first), mix.begin() + static_cast<long>(last));
}

void expectPitch(const Tone& t, const char* command)
{
    SCOPED_TRACE(t.file + " at " + std::to_string(t.rate) + " Hz, " + std::to_string(t.channels) + " channel(s)");
    ASSERT_FALSE(t.data.empty());
    GameDir dir;
    dir.write(t.file, t.data);
    dir.script("*define\ngame\n*start\n" + std::string(command) + " \"" + t.file + "\"\nwait 800\nend\n");
    DiskRun r = runWithDiskAudio(dir);
    ASSERT_EQ(r.run.status, 0) << r.describe();
    const std::vector<int> left = sounding(r.left), right = sounding(r.right);
    // The tone's length at the device's rate (an MP3 encoder adds up to two
    // frames of 1152 samples).
    const double frames = static_cast<double>(left.size());
    EXPECT_GE(frames, t.seconds * MIX_RATE * 0.95);
    EXPECT_LE(frames, (t.seconds + 2 * 1152.0 / t.rate) * MIX_RATE * 1.05);
    // Within 1 %.
    EXPECT_NEAR(soundtest::frequency(steady(left), MIX_RATE), 1000.0, 10.0);
    EXPECT_NEAR(soundtest::frequency(steady(right), MIX_RATE), t.channels == 2 ? 2000.0 : 1000.0,
                t.channels == 2 ? 20.0 : 10.0);
}

const int RATES[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};

std::string fixture(const std::string& dir, const std::string& name) { return readFixture(dir + "/" + name); }

}  // namespace

TEST(TonePitch, WaveSamplesAtEveryRate)
{
    for (int rate : RATES)
        for (int channels : {1, 2}) expectPitch({"t.wav", sineWav(rate, channels), rate, channels}, "wave");
}

TEST(TonePitch, OggStreamsAtEveryRate)
{
    const Tone tones[] = {
        {"t.ogg", fixture(OGG_FIXTURE_DIR, "tone_8k_mono.ogg"), 8000, 1},
        {"t.ogg", fixture(OGG_FIXTURE_DIR, "tone_11k_stereo.ogg"), 11025, 2},
        {"t.ogg", fixture(OGG_FIXTURE_DIR, "tone_16k_mono.ogg"), 16000, 1},
        {"t.ogg", fixture(OGG_FIXTURE_DIR, "tone_22k_stereo.ogg"), 22050, 2},
        {"t.ogg", fixture(OGG_FIXTURE_DIR, "tone_32k_stereo.ogg"), 32000, 2, 0.4},
        {"t.ogg", fixture(OGG_FIXTURE_DIR, "tone_44k_mono.ogg"), 44100, 1},
        {"t.ogg", fixture(OGG_FIXTURE_DIR, "tone_48k_stereo.ogg"), 48000, 2, 0.4},
    };
    for (const Tone& t : tones) expectPitch(t, "mp3");
    // Decoded whole as a sound effect, and converted by SDL.
    expectPitch(tones[2], "wave");
    expectPitch(tones[6], "wave");
}

TEST(TonePitch, Mp3StreamsAtEveryRate)
{
    const Tone tones[] = {
        {"t.mp3", fixture(SOUND_FIXTURE_DIR, "tone_8k_mono.mp3"), 8000, 1},
        {"t.mp3", fixture(SOUND_FIXTURE_DIR, "tone_11k_stereo.mp3"), 11025, 2},
        {"t.mp3", fixture(SOUND_FIXTURE_DIR, "tone_16k_mono.mp3"), 16000, 1},
        {"t.mp3", fixture(SOUND_FIXTURE_DIR, "tone_22k_mono.mp3"), 22050, 1},
        {"t.mp3", fixture(SOUND_FIXTURE_DIR, "tone_32k_stereo.mp3"), 32000, 2},
        {"t.mp3", fixture(SOUND_FIXTURE_DIR, "tone_44k_stereo.mp3"), 44100, 2},
        {"t.mp3", fixture(SOUND_FIXTURE_DIR, "tone_48k_stereo.mp3"), 48000, 2, 0.3},
    };
    for (const Tone& t : tones) expectPitch(t, "mp3");
}
