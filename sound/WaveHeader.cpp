/*
 * Decides from the chunk headers alone whether the bytes are a WAVE file fit for decoding. The
 * walk starts behind the 12-byte RIFF header, checks each format chunk it meets and ends at the
 * first data chunk. Bytes of another kind are told apart from a damaged or unsupported WAVE file,
 * for which a reason is given.
 */
#include "sound/WaveHeader.h"

#include <cstdint>
#include <cstring>

namespace sound {

namespace {

// Each byte is widened before its shift, so the top one can't reach the sign bit of an int. The
// bytes 44 AC 00 00 (hex) give 44100.
uint32_t le32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

unsigned le16(const unsigned char* p) { return static_cast<unsigned>(p[0]) | static_cast<unsigned>(p[1]) << 8; }

const unsigned FORMAT_PCM = 1;
const unsigned FORMAT_MS_ADPCM = 2;
const unsigned FORMAT_IEEE_FLOAT = 3;
const unsigned FORMAT_ALAW = 6;
const unsigned FORMAT_MULAW = 7;
const unsigned FORMAT_IMA_ADPCM = 0x11;
const unsigned FORMAT_EXTENSIBLE = 0xFFFE;

// Beyond what any sound card plays; SDL takes up to 8 channels.
const unsigned MAX_CHANNELS = 8;
const uint32_t MAX_RATE = 384000;

// Lets a check store its reason and return in one statement; a caller that wants no reason passes
// null.
WaveHeader bad(std::string* why, const char* reason)
{
    if (why) *why = reason;
    return WaveHeader::BAD;
}

bool sampleBitsFit(unsigned format, unsigned bits)
{
    switch (format) {
    case FORMAT_PCM: return bits == 8 || bits == 16 || bits == 24 || bits == 32;
    case FORMAT_IEEE_FLOAT: return bits == 32 || bits == 64;
    case FORMAT_ALAW:
    case FORMAT_MULAW: return bits == 8;
    case FORMAT_MS_ADPCM:
    case FORMAT_IMA_ADPCM: return bits == 4;
    default: return false;
    }
}

}  // namespace

WaveHeader checkWaveHeader(const unsigned char* data, size_t size, std::string* why, size_t* cut_data)
{
    if (cut_data) *cut_data = 0;
    if (!data || size < 4 || std::memcmp(data, "RIFF", 4) != 0) return WaveHeader::NOT_WAVE;
    // Four bytes were enough to see "RIFF", but the form type at bytes 8 to 11 has to be there
    // before it is compared.
    if (size < 12) return bad(why, "the file is cut short");
    if (std::memcmp(data + 8, "WAVE", 4) != 0) return WaveHeader::NOT_WAVE;

    bool have_format = false;
    unsigned block_align = 0;
    size_t pos = 12;
    // Eight bytes must be left for a chunk's header, which also keeps size - body below from
    // wrapping.
    while (pos + 8 <= size) {
        const unsigned char* chunk = data + pos;
        const uint32_t length = le32(chunk + 4);
        const size_t body = pos + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16) return bad(why, "the format chunk is too short");
            // Compares with what is left instead of adding to the position, so a huge length can't
            // overflow. The fields read below then lie within the data.
            if (length > size - body) return bad(why, "the format chunk is cut short");
            unsigned format = le16(data + body);
            const unsigned channels = le16(data + body + 2);
            const uint32_t rate = le32(data + body + 4);
            block_align = le16(data + body + 12);
            const unsigned bits = le16(data + body + 14);
            if (channels == 0 || channels > MAX_CHANNELS) return bad(why, "the channel count is out of range");
            if (rate == 0 || rate > MAX_RATE) return bad(why, "the sample rate is out of range");
            if (block_align == 0) return bad(why, "the block size is 0");
            if (format == FORMAT_EXTENSIBLE) {
                if (length < 40) return bad(why, "the extensible format chunk is too short");
                // The sub-format's first two bytes are the plain format tag.
                format = le16(data + body + 24);
            }
            if (!sampleBitsFit(format, bits)) return bad(why, "the sample format is not supported");
            // One block holds one sample of every channel: 16-bit stereo needs 2 * 16 / 8 = 4
            // bytes. The ADPCM formats are left out because their blocks pack many samples.
            if ((format == FORMAT_PCM || format == FORMAT_IEEE_FLOAT || format == FORMAT_ALAW ||
                 format == FORMAT_MULAW) &&
                block_align != channels * bits / 8)
                return bad(why, "the block size does not fit the samples");
            have_format = true;
        }
        else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!have_format) return bad(why, "the data come before the format");
            // A cut data chunk plays what is there, but there must be a
            // whole block of it.
            const size_t there = size - body < length ? size - body : length;
            // block_align is at least 1 here, so an empty data chunk is refused as well; with
            // blocks of 4 bytes, 3 bytes are too few.
            if (there < block_align) return bad(why, "there are no samples");
            // Gives the offset of the length field that claims too much: 40 for a data chunk at
            // 36. As chunks start at 12 or later, 0 can only mean that nothing was cut.
            if (cut_data && there < length) *cut_data = pos + 4;
            return WaveHeader::GOOD;
        }
        // Chunks are padded to an even length.
        const uint64_t next = static_cast<uint64_t>(body) + length + (length & 1);
        if (next > size) break;
        pos = static_cast<size_t>(next);
    }
    return bad(why, have_format ? "there is no data chunk" : "there is no format chunk");
}

}  // namespace sound
