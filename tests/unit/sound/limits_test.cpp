// What keeps hostile sound files away from the mixer: the WAV header
// check, the size one decoded sample may take, and the budget of all the
// channels' samples.
#include "sound/SampleLoad.h"
#include "sound/SoundBudget.h"
#include "sound/WaveHeader.h"

#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// RIFF numbers are little-endian; bits of v above the sixteenth are dropped.
void put16(Bytes& b, unsigned v)
{
    b.push_back(static_cast<unsigned char>(v & 0xff));
    b.push_back(static_cast<unsigned char>((v >> 8) & 0xff));
}
void put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; i++) b.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xff));
}
// id must have at least four characters; its terminating zero is not written.
void putId(Bytes& b, const char* id) { b.insert(b.end(), id, id + 4); }

// The defaults make a valid mono file of 32 samples, and a case changes only what it is about.
// block is not derived from channels and bits, so a case that changes those has to set it too if
// it should still match.
struct Fmt {
    unsigned tag = 1, channels = 1;
    uint32_t rate = 22050;
    unsigned block = 2, bits = 16;
    size_t cut_to = 16;  // bytes of the fmt body that are written
    size_t data_bytes = 64;
    bool data_first = false;
};

// A RIFF WAVE file with one fmt chunk and one data chunk of silence.
Bytes wave(const Fmt& f)
{
    Bytes fmt;
    put16(fmt, f.tag);
    put16(fmt, f.channels);
    put32(fmt, f.rate);
    put32(fmt, f.rate * f.block);
    put16(fmt, f.block);
    put16(fmt, f.bits);
    // Only the fmt body is shortened. The chunk length below is taken after the cut, so the chunk
    // itself stays well formed and the short body is the only thing wrong.
    fmt.resize(f.cut_to);
    Bytes fmt_chunk, data_chunk;
    putId(fmt_chunk, "fmt ");
    put32(fmt_chunk, static_cast<uint32_t>(fmt.size()));
    fmt_chunk.insert(fmt_chunk.end(), fmt.begin(), fmt.end());
    putId(data_chunk, "data");
    put32(data_chunk, static_cast<uint32_t>(f.data_bytes));
    data_chunk.resize(data_chunk.size() + f.data_bytes, 0);
    Bytes body;
    putId(body, "WAVE");
    const Bytes& first = f.data_first ? data_chunk : fmt_chunk;
    const Bytes& second = f.data_first ? fmt_chunk : data_chunk;
    body.insert(body.end(), first.begin(), first.end());
    body.insert(body.end(), second.begin(), second.end());
    Bytes out;
    putId(out, "RIFF");
    // The RIFF size leaves out its own 8 bytes. By default it is 4 + 24 + 72 = 100, and the file
    // has 108 bytes.
    put32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Lets a case be written as one expression inside testing::Values. change is a plain function
// pointer, so the lambdas passed to it cannot capture anything.
Fmt with(void (*change)(Fmt&))
{
    Fmt f;
    change(f);
    return f;
}

// name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
struct HeaderCase {
    const char* name;
    Bytes bytes;
    sound::WaveHeader expected;
};

class WaveHeaderCheck : public testing::TestWithParam<HeaderCase> {};

TEST_P(WaveHeaderCheck, TellsGoodBadAndOtherFiles)
{
    const HeaderCase& c = GetParam();
    std::string why;
    // The reason is printed when the verdict is not the expected one; a BAD verdict must also come
    // with a reason.
    EXPECT_EQ(sound::checkWaveHeader(c.bytes.data(), c.bytes.size(), &why), c.expected) << why;
    if (c.expected == sound::WaveHeader::BAD) {
        EXPECT_FALSE(why.empty());
    }
}

// b is a copy, and n is the length that remains, not the number of bytes removed.
Bytes cut(Bytes b, size_t n)
{
    b.resize(n);
    return b;
}

// The cuts follow the layout of the default file: RIFF header up to byte 12, fmt chunk up to 36,
// data header up to 44, then samples. A cut at 60 therefore leaves 16 bytes of sound, and one at
// 11 breaks off within the RIFF header. That one is BAD because it starts with RIFF, while three
// bytes are too few to tell and count as NOT_WAVE.
INSTANTIATE_TEST_SUITE_P(
    Files, WaveHeaderCheck,
    testing::Values(
        HeaderCase{"pcm16", wave(Fmt{}), sound::WaveHeader::GOOD},
        HeaderCase{"pcm8_stereo", wave(with([](Fmt& f) { f.channels = 2; f.bits = 8; })), sound::WaveHeader::GOOD},
        HeaderCase{"float", wave(with([](Fmt& f) { f.tag = 3; f.bits = 32; f.block = 4; })), sound::WaveHeader::GOOD},
        HeaderCase{"rate0", wave(with([](Fmt& f) { f.rate = 0; })), sound::WaveHeader::BAD},
        HeaderCase{"channels0", wave(with([](Fmt& f) { f.channels = 0; })), sound::WaveHeader::BAD},
        HeaderCase{"fmt4", wave(with([](Fmt& f) { f.cut_to = 4; })), sound::WaveHeader::BAD},
        HeaderCase{"block0", wave(with([](Fmt& f) { f.block = 0; })), sound::WaveHeader::BAD},
        HeaderCase{"block_mismatch", wave(with([](Fmt& f) { f.block = 3; })), sound::WaveHeader::BAD},
        HeaderCase{"bits12", wave(with([](Fmt& f) { f.bits = 12; })), sound::WaveHeader::BAD},
        HeaderCase{"channels9", wave(with([](Fmt& f) { f.channels = 9; f.block = 18; })), sound::WaveHeader::BAD},
        HeaderCase{"no_samples", wave(with([](Fmt& f) { f.data_bytes = 0; })), sound::WaveHeader::BAD},
        HeaderCase{"data_first", wave(with([](Fmt& f) { f.data_first = true; })), sound::WaveHeader::BAD},
        HeaderCase{"cut_in_fmt", cut(wave(Fmt{}), 30), sound::WaveHeader::BAD},
        HeaderCase{"no_data_chunk", cut(wave(Fmt{}), 36), sound::WaveHeader::BAD},
        // A cut data chunk still has samples to play.
        HeaderCase{"cut_in_data", cut(wave(Fmt{}), 60), sound::WaveHeader::GOOD},
        HeaderCase{"riff_only", cut(wave(Fmt{}), 11), sound::WaveHeader::BAD},
        HeaderCase{"one_byte", Bytes{'R'}, sound::WaveHeader::NOT_WAVE},
        HeaderCase{"three_bytes", Bytes{'R', 'I', 'F'}, sound::WaveHeader::NOT_WAVE},
        HeaderCase{"empty", Bytes{}, sound::WaveHeader::NOT_WAVE},
        HeaderCase{"ogg", Bytes{'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0, 0, 0}, sound::WaveHeader::NOT_WAVE}),
    [](const testing::TestParamInfo<HeaderCase>& param_info) { return std::string(param_info.param.name); });

class SampleLoad : public testing::Test {
protected:
    // The device is opened once for the whole suite. Its stereo 16-bit format decides the chunk
    // sizes the tests expect, so a change here changes those numbers.
    static void SetUpTestSuite()
    {
        ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
        ASSERT_EQ(Mix_OpenAudio(22050, AUDIO_S16LSB, 2, 4096), 0) << Mix_GetError();
    }
    static void TearDownTestSuite()
    {
        Mix_CloseAudio();
        SDL_Quit();
    }
};

TEST_F(SampleLoad, GoodWavesLoadBadOnesAreRefusedOthersAreLeft)
{
    std::string refusal;
    // The two calls build two equal files. Both temporaries live until the end of the full
    // expression, so the pointer is valid while loadSample runs.
    Mix_Chunk* chunk = sound::loadSample(wave(Fmt{}).data(), wave(Fmt{}).size(), &refusal);
    ASSERT_NE(chunk, nullptr) << refusal;
    // 32 mono samples at the device's rate and channels: twice the bytes.
    EXPECT_EQ(chunk->alen, 128u);
    Mix_FreeChunk(chunk);

    Bytes rate0 = wave(with([](Fmt& f) { f.rate = 0; }));
    EXPECT_EQ(sound::loadSample(rate0.data(), rate0.size(), &refusal), nullptr);
    EXPECT_EQ(refusal, "the sample rate is out of range");

    Bytes tiny = {'R', 'I', 'F'};
    EXPECT_EQ(sound::loadSample(tiny.data(), tiny.size(), &refusal), nullptr);
    // An empty refusal with a null chunk means that the data is no WAVE file, as opposed to a bad
    // one. It also shows that the text of the refusal before it has been cleared.
    EXPECT_EQ(refusal, "");
}

TEST_F(SampleLoad, ACutFilePlaysWhatItHoldsWhateverItsDataChunkClaims)
{
    // The data chunk claims nearly 4 GiB; SDL's loader would allocate them.
    Bytes claims = wave(Fmt{});
    // The length field stands right before the 64 bytes of samples: 108 - 64 - 4 = 40.
    const size_t length_field = claims.size() - 64 - 4;
    // If wave() ever lays out its file differently, the test stops here and does not overwrite
    // some other field.
    ASSERT_EQ(std::string(claims.begin() + static_cast<long>(length_field) - 4, claims.begin() + static_cast<long>(length_field)), "data");
    // Little-endian for 0xFFFE0100.
    const unsigned char huge[4] = {0x00, 0x01, 0xfe, 0xff};
    std::copy(huge, huge + 4, claims.begin() + static_cast<long>(length_field));
    std::string refusal;
    Mix_Chunk* chunk = sound::loadSample(claims.data(), claims.size(), &refusal);
    ASSERT_NE(chunk, nullptr) << refusal;
    EXPECT_EQ(chunk->alen, 128u);
    Mix_FreeChunk(chunk);
    // The caller's bytes are left as they were.
    EXPECT_EQ(claims[length_field + 3], 0xff);
}

TEST_F(SampleLoad, ASampleLargerThanAnySoundMayBeIsRefusedBeforeDecoding)
{
    // The data alone is as large as the limit, and the device's second channel doubles it.
    Bytes big = wave(with([](Fmt& f) { f.data_bytes = SoundBudget::MAX_SAMPLE_BYTES; }));
    std::string refusal;
    EXPECT_EQ(sound::loadSample(big.data(), big.size(), &refusal), nullptr);
    EXPECT_EQ(refusal, "it decodes to more than the 64 MiB a sound may take");
}

TEST(SoundBudgetTest, TheOldestOtherSampleMakesRoom)
{
    SoundBudget budget(4, 100);
    budget.hold(0, 40);
    budget.hold(1, 30);
    budget.hold(2, 20);
    // The three add up to 90, so 10 more reach the limit of 100 exactly, and that still fits.
    // channelToDrop only names a channel; the caller releases it and asks again until the answer
    // is -1.
    EXPECT_EQ(budget.total(), 90u);
    // Fits: nothing goes.
    EXPECT_EQ(budget.channelToDrop(3, 10), -1);
    // Replacing channel 2's sample counts only the new one.
    EXPECT_EQ(budget.channelToDrop(2, 30), -1);
    // Too much: the oldest (channel 0) goes first, then the next oldest.
    EXPECT_EQ(budget.channelToDrop(3, 40), 0);
    budget.release(0);
    EXPECT_EQ(budget.channelToDrop(3, 40), -1);
    // Without channel 0 the total is 50: 40 more fit, but 60 more make 110, and channel 1 is now
    // the oldest.
    EXPECT_EQ(budget.channelToDrop(3, 60), 1);
    // A sample held again is young again.
    budget.hold(1, 30);
    // The total is still 50, as the new sample replaced one of equal size, but channel 1 now ranks
    // behind channel 2.
    EXPECT_EQ(budget.channelToDrop(3, 60), 2);
    // Never the channel that is being filled: with nothing else held there
    // is nothing to drop.
    SoundBudget alone(2, 100);
    alone.hold(1, 90);
    EXPECT_EQ(alone.channelToDrop(0, 20), 1);
    alone.release(1);
    alone.hold(0, 90);
    // The 90 bytes being replaced do not count, so 100 fits. 101 is over the limit by itself and
    // gives -1 too, so -1 alone does not tell that a sample fits.
    EXPECT_EQ(alone.channelToDrop(0, 100), -1);
    EXPECT_EQ(alone.channelToDrop(0, 101), -1);
}

}  // namespace
