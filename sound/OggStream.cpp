/*
 * Turns an in-memory Ogg Vorbis file into PCM through Tremor, whose reads and seeks are served by
 * callbacks over the record's buffer and position. Opening checks that the stream can be converted
 * and builds the conversion state; decoding then either runs blocks through the converter, volume
 * scaling and device format, or hands out the raw 16-bit samples. The whole-file WAV path uses the
 * raw mode. Both modes advance the same decoder, so what one call takes is gone for the next.
 * Closing releases the decoder and conversion but leaves the file data alone.
 */
#include "sound/OggStream.h"

#include "sound/SampleConverter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Gaps and corrupt pages are skipped, but a stream that is nothing but holes
// must still come to an end within one call.
constexpr int MAX_HOLES_PER_READ = 64;

// Stream frames decoded and converted at a time.
constexpr long CONVERSION_BLOCK_FRAMES = 1024;

bool convertibleChannels(int channels)
{
    // The layouts whose front left and right are known.
    return channels == 1 || channels == 2 || channels == 4 || channels == 6;
}

} // namespace

// The streamed music's way to the device: decoded samples, converted ones in
// the device format waiting for the next mixer buffer, and the converter
// whose position carries over between buffers.
struct OggConversion {
    SampleConverter converter;
    Uint16 format;
    int stream_channels;
    std::vector<int16_t> decoded;   // stream samples, a part frame at the end
    // Converter output in the device's channels, still 16-bit; refilled for each block and scaled
    // in place before it is stored into pending.
    std::vector<int16_t> samples;
    std::vector<unsigned char> pending;   // device format, volume applied
    // Bytes of pending already handed out. A block rarely ends where a mixer buffer does, so the
    // rest waits for the next call.
    size_t pending_pos = 0;
    // Set once the converter has been flushed; from then on the decoder is not read again and only
    // pending is drained.
    bool finished = false;

    OggConversion(int rate, int channels, const SDL_AudioSpec& device)
        : converter(rate, channels, device.freq, device.channels), format(device.format), stream_channels(channels)
    {
    }
};

// Copies what is left when the request is larger: with pos 900 of length 1000, a request for 4096
// bytes gives 100, and the next gives 0, which the decoder takes as end of file. The result counts
// bytes, not items.
size_t oc_read_func(void* ptr, size_t size, size_t nmemb, void* datasource)
{
    OVInfo* ovi = static_cast<OVInfo*>(datasource);
    if (!ovi || !ovi->buf || size == 0 || nmemb == 0) return 0;
    const ogg_int64_t left = ovi->length - ovi->pos;
    if (left <= 0) return 0;
    size_t bytes;
    // A product too large for size_t is treated like any request beyond the end.
    if (__builtin_mul_overflow(size, nmemb, &bytes) || static_cast<ogg_int64_t>(bytes) > left)
        bytes = static_cast<size_t>(left);
    std::memcpy(ptr, ovi->buf + ovi->pos, bytes);
    ovi->pos += static_cast<ogg_int64_t>(bytes);
    return bytes;
}

// Moves pos and returns 0, or returns -1 with pos unchanged. A target equal to length is allowed,
// since the decoder seeks to the end to learn the file's size.
int oc_seek_func(void* datasource, ogg_int64_t offset, int whence)
{
    OVInfo* ovi = static_cast<OVInfo*>(datasource);
    if (!ovi) return -1;
    ogg_int64_t base = 0;
    if (whence == SEEK_CUR) base = ovi->pos;
    else if (whence == SEEK_END) base = ovi->length;
    else if (whence != SEEK_SET) offset = 0;
    ogg_int64_t target;
    // Checked addition, so that a huge offset from a damaged file cannot wrap round into the valid
    // range.
    if (__builtin_add_overflow(base, offset, &target)) return -1;
    if (target < 0 || target > ovi->length) return -1;
    ovi->pos = target;
    return 0;
}

// The decoder calls this from ov_clear; there is nothing to close because the buffer belongs to
// the caller.
int oc_close_func(void*)
{
    return 0;
}

long oc_tell_func(void* datasource)
{
    const OVInfo* ovi = static_cast<const OVInfo*>(datasource);
    // The cast keeps the value: length was given as a long, and reading and seeking hold pos
    // between 0 and length.
    return ovi ? static_cast<long>(ovi->pos) : -1;
}

