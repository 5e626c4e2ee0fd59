#include "sound/Mp3Stream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Samples in one MPEG frame at most, and the lowest rate a frame can have.
constexpr int MAX_FRAME_SAMPLES = 1152;
constexpr int LOWEST_MPEG_RATE = 8000;
// Decoded bytes gathered before mixing, beyond the room for one frame.
constexpr int OUTPUT_FILL_BYTES = 16384;

inline int fixedToSample(mad_fixed_t s)
{
    if (s >= MAD_F_ONE) s = MAD_F_ONE - 1;
    else if (s < -MAD_F_ONE) s = -MAD_F_ONE;
    return s >> (MAD_F_FRACBITS + 1 - 16);
}

// Hands libmad the undecoded rest of the buffer followed by fresh bytes from
// the source. Once the source is dry, libmad's guard bytes go after the data
// so that it can decode the last frame too. False when no input is left.
bool refillInput(MAD_WRAPPER* mad)
{
    if (mad->input_finished) return false;
    size_t remaining = 0;
    if (mad->stream.buffer && mad->stream.next_frame) {
        remaining = static_cast<size_t>(mad->stream.bufend - mad->stream.next_frame);
        std::memmove(mad->input_buffer, mad->stream.next_frame, remaining);
    }
    const size_t room = MAD_INPUT_BUFFER_SIZE - remaining;
    long got = 0;
    if (room > 0) {
        const int n = SDL_RWread(mad->source, mad->input_buffer + remaining, 1, static_cast<int>(room));
        if (n > 0) got = n;
    }
    if (got == 0) {
        // A buffer full of bytes libmad cannot use, or a dry source with no
        // partial frame left: the stream is over.
        if (room == 0 || remaining == 0) return false;
        std::memset(mad->input_buffer + remaining, 0, MAD_BUFFER_GUARD);
        got = MAD_BUFFER_GUARD;
        mad->input_finished = true;
    }
    mad_stream_buffer(&mad->stream, mad->input_buffer, remaining + static_cast<size_t>(got));
    mad->stream.error = MAD_ERROR_NONE;
    return true;
}

void appendConverted(MAD_WRAPPER* mad)
{
    const int room = static_cast<int>(mad->output_buffer.size()) - mad->output_length;
    const int bytes = std::min(room, static_cast<int>(mad->converted.size() * 2));
    std::memcpy(mad->output_buffer.data() + mad->output_length, mad->converted.data(), static_cast<size_t>(bytes));
    mad->output_length += bytes;
}

// The last output frames of a run of one rate, at its end.
void finishConverter(MAD_WRAPPER* mad)
{
    if (!mad->converter) return;
    mad->converted.clear();
    mad->converter->finish(mad->converted);
    appendConverted(mad);
}

void appendFrame(MAD_WRAPPER* mad)
{
    const mad_pcm& pcm = mad->synth.pcm;
    const int rate = static_cast<int>(pcm.samplerate);
    if (!mad->converter || mad->converter_rate != rate) {
        if (rate < LOWEST_MPEG_RATE || rate > MAX_SAMPLE_RATE) return;
        finishConverter(mad);
        mad->converter = std::make_unique<SampleConverter>(rate, 2, mad->device_rate, mad->device_channels);
        mad->converter_rate = rate;
    }
    const mad_fixed_t* left = pcm.samples[0];
    const mad_fixed_t* right = pcm.channels == 2 ? pcm.samples[1] : pcm.samples[0];
    int16_t frame[MAX_FRAME_SAMPLES * 2];
    const int samples = std::min<int>(pcm.length, MAX_FRAME_SAMPLES);
    for (int i = 0; i < samples; i++) {
        frame[2 * i] = static_cast<int16_t>(fixedToSample(left[i]));
        frame[2 * i + 1] = static_cast<int16_t>(fixedToSample(right[i]));
    }
    mad->converted.clear();
    mad->converter->push(frame, samples, mad->converted);
    appendConverted(mad);
}

// Decodes frames until output_buffer holds at least want bytes. False once the
// stream has ended (end of data or an unrecoverable error).
bool fillOutput(MAD_WRAPPER* mad, int want)
{
    if (mad->finished) return false;
    while (mad->output_length < want) {
        if (!mad->stream.buffer || mad->stream.error == MAD_ERROR_BUFLEN) {
            if (!refillInput(mad)) {
                mad->finished = true;
                finishConverter(mad);
                return false;
            }
        }
        if (mad_frame_decode(&mad->frame, &mad->stream) != 0) {
            if (MAD_RECOVERABLE(mad->stream.error) || mad->stream.error == MAD_ERROR_BUFLEN) continue;
            std::fprintf(stderr, "unrecoverable frame level error (%s).\n", mad_stream_errorstr(&mad->stream));
            mad->finished = true;
            finishConverter(mad);
            return false;
        }
        mad_synth_frame(&mad->synth, &mad->frame);
        appendFrame(mad);
    }
    return true;
}

} // namespace

