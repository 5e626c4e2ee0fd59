// The sound commands' effects a script can see (volumes read back, files,
// messages) and their behaviour with missing and damaged sound files.
#include "tests/games/sound/DiskAudioRun.h"
#include "tests/support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <string>

using gametest::contains;
using gametest::GameDir;
using gametest::RunResult;
using gametest::runGame;

namespace {

// The body has to end with a newline, since the closing "end" is appended straight after it.
std::string game(const std::string& body) { return "*define\ngame\n*start\n" + body + "end\n"; }

}  // namespace

TEST(SoundCommands, VolumesAreReadBackWithinZeroToHundred)
{
    struct Case {
        const char* set;
        int expected;
    };
    // The last two cases lie outside the range and come back as its nearest end: 250 as 100, -7 as
    // 0.
    const Case cases[] = {{"50", 50}, {"0", 0}, {"100", 100}, {"250", 100}, {"-7", 0}};
    for (const Case& c : cases) {
        GameDir dir;
        // Each volume is read into its own variable, %1 to %4. The final mov sets %5, so a 1 there
        // shows that the script got past all the volume commands.
        dir.script(game(std::string("mp3vol ") + c.set + " : getmp3vol %1\nbgmvol " + c.set +
                        " : getbgmvol %2\nsevol " + c.set + " : getsevol %3\nvoicevol " + c.set +
                        " : getvoicevol %4\nmov %5, 1\n"));
        RunResult r = runGame(dir);
        ASSERT_EQ(r.status, 0) << c.set << r.describe();
        ASSERT_EQ(r.number(5), 1) << r.describe();
        for (int v = 1; v <= 4; v++) EXPECT_EQ(r.number(v), c.expected) << "volume " << c.set << " into %" << v;
    }
}

TEST(SoundCommands, TheDefineSectionVolumesAreTheStartingVolumes)
{
    GameDir dir;
    // Written out without game(), because the def commands belong before "game" in the define
    // section. The three values differ, so a mix-up between the volumes would show.
    dir.script("*define\ndefmp3vol 40\ndefsevol 30\ndefvoicevol 20\ngame\n*start\n"
               "getmp3vol %1 : getsevol %2 : getvoicevol %3\nend\n");
    RunResult r = runGame(dir);
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.number(1), 40);
    EXPECT_EQ(r.number(2), 30);
    EXPECT_EQ(r.number(3), 20);
}

TEST(SoundCommands, MissingFilesAreSilentButForMidi)
{
    GameDir dir;
    gametest::writeClickCursors(dir);
    dir.script(game("wave \"none.wav\"\nwaveloop \"none.wav\"\ndwave 2, \"none.ogg\"\ndwaveload 3, \"none.wav\"\n"
                    "dwaveplay 3\ndwaveplayloop 5\nbgm \"none.mp3\"\nmp3 \"\"\nloopbgm \"none1.wav\", \"none2.wav\"\n"
                    "v9\ndv9\nplay \"*7\"\nplayonce \"none.mid\"\nmov %1, 1\n"));
    RunResult r = runGame(dir);
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.number(1), 1);
    // The whole of stderr is compared, so a message from one of the other missing files would fail
    // the test too.
    EXPECT_EQ(r.err, "can't play MIDI file none.mid\n") << r.describe();
}

