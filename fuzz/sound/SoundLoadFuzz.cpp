// The path a sound file takes to the mixer: the WAV header check and SDL's
// sample loader behind it, and the Ogg Vorbis decoding into a sample.
#include "sound/OggStream.h"
#include "sound/SampleLoad.h"
#include "sound/SoundBudget.h"

#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool openDevice(SDL_AudioSpec* device)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(22050, AUDIO_S16LSB, 2, 4096) != 0) std::abort();
    int freq = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&freq, &format, &channels);
    device->freq = freq;
    device->format = format;
    device->channels = static_cast<Uint8>(channels);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SDL_AudioSpec device;
    static bool ready = openDevice(&device);
    (void)ready;

    std::string refusal;
    if (Mix_Chunk* chunk = sound::loadSample(data, size, &refusal)) Mix_FreeChunk(chunk);

    // As a non-streamed Ogg Vorbis sound: decoded whole, then loaded.
    std::vector<unsigned char> bytes(data, data + size);
    int channels = 0, rate = 0;
    OVInfo* ovi = openOggVorbis(bytes.data(), static_cast<long>(bytes.size()), channels, rate, device);
    if (ovi) {
        std::vector<unsigned char> wave;
        // A smaller bound than the engine's keeps the runs quick.
        if (decodeOggVorbisWave(ovi, channels, rate, wave, 1L << 20) && !wave.empty()) {
            if (Mix_Chunk* chunk = sound::loadSample(wave.data(), wave.size(), &refusal)) Mix_FreeChunk(chunk);
        }
        closeOggVorbis(ovi);
    }
    return 0;
}
