// Layout arithmetic on values that scripts and save files set freely: the
// sums and products are formed in 128 bits (a product of two ints and a
// count still fits) and pinned to the int range, so a wild window size gives
// a wild but defined position instead of overflow.
#pragma once

#include <climits>

namespace text_math {

typedef __int128 wide;

inline int saturate(wide v)
{
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace text_math
