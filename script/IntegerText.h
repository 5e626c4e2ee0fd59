// A number in the encoding's full-width digits, as display text shows a
// variable: a minus sign where it is negative, then every digit, two bytes
// each, and a NUL. Inline: display text formats one for every "%n" it reads.
#pragma once

#include "text/Encoding.h"

// Writes at most 23 bytes; returns how many of them come before the NUL.
inline int fullWidthNumber(char* out, int value, const Encoding& encoding)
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
    char reversed[10];
    int n = 0;
    do {
        reversed[n++] = static_cast<char>(magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    while (n > 0) {
        const char* const digit = digits + 2 * reversed[--n];
        *o++ = digit[0];
        *o++ = digit[1];
    }
    *o = '\0';
    return static_cast<int>(o - out);
}
