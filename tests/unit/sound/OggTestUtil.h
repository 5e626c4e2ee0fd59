// Ogg page surgery for the decoder tests: find pages, patch fields, fix CRCs.
#ifndef MORVANE_TESTS_SOUND_OGGTESTUTIL_H
#define MORVANE_TESTS_SOUND_OGGTESTUTIL_H

#include <cstdint>
#include <cstring>
#include <vector>

namespace soundtest {

// Positions are offsets into the data, not pointers, so they survive a reallocation of the vector
// but not an insertion or removal of bytes before them.
struct OggPage {
    size_t offset;
    size_t header_length;  // 27 + segment table
    size_t length;         // header and body
};

inline std::vector<OggPage> oggPages(const std::vector<unsigned char>& d)
{
    std::vector<OggPage> pages;
    size_t p = 0;
    while (p + 27 <= d.size() && std::memcmp(&d[p], "OggS", 4) == 0) {
        const size_t segments = d[p + 26];
        if (p + 27 + segments > d.size()) break;
        size_t body = 0;
        // The body length is the sum of the segment table: entries 255 and 10 give a body of 265
        // bytes, a header of 29 and a page of 294.
        for (size_t i = 0; i < segments; i++) body += d[p + 27 + i];
        pages.push_back({ p, 27 + segments, 27 + segments + body });
        p += 27 + segments + body;
    }
    return pages;
}

// The whole page must lie within d. Call it after every other change to the page, since the
// checksum covers header and body.
inline void fixCrc(std::vector<unsigned char>& d, const OggPage& page)
{
    unsigned char* p = &d[page.offset];
    // The checksum is taken with its own field, bytes 22 to 25, set to zero.
    std::memset(p + 22, 0, 4);
    uint32_t crc = 0;
    for (size_t i = 0; i < page.length; i++) {
        crc ^= static_cast<uint32_t>(p[i]) << 24;
        // Ogg's CRC runs from the highest bit down, starts at 0 and has no final inversion, so
        // zlib's crc32 would give another value.
        for (int b = 0; b < 8; b++) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    for (int i = 0; i < 4; i++) p[22 + i] = static_cast<unsigned char>(crc >> (8 * i));
}

inline void put32le(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; i++) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

inline void put64le(unsigned char* p, uint64_t v)
{
    for (int i = 0; i < 8; i++) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// The identification header is alone on the first page: packet type, "vorbis",
// version (4), channels (1), rate (4). A negative value keeps the field.
inline void patchIdentification(std::vector<unsigned char>& d, int channels, int64_t rate)
{
    const OggPage first = oggPages(d).at(0);
    unsigned char* packet = &d[first.offset + first.header_length];
    if (channels >= 0) packet[11] = static_cast<unsigned char>(channels);
    if (rate >= 0) put32le(packet + 12, static_cast<uint32_t>(rate));
    fixCrc(d, first);
}

inline void patchLastGranule(std::vector<unsigned char>& d, uint64_t granule)
{
    // There must be at least one page, as back() on an empty vector is undefined.
    const OggPage last = oggPages(d).back();
    // The granule position takes bytes 6 to 13 of the page header.
    put64le(&d[last.offset + 6], granule);
    fixCrc(d, last);
}

} // namespace soundtest

#endif
