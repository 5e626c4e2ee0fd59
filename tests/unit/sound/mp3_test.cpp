/*
 * Plays MP3 fixtures and made-up bytes through the MAD_WRAPPER functions and checks the PCM that
 * comes back. Most tests go through decodeData, which opens the bytes in memory, has decodeAll
 * play them to the end and deletes the wrapper. The wrapper adds its sound to what the buffer
 * already holds, so buffers are filled anew wherever the samples matter. The expected length comes
 * from expectedFrames, which counts frame headers with libmad alone and so does not lean on the
 * code under test.
 */
#include "sound/Mp3Stream.h"

#include "SoundTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace soundtest;

namespace {

struct Decoded {
    std::vector<unsigned char> pcm;
    // Counts the closing call too, the one that returned 0 or less and gave no sound.
    int calls = 0;
    // 0 means that the stream reached its end, -1 that the wrapper was not playing.
    int last_result = 0;
};

constexpr int DEVICE_RATE = 44100;

// The memory stream points into data without copying it, so the vector must stay alive and
// unchanged for as long as the wrapper may read from it.
MAD_WRAPPER* openMem(const std::vector<unsigned char>& data, int device_rate = DEVICE_RATE)
{
    // SDL 2 makes no memory stream of no bytes; an empty file is the same.
    SDL_RWops* source = data.empty() ? SDL_RWFromFile("/dev/null", "rb")
                                     : SDL_RWFromConstMem(data.data(), static_cast<int>(data.size()));
    EXPECT_NE(source, nullptr);
    return MAD_WRAPPER_new_rwops(source, device_rate, 2);
}

// Plays the stream through at full volume into silent buffers of len bytes.
Decoded decodeAll(MAD_WRAPPER* mad, int len = 16384, int prefill = 0)
{
    Decoded out;
    MAD_WRAPPER_setvolume(mad, 100);
    MAD_WRAPPER_play(mad);
    std::vector<unsigned char> buffer(static_cast<size_t>(len));
    // The limit on calls turns a stream that never ends into a failed check instead of a hanging
    // test.
    while (out.calls < 100000) {
        // The call adds to the buffer, so the old sound has to be overwritten before each one. The
        // prefill is stored as little-endian 16-bit samples: 1000 is 0x03E8 and goes in as E8 03.
        for (int i = 0; i + 1 < len; i += 2) {
            buffer[i] = static_cast<unsigned char>(prefill & 0xFF);
            buffer[i + 1] = static_cast<unsigned char>((prefill >> 8) & 0xFF);
        }
        out.calls++;
        out.last_result = MAD_WRAPPER_playAudio(mad, buffer.data(), len);
        if (out.last_result <= 0) break;
        EXPECT_LE(out.last_result, len);
        // Only the bytes the call reports are kept, since the rest of a short buffer is still
        // prefill.
        out.pcm.insert(out.pcm.end(), buffer.begin(), buffer.begin() + out.last_result);
    }
    return out;
}

// If the wrapper cannot be made, the failure is recorded here and the caller gets an empty result
// with no calls, so the tests need no null check of their own.
Decoded decodeData(const std::vector<unsigned char>& data, int len = 16384, int device_rate = DEVICE_RATE)
{
    MAD_WRAPPER* mad = openMem(data, device_rate);
    EXPECT_NE(mad, nullptr);
    if (!mad) return {};
    Decoded d = decodeAll(mad, len);
    MAD_WRAPPER_delete(mad);
    return d;
}

// Sample frames the file should yield on a device of device_rate, counted
// from its frame headers by libmad's header parser alone: every input frame
// stands for device_rate / its rate output frames, rounded up at the end.
long expectedFrames(const std::vector<unsigned char>& data, long device_rate)
{
    // libmad looks beyond the end of a frame and gives up the last one unless MAD_BUFFER_GUARD
    // bytes follow it, hence the zeros added to a copy.
    std::vector<unsigned char> padded(data);
    padded.resize(padded.size() + MAD_BUFFER_GUARD, 0);
    mad_stream stream;
    mad_header header;
    mad_stream_init(&stream);
    mad_header_init(&header);
    mad_stream_buffer(&stream, padded.data(), padded.size());
    long frames = 0, rate = 0;
    for (;;) {
        if (mad_header_decode(&header, &stream) != 0) {
            // A recoverable error, such as lost sync over bytes that are no frame, makes the
            // parser go on from the next place. Any other error, normally the end of the buffer,
            // finishes the count.
            if (MAD_RECOVERABLE(stream.error)) continue;
            break;
        }
        // Each subband sample slot stands for 32 output samples: 36 slots give the 1152 samples of
        // an MPEG-1 Layer III frame, 18 slots the 576 of one at the lower rates.
        frames += 32 * MAD_NSBSAMPLES(&header);
        // The sum is converted once with a single rate, which holds only if all frames share it.
        EXPECT_TRUE(rate == 0 || rate == static_cast<long>(header.samplerate));
        rate = static_cast<long>(header.samplerate);
    }
    mad_header_finish(&header);
    mad_stream_finish(&stream);
    // Adding rate - 1 rounds the division up: 1152 frames at 48000 on a 44100 device are 1058.4,
    // so 1059. Without any valid header rate is 0 and the division is skipped.
    return rate ? (frames * device_rate + rate - 1) / rate : 0;
}

struct Mp3Case {
    const char* file;
    double seconds;  // the tone's length before encoding
    int rate;        // the file's
    int device_rate;
    bool mono;
};

// GoogleTest finds this through the argument's namespace and names the case in its messages
// instead of dumping its bytes.
void PrintTo(const Mp3Case& c, std::ostream* os)
{
    *os << c.file << " on " << c.device_rate;
}

class Mp3Tone : public ::testing::TestWithParam<Mp3Case> {};

} // namespace

