// The generated two-byte table behind sjis::toUtf16.
#pragma once

namespace sjis {

constexpr unsigned kTableFirst = 0x8140;
constexpr unsigned kTableLast = 0xFCFC;
extern const unsigned short kTwoByteTable[kTableLast - kTableFirst + 1];

}  // namespace sjis
