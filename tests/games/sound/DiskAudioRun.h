// Running the morvane binary with SDL's disk audio driver, so that what the
// mixer produced can be read back as 16-bit stereo samples at MIX_RATE, and
// the sounds such a test plays.
#pragma once

#include "tests/support/GameHarness.h"

#include <cstdint>
#include <string>
#include <vector>

namespace soundgame {

// The engine's device rate. The disk driver writes what the mixer made only
// at a rate the SDL beneath needs no conversion for (sdl12-compat resamples
// a 22050 Hz device to 44100 Hz on its way out).
constexpr int MIX_RATE = 44100;

struct DiskRun {
    gametest::RunResult run;
    std::vector<int> left, right;  // the mix, channel by channel
    std::string describe() const { return run.describe(); }
};

// `audio_driver` is set as SDL_AUDIODRIVER; with "disk" the mix is read back.
DiskRun runWithDiskAudio(const gametest::GameDir& game, int timeout_ms = 60000, const char* audio_driver = "disk");

// A 16-bit PCM WAV file.
std::string wavFile(int rate, int channels, const std::vector<int16_t>& interleaved);
// `frames` stereo frames at MIX_RATE, every sample `value`: the mixer's own
// format, so that the samples reach the output unchanged but for volume.
std::string constantWav(int16_t value, int frames);

std::string readFixture(const std::string& path);

// The longest stretch of consecutive samples equal to `value`, and all of them.
long longestRun(const std::vector<int>& s, int value);
long countOf(const std::vector<int>& s, int value);
// Samples that are not silence.
long countNonZero(const std::vector<int>& s);
int peak(const std::vector<int>& s);
// The peak of each stretch of sound in `s`, in order; stretches are apart by
// at least `gap` silent samples. Unlike halves of the mix, these do not move
// when a loaded machine starts the music late or ends the run late.
std::vector<int> stretchPeaks(const std::vector<int>& s, size_t gap);
// Index of the first sample equal to `value`, -1 when none.
long firstIndexOf(const std::vector<int>& s, int value);

}  // namespace soundgame
