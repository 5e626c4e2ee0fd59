/*
 * Resamples interleaved 16-bit sound by linear interpolation between neighbouring input frames.
 * push() reduces each frame to one or two output channels and emits the output frames lying
 * between it and the frame before; phase_ and prev_ carry that position into the next call.
 * finish() ends the stream and clears this state. The free functions work on finished samples,
 * scaling them or storing them in a device format.
 */
#include "sound/SampleConverter.h"

#include <algorithm>

bool SampleConverter::valid(int in_rate, int in_channels, int out_rate, int out_channels)
{
    auto rate_ok = [](int r) { return r >= MIN_SAMPLE_RATE && r <= MAX_SAMPLE_RATE; };
    return rate_ok(in_rate) && rate_ok(out_rate) && in_channels >= 1 && in_channels <= 8 && out_channels >= 1 &&
           out_channels <= 2;
}

// Clamping keeps both rates above zero, so the divisions are defined and phase_ grows with every
// emitted frame, which ends the loops in push() and finish().
SampleConverter::SampleConverter(int in_rate, int in_channels, int out_rate, int out_channels)
    : in_rate_(std::clamp(in_rate, MIN_SAMPLE_RATE, MAX_SAMPLE_RATE)),
      in_channels_(std::clamp(in_channels, 1, 8)),
      out_rate_(std::clamp(out_rate, MIN_SAMPLE_RATE, MAX_SAMPLE_RATE)),
      out_channels_(std::clamp(out_channels, 1, 2))
{
}

void SampleConverter::reset()
{
    phase_ = 0;
    have_prev_ = false;
}

long SampleConverter::outputFramesFor(long frames) const
{
    return static_cast<long>((static_cast<int64_t>(frames) + 1) * out_rate_ / in_rate_) + 2;
}

void SampleConverter::mapFrame(const int16_t* in, int32_t* mapped) const
{
    // Vorbis puts the centre second in layouts of three and of five or more.
    const int right = in_channels_ == 1 ? 0 : (in_channels_ == 3 || in_channels_ >= 5) ? 2 : 1;
    if (out_channels_ == 2) {
        mapped[0] = in[0];
        mapped[1] = in[right];
    }
    else {
        mapped[0] = right == 0 ? in[0] : (in[0] + in[right]) / 2;
    }
}

void SampleConverter::emit(const int32_t* a, const int32_t* b, std::vector<int16_t>& out)
{
    for (int c = 0; c < out_channels_; c++) {
        // 64 bits are needed: a difference of up to 65535 times a phase near 384000 overflows 32.
        const int64_t v = a[c] + (static_cast<int64_t>(b[c] - a[c]) * phase_) / out_rate_;
        out.push_back(static_cast<int16_t>(v));
    }
    phase_ += in_rate_;
}

void SampleConverter::push(const int16_t* in, long frames, std::vector<int16_t>& out)
{
    if (!in || frames <= 0) return;
    out.reserve(out.size() + static_cast<size_t>(outputFramesFor(frames) * out_channels_));
    for (long f = 0; f < frames; f++, in += in_channels_) {
        int32_t cur[2] = {0, 0};
        mapFrame(in, cur);
        // The first frame has no predecessor, so it is only stored and output runs one input frame
        // behind.
        if (!have_prev_) {
            prev_[0] = cur[0];
            prev_[1] = cur[1];
            have_prev_ = true;
            continue;
        }
        // Every output frame between the previous input frame and this one.
        while (phase_ < out_rate_) emit(prev_, cur, out);
        // Going from 44100 to 22050, one emit leaves phase_ at 44100 and this makes it 22050, so
        // the next input frame emits nothing and brings it to 0.
        phase_ -= out_rate_;
        prev_[0] = cur[0];
        prev_[1] = cur[1];
    }
}

void SampleConverter::finish(std::vector<int16_t>& out)
{
    // With no following frame to blend towards, the last one is held flat.
    if (!have_prev_) return;
    while (phase_ < out_rate_) emit(prev_, prev_, out);
    reset();
}

int sampleBytes(Uint16 format)
{
    switch (format) {
    case AUDIO_U8:
    case AUDIO_S8:
        return 1;
    case AUDIO_S16LSB:
    case AUDIO_S16MSB:
    case AUDIO_U16LSB:
    case AUDIO_U16MSB:
        return 2;
    default:
        return 0;
    }
}

void storeSamples(const int16_t* samples, long count, Uint16 format, unsigned char* dst)
{
    const bool is_signed = (format & 0x8000) != 0;
    if (sampleBytes(format) == 1) {
        for (long i = 0; i < count; i++) {
            const int v = samples[i] >> 8;
            dst[i] = static_cast<unsigned char>(is_signed ? v & 0xFF : v + 128);
        }
        return;
    }
    if (sampleBytes(format) != 2) return;
    const bool big_endian = (format & 0x1000) != 0;
    for (long i = 0; i < count; i++, dst += 2) {
        // Unsigned formats shift the range up: -32768 becomes 0 and silence becomes 32768.
        const unsigned u = is_signed ? static_cast<uint16_t>(samples[i]) : static_cast<unsigned>(samples[i] + 32768);
        const unsigned char hi = static_cast<unsigned char>((u >> 8) & 0xFF), lo = static_cast<unsigned char>(u & 0xFF);
        dst[0] = big_endian ? hi : lo;
        dst[1] = big_endian ? lo : hi;
    }
}

void scaleSamples(int16_t* samples, long count, int percent)
{
    percent = std::clamp(percent, 0, 100);
    if (percent == 100) return;
    for (long i = 0; i < count; i++) samples[i] = static_cast<int16_t>(samples[i] * percent / 100);
}
