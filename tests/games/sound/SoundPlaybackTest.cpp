// What the mixer really produced, read back from SDL's disk audio driver.
// The effects are constant-valued WAV samples in the mixer's own format, so
// each one shows up in the output as a stretch of one value whose length is
// the sample's length and whose value tells the volume it was played at.
#include "tests/games/sound/DiskAudioRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using gametest::GameDir;
using namespace soundgame;

namespace {

// Small enough that twice this value, the mark of a second sample in later tests, still fits 16
// bits at full volume.
const int16_t LEVEL = 1000;
// That is 4410 frames, the exact count expected wherever an effect plays once at a single volume.
const int EFFECT_FRAMES = MIX_RATE / 10;  // 0.1 s
const long OGG_MP3_FRAMES = MIX_RATE / 2;  // the encoded tones last 0.5 s

// A sample of LEVEL as it leaves the mixer at `percent`.
int atVolume(int percent) { return LEVEL * (percent * 128 / 100) / 128; }

std::string game(const std::string& body) { return "*define\ngame\n*start\n" + body + "end\n"; }

// A missing fixture yields an empty string here and in mp3Fixture, so a caller that depends on the
// data has to check for it.
std::string oggFixture(const std::string& name) { return readFixture(std::string(OGG_FIXTURE_DIR) + "/" + name); }
std::string mp3Fixture(const std::string& name) { return readFixture(std::string(SOUND_FIXTURE_DIR) + "/" + name); }

}  // namespace

TEST(SoundPlayback, EachChannelPlaysOnceAtItsVolume)
{
    struct Case {
        const char* what;
        const char* commands;
        int percent;
        bool loops;
    };
    // All cases share one run and are told apart by value alone, so no two may have the same
    // percent. The channel numbers out of range are recognised by volume as well: -5 comes out at
    // voicevol's 10, 60 at sevol's 75.
    const Case cases[] = {
        {"wave at the effect volume", "sevol 50 : wave \"a.wav\"", 50, false},
        {"dwave 0 on the voice channel", "voicevol 25 : dwave 0, \"a.wav\"", 25, false},
        {"a channel below 0 is the voice channel", "voicevol 10 : dwave -5, \"a.wav\"", 10, false},
        {"a channel above 49 is channel 49", "sevol 75 : dwave 60, \"a.wav\"", 75, false},
        {"v<n> plays wav\\<n>.wav as an effect", "sevol 40 : v1", 40, false},
        {"dv<n> plays voice\\<n>.wav as the voice", "voicevol 60 : dv1", 60, false},
        {"a volume above 100 is 100", "sevol 250 : dwave 7, \"a.wav\"", 100, false},
        {"bgm of a WAV file loops on the music channel", "mp3vol 30 : bgm \"a.wav\"", 30, true},
        {"a CD track's WAV file", "mp3vol 20 : play \"*3\"", 20, true},
    };
    GameDir dir;
    const std::string effect = constantWav(LEVEL, EFFECT_FRAMES);
    dir.write("a.wav", effect);
    dir.write("wav/1.wav", effect);
    dir.write("voice/1.wav", effect);
    dir.write("cd/track03.wav", effect);
    std::string body;
    // The 400 ms wait outlasts the 100 ms effect, so that the next case does not overlap it;
    // overlapping sounds would add up to values that belong to no case. Looping music has to be
    // stopped explicitly for the same reason.
    for (const Case& c : cases)
        body += std::string(c.commands) + "\nwait 400\n" + (c.loops ? "bgmstop\nwait 100\n" : "");
    dir.script(game(body));

    DiskRun r = runWithDiskAudio(dir);
    ASSERT_TRUE(r.run.exited) << r.describe();
    ASSERT_EQ(r.run.status, 0) << r.describe();
    // The sample counts below hold only if the device was opened at MIX_RATE in 16-bit stereo.
    EXPECT_TRUE(gametest::contains(r.run.out, "Audio: 44100 Hz 16 bit stereo")) << r.describe();
    for (const Case& c : cases) {
        // Volume goes through 128 steps with integer division at both stages: 50 % is step 64 and
        // gives 500, while 40 % is step 51 and gives 398, not 400.
        const int value = atVolume(c.percent);
        if (c.loops) {
            // How many rounds fit before the stop depends on timing, so a loop need only show more
            // than two.
            EXPECT_GT(countOf(r.left, value), 2 * EFFECT_FRAMES) << c.what;
        }
        else {
            EXPECT_EQ(countOf(r.left, value), EFFECT_FRAMES) << c.what;
            // The longest run equals the full length only if the effect came out in one piece.
            EXPECT_EQ(longestRun(r.right, value), EFFECT_FRAMES) << c.what;
        }
    }
}

