/*
 * Decodes the plain kind of PNG (8-bit RGB or RGBA, not interlaced) straight into a 32-bit surface
 * and returns null for anything else, whether damaged or merely of another kind. The chunks are
 * walked and their checksums verified first, while the places of the image data are collected. The
 * data is then inflated in one call into a buffer of the exact size, and each row is unfiltered in
 * place and packed into pixels. Rows must go from top to bottom, because a filter may refer to the
 * finished row above.
 */
#include "graphics/PngDirect.h"

#include <libdeflate.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Each byte is widened before the shift; as a plain int, a first byte of 0x80 or more would be
// shifted into the sign bit.
uint32_t be32(const Uint8* p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

bool isType(const Uint8* p, const char* name) { return std::memcmp(p, name, 4) == 0; }

// Picks the neighbour (a left, b above, c above left) nearest to a + b - c, with ties going to a,
// then b. For a = 50, b = 60, c = 40 the estimate is 70, the distances are 20, 10 and 30, and b is
// returned. The estimate can leave 0-255, hence the ints.
inline int paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// One row's filter undone in place: `row` holds the filtered bytes, `prior`
// the previous row's unfiltered ones (zeros above the first row).
template <int BPP>
bool unfilter(int type, Uint8* row, const Uint8* prior, size_t n)
{
    switch (type) {
    case 0:
        return true;
    case 1:
        // Must run upwards: row[i - BPP] has to be unfiltered already. The first pixel has no left
        // neighbour and stays as it is.
        for (size_t i = BPP; i < n; i++) row[i] = static_cast<Uint8>(row[i] + row[i - BPP]);
        return true;
    case 2:
        for (size_t i = 0; i < n; i++) row[i] = static_cast<Uint8>(row[i] + prior[i]);
        return true;
    case 3:
        for (size_t i = 0; i < BPP && i < n; i++) row[i] = static_cast<Uint8>(row[i] + (prior[i] >> 1));
        // The sum is taken as an int before halving, so 200 and 100 give 150 with no carry lost.
        for (size_t i = BPP; i < n; i++) row[i] = static_cast<Uint8>(row[i] + ((row[i - BPP] + prior[i]) >> 1));
        return true;
    case 4:
        // With left and upper left both taken as 0, paeth would return the byte above, so it is
        // added directly.
        for (size_t i = 0; i < BPP && i < n; i++) row[i] = static_cast<Uint8>(row[i] + prior[i]);
        for (size_t i = BPP; i < n; i++)
            row[i] = static_cast<Uint8>(row[i] + paeth(row[i - BPP], prior[i], prior[i - BPP]));
        return true;
    default:
        return false;
    }
}

// Lets unique_ptr release the libdeflate handle on every return path.
struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

}  // namespace

