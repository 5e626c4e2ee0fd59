/*
 * Keeps a running byte total of the samples held per channel, and names the longest-held other
 * sample when a new one would pass the limit.
 */
#include "sound/SoundBudget.h"

void SoundBudget::hold(int channel, size_t bytes)
{
    if (channel < 0 || static_cast<size_t>(channel) >= held_.size()) return;
    Held& h = held_[static_cast<size_t>(channel)];
    total_ -= h.bytes;
    h.bytes = bytes;
    h.since = ++clock_;
    total_ += bytes;
}

int SoundBudget::channelToDrop(int channel, size_t bytes) const
{
    size_t kept = total_;
    if (channel >= 0 && static_cast<size_t>(channel) < held_.size()) kept -= held_[static_cast<size_t>(channel)].bytes;
    // A sample larger than the whole limit also gets -1, since dropping the others could not make
    // it fit.
    if (bytes > total_limit_ || kept + bytes <= total_limit_) return -1;
    int oldest = -1;
    for (size_t i = 0; i < held_.size(); i++) {
        if (static_cast<int>(i) == channel || held_[i].bytes == 0) continue;
        if (oldest < 0 || held_[i].since < held_[static_cast<size_t>(oldest)].since) oldest = static_cast<int>(i);
    }
    return oldest;
}
