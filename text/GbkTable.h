// The generated two-byte table behind the GBK encoding.
#pragma once

namespace gbk {

constexpr unsigned kFirstLead = 0x81, kLastLead = 0xFE;
constexpr unsigned kFirstTrail = 0x40, kLastTrail = 0xFE;
constexpr unsigned kLeadCount = kLastLead - kFirstLead + 1;
constexpr unsigned kTrailCount = kLastTrail - kFirstTrail + 1;
extern const unsigned short kTwoByteTable[kLeadCount * kTrailCount];

}  // namespace gbk
