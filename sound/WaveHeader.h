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

// `why` receives the reason for BAD. For GOOD, `cut_data`, when given,
// receives the offset of the data chunk's length field when the chunk claims
// more bytes than the file holds (0 when it does not): SDL's loader would
// allocate what it claims.
WaveHeader checkWaveHeader(const unsigned char* data, size_t size, std::string* why, size_t* cut_data = nullptr);

}  // namespace sound
