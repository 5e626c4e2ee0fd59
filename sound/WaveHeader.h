// The header of a RIFF WAVE file, checked before the mixer's loader sees
// it: SDL's converter crashes on a rate or a channel count of 0, and its
// reader walks past a cut "fmt " chunk. A sound file is outside input.
#pragma once

#include <cstddef>
#include <string>

namespace sound {

enum class WaveHeader {
    NOT_WAVE,  // no RIFF WAVE file: for the other loaders
    GOOD,      // a header the loader can take
    BAD,       // a RIFF WAVE file with a header that must not reach it
};

// `why` receives the reason for BAD.
WaveHeader checkWaveHeader(const unsigned char* data, size_t size, std::string* why);

// The other files SDL_mixer's sample loader takes, told by their start:
// AIFF ("FORM"…"AIFF"/"AIFC") and Creative Voice files. Too short a file of
// either kind is no file of it.
bool isOtherSampleFile(const unsigned char* data, size_t size);

}  // namespace sound
