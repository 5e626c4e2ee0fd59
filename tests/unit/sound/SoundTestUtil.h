// Helpers for the decoder tests: fixture files and a look at decoded PCM.
#ifndef MORVANE_TESTS_SOUND_SOUNDTESTUTIL_H
#define MORVANE_TESTS_SOUND_SOUNDTESTUTIL_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace soundtest {

inline std::vector<unsigned char> readFile(const std::string& path)
{
    std::vector<unsigned char> data;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        unsigned char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0) data.insert(data.end(), chunk, chunk + n);
        std::fclose(f);
    }
    return data;
}

inline std::string mp3Fixture(const std::string& name)
{
    return std::string(SOUND_FIXTURE_DIR) + "/" + name;
}

inline std::string oggFixture(const std::string& name)
{
    return std::string(OGG_FIXTURE_DIR) + "/" + name;
}

// One channel of 16-bit little-endian interleaved PCM.
inline std::vector<int> channel(const std::vector<unsigned char>& pcm, int channels, int which)
{
    std::vector<int> out;
    const size_t frame = static_cast<size_t>(channels) * 2;
    for (size_t i = 0; i + frame <= pcm.size(); i += frame) {
        const size_t p = i + static_cast<size_t>(which) * 2;
        out.push_back(static_cast<int16_t>(pcm[p] | (pcm[p + 1] << 8)));
    }
    return out;
}

// The middle four fifths, away from encoder ramps and padding.
inline std::vector<int> middle(const std::vector<int>& s)
{
    const size_t cut = s.size() / 10;
    return std::vector<int>(s.begin() + static_cast<long>(cut), s.end() - static_cast<long>(cut));
}

// Tone frequency from the rising zero crossings.
inline double frequency(const std::vector<int>& samples, double rate)
{
    const std::vector<int> s = middle(samples);
    long first = -1, last = -1, crossings = 0;
    for (size_t i = 1; i < s.size(); i++) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            if (first < 0) first = static_cast<long>(i);
            else crossings++;
            last = static_cast<long>(i);
        }
    }
    if (crossings == 0) return 0;
    return crossings * rate / static_cast<double>(last - first);
}

inline double rms(const std::vector<int>& samples)
{
    const std::vector<int> s = middle(samples);
    if (s.empty()) return 0;
    double sum = 0;
    for (int v : s) sum += static_cast<double>(v) * v;
    return std::sqrt(sum / static_cast<double>(s.size()));
}

// A sine of amplitude one half of full scale.
constexpr double TONE_RMS = 16383.0 / 1.41421356;

} // namespace soundtest

#endif
