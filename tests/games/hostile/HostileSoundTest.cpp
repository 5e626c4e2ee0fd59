// Damaged and hostile sound files: each prints one line, nothing plays,
// and the game goes on.
#include "tests/support/GameHarness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

using gametest::contains;
using gametest::GameDir;
using gametest::RunResult;
using gametest::runGame;

namespace {

std::string le16(unsigned v) { return {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)}; }
std::string le32(uint32_t v) { return le16(v & 0xffff) + le16(v >> 16); }

// A mono 16-bit RIFF WAVE file; `fmt_bytes` of its 16-byte format body
// are kept.
std::string wave(unsigned channels, uint32_t rate, size_t fmt_bytes = 16)
{
    std::string fmt = le16(1) + le16(channels) + le32(rate) + le32(rate * 2) + le16(2) + le16(16);
    fmt.resize(fmt_bytes);
    std::string data(400, '\0');
    std::string body = "WAVEfmt " + le32(static_cast<uint32_t>(fmt.size())) + fmt + "data" +
                       le32(static_cast<uint32_t>(data.size())) + data;
    return "RIFF" + le32(static_cast<uint32_t>(body.size())) + body;
}

size_t count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

TEST(HostileSounds, EachBadFileIsOneLineAndTheGameGoesOn)
{
    GameDir game;
    game.write("good.wav", wave(1, 22050));
    game.write("rate0.wav", wave(1, 0));
    game.write("channels0.wav", wave(0, 22050));
    game.write("fmt4.wav", wave(1, 22050, 4));
    game.write("tiny.wav", "RIF");
    // Found by fuzzing: SDL_mixer's AIFF reader loops for ever on this one,
    // and a data chunk that claims 4 GiB made SDL allocate them.
    std::string hang("\x46\x4f\x52\x4d\x24\x00\x00\x00\x41\x49\x46\x46\x57\x41\x56\x46\x46\x04\x00\x00\x00\x57\x41\x56\x45\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x96\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x66\x6d\x74\x20\x10\x00\x00\x00\x01\x34\x00\x00\x22\x56\x00\x00\x44\xac\x00\x00\x02", 158);
    hang.resize(161, '\0');
    game.write("hang.aiff", hang);
    std::string claims = wave(1, 22050);
    claims.replace(claims.size() - 400 - 4, 4, std::string("\x00\x01\xfe\xff", 4));
    game.write("claims.wav", claims);
    // A few hundred bytes that claim to unpack to 255 MiB.
    game.write("bomb.nbz", std::string("\x0f\xf0\x00\x00", 4) + "BZh91AY&SY" + std::string(300, '\x55'));
    game.script(
        "*define\nsoundpressplgin \"nbzplgin.dll|nbz\"\ngame\n*start\n"
        "wave \"good.wav\"\n"
        "wave \"rate0.wav\"\n"
        "dwave 1, \"channels0.wav\"\n"
        "bgm \"fmt4.wav\"\n"
        "dwaveload 2, \"tiny.wav\"\n"
        "dwave 3, \"hang.aiff\"\n"
        "dwave 4, \"claims.wav\"\n"
        "for %2 = 1 to 8\ndwave %2, \"bomb.nbz\"\nnext\n"
        "mov %1, 1\nend\n");
    RunResult r = runGame(game);
    ASSERT_TRUE(r.exited) << r.describe();
    EXPECT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.number(1), 1);
    EXPECT_FALSE(contains(r.err, "good.wav")) << r.err;
    EXPECT_EQ(count(r.err, "sound file rate0.wav is not played: the sample rate is out of range\n"), 1u) << r.err;
    EXPECT_EQ(count(r.err, "sound file channels0.wav is not played: the channel count is out of range\n"), 1u)
        << r.err;
    EXPECT_EQ(count(r.err, "sound file fmt4.wav is not played: the format chunk is too short\n"), 1u) << r.err;
    EXPECT_EQ(count(r.err, "sound file bomb.nbz is too large (267386880 bytes)\n"), 8u) << r.err;
    // Three bytes are no sound file of any kind: nothing to say, nothing played.
    EXPECT_FALSE(contains(r.err, "tiny.wav")) << r.err;
    EXPECT_FALSE(contains(r.err, "claims.wav")) << r.err;
}

}  // namespace