TEST(SoundPlayback, WaveloopRepeatsUntilStopped)
{
    GameDir dir;
    dir.write("a.wav", constantWav(LEVEL, EFFECT_FRAMES));
    dir.script(game("waveloop \"a.wav\"\nwait 700\nwavestop\nwait 300\n"));
    DiskRun r = runWithDiskAudio(dir);
    ASSERT_EQ(r.run.status, 0) << r.describe();
    const long played = countOf(r.left, LEVEL);
    // Three rounds are 0.3 s of the 0.7 s waited, which leaves room for a slow machine.
    EXPECT_GE(played, 3 * EFFECT_FRAMES);
    // Without a gap between the rounds, and silent after the stop.
    EXPECT_EQ(longestRun(r.left, LEVEL), played);
    const long first = firstIndexOf(r.left, LEVEL);
    // The played samples form one unbroken run, so it ends at first + played and the rest of the
    // channel must be zero.
    EXPECT_EQ(countNonZero(std::vector<int>(r.left.begin() + first + played, r.left.end())), 0);
}

TEST(SoundPlayback, LoopBgmPlaysTheFirstPartOnceThenLoopsTheSecond)
{
    GameDir dir;
    dir.write("intro.wav", constantWav(LEVEL, EFFECT_FRAMES));
    dir.write("loop.wav", constantWav(2 * LEVEL, EFFECT_FRAMES / 2));
    dir.script(game("loopbgm \"intro.wav\", \"loop.wav\"\nwait 1200\nloopbgmstop\nwait 300\n"));
    DiskRun r = runWithDiskAudio(dir);
    ASSERT_EQ(r.run.status, 0) << r.describe();
    // Exactly one intro length of this value means that the intro was not repeated.
    EXPECT_EQ(countOf(r.left, LEVEL), EFFECT_FRAMES);
    EXPECT_GT(countOf(r.left, 2 * LEVEL), 3 * (EFFECT_FRAMES / 2));
    // The loop may start only after the whole intro; a short silence between the two is allowed.
    EXPECT_GE(firstIndexOf(r.left, 2 * LEVEL), firstIndexOf(r.left, LEVEL) + EFFECT_FRAMES);
}

TEST(SoundPlayback, StreamedMusicPlaysOnceOrLoops)
{
    struct Case {
        const char* what;
        const char* file;
        std::string data;
        const char* command;
        bool loops;
    };
    const Case cases[] = {
        {"mp3 plays an MP3 once", "m.mp3", mp3Fixture("tone_22k_mono.mp3"), "mp3", false},
        {"bgm loops an MP3", "m.mp3", mp3Fixture("tone_22k_mono.mp3"), "bgm", true},
        {"bgmonce plays an Ogg stream once", "m.ogg", oggFixture("tone_22k_stereo.ogg"), "bgmonce", false},
        {"mp3loop loops an Ogg stream", "m.ogg", oggFixture("tone_22k_stereo.ogg"), "mp3loop", true},
        {"an Ogg sound effect is decoded whole", "m.ogg", oggFixture("tone_22k_stereo.ogg"), "wave", false},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.data.empty()) << c.what;
        GameDir dir;
        dir.write(c.file, c.data);
        // 1800 ms holds more than three rounds of a half-second tone, while a piece played once is
        // long over when stop comes.
        dir.script(game(std::string(c.command) + " \"" + c.file + "\"\nwait 1800\nstop\nwait 200\n"));
        DiskRun r = runWithDiskAudio(dir);
        ASSERT_EQ(r.run.status, 0) << c.what << r.describe();
        // Samples where the tone crosses zero are not counted, and an encoder can change the
        // length a little, so the bounds for a single play are 20 % either way: 17640 to 26460
        // around 22050.
        const long sounding = countNonZero(r.left);
        if (c.loops) {
            EXPECT_GT(sounding, 2 * OGG_MP3_FRAMES) << c.what;
        }
        else {
            EXPECT_GT(sounding, OGG_MP3_FRAMES * 8 / 10) << c.what;
            EXPECT_LT(sounding, OGG_MP3_FRAMES * 12 / 10) << c.what;
        }
        // The tones have half the full amplitude.
        EXPECT_NEAR(peak(r.left), 16384, 2500) << c.what;
    }
}

