// Limits on decoded sound held in memory. A tiny compressed archive entry
// can decode to hundreds of megabytes, and a script can put one on every
// channel: one decoded sample is held only up to MAX_SAMPLE_BYTES, and all
// the channels' samples together up to TOTAL_BYTES, past which the oldest
// sample on another channel makes room. Music streamed from its file is not
// decoded ahead and counts for nothing here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class SoundBudget {
public:
    static const size_t MAX_SAMPLE_BYTES = size_t(64) << 20;
    static const size_t TOTAL_BYTES = size_t(256) << 20;

    explicit SoundBudget(int channels, size_t total = TOTAL_BYTES)
        : held_(static_cast<size_t>(channels)), total_limit_(total)
    {
    }

    // `channel` now holds a sample of `bytes` (0 when it holds none).
    void hold(int channel, size_t bytes);
    void release(int channel) { hold(channel, 0); }

    // The channel whose sample must go before `bytes` more can be held on
    // `channel` (whose own sample is replaced), the one held longest; -1
    // when they fit (or when nothing else could be dropped).
    int channelToDrop(int channel, size_t bytes) const;

    size_t total() const { return total_; }

private:
    struct Held {
        size_t bytes = 0;
        uint64_t since = 0;  // order of holding
    };
    std::vector<Held> held_;
    size_t total_limit_;
    size_t total_ = 0;
    uint64_t clock_ = 0;
};