TEST_P(Mp3Tone, DecodesTheToneAtTheExpectedRateAndLength)
{
    const Mp3Case& c = GetParam();
    const std::vector<unsigned char> data = readFile(mp3Fixture(c.file));
    ASSERT_FALSE(data.empty());
    const Decoded d = decodeData(data, 16384, c.device_rate);
    EXPECT_EQ(d.last_result, 0);
    // A stereo frame of 16-bit samples is 4 bytes. A remainder would make the frame count and the
    // channel split below meaningless.
    ASSERT_EQ(d.pcm.size() % 4, 0u);

    const long frames = static_cast<long>(d.pcm.size() / 4);
    EXPECT_EQ(frames, expectedFrames(data, c.device_rate));
    // The encoder adds its delay and pads the last frame.
    const double scale = static_cast<double>(c.device_rate) / c.rate;
    EXPECT_GE(frames, static_cast<long>(c.seconds * c.device_rate));
    // The room above the tone is two MPEG-1 frames at the device's rate. The 22050 Hz file on a
    // 44100 device has scale 2, so 22050 to 26658 frames pass.
    EXPECT_LE(frames, static_cast<long>(c.seconds * c.device_rate + 2 * 1152 * scale));

    // The pitch is the file's at the device's rate.
    const std::vector<int> left = channel(d.pcm, 2, 0), right = channel(d.pcm, 2, 1);
    EXPECT_NEAR(frequency(left, c.device_rate), 1000.0, 10.0);
    EXPECT_NEAR(rms(left), TONE_RMS, TONE_RMS * 0.15);
    if (c.mono) {
        // The output is stereo even for a mono file, with the one channel copied to both sides.
        EXPECT_EQ(left, right);
    }
    else {
        EXPECT_NEAR(frequency(right, c.device_rate), 2000.0, 20.0);
        EXPECT_NEAR(rms(right), TONE_RMS, TONE_RMS * 0.15);
    }
}

