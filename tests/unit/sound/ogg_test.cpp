/*
 * Opens Ogg Vorbis fixtures and altered copies of them from memory and checks what the decoder
 * gives, either in the stream's own format or converted to an SDL device format. The Ogg struct
 * holds the bytes and the open stream together, and its decodeAll joins the buffers of repeated
 * calls until one returns 0 or less. The expected lengths are exact: they follow from each
 * fixture's frame count, with deviceFrames doing the rate conversion. Further tests cover the WAVE
 * output, the memory callbacks, and input that is cut, corrupted or not Ogg Vorbis at all.
 */
#include "sound/OggStream.h"

#include "OggTestUtil.h"
#include "SoundTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace soundtest;

namespace {

// Fields that are not set here stay zero, so the decoder sees only a rate, a format and a channel
// count.
SDL_AudioSpec device(int freq = 44100, Uint16 format = AUDIO_S16LSB, int channels = 2)
{
    SDL_AudioSpec audio;
    std::memset(&audio, 0, sizeof(audio));
    audio.freq = freq;
    audio.format = format;
    audio.channels = static_cast<Uint8>(channels);
    return audio;
}

// An open stream over its own copy of the data.
struct Ogg {
    // The stream is opened over this vector's memory, so the vector must neither change nor go
    // away before ovi is closed.
    std::vector<unsigned char> data;
    // Null when the data was rejected, so tests check it before using the stream.
    OVInfo* ovi = nullptr;
    int channels = 0, rate = 0;
    MusicStruct music{ nullptr, 100 };

    explicit Ogg(std::vector<unsigned char> bytes, const SDL_AudioSpec& audio = device())
        : data(std::move(bytes))
    {
        ovi = openOggVorbis(data.data(), static_cast<long>(data.size()), channels, rate, audio);
        music.ovi = ovi;
    }
    // Runs before the members are destroyed, so the stream is closed while its data still exists.
    // A rejected stream passes null here, which closeOggVorbis accepts.
    ~Ogg() { closeOggVorbis(ovi); }
    // A copy would close the same stream a second time and leave it pointing into the other
    // object's bytes.
    Ogg(const Ogg&) = delete;
    Ogg& operator=(const Ogg&) = delete;

    // Every buffer goes through a vector of exactly len bytes, so that an
    // overrun cannot go unnoticed under the sanitizers.
    std::vector<unsigned char> decodeAll(long len, bool convert, std::vector<long>* results = nullptr)
    {
        std::vector<unsigned char> all;
        for (int calls = 0; calls < 100000; calls++) {
            std::vector<unsigned char> buffer(static_cast<size_t>(len));
            const long n = decodeOggVorbis(&music, buffer.data(), len, convert);
            EXPECT_LE(n, len);
            // The closing result is recorded as well, so a list that ends normally has 0 as its
            // last entry.
            if (results) results->push_back(n);
            if (n <= 0) break;
            all.insert(all.end(), buffer.begin(), buffer.begin() + n);
        }
        return all;
    }
};

// The frames count one sample per channel, at the file's own rate: half a second at 44100 is
// 22050, for mono and stereo alike.
struct OggCase {
    const char* file;
    int rate;
    int channels;
    long frames;
};

// The frames a stream of `frames` at `rate` gives on a device of device_rate.
long deviceFrames(long frames, long rate, long device_rate)
{
    // Rounds up, so a part of a frame at the end counts as one: 22050 frames at 44100 on a device
    // of 11025 are 5512.5, so 5513.
    return (frames * device_rate + rate - 1) / rate;
}

void PrintTo(const OggCase& c, std::ostream* os)
{
    *os << c.file;
}

class OggTone : public ::testing::TestWithParam<OggCase> {};

const OggCase OGG_CASES[] = {
    { "tone_44k_mono.ogg", 44100, 1, 22050 },
    { "tone_22k_stereo.ogg", 22050, 2, 11025 },
    { "tone_48k_stereo.ogg", 48000, 2, 19200 },
    { "tone_8k_mono.ogg", 8000, 1, 4000 },
    { "tone_32k_stereo.ogg", 32000, 2, 12800 },
};

} // namespace