TEST(SoundPlayback, MusicVolumeScalesStreamedMusic)
{
    for (const char* file : {"m.mp3", "m.ogg"}) {
        GameDir dir;
        const bool mp3 = std::string(file) == "m.mp3";
        dir.write(file, mp3 ? mp3Fixture("tone_22k_mono.mp3") : oggFixture("tone_22k_stereo.ogg"));
        // The piece (half a second) is heard twice, a second apart, the second
        // time at a quarter of the volume.
        dir.script(game(std::string("mp3vol 100\nmp3 \"") + file + "\"\nwait 1500\nmp3vol 25\nmp3 \"" + file +
                        "\"\nwait 1500\n"));
        DiskRun r = runWithDiskAudio(dir);
        ASSERT_EQ(r.run.status, 0) << r.describe();
        // The silence between the two plays lasts about a second, well over this quarter second,
        // while the zero crossings inside a tone are far too short to split it.
        const std::vector<int> peaks = stretchPeaks(r.left, MIX_RATE / 4);
        ASSERT_EQ(peaks.size(), 2u) << file;
        const int loud = peaks[0], quiet = peaks[1];
        // Without a loud first play the comparison below would say little, as two near-silent
        // peaks would also agree.
        ASSERT_GT(loud, 10000) << file;
        // 25 % is step 32 of 128, exactly a quarter: a loud peak of 16384 should give 4096, give
        // or take 819.
        EXPECT_NEAR(quiet, loud / 4, loud / 20) << file;
    }
}

TEST(SoundPlayback, CdTrackFilesAreTriedMp3First)
{
    GameDir dir;
    dir.write("cd/track02.mp3", mp3Fixture("tone_22k_mono.mp3"));
    dir.write("cd/track02.wav", constantWav(LEVEL, EFFECT_FRAMES));
    // The second play of the same track changes nothing: it plays on.
    dir.script(game("play \"*2\"\nwait 300\nplay \"*2\"\nwait 1500\nplaystop\nwait 200\n"));
    DiskRun r = runWithDiskAudio(dir);
    ASSERT_EQ(r.run.status, 0) << r.describe();
    // LEVEL is the only value in the WAV file, so its absence shows that the MP3 was chosen.
    EXPECT_EQ(countOf(r.left, LEVEL), 0);
    // More than a second of sound from a half-second file: the track loops until playstop.
    EXPECT_GT(countNonZero(r.left), 2 * OGG_MP3_FRAMES);
}

TEST(SoundPlayback, WithoutAnAudioDeviceEverythingRunsSilently)
{
    GameDir dir;
    dir.write("a.wav", constantWav(LEVEL, EFFECT_FRAMES));
    dir.write("m.ogg", oggFixture("tone_22k_stereo.ogg"));
    dir.script(game("wave \"a.wav\"\ndwave 3, \"a.wav\"\ndwaveload 4, \"a.wav\"\ndwaveplay 4\nbgm \"m.ogg\"\n"
                    "loopbgm \"a.wav\", \"a.wav\"\nplay \"*2\"\nv1\ndv1\nsevol 10\nchvol 3, 10\nmp3vol 5\n"
                    "wait 200\nstop\nloopbgmstop\ndwavestop 3\nmov %1, 7\n"));
    // SDL has no driver of this name, so opening the device fails. No mix is written either, which
    // leaves the exit state and the messages to check.
    DiskRun r = runWithDiskAudio(dir, 20000, "no_such_driver");
    ASSERT_TRUE(r.run.exited) << r.describe();
    EXPECT_EQ(r.run.status, 0) << r.describe();
    // Only the start is compared, because the reason after "SDL: " is SDL's own wording.
    EXPECT_TRUE(gametest::contains(r.run.err, "no audio device: playing without sound (SDL: ")) << r.describe();
    EXPECT_FALSE(gametest::contains(r.run.out, "Audio:"));
}