OVInfo* openOggVorbis(unsigned char* data, long length, int& channels, int& rate,
                      const SDL_AudioSpec& device)
{
    if (!data || length <= 0) return nullptr;
    // The parentheses zero the record, so conversion starts null and end_reported false.
    OVInfo* ovi = new (std::nothrow) OVInfo();
    if (!ovi) return nullptr;
    ovi->buf = data;
    ovi->length = length;
    ovi->pos = 0;
    ovi->decoded_length = 0;

    const ov_callbacks callbacks = { oc_read_func, oc_seek_func, oc_close_func, oc_tell_func };
    // The open already reads and seeks through the callbacks, so buf, length and pos must be set
    // before it.
    if (ov_open_callbacks(ovi, &ovi->ovf, nullptr, 0, callbacks) < 0) {
        // A failed open has already released the decoder's state.
        delete ovi;
        return nullptr;
    }
    const vorbis_info* vi = ov_info(&ovi->ovf, -1);
    // The rate is compared with INT_MAX before the cast to int further along the condition. From
    // here on, a failure must call ov_clear before the delete, because the decoder state lies
    // inside the record.
    if (!vi || !convertibleChannels(vi->channels) || sampleBytes(device.format) == 0 || vi->rate > INT_MAX ||
        !SampleConverter::valid(static_cast<int>(vi->rate), vi->channels, device.freq, device.channels)) {
        ov_clear(&ovi->ovf);
        delete ovi;
        return nullptr;
    }
    channels = vi->channels;
    rate = static_cast<int>(vi->rate);

    ovi->conversion = new (std::nothrow) OggConversion(rate, channels, device);
    if (!ovi->conversion) {
        ov_clear(&ovi->ovf);
        delete ovi;
        return nullptr;
    }

    // Negative when the total is unknown; decoded_length then stays 0 and decoding still works.
    const ogg_int64_t samples = ov_pcm_total(&ovi->ovf, -1);
    const long frame = static_cast<long>(channels) * 2;
    if (samples > 0) {
        // Limiting frames before multiplying keeps the product within long and a whole number of
        // frames. Two seconds of 44100 Hz stereo give 88200 * 4 = 352800 bytes.
        const ogg_int64_t max_samples = OGG_MAX_DECODED_LENGTH / frame;
        ovi->decoded_length = static_cast<long>(std::min(samples, max_samples)) * frame;
    }
    return ovi;
}

long decodeOggVorbis(MusicStruct* music, unsigned char* dst, long len, bool convert)
{
    OVInfo* ovi = music ? music->ovi : nullptr;
    if (!ovi || !ovi->buf || !dst || len <= 0) return 0;
    const int volume = music->volume;
    long total = 0;
    // Counted over the whole call and not reset by good reads: 64 holes are skipped, and the next
    // one stops the read loop as the end of the data would.
    int holes = 0;

    if (convert) {
        if (!ovi->conversion) return 0;
        OggConversion& conv = *ovi->conversion;
        const long frame_bytes = conv.stream_channels * 2L;
        const int sample_bytes = sampleBytes(conv.format);
        while (total < len) {
            // Earlier output goes first, in any byte count, so dst need not end on a sample or
            // frame boundary.
            if (conv.pending_pos < conv.pending.size()) {
                const long n = std::min<long>(static_cast<long>(conv.pending.size() - conv.pending_pos), len - total);
                std::memcpy(dst + total, conv.pending.data() + conv.pending_pos, static_cast<size_t>(n));
                conv.pending_pos += static_cast<size_t>(n);
                total += n;
                continue;
            }
            // Tested after pending is drained, so the converter's last frames are delivered before
            // a call returns 0.
            if (conv.finished) break;
            // A block of whole stream frames; a part frame waits at the front.
            const long want = CONVERSION_BLOCK_FRAMES * frame_bytes;
            long have = static_cast<long>(conv.decoded.size()) * 2;
            conv.decoded.resize(static_cast<size_t>(want / 2));
            char* bytes = reinterpret_cast<char*>(conv.decoded.data());
            // One ov_read may give far less than asked, so reads are repeated until the block is
            // full or the data ends.
            while (have < want) {
                int section = 0;
                const long n = ov_read(&ovi->ovf, bytes + have, static_cast<int>(want - have), &section);
                if (n == OV_HOLE && ++holes <= MAX_HOLES_PER_READ) continue;
                if (n <= 0) break;
                have += n;
            }
            const long frames = have / frame_bytes;
            conv.samples.clear();
            if (frames > 0) {
                // This may add nothing, as when the block is the stream's very first frame alone;
                // pending then stays empty and the loop decodes on.
                conv.converter.push(conv.decoded.data(), frames, conv.samples);
            }
            else {
                // No whole frame came, so the converter gives up what it still owes. This runs
                // once, as finished stops the loop after pending is emptied.
                conv.converter.finish(conv.samples);
                conv.finished = true;
            }
            // Samples come whole from the decoder; a part frame stays.
            const long used = frames * frame_bytes, left = (have - used) / 2;
            // The remainder moves to the front, where the next block appends to it. With 6
            // channels a frame is 12 bytes: 100 bytes make 8 frames, 96 are used and 2 samples
            // stay.
            std::memmove(conv.decoded.data(), conv.decoded.data() + used / 2, static_cast<size_t>(left) * 2);
            conv.decoded.resize(static_cast<size_t>(left));
            // Scaled here, whole samples at a time, even if dst later takes
            // them in pieces.
            scaleSamples(conv.samples.data(), static_cast<long>(conv.samples.size()), volume);
            conv.pending.resize(conv.samples.size() * static_cast<size_t>(sample_bytes));
            storeSamples(conv.samples.data(), static_cast<long>(conv.samples.size()), conv.format, conv.pending.data());
            conv.pending_pos = 0;
        }
        return total;
    }

    while (total < len) {
        int section = 0;
        // Samples go straight into dst, with the request capped because ov_read takes an int
        // length.
        const long n = ov_read(&ovi->ovf, reinterpret_cast<char*>(dst + total),
                               static_cast<int>(std::min<long>(len - total, INT_MAX)), &section);
        if (n == OV_HOLE && ++holes <= MAX_HOLES_PER_READ) continue;
        if (n <= 0) break;
        total += n;
    }
    return total;
}