TEST_P(OggTone, DecodesUnconvertedAtTheStreamFormat)
{
    const OggCase& c = GetParam();
    Ogg ogg(readFile(oggFixture(c.file)));
    ASSERT_NE(ogg.ovi, nullptr);
    EXPECT_EQ(ogg.channels, c.channels);
    EXPECT_EQ(ogg.rate, c.rate);
    // The length is in bytes of 16-bit samples: 11025 stereo frames make 11025 * 2 * 2 = 44100.
    EXPECT_EQ(ogg.ovi->decoded_length, c.frames * c.channels * 2);

    // Unconverted output ignores the music volume.
    ogg.music.volume = 30;
    const std::vector<unsigned char> pcm = ogg.decodeAll(4096, false);
    EXPECT_EQ(static_cast<long>(pcm.size()), ogg.ovi->decoded_length);
    const std::vector<int> left = channel(pcm, c.channels, 0);
    EXPECT_NEAR(frequency(left, c.rate), 1000.0, 20.0);
    EXPECT_NEAR(rms(left), TONE_RMS, TONE_RMS * 0.15);
    if (c.channels == 2) {
        EXPECT_NEAR(frequency(channel(pcm, 2, 1), c.rate), 2000.0, 40.0);
    }
}

TEST_P(OggTone, ConvertsToTheDeviceFormat)
{
    const OggCase& c = GetParam();
    Ogg ogg(readFile(oggFixture(c.file)));
    ASSERT_NE(ogg.ovi, nullptr);
    // For 22050 device frames the total is 88200 bytes, which makes five full buffers of 16384,
    // one of 6280 and the closing 0. The loop below therefore leaves out the last two results.
    std::vector<long> results;
    const std::vector<unsigned char> pcm = ogg.decodeAll(16384, true, &results);
    ASSERT_GE(results.size(), 2u);
    EXPECT_EQ(results.back(), 0);
    // Every buffer but the last comes full: a short one is a gap of silence
    // in the music.
    for (size_t i = 0; i + 2 < results.size(); i++) EXPECT_EQ(results[i], 16384) << "buffer " << i;

    // Nothing lost or repeated between buffers, and every rate at its pitch.
    EXPECT_EQ(static_cast<long>(pcm.size()), deviceFrames(c.frames, c.rate, 44100) * 4);
    const std::vector<int> left = channel(pcm, 2, 0), right = channel(pcm, 2, 1);
    EXPECT_NEAR(frequency(left, 44100), 1000.0, 10.0);
    EXPECT_NEAR(rms(left), TONE_RMS, TONE_RMS * 0.2);
    // The mono stream is spread to both device channels, so they must agree sample for sample.
    if (c.channels == 1) {
        EXPECT_EQ(left, right);
    }
    else {
        EXPECT_NEAR(frequency(right, 44100), 2000.0, 20.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, OggTone, ::testing::ValuesIn(OGG_CASES));

TEST(OggStream, OtherDeviceFormatsStayInsideTheBuffer)
{
    // The formats differ in sample size, sign, byte order, channel count and rate, so each step of
    // the conversion is used by at least one of them.
    const SDL_AudioSpec devices[] = {
        device(44100, AUDIO_S16LSB, 2), device(11025, AUDIO_U8, 1), device(48000, AUDIO_S16MSB, 2),
        device(8000, AUDIO_S8, 1), device(22050, AUDIO_U16LSB, 2),
    };
    for (const SDL_AudioSpec& audio : devices) {
        for (const OggCase& c : OGG_CASES) {
            SCOPED_TRACE(std::string(c.file) + " to " + std::to_string(audio.freq));
            Ogg ogg(readFile(oggFixture(c.file)), audio);
            ASSERT_NE(ogg.ovi, nullptr);
            ogg.music.volume = 70;
            // 4093 is odd, so with 16-bit samples the buffer ends in the middle of one. The bytes
            // held back must come out in the next call for the total to be right.
            const std::vector<unsigned char> pcm = ogg.decodeAll(4093, true);
            // The low byte of an SDL audio format is the sample size in bits: 16 gives 2 bytes, 8
            // gives 1.
            const int sample_bytes = (audio.format & 0xFF) / 8;
            EXPECT_EQ(static_cast<long>(pcm.size()),
                      deviceFrames(c.frames, c.rate, audio.freq) * audio.channels * sample_bytes);
        }
    }
}

TEST(OggStream, MusicVolumeScalesEverySample)
{
    // The rate converted, and only the channels.
    for (const char* file : { "tone_22k_stereo.ogg", "tone_44k_mono.ogg" }) {
        SCOPED_TRACE(file);
        const std::vector<unsigned char> data = readFile(oggFixture(file));
        // Decoding moves a stream forward, so each volume gets a stream of its own over its own
        // copy of the data.
        Ogg full(data), half(data), mute(data);
        ASSERT_NE(full.ovi, nullptr);
        half.music.volume = 50;
        mute.music.volume = 0;
        const std::vector<int> a = channel(full.decodeAll(16384, true), 2, 0);
        // An odd buffer size splits samples between calls.
        const std::vector<int> b = channel(half.decodeAll(4095, true), 2, 0);
        // Volume 0 must still give the full length in zeros. An early end would look like the
        // music being over.
        const std::vector<unsigned char> silent = mute.decodeAll(16384, true);
        ASSERT_EQ(a.size(), b.size());
        ASSERT_FALSE(a.empty());
        // The scaling is done on the converted sample and rounds toward zero: 101 becomes 50 and
        // -101 becomes -50.
        for (size_t i = 0; i < a.size(); i++) ASSERT_EQ(b[i], a[i] * 50 / 100) << "sample " << i;
        EXPECT_EQ(silent.size(), a.size() * 4);
        EXPECT_EQ(std::count(silent.begin(), silent.end(), 0), static_cast<long>(silent.size()));
    }
}

TEST(OggStream, WaveOfAMonoSound)
{
    Ogg ogg(readFile(oggFixture("tone_44k_mono.ogg")));
    ASSERT_NE(ogg.ovi, nullptr);
    std::vector<unsigned char> wave;
    // This reads the stream to its end, which is why the comparison at the end of the test opens
    // the file again.
    ASSERT_TRUE(decodeOggVorbisWave(ogg.ovi, ogg.channels, ogg.rate, wave));
    ASSERT_EQ(wave.size(), 44u + 22050 * 2);
    // These two put little-endian fields together byte by byte, so they work on any host and at
    // any offset.
    auto u16 = [&](size_t o) { return wave[o] | (wave[o + 1] << 8); };
    auto u32 = [&](size_t o) { return static_cast<unsigned long>(u16(o)) | (static_cast<unsigned long>(u16(o + 2)) << 16); };
    EXPECT_EQ(std::string(wave.begin(), wave.begin() + 4), "RIFF");
    // The RIFF size leaves out its own first 8 bytes, so it is the data plus 36 of the 44 header
    // bytes.
    EXPECT_EQ(u32(4), 22050 * 2 + 36u);
    EXPECT_EQ(std::string(wave.begin() + 8, wave.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u32(16), 16u);
    // Format 1 is plain PCM, and the next field is the channel count.
    EXPECT_EQ(u16(20), 1);
    EXPECT_EQ(u16(22), 1);
    EXPECT_EQ(u32(24), 44100u);
    // Bytes per second, here 44100 frames of one 2-byte sample each. The two fields after it are
    // the bytes per frame and the bits per sample.
    EXPECT_EQ(u32(28), 44100u * 2);
    EXPECT_EQ(u16(32), 2);
    EXPECT_EQ(u16(34), 16);
    EXPECT_EQ(std::string(wave.begin() + 36, wave.begin() + 40), "data");
    EXPECT_EQ(u32(40), 22050u * 2);

    // SDL, as the mixer will, takes it for what it is.
    SDL_AudioSpec audio;
    Uint8* samples = nullptr;
    Uint32 length = 0;
    // The 1 makes SDL close the memory stream itself. The samples are a buffer of SDL's own and
    // are freed below.
    ASSERT_NE(SDL_LoadWAV_RW(SDL_RWFromConstMem(wave.data(), static_cast<int>(wave.size())), 1, &audio,
                             &samples, &length),
              nullptr);
    EXPECT_EQ(audio.freq, 44100);
    EXPECT_EQ(audio.channels, 1);
    EXPECT_EQ(audio.format, AUDIO_S16LSB);
    EXPECT_EQ(length, 22050u * 2);
    SDL_FreeWAV(samples);

    // The sound is the unconverted stream.
    Ogg again(readFile(oggFixture("tone_44k_mono.ogg")));
    const std::vector<unsigned char> pcm = again.decodeAll(8192, false);
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), wave.begin() + 44));
}

