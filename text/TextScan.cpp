/*
 * Finds delimiters by stepping through the bytes in the current encoding, passing over the second
 * byte of a two-byte character so that one equal to `]` or `/` does not end a tag or piece early.
 */
#include "text/TextScan.h"

#include "text/Encoding.h"

namespace textscan {

namespace {

bool atEnd(unsigned char c) { return c == '\0' || c == '\n'; }

}  // namespace

bool findNameTag(const char* s, bool zenkakko, int* begin, int* length, int* end)
{
    const unsigned char* t = reinterpret_cast<const unsigned char*>(s);
    int i;
    if (t[0] == '[')
        i = 1;
    else if (zenkakko && t[0] == 0x81 && t[1] == 0x79)
        i = 2;
    else
        return false;
    const int from = i;
    while (!atEnd(t[i])) {
        // For `[ab]c` this is reached at i = 3, giving begin 1, length 2 and end 4.
        if (t[i] == ']') {
            *begin = from;
            *length = i - from;
            *end = i + 1;
            return true;
        }
        if (zenkakko && t[i] == 0x81 && t[i + 1] == 0x7A) {
            *begin = from;
            *length = i - from;
            *end = i + 2;
            return true;
        }
        // A lead byte before the line end stands alone.
        i += (Encoding::current().isLeadByte(t[i]) && !atEnd(t[i + 1])) ? 2 : 1;
    }
    // Unclosed on this line: the outputs are left untouched.
    return false;
}

// The `/` is not counted, so `ab/c` gives 2, and an empty piece or the end of the string gives 0.
int tagPieceLength(const char* p)
{
    const unsigned char* t = reinterpret_cast<const unsigned char*>(p);
    int i = 0;
    const Encoding& encoding = Encoding::current();
    while (t[i] && t[i] != '/') i += (encoding.isLeadByte(t[i]) && t[i + 1]) ? 2 : 1;
    return i;
}

}  // namespace textscan
