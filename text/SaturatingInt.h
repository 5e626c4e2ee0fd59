// Layout arithmetic on values that scripts and save files set freely: the
// sums and products are formed in 64 bits and pinned to the int range, so a
// wild window size gives a wild but defined position instead of overflow.
#pragma once

#include <climits>

namespace text_math {

inline int saturate(long long v)
{
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace text_math