// The cases cover equal rates, doubling, and reduction by uneven and whole factors. Even at 8000
// Hz the 2000 Hz tone stays below half the device's rate.
INSTANTIATE_TEST_SUITE_P(Fixtures, Mp3Tone,
                         ::testing::Values(Mp3Case{ "tone_44k_stereo.mp3", 0.5, 44100, 44100, false },
                                           Mp3Case{ "tone_22k_mono.mp3", 0.5, 22050, 44100, true },
                                           Mp3Case{ "tone_48k_stereo.mp3", 0.3, 48000, 44100, false },
                                           Mp3Case{ "tone_44k_stereo.mp3", 0.5, 44100, 22050, false },
                                           Mp3Case{ "tone_22k_mono.mp3", 0.5, 22050, 22050, true },
                                           Mp3Case{ "tone_48k_stereo.mp3", 0.3, 48000, 8000, false }));

TEST(Mp3Stream, BufferSizeDoesNotChangeTheOutput)
{
    // As it is, and converted to the device's rate.
    for (const char* file : { "tone_44k_stereo.mp3", "tone_22k_mono.mp3" }) {
        const std::vector<unsigned char> data = readFile(mp3Fixture(file));
        const Decoded reference = decodeData(data, 16384);
        // Makes sure that the comparisons below have real sound to compare and do not pass on two
        // empty results.
        ASSERT_GT(reference.pcm.size(), 40000u);
        // Below one frame, odd, and far beyond the output buffer.
        for (int len : { 4, 1000, 4610, 65536, 200000 }) {
            SCOPED_TRACE(std::string(file) + " " + std::to_string(len));
            // 4610 is 1152 * 4 + 2, no whole number of four-byte frames, so a call may have to
            // stop between left and right. Comparing the joined bytes shows whether anything is
            // lost or repeated where two calls meet.
            const Decoded d = decodeData(data, len);
            EXPECT_EQ(d.pcm, reference.pcm);
            EXPECT_EQ(d.last_result, 0);
        }
    }
}

TEST(Mp3Stream, MixesIntoTheBufferAtItsVolume)
{
    const std::vector<unsigned char> data = readFile(mp3Fixture("tone_22k_mono.mp3"));
    const std::vector<int> plain = channel(decodeData(data).pcm, 2, 0);
    ASSERT_FALSE(plain.empty());

    MAD_WRAPPER* mad = openMem(data);
    ASSERT_NE(mad, nullptr);
    const std::vector<int> added = channel(decodeAll(mad, 16384, 1000).pcm, 2, 0);
    MAD_WRAPPER_delete(mad);
    ASSERT_EQ(added.size(), plain.size());
    for (size_t i = 0; i < plain.size(); i++) {
        // The sum has to stop at the 16-bit limits and not wrap round: 32000 + 1000 would give
        // 32767.
        const int want = std::min(32767, std::max(-32768, plain[i] + 1000));
        ASSERT_EQ(added[i], want) << "sample " << i;
    }

    mad = openMem(data);
    ASSERT_NE(mad, nullptr);
    // decodeAll sets the volume to 100, so the half-volume run needs a loop of its own.
    MAD_WRAPPER_play(mad);
    MAD_WRAPPER_setvolume(mad, 50);
    // The percentage is kept on SDL's scale of 0 to 128: 50 * 128 / 100 is 64.
    ASSERT_EQ(mad->volume, 64);
    std::vector<unsigned char> half;
    std::vector<unsigned char> buffer(16384);
    // The comma expression clears the buffer before every call, the first included. Otherwise each
    // call would add to the sound of the one before.
    for (int r; std::fill(buffer.begin(), buffer.end(), 0),
                (r = MAD_WRAPPER_playAudio(mad, buffer.data(), 16384)) > 0;)
        half.insert(half.end(), buffer.begin(), buffer.begin() + r);
    MAD_WRAPPER_delete(mad);
    const std::vector<int> halved = channel(half, 2, 0);
    ASSERT_EQ(halved.size(), plain.size());
    // Division rounds toward zero, so -3 becomes -1, while an arithmetic shift would give -2.
    for (size_t i = 0; i < plain.size(); i++) ASSERT_EQ(halved[i], plain[i] * 64 / 128) << "sample " << i;
}

