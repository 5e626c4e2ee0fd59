// Writers for hand-made archives and encoders for the three entry codecs,
// used by the archive tests, the benchmarks and the fuzz seed generator.
#pragma once

#include "platform/FilePath.h"

#include <bzlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace archive_test {

using Bytes = std::vector<unsigned char>;

// MSB-first bit writer; the last byte is padded with zeros.
class BitWriter {
public:
    void put(unsigned int value, int bits)
    {
        for (int i = bits - 1; i >= 0; i--) {
            if (count_ == 0) out_.push_back(0);
            if ((value >> i) & 1) out_.back() |= static_cast<unsigned char>(0x80 >> count_);
            count_ = (count_ + 1) & 7;
        }
    }
    const Bytes& bytes() const { return out_; }

private:
    Bytes out_;
    int count_ = 0;
};

// Greedy LZSS encoder for the 256-byte window that starts zeroed with its
// write position at 239. A copy may read bytes it has itself just written,
// so overlapping matches are found too.
inline Bytes encodeLZSS(const Bytes& input)
{
    BitWriter bw;
    unsigned char window[256] = {};
    unsigned int w = 239;
    size_t i = 0;
    while (i < input.size()) {
        int best_len = 0, best_pos = 0;
        for (int p = 0; p < 256; p++) {
            int len = 0;
            while (len < 17 && i + static_cast<size_t>(len) < input.size()) {
                unsigned int at = static_cast<unsigned int>(p + len) & 255;
                unsigned int written = (at - w) & 255;  // how far into this copy `at` was written
                unsigned char v = written < static_cast<unsigned int>(len) ? input[i + written] : window[at];
                if (v != input[i + static_cast<size_t>(len)]) break;
                len++;
            }
            if (len > best_len) {
                best_len = len;
                best_pos = p;
            }
        }
        if (best_len >= 2) {
            bw.put(0, 1);
            bw.put(static_cast<unsigned int>(best_pos), 8);
            bw.put(static_cast<unsigned int>(best_len - 2), 4);
            for (int j = 0; j < best_len; j++) {
                window[w] = input[i + static_cast<size_t>(j)];
                w = (w + 1) & 255;
            }
            i += static_cast<size_t>(best_len);
        } else {
            bw.put(1, 1);
            bw.put(input[i], 8);
            window[w] = input[i];
            w = (w + 1) & 255;
            i++;
        }
    }
    return bw.bytes();
}

struct Picture {
    uint32_t width = 0, height = 0;
    Bytes rgb;  // top row first, 3 bytes per pixel: red, green, blue
    unsigned char at(uint32_t x, uint32_t y, int channel) const { return rgb[(size_t(y) * width + x) * 3 + channel]; }
};

// SPB stream (width, height, then the blue, green and red planes); each group
// takes the narrowest code that holds its differences.
inline Bytes encodeSPB(const Picture& pic)
{
    Bytes out = {static_cast<unsigned char>(pic.width >> 8), static_cast<unsigned char>(pic.width),
                 static_cast<unsigned char>(pic.height >> 8), static_cast<unsigned char>(pic.height)};
    BitWriter bw;
    const size_t count = size_t(pic.width) * pic.height;
    for (int plane = 0; plane < 3; plane++) {
        int channel = 2 - plane;
        std::vector<int> s;
        for (uint32_t y = 0; y < pic.height; y++)
            for (uint32_t k = 0; k < pic.width; k++)
                s.push_back(pic.at(y % 2 == 0 ? k : pic.width - 1 - k, y, channel));
        if (count == 0) {
            bw.put(0, 8);
            continue;
        }
        int cur = s[0];
        bw.put(static_cast<unsigned int>(cur), 8);
        for (size_t i = 1; i < count; i += 4) {
            unsigned int t[4];
            int c = cur;
            int m = 0;
            for (int j = 0; j < 4; j++) {
                int v = i + j < count ? s[i + j] : c;  // padding repeats the last value
                int d = ((v - c) % 256 + 256) % 256;
                if (d > 128) d -= 256;  // -127 .. 128
                t[j] = d > 0 ? unsigned(2 * d - 1) : unsigned(-2 * d);
                c = v;
                while (m < 8 && (t[j] >> m) != 0) m++;
            }
            if (m == 0) {
                bw.put(0, 3);
            } else if (m == 8) {
                bw.put(6, 3);
                for (int j = 0; j < 4; j++) bw.put(static_cast<unsigned int>(i + j < count ? s[i + j] : c), 8);
            } else {
                if (m <= 2) {
                    bw.put(7, 3);
                    bw.put(static_cast<unsigned int>(m - 1), 1);
                } else {
                    bw.put(static_cast<unsigned int>(m - 2), 3);
                }
                for (int j = 0; j < 4; j++) bw.put(t[j], m);
            }
            cur = c;
        }
    }
    out.insert(out.end(), bw.bytes().begin(), bw.bytes().end());
    return out;
}