TEST(OggStream, WaveHeaderOfAStereoSound)
{
    unsigned char header[44];
    // The fill shows up any header byte that setupWaveHeader leaves unwritten, which zeroed memory
    // would hide.
    std::memset(header, 0xAA, sizeof(header));
    // 1000 is the data size in bytes. The RIFF size is then 1036, stored as 0C 04, and the byte
    // rate is 22050 * 4 = 88200, stored as 88 58 01 00.
    setupWaveHeader(header, 2, 22050, 1000);
    const unsigned char expected[44] = {
        'R', 'I', 'F', 'F', 0x0C, 0x04, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
        16, 0, 0, 0, 1, 0, 2, 0, 0x22, 0x56, 0, 0, 0x88, 0x58, 0x01, 0,
        4, 0, 16, 0, 'd', 'a', 't', 'a', 0xE8, 0x03, 0, 0,
    };
    EXPECT_EQ(std::memcmp(header, expected, 44), 0);
}

TEST(OggStream, MemoryCallbacks)
{
    unsigned char bytes[10] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    OVInfo ovi;
    // The callbacks are called directly on a hand-made OVInfo, with no decoder behind it. They get
    // just the buffer, its length and the position.
    std::memset(&ovi, 0, sizeof(ovi));
    ovi.buf = bytes;
    ovi.length = 10;

    // Each row gives the start, the seek and what must follow. A refused seek returns -1 and
    // leaves the position alone. In the INT64_MAX row, adding the offset to the position 3 would
    // overflow, so the range has to be checked without relying on that sum.
    struct { ogg_int64_t start, offset; int whence, result; ogg_int64_t pos; } seeks[] = {
        { 3, 10, SEEK_SET, 0, 10 },   // exactly the end is fine
        { 3, 11, SEEK_SET, -1, 3 },   // one beyond is not, and pos stays
        { 3, -1, SEEK_SET, -1, 3 },
        { 3, 4, SEEK_CUR, 0, 7 },
        { 3, -4, SEEK_CUR, -1, 3 },
        { 3, 0, SEEK_END, 0, 10 },
        { 3, -10, SEEK_END, 0, 0 },
        { 3, 1, SEEK_END, -1, 3 },
        { 3, 5, 7, 0, 0 },            // an unknown whence goes to the start
        { 3, INT64_MAX, SEEK_CUR, -1, 3 },
        { 3, INT64_MIN, SEEK_END, -1, 3 },
    };
    for (const auto& s : seeks) {
        SCOPED_TRACE(::testing::Message() << s.offset << " whence " << s.whence);
        // Set anew for each row, since the seek before may have moved it.
        ovi.pos = s.start;
        EXPECT_EQ(oc_seek_func(&ovi, s.offset, s.whence), s.result);
        EXPECT_EQ(ovi.pos, s.pos);
        EXPECT_EQ(oc_tell_func(&ovi), static_cast<long>(s.pos));
    }

    unsigned char out[16];
    ovi.pos = 6;
    // Six bytes are asked for and four are left. The result counts bytes, not items of size 2, so
    // it is 4 where fread would give 2.
    EXPECT_EQ(oc_read_func(out, 2, 3, &ovi), 4u);  // cut at the end
    EXPECT_EQ(std::memcmp(out, bytes + 6, 4), 0);
    EXPECT_EQ(ovi.pos, 10);
    // At the end of the data a read gives 0, which the decoder takes as the end of the file.
    EXPECT_EQ(oc_read_func(out, 1, 5, &ovi), 0u);
    ovi.pos = 0;
    // The product wraps round to a huge number, yet no more than the 10 bytes present may be
    // copied into the 16-byte buffer.
    EXPECT_EQ(oc_read_func(out, SIZE_MAX, 2, &ovi), 10u);  // size * nmemb overflows
    EXPECT_EQ(oc_close_func(&ovi), 0);
}

