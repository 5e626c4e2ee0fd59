// Decoding speed of the music decoders as the mixer drives them: one 16 KiB
// buffer (4096 stereo frames) per call. "x_realtime" is seconds of music
// decoded per second; "bytes_per_second" counts the PCM delivered. A memcpy of
// the same PCM is the yardstick.
#include "sound/Mp3Stream.h"
#include "sound/OggStream.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// At 4 bytes per frame and 44100 frames per second, one buffer holds about 93 ms of sound.
constexpr int MIXER_BYTES = 16384;

// Returns an empty vector both for a file that can't be opened and for an empty one; callers test
// for that and skip the benchmark.
std::vector<unsigned char> readFile(const std::string& path)
{
    std::vector<unsigned char> data;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        unsigned char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0) data.insert(data.end(), chunk, chunk + n);
        std::fclose(f);
    }
    return data;
}

// Two channels of 16-bit samples make 4 bytes per frame, the divisor BM_Mp3 uses to turn PCM bytes
// into seconds.
SDL_AudioSpec mixerFormat()
{
    SDL_AudioSpec audio;
    std::memset(&audio, 0, sizeof(audio));
    audio.freq = 44100;
    audio.format = AUDIO_S16LSB;
    audio.channels = 2;
    return audio;
}

// Both amounts are for a single pass and are scaled by the iteration count here. kIsRate then
// divides by the elapsed time: 10 seconds of music decoded 50 times in 2 seconds gives an
// x_realtime of 250.
void report(benchmark::State& state, double pcm_bytes, double music_seconds)
{
    state.SetBytesProcessed(static_cast<int64_t>(pcm_bytes) * state.iterations());
    state.counters["x_realtime"] =
        benchmark::Counter(music_seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Mp3(benchmark::State& state, const char* file, double out_rate)
{
    const std::vector<unsigned char> data = readFile(std::string(SOUND_FIXTURE_DIR) + "/" + file);
    if (data.empty()) {
        state.SkipWithError("missing MP3 fixture");
        return;
    }
    std::vector<Uint8> buffer(MIXER_BYTES);
    double pcm = 0;
    for (auto _ : state) {
        // Each pass needs a new decoder because the loop below drains it. The RWops reads straight
        // from data without copying, so data must outlive the decoder.
        MAD_WRAPPER* mad = MAD_WRAPPER_new_rwops(SDL_RWFromConstMem(data.data(), static_cast<int>(data.size())),
                                                 mixerFormat().freq, mixerFormat().channels);
        MAD_WRAPPER_setvolume(mad, 100);
        MAD_WRAPPER_play(mad);
        // Reset for each pass, since report() multiplies by the iterations itself.
        pcm = 0;
        int n;
        while ((n = MAD_WRAPPER_playAudio(mad, buffer.data(), MIXER_BYTES)) > 0) pcm += n;
        benchmark::DoNotOptimize(buffer.data());
        MAD_WRAPPER_delete(mad);
    }
    // The length comes from the delivered PCM, so out_rate is the mixer's rate and not the file's:
    // 1,764,000 bytes / 4 / 44100 = 10 seconds.
    report(state, pcm, pcm / 4 / out_rate);
}
BENCHMARK_CAPTURE(BM_Mp3, stereo_44k, "tone_44k_stereo.mp3", 44100.0);
BENCHMARK_CAPTURE(BM_Mp3, mono_22k_converted, "tone_22k_mono.mp3", 44100.0);
BENCHMARK_CAPTURE(BM_Mp3, stereo_48k_converted, "tone_48k_stereo.mp3", 44100.0);

void BM_OggStream(benchmark::State& state, const char* file, int volume)
{
    std::vector<unsigned char> data = readFile(std::string(BENCH_OGG_DIR) + "/" + file);
    if (data.empty()) {
        state.SkipWithError("missing Ogg input");
        return;
    }
    std::vector<unsigned char> buffer(MIXER_BYTES);
    double pcm = 0, seconds = 0;
    for (auto _ : state) {
        int channels = 0, rate = 0;
        // openOggVorbis sets channels and rate from the stream; the length calculation below
        // divides by both.
        MusicStruct music{ openOggVorbis(data.data(), static_cast<long>(data.size()), channels, rate, mixerFormat()),
                           volume };
        pcm = 0;
        long n;
        while ((n = decodeOggVorbis(&music, buffer.data(), MIXER_BYTES, true)) > 0) pcm += static_cast<double>(n);
        benchmark::DoNotOptimize(buffer.data());
        // Uses the stream's own channels and rate, so conversion to the mixer's rate doesn't
        // change the length: 882,000 bytes of 22050 Hz stereo are 882,000 / 4 / 22050 = 10
        // seconds. It must be read before ovi is closed.
        seconds = static_cast<double>(music.ovi->decoded_length) / (channels * 2.0) / rate;
        closeOggVorbis(music.ovi);
    }
    report(state, pcm, seconds);
}
// The device's own rate; then doubled by the converter, and with the volume pass.
BENCHMARK_CAPTURE(BM_OggStream, stereo_44k, "music_44k_stereo.ogg", 100);
BENCHMARK_CAPTURE(BM_OggStream, stereo_22k_converted, "music_22k_stereo.ogg", 100);
BENCHMARK_CAPTURE(BM_OggStream, stereo_22k_converted_vol50, "music_22k_stereo.ogg", 50);

void BM_OggWave(benchmark::State& state)
{
    std::vector<unsigned char> data = readFile(std::string(BENCH_OGG_DIR) + "/music_44k_stereo.ogg");
    if (data.empty()) {
        state.SkipWithError("missing Ogg input");
        return;
    }
    double pcm = 0, seconds = 0;
    for (auto _ : state) {
        int channels = 0, rate = 0;
        OVInfo* ovi = openOggVorbis(data.data(), static_cast<long>(data.size()), channels, rate, mixerFormat());
        // Starts empty in each pass, so the cost of allocating the whole decoded sound is part of
        // the figure.
        std::vector<unsigned char> wave;
        decodeOggVorbisWave(ovi, channels, rate, wave);
        benchmark::DoNotOptimize(wave.data());
        pcm = static_cast<double>(wave.size());
        seconds = static_cast<double>(ovi->decoded_length) / (channels * 2.0) / rate;
        closeOggVorbis(ovi);
    }
    report(state, pcm, seconds);
}
BENCHMARK(BM_OggWave);

// The yardstick: copying the same amount of PCM a mixer buffer at a time.
void BM_MemcpyPcm(benchmark::State& state)
{
    // Ten seconds of 44100 Hz stereo at 4 bytes per frame, 1,764,000 bytes, matching the 10.0
    // passed to report().
    const size_t bytes = 10 * 44100 * 4;
    std::vector<unsigned char> src(bytes, 1), dst(MIXER_BYTES);
    for (auto _ : state) {
        // The condition admits whole buffers only, so the copy stays inside src: 107 copies, the
        // last starting at 106 * 16384 = 1,736,704.
        for (size_t off = 0; off + MIXER_BYTES <= bytes; off += MIXER_BYTES)
            std::memcpy(dst.data(), src.data() + off, MIXER_BYTES);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    report(state, static_cast<double>(bytes), 10.0);
}
BENCHMARK(BM_MemcpyPcm);

} // namespace