// The BMP that the SPB decoder must produce for `pic`, built from the file
// format rather than from the decoder.
inline Bytes expectedBmp(const Picture& pic)
{
    size_t stride = pic.width * 3 + (pic.width & 3);
    size_t image = stride * pic.height;
    Bytes bmp(54 + image, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) bmp[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, static_cast<uint32_t>(bmp.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, pic.width);
    put32(22, pic.height);
    bmp[26] = 1;
    bmp[28] = 24;
    put32(34, static_cast<uint32_t>(image));
    for (uint32_t y = 0; y < pic.height; y++)
        for (uint32_t x = 0; x < pic.width; x++)
            for (int c = 0; c < 3; c++)
                bmp[54 + (pic.height - 1 - y) * stride + x * 3 + c] = pic.at(x, y, 2 - c);
    return bmp;
}

// NBZ data: the decoded length big-endian, then a bzip2 stream.
inline Bytes encodeNBZ(const Bytes& input)
{
    unsigned int size = static_cast<unsigned int>(input.size() + input.size() / 100 + 600);
    Bytes out(4 + size);
    BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data() + 4), &size,
                             const_cast<char*>(reinterpret_cast<const char*>(input.data())),
                             static_cast<unsigned int>(input.size()), 9, 0, 0);
    out.resize(4 + size);
    for (int i = 0; i < 4; i++) out[i] = static_cast<unsigned char>(input.size() >> (24 - 8 * i));
    return out;
}

struct Entry {
    std::string name;
    Bytes data;                 // stored bytes, before the key table is undone
    int compression_type = 0;   // NSA layouts only
    uint32_t decoded_length = 0;
    bool keep_raw = false;      // a bzip2 stream is never substituted (the length word is)
};

// Builds a SAR (archive_type 1) or NSA (2, 3, 4) file. With `inverse_key`
// every byte that the reader passes through the key table is written so that
// the table turns it back into the intended byte.
inline Bytes buildArchive(const std::vector<Entry>& entries, int archive_type,
                          const unsigned char* inverse_key = nullptr)
{
    auto enc = [&](unsigned char c) { return inverse_key ? inverse_key[c] : c; };
    bool nsa = archive_type > 1;
    int prefix = archive_type == 3 ? 1 : archive_type == 4 ? 2 : 0;

    Bytes header;
    auto put8 = [&](unsigned int v) { header.push_back(enc(static_cast<unsigned char>(v))); };
    auto put32 = [&](uint32_t v) {
        for (int i = 3; i >= 0; i--) put8((v >> (8 * i)) & 0xFF);
    };
    size_t header_size = static_cast<size_t>(prefix) + 6;
    for (const Entry& e : entries) header_size += e.name.size() + 1 + (nsa ? 13 : 8);

    for (int i = 0; i < prefix; i++) put8(0);
    put8((entries.size() >> 8) & 0xFF);
    put8(entries.size() & 0xFF);
    put32(static_cast<uint32_t>(header_size - static_cast<size_t>(prefix)));
    uint32_t offset = 0;
    for (const Entry& e : entries) {
        for (char c : e.name) put8(static_cast<unsigned char>(c));
        put8(0);
        if (nsa) put8(static_cast<unsigned int>(e.compression_type));
        put32(offset);
        put32(static_cast<uint32_t>(e.data.size()));
        if (nsa) put32(e.decoded_length ? e.decoded_length : static_cast<uint32_t>(e.data.size()));
        offset += static_cast<uint32_t>(e.data.size());
    }
    Bytes out = header;
    for (const Entry& e : entries)
        for (size_t i = 0; i < e.data.size(); i++)
            out.push_back(e.keep_raw && i >= 4 ? e.data[i] : enc(e.data[i]));
    return out;
}

inline void writeFile(const std::string& path, const Bytes& data)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
    // Tests put files in while a reader is open: seen at once only when told.
    platform::noteFileWritten(path.c_str());
}

inline Bytes textBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace archive_test