TEST(OggStream, RejectsWhatIsNotOggVorbis)
{
    std::mt19937 rng(11);
    std::vector<unsigned char> noise(20000);
    for (auto& b : noise) b = static_cast<unsigned char>(rng());
    const std::vector<unsigned char> mp3 = readFile(mp3Fixture("tone_22k_mono.mp3"));
    const std::vector<unsigned char> ogg = readFile(oggFixture("tone_22k_stereo.ogg"));
    // The cases get further and further: noise has no page structure, while the first page alone
    // carries the identification header but lacks the headers that must follow it.
    struct { const char* name; std::vector<unsigned char> data; } cases[] = {
        { "noise", noise },
        { "mp3", mp3 },
        { "capture pattern only", { 'O', 'g', 'g', 'S' } },
        { "first page only", std::vector<unsigned char>(ogg.begin(), ogg.begin() + static_cast<long>(oggPages(ogg)[0].length)) },
        { "one byte", { 'O' } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting at -1 shows whether a failed open touches the channel count, which must keep
        // its old value.
        int channels = -1, rate = -1;
        EXPECT_EQ(openOggVorbis(c.data.data(), static_cast<long>(c.data.size()), channels, rate, device()), nullptr);
        EXPECT_EQ(channels, -1);
    }
    int channels = 0, rate = 0;
    EXPECT_EQ(openOggVorbis(nullptr, 100, channels, rate, device()), nullptr);
    unsigned char byte = 0;
    EXPECT_EQ(openOggVorbis(&byte, 0, channels, rate, device()), nullptr);
    // Without music, or with music that has no open stream, decoding gives 0, the same as at the
    // end of a stream.
    EXPECT_EQ(decodeOggVorbis(nullptr, &byte, 1, true), 0);
    MusicStruct none{ nullptr, 100 };
    EXPECT_EQ(decodeOggVorbis(&none, &byte, 1, true), 0);
    closeOggVorbis(nullptr);
}

TEST(OggStream, TruncatedStreamsStopEarly)
{
    const std::vector<unsigned char> data = readFile(oggFixture("tone_44k_mono.ogg"));
    Ogg whole(data);
    ASSERT_NE(whole.ovi, nullptr);
    const std::vector<unsigned char> full = whole.decodeAll(16384, false);
    for (int percent : { 60, 75, 90, 99 }) {
        SCOPED_TRACE(percent);
        Ogg ogg(std::vector<unsigned char>(data.begin(), data.begin() + static_cast<long>(data.size() * percent / 100)));
        if (!ogg.ovi) continue;  // too little left to be taken for Ogg Vorbis
        const std::vector<unsigned char> pcm = ogg.decodeAll(16384, false);
        EXPECT_LT(pcm.size(), full.size());
        // What still decodes must be the beginning of the full sound, not just something shorter.
        EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), full.begin()));
        Ogg converted(std::vector<unsigned char>(data.begin(), data.begin() + static_cast<long>(data.size() * percent / 100)));
        EXPECT_LT(converted.decodeAll(16384, true).size(), full.size());
    }
}

