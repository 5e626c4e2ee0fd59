// MP3 music stream over libmad: decoded a mixer buffer at a time inside the
// music hook, from data held in an SDL_RWops (usually a memory stream over the
// music file's bytes).
#ifndef MORVANE_SOUND_MP3STREAM_H
#define MORVANE_SOUND_MP3STREAM_H

#include "SDL.h"
#include "sound/SampleConverter.h"
#include <mad.h>

#include <memory>
#include <vector>

// Compressed bytes handed to libmad at a time.
constexpr int MAD_INPUT_BUFFER_SIZE = 40960;

struct MAD_WRAPPER {
    SDL_RWops* source;            // owned, closed with the wrapper
    int source_length;
    mad_stream stream;
    mad_frame frame;
    mad_synth synth;
    int playing;                  // 0 stopped, 1 playing
    int volume;                   // SDL_MixAudio volume 0..128
    unsigned char* input_buffer;  // MAD_INPUT_BUFFER_SIZE bytes
    // Decoded PCM waiting to be mixed, 16-bit native-endian at the device's
    // rate and channels; room for one more converted frame always stays
    // above output_fill_limit.
    std::vector<unsigned char> output_buffer;
    int output_fill_limit;
    int output_length;            // bytes waiting in output_buffer
    int device_rate, device_channels;
    // Made for the rate of the first frame, remade if a frame's rate differs.
    std::unique_ptr<SampleConverter> converter;
    int converter_rate;
    std::vector<int16_t> converted;
    // The source is exhausted and libmad's guard bytes follow the last frame,
    // so the next shortage of input is the end of the stream.
    bool input_finished;
    bool finished;                // no frame will come any more
};

// Takes ownership of source (also when it returns null). Never looks at the
// data: whatever is offered as MP3 is accepted, and undecodable data simply
// ends early. The output is converted to device_rate (MIN_SAMPLE_RATE to
// MAX_SAMPLE_RATE) and device_channels (1 or 2); other values give null.
MAD_WRAPPER* MAD_WRAPPER_new_rwops(SDL_RWops* source, int device_rate, int device_channels);
MAD_WRAPPER* MAD_WRAPPER_new(const char* file, int device_rate, int device_channels);
// "Mad open error" for a null wrapper, null otherwise.
const char* MAD_WRAPPER_error(MAD_WRAPPER* mad);
void MAD_WRAPPER_play(MAD_WRAPPER* mad);
void MAD_WRAPPER_stop(MAD_WRAPPER* mad);
// percent 0..100 becomes the mixer volume percent * 128 / 100; other values are ignored.
void MAD_WRAPPER_setvolume(MAD_WRAPPER* mad, int percent);
// Mixes (adds) up to len bytes of decoded audio into stream. Returns the bytes
// mixed, 0 once at the end of the data (the stream then stops itself), -1 when
// not playing.
int MAD_WRAPPER_playAudio(MAD_WRAPPER* mad, Uint8* stream, int len);
void MAD_WRAPPER_delete(MAD_WRAPPER* mad);

#endif
