// 16-bit PCM from the rate and channel count of a sound to those of the
// audio device, a piece at a time, for the streamed music: the position
// between input frames carries over from one piece to the next, so the output
// is the same however the input is cut, and every rate plays at its pitch.
#ifndef MORVANE_SOUND_SAMPLECONVERTER_H
#define MORVANE_SOUND_SAMPLECONVERTER_H

#include "SDL.h"

#include <cstdint>
#include <vector>

// The rates a sound or the device may have; outside them the data is damaged.
constexpr int MIN_SAMPLE_RATE = 1000;
constexpr int MAX_SAMPLE_RATE = 384000;

class SampleConverter {
public:
    // in_channels 1..8 (Vorbis order: the front left and right are taken),
    // out_channels 1 or 2; rates within MIN/MAX_SAMPLE_RATE (see valid()).
    SampleConverter(int in_rate, int in_channels, int out_rate, int out_channels);

    static bool valid(int in_rate, int in_channels, int out_rate, int out_channels);

    // Appends the output for `frames` interleaved input frames to out.
    void push(const int16_t* in, long frames, std::vector<int16_t>& out);
    // After the last input: the output frames still due before its end.
    void finish(std::vector<int16_t>& out);
    // Starts over, as for a new stream.
    void reset();

    // At most this many output frames come from `frames` more input frames.
    long outputFramesFor(long frames) const;
    int outChannels() const { return out_channels_; }

private:
    void mapFrame(const int16_t* in, int32_t* mapped) const;
    void emit(const int32_t* a, const int32_t* b, std::vector<int16_t>& out);

    int in_rate_, in_channels_, out_rate_, out_channels_;
    // The next output frame lies at prev_ + phase_ / out_rate_ input frames.
    int64_t phase_ = 0;
    bool have_prev_ = false;
    int32_t prev_[2] = {0, 0};
};

// Bytes of one sample in an SDL format, 0 for a format not written here.
int sampleBytes(Uint16 format);
// Writes 16-bit samples in an SDL sample format (8 or 16 bits, signed or not,
// either byte order) at dst, sampleBytes(format) each.
void storeSamples(const int16_t* samples, long count, Uint16 format, unsigned char* dst);
// Scales by percent (0..100), toward zero.
void scaleSamples(int16_t* samples, long count, int percent);

#endif
