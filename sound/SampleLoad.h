// A sound file's bytes made into a mixer sample, with the checks that keep
// hostile files away from SDL's loader: the WAV header first, then the
// size a decoded sample may take. Only RIFF WAVE files are samples.
#pragma once

#include <SDL/SDL_mixer.h>

#include <cstddef>
#include <string>

namespace sound {

// The sample, or null. Null with `refusal` empty: the bytes are no sample
// file (another decoder may know them); null with `refusal` set: a sample
// file that must not be played, and why, for the one line the caller
// prints.
Mix_Chunk* loadSample(const unsigned char* data, size_t size, std::string* refusal);

}  // namespace sound
