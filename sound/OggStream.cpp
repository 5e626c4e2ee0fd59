#include "sound/OggStream.h"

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

// Frames converted at a time: a multiple of every power of two SDL may halve
// the rate by within MAX_RATE_RATIO.
constexpr long CONVERSION_BLOCK_FRAMES = 32;

// SDL 1.2 keeps at most ten conversion filters in SDL_AudioCVT and does not
// check the count: every doubling or halving of the rate takes one. Below this
// ratio between the rates the filters always fit, together with the channel
// and sample format steps.
constexpr long MAX_RATE_RATIO = 32;

bool convertibleChannels(int channels)
{
    // The channel layouts SDL 1.2 knows how to turn into one another; with any
    // other count it would pass the samples through unconverted.
    return channels == 1 || channels == 2 || channels == 4 || channels == 6;
}

bool convertibleRates(long rate, long device_rate)
{
    if (rate <= 0 || device_rate <= 0) return false;
    const long lo = std::min(rate, device_rate), hi = std::max(rate, device_rate);
    return hi / lo < MAX_RATE_RATIO;
}

int clampSample(long v, long lo, long hi)
{
    return static_cast<int>(std::min(hi, std::max(lo, v)));
}

// Scales samples of the given SDL format in place by volume percent,
// truncating toward zero.
void scaleSamples(Uint16 format, unsigned char* p, long bytes, int volume)
{
    if (format == AUDIO_S16SYS && volume >= 0 && volume <= 100) {
        // The usual device format, where no clamping is needed.
        for (long i = 0; i + 1 < bytes; i += 2) {
            Sint16 v;
            std::memcpy(&v, p + i, 2);
            v = static_cast<Sint16>(v * volume / 100);
            std::memcpy(p + i, &v, 2);
        }
        return;
    }
    const bool is_signed = (format & 0x8000) != 0;
    if ((format & 0xFF) == 16) {
        const bool big_endian = (format & 0x1000) != 0;
        for (long i = 0; i + 1 < bytes; i += 2) {
            const int hi_byte = big_endian ? 0 : 1, lo_byte = 1 - hi_byte;
            long raw = (p[i + hi_byte] << 8) | p[i + lo_byte];
            long v = is_signed ? static_cast<Sint16>(raw) : raw - 32768;
            v = clampSample(v * volume / 100, -32768, 32767);
            if (!is_signed) v += 32768;
            const unsigned u = static_cast<unsigned>(v) & 0xFFFF;
            p[i + hi_byte] = static_cast<unsigned char>(u >> 8);
            p[i + lo_byte] = static_cast<unsigned char>(u & 0xFF);
        }
    }
    else if ((format & 0xFF) == 8) {
        for (long i = 0; i < bytes; i++) {
            long v = is_signed ? static_cast<Sint8>(p[i]) : p[i] - 128;
            v = clampSample(v * volume / 100, -128, 127);
            if (!is_signed) v += 128;
            p[i] = static_cast<unsigned char>(static_cast<unsigned>(v) & 0xFF);
        }
    }
}

} // namespace

size_t oc_read_func(void* ptr, size_t size, size_t nmemb, void* datasource)
{
    OVInfo* ovi = static_cast<OVInfo*>(datasource);
    if (!ovi || !ovi->buf || size == 0 || nmemb == 0) return 0;
    const ogg_int64_t left = ovi->length - ovi->pos;
    if (left <= 0) return 0;
    size_t bytes;
    if (__builtin_mul_overflow(size, nmemb, &bytes) || static_cast<ogg_int64_t>(bytes) > left)
        bytes = static_cast<size_t>(left);
    std::memcpy(ptr, ovi->buf + ovi->pos, bytes);
    ovi->pos += static_cast<ogg_int64_t>(bytes);
    return bytes;
}

int oc_seek_func(void* datasource, ogg_int64_t offset, int whence)
{
    OVInfo* ovi = static_cast<OVInfo*>(datasource);
    if (!ovi) return -1;
    ogg_int64_t base = 0;
    if (whence == SEEK_CUR) base = ovi->pos;
    else if (whence == SEEK_END) base = ovi->length;
    else if (whence != SEEK_SET) offset = 0;
    ogg_int64_t target;
    if (__builtin_add_overflow(base, offset, &target)) return -1;
    if (target < 0 || target > ovi->length) return -1;
    ovi->pos = target;
    return 0;
}

