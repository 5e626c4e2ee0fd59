// Opens arbitrary bytes as Ogg Vorbis, streams them converted to a device
// format and decodes them whole into a WAV sound.
#include "sound/OggStream.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Decodes the same bytes twice through separate handles, first in 16384-byte pieces, then in one
// call that fills a vector. The input's size alone picks the device format, so a given input
// always takes the same conversion.
SDL_AudioSpec deviceFor(size_t size)
{
    SDL_AudioSpec audio;
    std::memset(&audio, 0, sizeof(audio));
    // Size 7 leaves remainder 1: 44100 Hz, big-endian 16-bit stereo.
    switch (size % 3) {
    case 0: audio.freq = 22050; audio.format = AUDIO_S16LSB; audio.channels = 2; break;
    case 1: audio.freq = 44100; audio.format = AUDIO_S16MSB; audio.channels = 2; break;
    default: audio.freq = 11025; audio.format = AUDIO_U8; audio.channels = 1; break;
    }
    return audio;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 20)) return 0;
    std::vector<unsigned char> bytes(data, data + size);
    const SDL_AudioSpec audio = deviceFor(size);
    int channels = 0, rate = 0;

    MusicStruct music{ openOggVorbis(bytes.data(), static_cast<long>(bytes.size()), channels, rate, audio), 50 };
    if (!music.ovi) return 0;
    std::vector<unsigned char> buffer(16384);
    // Caps the streaming at 2000 buffers, about 32 MB, should the decoder keep returning data.
    for (int calls = 0; calls < 2000; calls++) {
        if (decodeOggVorbis(&music, buffer.data(), static_cast<long>(buffer.size()), true) <= 0) break;
    }
    closeOggVorbis(music.ovi);

    // The loop has already advanced the first handle, so the whole-file decode needs a new one.
    OVInfo* ovi = openOggVorbis(bytes.data(), static_cast<long>(bytes.size()), channels, rate, audio);
    if (!ovi) return 0;
    std::vector<unsigned char> wave;
    decodeOggVorbisWave(ovi, channels, rate, wave);
    closeOggVorbis(ovi);
    return 0;
}