TEST(OggStream, CorruptPageInTheMiddleIsSkipped)
{
    std::vector<unsigned char> data = readFile(oggFixture("tone_44k_long.ogg"));
    const std::vector<OggPage> pages = oggPages(data);
    ASSERT_GE(pages.size(), 5u);
    // The page before the last is chosen so that sound lies on both sides of the damage.
    const OggPage& victim = pages[pages.size() - 2];
    // The page header stays intact, so the page is still found, but every third byte of its body
    // is changed and no longer fits the checksum stored in that header.
    for (size_t i = victim.header_length; i < victim.length; i += 3) data[victim.offset + i] ^= 0x5A;
    Ogg ogg(data);
    ASSERT_NE(ogg.ovi, nullptr);
    const std::vector<unsigned char> pcm = ogg.decodeAll(16384, false);
    // The page's samples are lost, the pages after it still play.
    EXPECT_LT(static_cast<long>(pcm.size()), ogg.ovi->decoded_length);
    // Losing one page may cost its own samples, but decoding must not stop there.
    EXPECT_GT(static_cast<long>(pcm.size()), ogg.ovi->decoded_length / 2);
}

TEST(OggStream, AbsurdHeaderValues)
{
    const std::vector<unsigned char> good = readFile(oggFixture("tone_22k_stereo.ogg"));
    // Rates no sound is recorded at, and channel layouts whose front left and
    // right are not known.
    struct { int channels; int64_t rate; } rejected[] = {
        { -1, 1 }, { -1, 500 }, { -1, 0x7FFFFFFF }, { -1, 0xFFFFFFFF }, { -1, 1000000 }, { 3, -1 }, { 5, -1 }, { 8, -1 },
    };
    // The rate is an int64_t so that 0xFFFFFFFF, the largest value of a 32-bit field, stays
    // distinct from -1.
    for (const auto& r : rejected) {
        SCOPED_TRACE(::testing::Message() << r.channels << " channels, rate " << r.rate);
        std::vector<unsigned char> data = good;
        patchIdentification(data, r.channels, r.rate);
        Ogg ogg(data);
        EXPECT_EQ(ogg.ovi, nullptr);
    }

    // A last page claiming an enormous length: the claim is capped, and the
    // whole-sound decoding allocates for what really decodes.
    std::vector<unsigned char> data = good;
    // Ogg takes the length of a stream from the granule position of its last page. With 2 to the
    // power of 61 frames there, a byte count at 4 bytes a frame would not fit in 64 signed bits.
    patchLastGranule(data, 1ull << 61);
    Ogg ogg(data);
    ASSERT_NE(ogg.ovi, nullptr);
    EXPECT_GE(ogg.ovi->decoded_length, 0);
    EXPECT_LE(ogg.ovi->decoded_length, OGG_MAX_DECODED_LENGTH);
    // The capped length must still be a whole number of stereo frames of 4 bytes.
    EXPECT_EQ(ogg.ovi->decoded_length % 4, 0);
    std::vector<unsigned char> wave;
    ASSERT_TRUE(decodeOggVorbisWave(ogg.ovi, ogg.channels, ogg.rate, wave));
    // The fixture really holds 11025 stereo frames, so 44100 bytes plus the header. The 8192 leave
    // room for some samples more, as the last page no longer says where to cut.
    EXPECT_LE(wave.size(), 44u + 11025 * 4 + 8192);
    // The capacity shows what was reserved and not only what was kept: it must stay below 16 MiB
    // whatever length the header claims.
    EXPECT_LT(wave.capacity(), 16u << 20);
}