TEST(Mp3Stream, ReportsTheEndOnceAndNothingWhenStopped)
{
    const std::vector<unsigned char> data = readFile(mp3Fixture("tone_22k_mono.mp3"));
    MAD_WRAPPER* mad = openMem(data);
    ASSERT_NE(mad, nullptr);
    std::vector<unsigned char> buffer(16384, 0);
    // Before play the call returns -1 and leaves the buffer as it was, which the count of zeros
    // confirms.
    EXPECT_EQ(MAD_WRAPPER_playAudio(mad, buffer.data(), 16384), -1);
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), 16384);

    MAD_WRAPPER_play(mad);
    EXPECT_EQ(MAD_WRAPPER_playAudio(mad, buffer.data(), 16384), 16384);
    MAD_WRAPPER_stop(mad);
    EXPECT_EQ(MAD_WRAPPER_playAudio(mad, buffer.data(), 16384), -1);
    MAD_WRAPPER_play(mad);
    int r, zeros = 0, calls = 0;
    // If the limit of 1000 calls is hit, r is still positive and the check for 0 fails. The buffer
    // is not cleared here because only the results count.
    while ((r = MAD_WRAPPER_playAudio(mad, buffer.data(), 16384)) > 0 && ++calls < 1000) {}
    EXPECT_EQ(r, 0);
    if (r == 0) zeros++;
    // The end is told once, as 0. After that the wrapper counts as stopped and answers -1, so a
    // caller can tell the moment of ending from silence afterwards.
    EXPECT_EQ(MAD_WRAPPER_playAudio(mad, buffer.data(), 16384), -1);
    EXPECT_EQ(zeros, 1);
    MAD_WRAPPER_delete(mad);
}

TEST(Mp3Stream, VolumeAcceptsOnlyPercentages)
{
    struct { int percent; int volume; } cases[] = {
        { 50, 64 }, { 100, 128 }, { 0, 0 }, { 1, 1 }, { 150, 0 }, { -1, 0 }, { 101, 0 },
    };
    // Sixteen zero bytes hold no MP3 frame, yet they are enough here: creation succeeds without
    // one and nothing is played.
    const std::vector<unsigned char> data(16, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        MAD_WRAPPER* mad = openMem(data);
        ASSERT_NE(mad, nullptr);
        EXPECT_EQ(mad->volume, 64);
        // Starting from 0 instead of the initial 64 makes the 50 percent case show a real change.
        // Percentages outside 0 to 100 must end at 0.
        MAD_WRAPPER_setvolume(mad, 0);
        MAD_WRAPPER_setvolume(mad, c.percent);
        EXPECT_EQ(mad->volume, c.volume);
        MAD_WRAPPER_delete(mad);
    }
}

TEST(Mp3Stream, CreationAndErrors)
{
    // A null wrapper stands for a failed open and gives a message, whereas an open one without an
    // error gives null, as checked further down.
    EXPECT_STREQ(MAD_WRAPPER_error(nullptr), "Mad open error");
    EXPECT_EQ(MAD_WRAPPER_new_rwops(nullptr, DEVICE_RATE, 2), nullptr);
    EXPECT_EQ(MAD_WRAPPER_new("/nonexistent/dir/music.mp3", DEVICE_RATE, 2), nullptr);
    EXPECT_EQ(MAD_WRAPPER_new(nullptr, DEVICE_RATE, 2), nullptr);
    EXPECT_EQ(MAD_WRAPPER_playAudio(nullptr, nullptr, 16), -1);

    const std::string path = mp3Fixture("tone_44k_stereo.mp3");
    const std::vector<unsigned char> data = readFile(path);
    // Devices the output cannot be converted to.
    for (auto device : { std::pair<int, int>{ 0, 2 }, { 999, 2 }, { 400000, 2 }, { DEVICE_RATE, 0 }, { DEVICE_RATE, 3 } }) {
        SCOPED_TRACE(::testing::Message() << device.first << " Hz, " << device.second << " channels");
        EXPECT_EQ(MAD_WRAPPER_new(path.c_str(), device.first, device.second), nullptr);
    }
    MAD_WRAPPER* mad = MAD_WRAPPER_new(path.c_str(), DEVICE_RATE, 2);
    ASSERT_NE(mad, nullptr);
    EXPECT_EQ(MAD_WRAPPER_error(mad), nullptr);
    EXPECT_EQ(mad->source_length, static_cast<int>(data.size()));
    EXPECT_EQ(mad->playing, 0);
    // Opening by path and opening from memory must give the same bytes.
    EXPECT_EQ(decodeAll(mad).pcm, decodeData(data).pcm);
    MAD_WRAPPER_delete(mad);
    MAD_WRAPPER_delete(nullptr);
}