TEST(SoundPlayback, ASampleReplacedOnItsChannelPlays)
{
    struct Case {
        const char* what;
        const char* body;
        long first_frames;   // of LEVEL
        long second_frames;  // of 2 * LEVEL
    };
    // a.wav holds LEVEL and b.wav twice LEVEL, both EFFECT_FRAMES long, so the two counts tell
    // which sample played and for how long.
    const Case cases[] = {
        {"wave over a looping wave", "waveloop \"a.wav\"\nwait 300\nwave \"b.wav\"\nwait 400\n", -1, EFFECT_FRAMES},
        {"dwave over a looping dwave", "dwaveloop 4, \"a.wav\"\nwait 300\ndwave 4, \"b.wav\"\nwait 400\n", -1,
         EFFECT_FRAMES},
        {"a preloaded sample waits for dwaveplay",
         "dwaveload 6, \"a.wav\"\nwait 300\ndwaveplay 6\nwait 400\n", EFFECT_FRAMES, 0},
        {"dwaveplayloop repeats a preloaded sample until dwavestop",
         "dwaveload 6, \"b.wav\"\ndwaveplayloop 6\nwait 600\ndwavestop 6\nwait 300\n", 0, -1},
        {"a finished sample is gone: dwaveplay then plays nothing",
         "dwave 8, \"a.wav\"\nwait 400\ndwaveplay 8\nwait 400\n", EFFECT_FRAMES, 0},
    };
    for (const Case& c : cases) {
        GameDir dir;
        dir.write("a.wav", constantWav(LEVEL, EFFECT_FRAMES));
        dir.write("b.wav", constantWav(2 * LEVEL, EFFECT_FRAMES));
        dir.script(game(c.body));
        DiskRun r = runWithDiskAudio(dir);
        ASSERT_EQ(r.run.status, 0) << c.what << r.describe();
        // If the old sample kept sounding under the new one, the sum of 3000 would count for
        // neither, and the exact count expected of the second would fall short.
        const long first = countOf(r.left, LEVEL), second = countOf(r.left, 2 * LEVEL);
        // -1: more than once round.
        if (c.first_frames < 0)
            EXPECT_GT(first, EFFECT_FRAMES) << c.what;
        else
            EXPECT_EQ(first, c.first_frames) << c.what;
        // dwaveplayloop runs for 600 ms here, time for about six rounds; more than two are asked
        // for.
        if (c.second_frames < 0)
            EXPECT_GT(second, 2 * EFFECT_FRAMES) << c.what;
        else
            EXPECT_EQ(second, c.second_frames) << c.what;
    }
}

TEST(SoundPlayback, BgmfadeoutLowersTheMusicBeforeItStops)
{
    // Music of one level: stopped plainly it drops from full to silence at
    // once; after `bgmfadeout 400` it passes through lower levels for about
    // 400 ms first (the volume steps down every few milliseconds), never
    // rising again.
    auto between = [](const std::vector<int>& s) {
        long n = 0;
        for (int v : s)
            if (v > 0 && v < LEVEL * 9 / 10) n++;
        return n;
    };
    for (bool fade : {false, true}) {
        GameDir dir;
        // Two seconds of music outlast the waits and the fade, so no loop seam falls into the part
        // measured.
        dir.write("a.wav", constantWav(LEVEL, 2 * MIX_RATE));
        dir.script(game(std::string(fade ? "bgmfadeout 400\n" : "") + "bgm \"a.wav\"\nwait 300\nbgmstop\nwait 300\n"));
        DiskRun r = runWithDiskAudio(dir);
        ASSERT_EQ(r.run.status, 0) << r.describe();
        // At least 0.2 s of the 300 ms before bgmstop must be at full level, or there would be
        // nothing to fade from.
        ASSERT_GT(countOf(r.left, LEVEL), MIX_RATE / 5) << r.describe();
        if (!fade) {
            // Up to 441 samples, 10 ms, may lie in between on a plain stop.
            EXPECT_LT(between(r.left), MIX_RATE / 100) << "a plain stop";
            continue;
        }
        // A 400 ms fade is 17640 samples; the bounds of 0.25 s and 0.6 s allow for timing and for
        // the steps above 900, which between() leaves out.
        EXPECT_GT(between(r.left), MIX_RATE / 4) << "the fade";
        EXPECT_LT(between(r.left), MIX_RATE * 6 / 10) << "the fade";
        // From the first lowered sample on, the level only goes down.
        long first = -1;
        // Asking for LEVEL just before keeps the silence ahead of the music from being taken for
        // the start of the fade.
        for (size_t i = 0; i < r.left.size(); i++)
            if (r.left[i] < LEVEL && first < 0 && i > 0 && r.left[i - 1] == LEVEL) first = static_cast<long>(i);
        ASSERT_GE(first, 0);
        // The check runs to the end of the mix, so it also fails if any sound returns after the
        // fade has reached zero.
        for (size_t i = static_cast<size_t>(first) + 1; i < r.left.size(); i++)
            ASSERT_LE(r.left[i], r.left[i - 1]) << "at sample " << i;
    }
}