int oc_close_func(void*)
{
    return 0;
}

long oc_tell_func(void* datasource)
{
    const OVInfo* ovi = static_cast<const OVInfo*>(datasource);
    return ovi ? static_cast<long>(ovi->pos) : -1;
}

OVInfo* openOggVorbis(unsigned char* data, long length, int& channels, int& rate,
                      const SDL_AudioSpec& device)
{
    if (!data || length <= 0) return nullptr;
    OVInfo* ovi = new (std::nothrow) OVInfo();
    if (!ovi) return nullptr;
    ovi->buf = data;
    ovi->length = length;
    ovi->pos = 0;
    ovi->decoded_length = 0;

    const ov_callbacks callbacks = { oc_read_func, oc_seek_func, oc_close_func, oc_tell_func };
    if (ov_open_callbacks(ovi, &ovi->ovf, nullptr, 0, callbacks) < 0) {
        // A failed open has already released the decoder's state.
        delete ovi;
        return nullptr;
    }
    const vorbis_info* vi = ov_info(&ovi->ovf, -1);
    if (!vi || !convertibleChannels(vi->channels) || !convertibleChannels(device.channels) ||
        !convertibleRates(vi->rate, device.freq)) {
        ov_clear(&ovi->ovf);
        delete ovi;
        return nullptr;
    }
    channels = vi->channels;
    rate = static_cast<int>(vi->rate);

    ovi->cvt_len = 0;
    ovi->cvt.buf = nullptr;
    // Tremor delivers native-endian samples.
    if (SDL_BuildAudioCVT(&ovi->cvt, AUDIO_S16SYS, static_cast<Uint8>(channels), rate,
                          device.format, device.channels, device.freq) < 0) {
        ov_clear(&ovi->ovf);
        delete ovi;
        return nullptr;
    }
    // Rounded down, a ratio below 0.1 would divide by zero. The finer scale
    // keeps each read close to what the device buffer takes.
    ovi->mult1 = 1000;
    ovi->mult2 = std::max(1, static_cast<int>(std::ceil(1000.0 * ovi->cvt.len_ratio)));

    const ogg_int64_t samples = ov_pcm_total(&ovi->ovf, -1);
    const long frame = static_cast<long>(channels) * 2;
    if (samples > 0) {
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
    int holes = 0;

    if (convert && ovi->cvt.needed) {
        const vorbis_info* vi = ov_info(&ovi->ovf, -1);
        if (!vi || vi->channels <= 0) return 0;
        // SDL halves rates and channels pairwise and drops what is left over,
        // so the stream is converted in whole blocks of frames; what does not
        // fit into dst waits in cvt.buf for the next call instead of being lost.
        const long block = vi->channels * 2L * CONVERSION_BLOCK_FRAMES;
        while (total < len) {
            if (ovi->cvt_pending > 0) {
                const long n = std::min<long>(ovi->cvt_pending, len - total);
                std::memcpy(dst + total, ovi->cvt.buf + ovi->cvt_pending_pos, static_cast<size_t>(n));
                ovi->cvt_pending_pos += static_cast<int>(n);
                ovi->cvt_pending -= static_cast<int>(n);
                total += n;
                continue;
            }
            long want = (len - total) * ovi->mult1 / ovi->mult2;
            want = (want / block + 1) * block;
            const long need = want * ovi->cvt.len_mult;
            if (need > INT_MAX) return total;
            if (ovi->cvt_len < need) {
                // Only the first buffer (or a larger request) allocates here.
                Uint8* grown = static_cast<Uint8*>(std::realloc(ovi->cvt.buf, static_cast<size_t>(need)));
                if (!grown) return total;
                ovi->cvt.buf = grown;
                ovi->cvt_len = static_cast<int>(need);
            }
            long got = 0;
            while (got < want) {
                int section = 0;
                const long n = ov_read(&ovi->ovf, reinterpret_cast<char*>(ovi->cvt.buf + got),
                                       static_cast<int>(want - got), &section);
                if (n == OV_HOLE && ++holes <= MAX_HOLES_PER_READ) continue;
                if (n <= 0) break;
                got += n;
            }
            if (got == 0) break;
            ovi->cvt.len = static_cast<int>(got);
            SDL_ConvertAudio(&ovi->cvt);
            ovi->cvt_pending_pos = 0;
            ovi->cvt_pending = std::max(0, std::min(ovi->cvt.len_cvt, ovi->cvt_len));
            if (ovi->cvt_pending == 0) break;
            // Scaled here, whole samples at a time, even if dst later takes
            // them in pieces.
            if (volume != 100) scaleSamples(ovi->cvt.dst_format, ovi->cvt.buf, ovi->cvt_pending, volume);
        }
        return total;
    }

    while (total < len) {
        int section = 0;
        const long n = ov_read(&ovi->ovf, reinterpret_cast<char*>(dst + total),
                               static_cast<int>(std::min<long>(len - total, INT_MAX)), &section);
        if (n == OV_HOLE && ++holes <= MAX_HOLES_PER_READ) continue;
        if (n <= 0) break;
        if (convert && volume != 100) scaleSamples(AUDIO_S16SYS, dst + total, n, volume);
        total += n;
    }
    return total;
}

void closeOggVorbis(OVInfo* ovi)
{
    if (!ovi) return;
    if (ovi->buf) {
        ovi->buf = nullptr;
        ovi->length = ovi->pos = 0;
        ov_clear(&ovi->ovf);
    }
    if (ovi->cvt.buf) {
        std::free(ovi->cvt.buf);
        ovi->cvt.buf = nullptr;
        ovi->cvt_len = 0;
    }
    delete ovi;
}

namespace {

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

void setupWaveHeader(unsigned char* buffer, int channels, int rate, unsigned long data_length)
{
    std::memcpy(buffer, "RIFF", 4);
    put32(buffer + 4, data_length + 36);
    std::memcpy(buffer + 8, "WAVEfmt ", 8);
    put32(buffer + 16, 16);
    put16(buffer + 20, 1);
    put16(buffer + 22, static_cast<unsigned>(channels));
    put32(buffer + 24, static_cast<unsigned long>(rate));
    put32(buffer + 28, static_cast<unsigned long>(rate) * channels * 2);
    put16(buffer + 32, static_cast<unsigned>(channels * 2));
    put16(buffer + 34, 16);
    std::memcpy(buffer + 36, "data", 4);
    put32(buffer + 40, data_length);
}

bool decodeOggVorbisWave(OVInfo* ovi, int channels, int rate, std::vector<unsigned char>& wave)
{
    wave.clear();
    if (!ovi || !ovi->buf) return false;
    constexpr long CHUNK = 64 * 1024;
    // The claimed length only sizes the first reservation, and only up to a
    // point, so a lying header cannot make us allocate what never decodes.
    const long hint = std::min(ovi->decoded_length, 4 * 1024 * 1024L);
    wave.reserve(static_cast<size_t>(WAVE_HEADER_SIZE + hint));
    wave.resize(WAVE_HEADER_SIZE);

    MusicStruct music = { ovi, 100 };
    long data_length = 0;
    while (data_length < OGG_MAX_DECODED_LENGTH) {
        const long want = std::min(CHUNK, OGG_MAX_DECODED_LENGTH - data_length);
        wave.resize(static_cast<size_t>(WAVE_HEADER_SIZE + data_length + want));
        const long n = decodeOggVorbis(&music, wave.data() + WAVE_HEADER_SIZE + data_length, want, false);
        if (n <= 0) break;
        data_length += n;
    }
    wave.resize(static_cast<size_t>(WAVE_HEADER_SIZE + data_length));
    if (data_length == 0) {
        wave.clear();
        return false;
    }
    setupWaveHeader(wave.data(), channels, rate, static_cast<unsigned long>(data_length));
    return true;
}
