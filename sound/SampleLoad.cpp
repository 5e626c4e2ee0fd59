#include "sound/SampleLoad.h"

#include "sound/SoundBudget.h"
#include "sound/WaveHeader.h"

#include <cstdint>

namespace sound {

namespace {

const char* const TOO_LARGE = "it decodes to more than the 64 MiB a sound may take";

}  // namespace

Mix_Chunk* loadSample(const unsigned char* data, size_t size, std::string* refusal)
{
    refusal->clear();
    if (!data || size == 0) return nullptr;
    WaveHeader header = checkWaveHeader(data, size, refusal);
    if (header == WaveHeader::BAD) return nullptr;
    if (header == WaveHeader::NOT_WAVE && !isOtherSampleFile(data, size)) return nullptr;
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