SDL_Surface* decodePngDirect(const Uint8* bytes, size_t length, bool* has_alpha)
{
    static const Uint8 signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // 25 bytes is a whole IHDR chunk: length 4, type 4, body 13, checksum 4.
    if (!bytes || length < 8 + 25 || std::memcmp(bytes, signature, 8) != 0) return nullptr;

    uint32_t width = 0, height = 0;
    int channels = 0;
    std::vector<std::pair<const Uint8*, size_t>> data;
    bool header = false, ended = false, data_done = false;
    size_t at = 8;
    while (!ended) {
        if (length - at < 12) return nullptr;
        const size_t n = be32(bytes + at);
        // Compared by subtraction, so a huge stated length cannot wrap round. It also keeps at
        // from passing length, which the subtraction at the top of the loop depends on.
        if (n > length - at - 12) return nullptr;
        const Uint8* type = bytes + at + 4;
        const Uint8* body = type + 4;
        // The checksum covers the type and the body but not the length field, and is stored right
        // after the body.
        if (libdeflate_crc32(0, type, n + 4) != be32(body + n)) return nullptr;
        if (!header) {
            // The header comes first: 8 bits a sample, RGB or RGBA, the one
            // compression and filter method, no interlacing.
            if (!isType(type, "IHDR") || n != 13) return nullptr;
            width = be32(body);
            height = be32(body + 4);
            // The upper limit keeps both values within int for the casts at SDL_CreateRGBSurface.
            if (width == 0 || height == 0 || width > 0x7fffffff || height > 0x7fffffff) return nullptr;
            if (body[8] != 8 || (body[9] != 2 && body[9] != 6) || body[10] || body[11] || body[12]) return nullptr;
            channels = body[9] == 6 ? 4 : 3;
            header = true;
        }
        else if (isType(type, "IDAT")) {
            // The image data is one run of chunks.
            if (data_done) return nullptr;
            // Only pointers into the caller's bytes are kept here; nothing is copied unless there
            // are several chunks to join.
            data.emplace_back(body, n);
        }
        else {
            if (!data.empty()) data_done = true;
            if (isType(type, "IEND")) {
                // Ends the walk, so bytes after IEND are not looked at.
                ended = true;
            }
            else if (isType(type, "IHDR") || isType(type, "PLTE") || isType(type, "tRNS") || !(type[0] & 0x20)) {
                // A second header, a palette, transparency, or a chunk
                // that must be understood: not this way.
                return nullptr;
            }
        }
        // Chunks whose type starts with a lower-case letter (bit 0x20 set, as in gAMA) are
        // optional and get skipped here without effect. tRNS is lower-case too, but is refused by
        // name because it would change the pixels.
        at += n + 12;
    }
    if (data.empty()) return nullptr;

    // One zlib stream over all the data chunks.
    std::vector<Uint8> joined;
    const Uint8* stream = data[0].first;
    size_t stream_bytes = data[0].second;
    if (data.size() > 1) {
        size_t total = 0;
        for (const auto& d : data) total += d.second;
        joined.reserve(total);
        for (const auto& d : data) joined.insert(joined.end(), d.first, d.first + d.second);
        stream = joined.data();
        stream_bytes = joined.size();
    }
    const size_t row_bytes = static_cast<size_t>(width) * channels;
    // Each row is preceded by one filter byte: a 2x2 RGB picture needs (6 + 1) * 2 = 14 bytes.
    const size_t raw_bytes = (row_bytes + 1) * height;
    std::unique_ptr<Uint8[]> raw(new (std::nothrow) Uint8[raw_bytes]);
    if (!raw) return nullptr;
    std::unique_ptr<libdeflate_decompressor, DecompressorFree> inflater(libdeflate_alloc_decompressor());
    if (!inflater) return nullptr;
    // Both counts must match exactly. The buffer is not cleared beforehand, so a stream that made
    // fewer bytes would leave rows of undefined content.
    size_t used = 0, made = 0;
    if (libdeflate_zlib_decompress_ex(inflater.get(), stream, stream_bytes, raw.get(), raw_bytes, &used, &made) !=
            LIBDEFLATE_SUCCESS ||
        used != stream_bytes || made != raw_bytes)
        return nullptr;

    SDL_Surface* picture = SDL_CreateRGBSurface(SDL_SWSURFACE, static_cast<int>(width), static_cast<int>(height), 32,
                                                0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000);
    if (!picture) return nullptr;
    // Stands in for the row above the first one, which the filters take as zeros.
    std::vector<Uint8> zeros(row_bytes, 0);
    const Uint8* prior = zeros.data();
    for (uint32_t y = 0; y < height; y++) {
        Uint8* line = raw.get() + static_cast<size_t>(y) * (row_bytes + 1);
        Uint8* row = line + 1;
        const bool ok =
            channels == 4 ? unfilter<4>(line[0], row, prior, row_bytes) : unfilter<3>(line[0], row, prior, row_bytes);
        if (!ok) {
            // The surface is the one resource here without an owner that frees it.
            SDL_FreeSurface(picture);
            return nullptr;
        }
        auto* out = reinterpret_cast<Uint32*>(static_cast<Uint8*>(picture->pixels) + static_cast<size_t>(y) * picture->pitch);
        if (channels == 4) {
            for (uint32_t x = 0; x < width; x++) {
                const Uint8* p = row + 4 * static_cast<size_t>(x);
                // File order R, G, B, A becomes ARGB: bytes 10 20 30 80 (hex) give 0x80102030.
                out[x] = (Uint32)p[3] << 24 | (Uint32)p[0] << 16 | (Uint32)p[1] << 8 | p[2];
            }
        }
        else {
            for (uint32_t x = 0; x < width; x++) {
                const Uint8* p = row + 3 * static_cast<size_t>(x);
                out[x] = 0xff000000u | (Uint32)p[0] << 16 | (Uint32)p[1] << 8 | p[2];
            }
        }
        // Points into raw, where the row is now unfiltered, as the next row's filter needs it.
        prior = row;
    }
    if (has_alpha) *has_alpha = channels == 4;
    return picture;
}
