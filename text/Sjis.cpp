#include "text/Sjis.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "text/Encoding.h"
#include "text/SjisTable.h"

namespace sjis {

unsigned short toUtf16(unsigned short code)
{
    if (code < 0x100) {
        // Half-width katakana sit at U+FF60..U+FF9F; other single bytes keep their value.
        if (code >= 0xA0 && code <= 0xDF) return static_cast<unsigned short>(code + 0xFEC0);
        return code;
    }
    if (code < kTableFirst || code > kTableLast) return 0;
    return kTwoByteTable[code - kTableFirst];
}

namespace {

// Reverse pairs (UTF-16, Shift_JIS) sorted by UTF-16; the lowest Shift_JIS
// code wins where several name the same character.
const std::vector<std::pair<unsigned short, unsigned short>>& reverseTable()
{
    static std::vector<std::pair<unsigned short, unsigned short>> table;
    static std::once_flag once;
    std::call_once(once, [] {
        for (unsigned code = kTableLast; code >= kTableFirst; --code) {
            unsigned short ucs = kTwoByteTable[code - kTableFirst];
            if (ucs != 0 && ucs != 0xFFFF) table.emplace_back(ucs, static_cast<unsigned short>(code));
        }
        std::stable_sort(table.begin(), table.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        // After a stable sort of a list built from the highest code down, the
        // last pair of each run holds the lowest code: keep that one.
        std::vector<std::pair<unsigned short, unsigned short>> unique;
        for (size_t i = 0; i < table.size(); ++i) {
            if (i + 1 < table.size() && table[i + 1].first == table[i].first) continue;
            unique.push_back(table[i]);
        }
        table.swap(unique);
    });
    return table;
}

}  // namespace

unsigned short fromUtf16(unsigned short ucs)
{
    if (ucs < 0x80) return ucs;
    if (ucs >= 0xFF60 && ucs <= 0xFF9F) return static_cast<unsigned short>(ucs - 0xFEC0);
    const auto& table = reverseTable();
    auto it = std::lower_bound(table.begin(), table.end(), ucs,
                               [](const auto& pair, unsigned short key) { return pair.first < key; });
    if (it == table.end() || it->first != ucs) return 0;
    return it->second;
}

std::string toUtf8(const char* text, bool* ok)
{
    // The conversion loop is the encoding object's, for either encoding.
    return Encoding::shiftJis().toUtf8(text, ok);
}

}  // namespace sjis