// Accepts null. The record itself is freed, so the caller's pointer is dead afterwards.
void closeOggVorbis(OVInfo* ovi)
{
    if (!ovi) return;
    if (ovi->buf) {
        ovi->buf = nullptr;
        ovi->length = ovi->pos = 0;
        // Must run before the record is deleted, since ovf is part of it and the close callback is
        // given its address.
        ov_clear(&ovi->ovf);
    }
    delete ovi->conversion;
    ovi->conversion = nullptr;
    delete ovi;
}

namespace {

// Byte by byte, so the order is little-endian on every host, as WAV requires: 0x1234 becomes 34
// 12.
void put16(unsigned char* p, unsigned v)
{
    p[0] = static_cast<unsigned char>(v & 0xFF);
    p[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}

void put32(unsigned char* p, unsigned long v)
{
    for (int i = 0; i < 4; i++) p[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
}

} // namespace

// Fills the 44 bytes of a 16-bit PCM header; buffer must have room for them.
void setupWaveHeader(unsigned char* buffer, int channels, int rate, unsigned long data_length)
{
    std::memcpy(buffer, "RIFF", 4);
    // The RIFF size leaves out its own 8 bytes of tag and length: 44 - 8 = 36 plus the samples.
    put32(buffer + 4, data_length + 36);
    std::memcpy(buffer + 8, "WAVEfmt ", 8);
    put32(buffer + 16, 16);
    put16(buffer + 20, 1);
    put16(buffer + 22, static_cast<unsigned>(channels));
    put32(buffer + 24, static_cast<unsigned long>(rate));
    // Bytes per second, then bytes per frame: 44100 Hz stereo gives 176400 and 4.
    put32(buffer + 28, static_cast<unsigned long>(rate) * channels * 2);
    put16(buffer + 32, static_cast<unsigned>(channels * 2));
    put16(buffer + 34, 16);
    std::memcpy(buffer + 36, "data", 4);
    put32(buffer + 40, data_length);
}

bool decodeOggVorbisWave(OVInfo* ovi, int channels, int rate, std::vector<unsigned char>& wave, long max_length,
                         bool* cut)
{
    if (cut) *cut = false;
    wave.clear();
    // A negative limit becomes 0, with which nothing is kept and the result is false.
    max_length = std::max(0L, std::min(max_length, OGG_MAX_DECODED_LENGTH));
    if (!ovi || !ovi->buf) return false;
    constexpr long CHUNK = 64 * 1024;
    // The claimed length only sizes the first reservation, and only up to a
    // point, so a lying header cannot make us allocate what never decodes.
    const long hint = std::min(ovi->decoded_length, 4 * 1024 * 1024L);
    wave.reserve(static_cast<size_t>(WAVE_HEADER_SIZE + hint));
    wave.resize(WAVE_HEADER_SIZE);

    // The volume is a placeholder: unconverted decoding does not apply it.
    MusicStruct music = { ovi, 100 };
    long data_length = 0;
    while (data_length < max_length) {
        const long want = std::min(CHUNK, max_length - data_length);
        // Grown by a full chunk before decoding into it; the unused tail is trimmed after the
        // loop.
        wave.resize(static_cast<size_t>(WAVE_HEADER_SIZE + data_length + want));
        const long n = decodeOggVorbis(&music, wave.data() + WAVE_HEADER_SIZE + data_length, want, false);
        if (n <= 0) break;
        data_length += n;
    }
    // Reaching the limit does not show whether more follows, so a few more bytes are decoded to
    // find out. They are lost to later reads of ovi.
    if (cut && data_length >= max_length) {
        unsigned char probe[64];
        *cut = decodeOggVorbis(&music, probe, sizeof(probe), false) > 0;
    }
    wave.resize(static_cast<size_t>(WAVE_HEADER_SIZE + data_length));
    if (data_length == 0) {
        // Leaves no bare header behind when there were no samples.
        wave.clear();
        return false;
    }
    // Written last, because the true length is known only after decoding.
    setupWaveHeader(wave.data(), channels, rate, static_cast<unsigned long>(data_length));
    return true;
}