TEST(Mp3Stream, TruncatedStreamGivesAPrefixAndEnds)
{
    const std::vector<unsigned char> data = readFile(mp3Fixture("tone_44k_stereo.mp3"));
    const Decoded full = decodeData(data);
    // The cuts include 300 bytes, and 3 bytes, which is less than the four of a frame header.
    for (size_t cut : { data.size() / 3, data.size() / 2 + 7, data.size() - 100, size_t(300), size_t(3) }) {
        SCOPED_TRACE(cut);
        const std::vector<unsigned char> part(data.begin(), data.begin() + static_cast<long>(cut));
        const Decoded d = decodeData(part);
        EXPECT_EQ(d.last_result, 0);
        EXPECT_LT(d.pcm.size(), full.pcm.size());
        // The frame cut through may or may not decode; all before it match.
        const size_t compare = d.pcm.size() > 4608 ? d.pcm.size() - 4608 : 0;
        EXPECT_TRUE(std::equal(d.pcm.begin(), d.pcm.begin() + static_cast<long>(compare), full.pcm.begin()));
    }
}

TEST(Mp3Stream, GarbageEndsWithoutHarm)
{
    // The fixed seed gives the same noise in every run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::vector<unsigned char> noise(50000);
    for (auto& b : noise) b = static_cast<unsigned char>(rng());
    // Frame sync patterns with impossible headers, over and over.
    std::vector<unsigned char> syncs;
    // The third byte, 0xFF, sets both the bitrate and the sample rate index to values that MPEG
    // audio does not allow, so the decoder finds a sync at each step but never a usable frame.
    for (int i = 0; i < 5000; i++) syncs.insert(syncs.end(), { 0xFF, 0xFB, 0xFF, 0xFF });
    const std::vector<unsigned char> mp3 = readFile(mp3Fixture("tone_22k_mono.mp3"));
    std::vector<unsigned char> spliced(mp3.begin(), mp3.begin() + static_cast<long>(mp3.size() / 2));
    spliced.insert(spliced.end(), noise.begin(), noise.begin() + 3000);
    spliced.insert(spliced.end(), mp3.begin() + static_cast<long>(mp3.size() / 2), mp3.end());

    struct { const char* name; std::vector<unsigned char> data; } cases[] = {
        { "empty", {} },
        { "zeros", std::vector<unsigned char>(60000, 0) },
        { "noise", noise },
        { "syncs", syncs },
        { "id3 only", { 'I', 'D', '3', 4, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decodeData(c.data);
        EXPECT_EQ(d.last_result, 0);
        // Far below decodeAll's own limit, so this fails if the wrapper keeps returning sound for
        // garbage.
        EXPECT_LT(d.calls, 1000);
    }
    // Garbage in the middle: libmad resynchronises and the rest still plays.
    const Decoded whole = decodeData(mp3), d = decodeData(spliced);
    EXPECT_EQ(d.last_result, 0);
    EXPECT_GT(d.pcm.size(), whole.pcm.size() * 3 / 4);
    // The tolerance is wider than for a clean file because the splice disturbs the wave where the
    // two halves meet.
    EXPECT_NEAR(frequency(channel(d.pcm, 2, 0), DEVICE_RATE), 1000.0, 40.0);
}