TEST(SoundCommands, DamagedFilesPlayNothingAndTheScriptGoesOn)
{
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string wav = soundgame::constantWav(1000, 2205);
    std::string ogg = soundgame::readFixture(std::string(OGG_FIXTURE_DIR) + "/tone_22k_stereo.ogg");
    // An unreadable fixture comes back empty, and the two Ogg cases made from it would then test
    // no Ogg data at all.
    ASSERT_FALSE(ogg.empty());
    std::string wav_long_claim = wav;
    // Bytes 40 to 43 hold the data size, low byte first. Filling the lower three makes it
    // 0x00FFFFFF, 16777215 bytes, where 2205 stereo frames really take 8820. The untouched top
    // byte keeps the number positive even when read as signed.
    wav_long_claim[40] = wav_long_claim[41] = wav_long_claim[42] = '\xff';  // data size far beyond the file
    std::string ogg_cut = ogg.substr(0, ogg.size() / 3);
    std::string ogg_flipped = ogg;
    // The first 200 bytes stay intact, so the file still begins as Ogg and the damage is met
    // further in; from there on every 97th byte is inverted.
    for (size_t i = 200; i < ogg_flipped.size(); i += 97) ogg_flipped[i] = static_cast<char>(~ogg_flipped[i]);
    const Case cases[] = {
        {"random bytes", std::string(3000, '\x5a')},
        {"a WAV header alone", wav.substr(0, 44)},
        {"a WAV claiming more data than it holds", wav_long_claim},
        {"an Ogg file cut short", ogg_cut},
        {"an Ogg file with damaged pages", ogg_flipped},
        {"one byte", "R"},
    };
    for (const Case& c : cases) {
        GameDir dir;
        // The same bytes go under both names, so each kind of damage is met with a .wav and with
        // an .ogg extension.
        dir.write("bad.wav", c.bytes);
        dir.write("bad.ogg", c.bytes);
        // The waits give the music commands time to work on the damaged data before the next
        // command takes over.
        dir.script(game("wave \"bad.wav\"\ndwave 1, \"bad.ogg\"\ndwaveload 2, \"bad.wav\"\ndwaveplay 2\n"
                        "bgm \"bad.ogg\"\nwait 300\nmp3 \"bad.wav\"\nwait 300\nloopbgm \"bad.wav\", \"bad.ogg\"\n"
                        "wait 200\nstop\nloopbgmstop\nmov %1, 1\n"));
        RunResult r = runGame(dir);
        // A crash or a timeout leaves exited false and stops here, before the exit status is
        // looked at.
        ASSERT_TRUE(r.exited) << c.what << r.describe();
        EXPECT_EQ(r.status, 0) << c.what << r.describe();
        EXPECT_EQ(r.number(1), 1) << c.what;
    }
}

TEST(SoundCommands, PlayWritesTheMidiDataToTmpMid)
{
    GameDir dir;
    // The lengths are given because the data holds zero bytes; built from the bare literal, the
    // string would end after "MThd".
    std::string midi = std::string("MThd\0\0\0\6\0\0\0\1\0\x60", 14) + std::string("MTrk\0\0\0\4\0\xff\x2f\0", 12);
    dir.write("song.mid", midi);
    dir.script(game("play \"song.mid\"\nwait 100\nplaystop\nmov %1, 1\n"));
    RunResult r = runGame(dir);
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.number(1), 1);
    // Read back after the game has ended, and compared byte for byte with the source.
    EXPECT_EQ(dir.read("tmp.mid"), midi);
}

TEST(SoundCommands, MoviePlayersAreDisabled)
{
    GameDir dir;
    gametest::writeClickCursors(dir);
    dir.script(game("avi \"a.avi\", 1\nmpegplay \"a.mpg\", 0\nmovie \"a.mpg\", pos 1, 2, 3, 4, click, loop, async, stop\n"
                    "movie \"b.mpg\"\nmov %1, 1\n"));
    RunResult r = runGame(dir);
    ASSERT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.number(1), 1);
    // The order follows the script. The first movie command complains about pos, async and stop,
    // but not about click and loop, and then reports itself under the name mpegplay, as the second
    // one does.
    EXPECT_EQ(r.err,
              "avi command is disabled.\nmpegplay command is disabled.\n"
              " [movie pos] is not supported yet!!\n [movie async] is not supported yet!!\n"
              " [movie stop] is not supported yet!!\nmpegplay command is disabled.\n"
              "mpegplay command is disabled.\n");
}
