// A number in the encoding's full-width digits, as display text shows a
// variable: a minus sign where it is negative, then every digit, two bytes
// each, and a NUL. Inline: display text formats one for every "%n" it reads.
#pragma once

#include "text/Encoding.h"

#include <cstring>

// Writes at most 23 bytes; returns how many of them come before the NUL.
__attribute__((always_inline)) inline int fullWidthNumber(char* out, int value, const Encoding& encoding)
{
    const char* const digits = encoding.fullWidthDigit(0);
    char* o = out;
    // |INT_MIN| does not fit an int.
    unsigned magnitude = static_cast<unsigned>(value);
    if (value < 0) {
        const char* const minus = encoding.fullWidthMinus();
        *o++ = minus[0];
        *o++ = minus[1];
        magnitude = 0u - magnitude;
    }
    if (magnitude < 10) {
        // One digit: the common value of a counter or a flag.
        std::memcpy(o, digits + 2 * magnitude, 2);
        o[2] = '\0';
        return static_cast<int>(o + 2 - out);
    }
    int n = 1;
    for (unsigned rest = magnitude; rest >= 10; rest /= 10) n++;
    // The digits from the last one back.
    char* const end = o + 2 * n;
    for (char* d = end; d != o; magnitude /= 10) {
        d -= 2;
        std::memcpy(d, digits + 2 * (magnitude % 10), 2);
    }
    o = end;
    *o = '\0';
    return static_cast<int>(o - out);
}
