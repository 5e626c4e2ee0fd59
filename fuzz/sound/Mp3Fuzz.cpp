// Plays arbitrary bytes as MP3 music through the mixer-facing interface.
#include "sound/Mp3Stream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 20)) return 0;
    // The device rates the converter meets most: none, upward, downward.
    const int rates[] = { 44100, 22050, 48000, 11025 };
    MAD_WRAPPER* mad = MAD_WRAPPER_new_rwops(SDL_RWFromConstMem(data, static_cast<int>(size)), rates[size % 4],
                                             size % 5 == 0 ? 1 : 2);
    if (!mad) return 0;
    MAD_WRAPPER_setvolume(mad, static_cast<int>(size % 101));
    MAD_WRAPPER_play(mad);
    // Odd and large buffer sizes as well as the mixer's usual one.
    const int lengths[] = { 16384, 1001, 70000 };
    const int len = lengths[size % 3];
    std::vector<Uint8> buffer(static_cast<size_t>(len));
    for (int calls = 0; calls < 4000; calls++) {
        if (MAD_WRAPPER_playAudio(mad, buffer.data(), len) <= 0) break;
    }
    MAD_WRAPPER_delete(mad);
    return 0;
}