MAD_WRAPPER* MAD_WRAPPER_new_rwops(SDL_RWops* source, int device_rate, int device_channels)
{
    if (!source) return nullptr;
    if (!SampleConverter::valid(LOWEST_MPEG_RATE, 2, device_rate, device_channels)) {
        SDL_RWclose(source);
        return nullptr;
    }
    MAD_WRAPPER* mad = new (std::nothrow) MAD_WRAPPER();
    // One frame at the lowest rate, converted to the device rate, and a sample
    // few frames more for the converter's rounding and its end.
    const int frame_bytes =
        (MAX_FRAME_SAMPLES * ((device_rate + LOWEST_MPEG_RATE - 1) / LOWEST_MPEG_RATE) + 64) * 2 * device_channels;
    if (mad) {
        mad->input_buffer = new (std::nothrow) unsigned char[MAD_INPUT_BUFFER_SIZE + MAD_BUFFER_GUARD];
        try {
            mad->output_buffer.resize(static_cast<size_t>(OUTPUT_FILL_BYTES + frame_bytes));
            mad->converted.reserve(static_cast<size_t>(frame_bytes / 2));
        }
        catch (const std::bad_alloc&) {
            delete[] mad->input_buffer;
            mad->input_buffer = nullptr;
        }
    }
    if (!mad || !mad->input_buffer) {
        delete mad;
        SDL_RWclose(source);
        return nullptr;
    }
    mad->source = source;
    const int end = SDL_RWseek(source, 0, RW_SEEK_END);
    mad->source_length = end > 0 ? end : 0;
    SDL_RWseek(source, 0, RW_SEEK_SET);

    mad_stream_init(&mad->stream);
    mad_frame_init(&mad->frame);
    mad_synth_init(&mad->synth);
    mad->playing = 0;
    mad->volume = 64;
    mad->output_fill_limit = OUTPUT_FILL_BYTES;
    mad->output_length = 0;
    mad->device_rate = device_rate;
    mad->device_channels = device_channels;
    mad->converter_rate = 0;
    mad->input_finished = false;
    mad->finished = false;
    return mad;
}

MAD_WRAPPER* MAD_WRAPPER_new(const char* file, int device_rate, int device_channels)
{
    SDL_RWops* source = file ? SDL_RWFromFile(file, "rb") : nullptr;
    return source ? MAD_WRAPPER_new_rwops(source, device_rate, device_channels) : nullptr;
}

const char* MAD_WRAPPER_error(MAD_WRAPPER* mad)
{
    return mad ? nullptr : "Mad open error";
}

void MAD_WRAPPER_play(MAD_WRAPPER* mad)
{
    if (mad) mad->playing = 1;
}

void MAD_WRAPPER_stop(MAD_WRAPPER* mad)
{
    if (mad) mad->playing = 0;
}

void MAD_WRAPPER_setvolume(MAD_WRAPPER* mad, int percent)
{
    if (mad && percent >= 0 && percent <= 100) mad->volume = percent * SDL_MIX_MAXVOLUME / 100;
}

int MAD_WRAPPER_playAudio(MAD_WRAPPER* mad, Uint8* stream, int len)
{
    if (!mad || !mad->playing) return -1;
    if (!stream || len <= 0) return 0;
    int mixed = 0;
    while (mixed < len) {
        const bool more = fillOutput(mad, std::min(len - mixed, mad->output_fill_limit));
        const int n = std::min(mad->output_length, len - mixed);
        if (n > 0) {
            SDL_MixAudio(stream + mixed, mad->output_buffer.data(), static_cast<Uint32>(n), mad->volume);
            mad->output_length -= n;
            std::memmove(mad->output_buffer.data(), mad->output_buffer.data() + n, static_cast<size_t>(mad->output_length));
            mixed += n;
        }
        if (!more) break;
    }
    // The tail decoded before the end is still mixed; the call after it
    // reports the end, once: the stream then stops, so the hook's end event is
    // not repeated every buffer until the engine reacts.
    if (mixed == 0) mad->playing = 0;
    return mixed;
}

void MAD_WRAPPER_delete(MAD_WRAPPER* mad)
{
    if (!mad) return;
    mad_synth_finish(&mad->synth);
    mad_frame_finish(&mad->frame);
    mad_stream_finish(&mad->stream);
    delete[] mad->input_buffer;
    if (mad->source) SDL_RWclose(mad->source);
    delete mad;
}
