// The three decoders of archive entries (NBZ, LZSS, SPB) and the sizes of
// what they produce.
#include "archive/Decoders.h"
#include "archive/DirectReader.h"

#include <bzlib.h>

#include <algorithm>
#include <cstring>

namespace {

// A picture up to this size is decoded even when its data ends early (the
// missing samples repeat the last ones); a larger one must bring at least
// the bits that its smallest possible coding takes.
constexpr uint64_t SPB_TRUSTED_BMP_SIZE = 16u << 20;

void putLittle32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

}  // namespace

// Reads just the 4 header bytes through the key table: one big-endian 32-bit length for NBZ, a
// 16-bit width and height for SPB. A damaged header gives 0, the length that stands for an absent
// resource.
unsigned int DirectReader::decodedLengthAt(int type, FILE* handle, uint64_t offset, uint64_t available,
                                           bool* damaged)
{
    *damaged = false;
    if (type != COMPRESSION_NBZ && type != COMPRESSION_SPB) return 0;

    off_t saved = ftello(handle);
    if (fseeko(handle, static_cast<off_t>(offset), SEEK_SET) != 0) {
        *damaged = true;
        return 0;
    }
    uint64_t length = 0;
    // Inside an archive, reading on past a shorter entry would take the next entry's bytes for its
    // header.
    if (available < 4) {
        *damaged = true;
    } else if (type == COMPRESSION_NBZ) {
        length = readLong(handle);
        if (length > MAX_DECODED_LENGTH) *damaged = true;
    } else {
        uint32_t width = readShort(handle);
        uint32_t height = readShort(handle);
        length = decoders::spbBmpSize(width, height);
        // For 4000x3000 the BMP takes 36,000,054 bytes, over the 16 MiB mark, so at least
        // 27,000,024 bits (3,375,003 bytes) must follow the 4 header bytes. The test for 4 bytes
        // above keeps available - 4 from wrapping.
        if (length > MAX_DECODED_LENGTH ||
            (length > SPB_TRUSTED_BMP_SIZE && (available - 4) * 8 < decoders::spbMinimumBits(width, height)))
            *damaged = true;
    }
    // readArchiveSub calls this while its cursor is part way through the header; without the old
    // position the cursor's next block would come from the entry's data.
    if (saved >= 0) fseeko(handle, saved, SEEK_SET);
    return *damaged ? 0 : static_cast<unsigned int>(length);
}

int DirectReader::getDecompressedFileLength(int type, FILE* handle, unsigned int offset)
{
    uint64_t size = fileSize(handle);
    uint64_t available = size > offset ? size - offset : 0;
    bool damaged;
    return static_cast<int>(decodedLengthAt(type, handle, offset, available, &damaged));
}

// The bzip2 library reads the stream from the FILE itself, so the key table reaches just the
// 4-byte length in front of it; hence the warning.
int DirectReader::decodeNBZ(FILE* handle, unsigned int offset, unsigned char* buffer, size_t capacity)
{
    if (key_table_enabled) std::fprintf(stderr, "may not decode NBZ with key_table enabled.\n");

    if (fseeko(handle, offset, SEEK_SET) != 0) return 0;
    size_t total = std::min<size_t>(readLong(handle), capacity);

    int err = BZ_OK;
    BZFILE* bz = BZ2_bzReadOpen(&err, handle, 0, 0, nullptr, 0);
    if (!bz || err != BZ_OK) {
        if (bz) BZ2_bzReadClose(&err, bz);
        return 0;
    }
    size_t remaining = total;
    while (remaining != 0) {
        int want = static_cast<int>(std::min<size_t>(remaining, 4096));
        int got = BZ2_bzRead(&err, bz, buffer, want);
        // The last block arrives together with BZ_STREAM_END, so it must be counted before the
        // loop leaves on any status but BZ_OK. A broken stream ends the loop too, and the caller
        // gets the bytes decoded so far.
        if ((err == BZ_OK || err == BZ_STREAM_END) && got > 0 && got <= want) {
            buffer += got;
            remaining -= static_cast<size_t>(got);
        }
        if (err != BZ_OK) break;
    }
    int close_err;
    if (err == BZ_STREAM_END) {
        void* unused;
        int num_unused;
        BZ2_bzReadGetUnused(&close_err, bz, &unused, &num_unused);
    }
    // Closes just the bzip2 state; the FILE stays open and belongs to the caller.
    BZ2_bzReadClose(&close_err, bz);
    return static_cast<int>(total - remaining);
}

