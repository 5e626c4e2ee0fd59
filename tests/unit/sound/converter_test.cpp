/*
 * Checks the conversion of 16-bit frames between sample rates and channel layouts, and the storing
 * of samples in the device's formats. The conversion tests run through one helper that pushes the
 * input in pieces and then finishes the stream, so the same data can be cut in different ways.
 * Expected samples are exact numbers, which makes any change in rounding or in the output length
 * show up. The range check and the storing are tested without a converter object.
 */
#include "sound/SampleConverter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// piece counts frames, not samples, and must be above zero or the loop would not advance. finish
// ends the stream, so each run is given a new converter.
std::vector<int16_t> convert(SampleConverter& c, const std::vector<int16_t>& in, int in_channels, size_t piece)
{
    std::vector<int16_t> out;
    const long frames = static_cast<long>(in.size()) / in_channels;
    for (long f = 0; f < frames; f += static_cast<long>(piece)) {
        // The last piece may be shorter: 5 frames in pieces of 2 are pushed as 2, 2 and 1.
        const long n = std::min<long>(static_cast<long>(piece), frames - f);
        c.push(in.data() + f * in_channels, n, out);
    }
    c.finish(out);
    return out;
}

}  // namespace

TEST(SampleConverter, InterpolatesBetweenFramesAndEndsOnTheLast)
{
    struct Case {
        const char* what;
        int in_rate, out_rate;
        std::vector<int16_t> in, out;  // mono
    };
    // Output frame k is read at input position k * in_rate / out_rate. From 32000 to 48000 the
    // step is 2/3, so inputs 300 apart give outputs 200 apart; k = 5 falls at 3.33, past the last
    // frame, and repeats 900.
    const Case cases[] = {
        {"same rate", 22050, 22050, {10, -20, 30}, {10, -20, 30}},
        {"doubled", 22050, 44100, {0, 100, -100}, {0, 50, 100, 0, -100, -100}},
        {"halved", 44100, 22050, {0, 100, 200, 300, 400}, {0, 200, 400}},
        {"two to three", 32000, 48000, {0, 300, 600, 900}, {0, 200, 400, 600, 800, 900}},
        {"one frame", 8000, 44100, {7}, std::vector<int16_t>(6, 7)},
        // -32768 + 65535 * k / 4, rounded down.
        {"the extremes stay in range", 11025, 44100, {-32768, 32767}, {-32768, -16385, -1, 16383, 32767, 32767, 32767, 32767}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SampleConverter converter(c.in_rate, 1, c.out_rate, 1);
        EXPECT_EQ(convert(converter, c.in, 1, 1000), c.out);
        // However the input is cut, the output is the same.
        SampleConverter again(c.in_rate, 1, c.out_rate, 1);
        // With one frame per push, the two neighbours of an interpolated sample arrive in
        // different calls.
        EXPECT_EQ(convert(again, c.in, 1, 1), c.out);
    }
}

TEST(SampleConverter, MapsChannelLayoutsToTheDevice)
{
    struct Case {
        const char* what;
        int in_channels, out_channels;
        std::vector<int16_t> in, out;  // one frame, same rate
    };
    // Mono is the mean of the two front channels without its fraction: 10 and 21 give 15. In the
    // six-channel layout the front pair is channels 0 and 2, so the 99 in the centre does not
    // count.
    const Case cases[] = {
        {"mono to stereo", 1, 2, {5}, {5, 5}},
        {"stereo to mono", 2, 1, {10, 21}, {15}},
        {"quad keeps the front", 4, 2, {1, 2, 3, 4}, {1, 2}},
        {"5.1 skips the centre", 6, 2, {1, 2, 3, 4, 5, 6}, {1, 3}},
        {"5.1 to mono", 6, 1, {10, 99, 20, 0, 0, 0}, {15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SampleConverter converter(44100, c.in_channels, 44100, c.out_channels);
        EXPECT_EQ(convert(converter, c.in, c.in_channels, 1), c.out);
    }
}

TEST(SampleConverter, OnlyRealRatesAndLayoutsAreValid)
{
    EXPECT_TRUE(SampleConverter::valid(8000, 1, 44100, 2));
    // Both ends of the rate range are themselves valid, and so are eight input channels.
    EXPECT_TRUE(SampleConverter::valid(MAX_SAMPLE_RATE, 8, MIN_SAMPLE_RATE, 1));
    EXPECT_FALSE(SampleConverter::valid(MIN_SAMPLE_RATE - 1, 2, 44100, 2));
    EXPECT_FALSE(SampleConverter::valid(44100, 2, MAX_SAMPLE_RATE + 1, 2));
    EXPECT_FALSE(SampleConverter::valid(44100, 0, 44100, 2));
    EXPECT_FALSE(SampleConverter::valid(44100, 9, 44100, 2));
    EXPECT_FALSE(SampleConverter::valid(44100, 2, 44100, 3));
}

TEST(SampleConverter, StoresEverySampleFormat)
{
    // Holds both extremes, the values around zero, and 0x1234, whose unequal bytes reveal a wrong
    // byte order.
    const std::vector<int16_t> samples = {-32768, -1, 0, 0x1234, 32767};
    struct Case {
        Uint16 format;
        std::vector<unsigned char> bytes;
    };
    // Unsigned formats add 0x8000, so 0x1234 becomes 0x9234. The 8-bit formats keep the high byte,
    // 0x12 or 0x92.
    const Case cases[] = {
        {AUDIO_S16LSB, {0x00, 0x80, 0xFF, 0xFF, 0, 0, 0x34, 0x12, 0xFF, 0x7F}},
        {AUDIO_S16MSB, {0x80, 0x00, 0xFF, 0xFF, 0, 0, 0x12, 0x34, 0x7F, 0xFF}},
        {AUDIO_U16LSB, {0x00, 0x00, 0xFF, 0x7F, 0x00, 0x80, 0x34, 0x92, 0xFF, 0xFF}},
        {AUDIO_U16MSB, {0x00, 0x00, 0x7F, 0xFF, 0x80, 0x00, 0x92, 0x34, 0xFF, 0xFF}},
        {AUDIO_S8, {0x80, 0xFF, 0x00, 0x12, 0x7F}},
        {AUDIO_U8, {0x00, 0x7F, 0x80, 0x92, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // out is sized from the expected bytes, so the sizes must agree before storeSamples writes
        // to it.
        ASSERT_EQ(static_cast<size_t>(sampleBytes(c.format)) * samples.size(), c.bytes.size());
        // 0xAA occurs in none of the expected results, so a byte left unwritten is noticed.
        std::vector<unsigned char> out(c.bytes.size(), 0xAA);
        storeSamples(samples.data(), static_cast<long>(samples.size()), c.format, out.data());
        EXPECT_EQ(out, c.bytes);
    }
    EXPECT_EQ(sampleBytes(0x8020), 0);  // 32-bit samples are not written here
}
