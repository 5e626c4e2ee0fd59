#include "sound/SampleLoad.h"

#include "sound/SoundBudget.h"
#include "sound/WaveHeader.h"

#include <cstdint>
#include <vector>

namespace sound {

namespace {

const char* const TOO_LARGE = "it decodes to more than the 64 MiB a sound may take";

}  // namespace

Mix_Chunk* loadSample(const unsigned char* data, size_t size, std::string* refusal)
{
    refusal->clear();
    if (!data || size == 0) return nullptr;
    size_t cut_data = 0;
    WaveHeader header = checkWaveHeader(data, size, refusal, &cut_data);
    if (header == WaveHeader::BAD) return nullptr;
    // A cut file plays what it holds: its copy says so, for SDL's loader
    // takes the claimed length at its word.
    std::vector<unsigned char> mended;
    if (cut_data) {
        mended.assign(data, data + size);
        const uint32_t there = static_cast<uint32_t>(size - cut_data - 4);
        for (int i = 0; i < 4; i++) mended[cut_data + i] = static_cast<unsigned char>((there >> (8 * i)) & 0xff);
        data = mended.data();
    }
    // SDL_mixer's loader also reads AIFF and Creative Voice files, but its
    // AIFF reader loops for ever on a damaged file: samples are WAV files.
    if (header == WaveHeader::NOT_WAVE) return nullptr;
    // These formats hold their samples plainly (or nearly): the file is as
    // large as what it decodes to.
    if (size > SoundBudget::MAX_SAMPLE_BYTES) {
        *refusal = TOO_LARGE;
        return nullptr;
    }
    if (size > static_cast<size_t>(INT32_MAX)) return nullptr;
    SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
    if (!rw) return nullptr;
    Mix_Chunk* chunk = Mix_LoadWAV_RW(rw, 1);
    if (!chunk) {
        *refusal = std::string("the sample loader refused it: ") + SDL_GetError();
        return nullptr;
    }
    // Converted to the device's rate and channels it may have grown.
    if (chunk->alen > SoundBudget::MAX_SAMPLE_BYTES) {
        Mix_FreeChunk(chunk);
        *refusal = TOO_LARGE;
        return nullptr;
    }
    return chunk;
}

}  // namespace sound