int DirectReader::decodeLZSS(ArchiveInfo* info, int index, unsigned char* buffer, size_t capacity)
{
    if (!info || !info->file_handle || index < 0 || index >= static_cast<int>(info->entries.size())) return 0;
    const ArchiveEntry& entry = info->entries[index];
    FILE* handle = info->file_handle;

    resetBitReader(entry.length);
    if (fseeko(handle, entry.offset, SEEK_SET) != 0) return 0;

    // The whole window starts zeroed, so that early copies from any position
    // give the same bytes every time.
    unsigned char* window = decode_buffer.data();
    std::memset(window, 0, 256);
    // Copy positions are absolute places in the window, so this start is part of the format: the
    // first literal lands at 239, and a copy from 239 repeats it.
    unsigned int w = 239;
    // A copy may run past the decoded length; it is cut there, as the
    // caller's buffer ends there.
    size_t limit = std::min<size_t>(entry.decoded_length, capacity);
    size_t produced = 0;
    while (produced < limit) {
        int flag = getbit(handle, 1);
        if (flag < 0) break;
        if (flag) {
            int v = getbit(handle, 8);
            if (v < 0) break;
            buffer[produced++] = static_cast<unsigned char>(v);
            window[w] = static_cast<unsigned char>(v);
            w = (w + 1) & 0xFF;
        } else {
            int p = getbit(handle, 8);
            if (p < 0) break;
            int c = getbit(handle, 4);
            if (c < 0) break;
            size_t n = std::min<size_t>(static_cast<size_t>(c) + 2, limit - produced);
            // Goes byte by byte, since a copy may read what it has just written: after a first
            // literal A at 239, p = 239 and c = 3 give n = 5 and five more A's.
            for (size_t j = 0; j < n; j++) {
                unsigned char v = window[(p + j) & 0xFF];
                buffer[produced++] = v;
                window[w] = v;
                w = (w + 1) & 0xFF;
            }
        }
    }
    return static_cast<int>(produced);
}

int DirectReader::decodeSPB(FILE* handle, unsigned int offset, unsigned char* buffer, size_t capacity,
                            uint64_t stored_length)
{
    // The 4 bytes of width and height are read straight from the file, so they are taken off what
    // the bit reader may use.
    resetBitReader(stored_length > 4 ? stored_length - 4 : 0);
    if (fseeko(handle, offset, SEEK_SET) != 0) return 0;
    uint32_t width = readShort(handle);
    uint32_t height = readShort(handle);

    uint64_t total = decoders::spbBmpSize(width, height);
    if (total > capacity || total > MAX_DECODED_LENGTH) {
        std::fprintf(stderr, "SPB picture of %ux%u does not fit its buffer, ignored\n", width, height);
        return 0;
    }
    // 3 * width + (width & 3) is a multiple of 4: width 5 gives 15 + 1 = 16.
    size_t stride = static_cast<size_t>(decoders::spbStride(width));
    size_t image_size = stride * height;

    std::memset(buffer, 0, static_cast<size_t>(total));
    buffer[0] = 'B';
    buffer[1] = 'M';
    putLittle32(buffer + 2, static_cast<uint32_t>(total));
    putLittle32(buffer + 10, 54);
    putLittle32(buffer + 14, 40);
    putLittle32(buffer + 18, width);
    putLittle32(buffer + 22, height);
    buffer[26] = 1;
    buffer[28] = 24;
    putLittle32(buffer + 34, static_cast<uint32_t>(image_size));

    size_t count = size_t(width) * height;
    // Groups are 4 samples long, so the last one may spill 3 samples over.
    if (decode_buffer.size() < count + 4) decode_buffer.assign(count + 4, 0);
    unsigned char* samples = decode_buffer.data();

    for (int plane = 0; plane < 3; plane++) {
        // The current value wraps modulo 256; a read past the end (-1) so
        // becomes 255 as a raw sample and leaves it unchanged as a difference.
        int c = getbit(handle, 8) & 0xFF;
        samples[0] = static_cast<unsigned char>(c);
        for (size_t i = 1; i < count; i += 4) {
            int code = getbit(handle, 3);
            unsigned char* group = samples + i;
            if (code == 0) {
                std::memset(group, c, 4);
                continue;
            }
            // Codes 1 to 6 mean widths 3 to 8, and code 7 takes one more bit for width 1 or 2.
            // Once the data has run out, code is -1, which gives width 1 and then t = -1, whose
            // step (-1 >> 1) + 1 is 0.
            int m = code == 7 ? getbit(handle, 1) + 1 : code + 2;
            if (m == 8) {
                for (int j = 0; j < 4; j++) {
                    c = getbit(handle, 8) & 0xFF;
                    group[j] = static_cast<unsigned char>(c);
                }
            } else {
                for (int j = 0; j < 4; j++) {
                    int t = getbit(handle, m);
                    // Odd values step up and even ones down: t = 1, 2, 3, 4 give +1, -1, +2, -2,
                    // so 3 bits cover -3 to +4.
                    if (t & 1)
                        c += (t >> 1) + 1;
                    else
                        c -= t >> 1;
                    c &= 0xFF;
                    group[j] = static_cast<unsigned char>(c);
                }
            }
        }

        // The samples run serpentine from the top row; BMP rows run bottom-up.
        const unsigned char* s = samples;
        for (uint32_t y = 0; y < height; y++, s += width) {
            // With 5x2 pixels and stride 16, y = 0 starts at byte 54 + 16 = 70 and y = 1 at 54,
            // where s[0] goes to the rightmost pixel, 12 bytes in. Adding plane picks the blue,
            // green or red byte.
            unsigned char* row = buffer + 54 + stride * (height - 1 - y) + plane;
            if (y % 2 == 0) {
                for (uint32_t x = 0; x < width; x++) row[3 * x] = s[x];
            } else {
                for (uint32_t x = 0; x < width; x++) row[3 * (width - 1 - x)] = s[x];
            }
        }
    }
    return static_cast<int>(total);
}
