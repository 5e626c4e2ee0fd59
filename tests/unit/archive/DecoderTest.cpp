/*
 * Checks the LZSS, SPB and NBZ decoders of DirectReader against streams held in memory. Input is
 * encoded by ArchiveBuilder.h or written bit by bit, wrapped in a FILE over a byte buffer,
 * decoded, and compared with the input or with a BMP built separately. The local decode helpers
 * cut their output to the count the decoder returns, so a short or refused decode shows up as a
 * shorter or empty result. The remaining cases feed cut, damaged or oversized streams and pin down
 * how much output may still come back.
 */
#include "archive/Decoders.h"
#include "archive/DirectReader.h"

#include "ArchiveBuilder.h"

#include <gtest/gtest.h>

#include <random>

using namespace archive_test;

namespace {

// An archive record over bytes in memory, with one entry covering them all.
struct MemoryArchive {
    // file_handle reads straight from this buffer, so it must keep its size and address for as
    // long as the handle is in use.
    Bytes data;
    BaseReader::ArchiveInfo info;
    explicit MemoryArchive(Bytes bytes, uint32_t decoded_length) : data(std::move(bytes))
    {
        if (data.empty()) data.push_back(0);  // fmemopen refuses an empty buffer
        info.file_handle = fmemopen(data.data(), data.size(), "rb");
        BaseReader::ArchiveEntry e;
        e.offset = 0;
        // Taken after the padding above, so an empty stream is presented as one zero byte.
        e.length = static_cast<uint32_t>(data.size());
        e.decoded_length = decoded_length;
        e.compression_type = BaseReader::COMPRESSION_LZSS;
        info.entries.push_back(e);
        info.num_of_files = 1;
        info.file_size = data.size();
    }
};

// Decodes a whole stream as entry 0. The 32 extra bytes of 0xEE act as a guard zone: a copy token
// that overruns decoded_length changes one of them.
Bytes decodeLZSS(DirectReader& reader, const Bytes& stream, uint32_t decoded_length)
{
    MemoryArchive archive(stream, decoded_length);
    Bytes out(decoded_length + 32, 0xEE);
    int n = reader.decodeLZSS(&archive.info, 0, out.data(), decoded_length);
    // Nothing may be written past the decoded length.
    for (size_t i = decoded_length; i < out.size(); i++) EXPECT_EQ(out[i], 0xEE) << "byte " << i;
    // A stream that ends early returns fewer bytes than asked for, and the result shrinks to
    // match.
    out.resize(static_cast<size_t>(n));
    return out;
}

// Colour bytes follow a random walk with steps of -spread to spread, wrapped to 0..255. Red, green
// and blue share one walk, so neighbours in a row of one plane are three steps apart: spread 1
// gives differences of up to 3, and spread 0 a flat picture of 128. The spread thus steers which
// group widths the SPB encoder picks, and the fixed seed keeps failures repeatable.
Picture randomPicture(uint32_t w, uint32_t h, unsigned seed, int spread)
{
    std::mt19937 rng(seed);
    Picture p;
    p.width = w;
    p.height = h;
    int base = 128;
    for (size_t i = 0; i < size_t(w) * h * 3; i++) {
        base = (base + static_cast<int>(rng() % (2 * spread + 1)) - spread) & 255;
        p.rgb.push_back(static_cast<unsigned char>(base));
    }
    return p;
}

// A readable FILE over bytes it owns. The destructor closes f before data is freed. Don't copy it:
// both copies would hold, and close, the same f.
struct MemoryFile {
    Bytes data;
    FILE* f;
    explicit MemoryFile(Bytes bytes) : data(std::move(bytes))
    {
        if (data.empty()) data.push_back(0);
        f = fmemopen(data.data(), data.size(), "rb");
    }
    ~MemoryFile() { std::fclose(f); }
};

// The capacity is both the buffer size and the limit given to the decoder; a refusal returns 0 and
// so gives an empty result.
Bytes decodeSPB(DirectReader& reader, const Bytes& stream, size_t capacity)
{
    MemoryFile file(stream);
    Bytes out(capacity);
    int n = reader.decodeSPB(file.f, 0, out.data(), capacity);
    out.resize(static_cast<size_t>(n));
    return out;
}

}  // namespace

TEST(LzssDecoder, RoundTripsTextBinaryAndRuns)
{
    std::mt19937 rng(7);
    Bytes random(3000);
    for (auto& c : random) c = static_cast<unsigned char>(rng());
    Bytes runs;
    for (int i = 0; i < 2000; i++) runs.push_back(static_cast<unsigned char>((i / 37) % 3));
    // The runs are 37 bytes long, more than the 17 one copy can carry, so each needs several
    // tokens. The 600 zeros become 35 copies of 17 and one of 5, all taken from the zeroed window,
    // and pass the end of the 256-byte window on the way.
    const Bytes cases[] = {
        textBytes("a"),
        textBytes("the quick brown fox jumps over the lazy dog; the quick brown fox again and again"),
        random,
        runs,
        Bytes(600, 0),
    };
    // One reader serves all the cases, so each decode has to start from a fresh zeroed window;
    // bytes left by the random case would spoil the runs that follow.
    DirectReader reader;
    for (const Bytes& input : cases) {
        Bytes stream = encodeLZSS(input);
        EXPECT_EQ(decodeLZSS(reader, stream, static_cast<uint32_t>(input.size())), input);
    }
}

TEST(LzssDecoder, HandMadeTokens)
{
    struct Case {
        const char* what;
        // A literal is flag 1 and 8 bits of value. A copy is flag 0, 8 bits of window position and
        // 4 bits of length minus 2, so {3, 4} copies 5 bytes and {15, 4} copies 17.
        std::vector<std::pair<unsigned, int>> bits;  // value, width
        Bytes expected;
    };
    const Case cases[] = {
        // The window starts zeroed, so a first copy from 0 gives zeros.
        {"copy from zeroed window", {{0, 1}, {0, 8}, {3, 4}}, Bytes(5, 0)},
        {"longest copy", {{0, 1}, {10, 8}, {15, 4}}, Bytes(17, 0)},
        // 'x' lands at 239; copying 5 bytes from there repeats it.
        {"copy of the last byte",
         {{1, 1}, {'x', 8}, {0, 1}, {239, 8}, {3, 4}},
         textBytes("xxxxxx")},
        {"literals", {{1, 1}, {'h', 8}, {1, 1}, {'i', 8}}, textBytes("hi")},
    };
    DirectReader reader;
    for (const Case& c : cases) {
        BitWriter bw;
        for (auto [value, width] : c.bits) bw.put(value, width);
        EXPECT_EQ(decodeLZSS(reader, bw.bytes(), static_cast<uint32_t>(c.expected.size())), c.expected) << c.what;
    }
}

TEST(LzssDecoder, CopyPastTheDecodedLengthIsCut)
{
    BitWriter bw;
    bw.put(0, 1);
    bw.put(0, 8);
    bw.put(15, 4);  // 17 bytes, but only 4 are wanted
    DirectReader reader;
    EXPECT_EQ(decodeLZSS(reader, bw.bytes(), 4), Bytes(4, 0));
}

// No two input bytes repeat, so all 36 are literals of 9 bits: 324 bits, or 41 bytes. Half of that
// is 20 bytes, 160 bits, which hold 17 whole literals and 7 bits of the next.
TEST(LzssDecoder, ShortStreamGivesWhatItHolds)
{
    Bytes input = textBytes("abcdefghijklmnopqrstuvwxyz0123456789");
    Bytes stream = encodeLZSS(input);
    stream.resize(stream.size() / 2);
    DirectReader reader;
    Bytes got = decodeLZSS(reader, stream, static_cast<uint32_t>(input.size()));
    ASSERT_LT(got.size(), input.size());
    EXPECT_GT(got.size(), 10u);
    EXPECT_EQ(got, Bytes(input.begin(), input.begin() + static_cast<long>(got.size())));
}

TEST(SpbDecoder, RoundTripsPicturesOfEveryRowPadding)
{
    struct Case {
        uint32_t w, h;
        int spread;
        // Row size in the BMP, a multiple of 4: 3 * w + (w & 3), so w = 5 gives 15 + 1 = 16.
        size_t stride;
    };
    // The widths cover all four remainders modulo 4. 1x1 has only the first sample of each plane
    // and no groups, while 1x3 and 5x2 end in a partly used group. Spread 0 gives groups without
    // any difference bits, and 128 lets neighbours differ by any amount.
    const Case cases[] = {
        {1, 1, 3, 4}, {1, 3, 3, 4}, {2, 2, 1, 8}, {3, 2, 60, 12}, {4, 3, 2, 12},
        {5, 2, 128, 16}, {7, 5, 9, 24}, {33, 17, 1, 100}, {64, 48, 0, 192},
    };
    DirectReader reader;
    unsigned seed = 1;
    for (const Case& c : cases) {
        Picture pic = randomPicture(c.w, c.h, seed++, c.spread);
        EXPECT_EQ(decoders::spbStride(c.w), c.stride);
        Bytes bmp = expectedBmp(pic);
        EXPECT_EQ(decodeSPB(reader, encodeSPB(pic), bmp.size()), bmp) << c.w << "x" << c.h;
    }
}

TEST(SpbDecoder, TwoByTwoPlaneRunsSerpentine)
{
    Bytes stream = {0, 2, 0, 2};
    BitWriter planes;
    // Each plane takes 8 + 3 + 32 = 43 bits, so the second starts in the middle of a byte. The
    // spare 99 must be read but not stored, or the planes after it would start at the wrong bit.
    for (int plane = 0; plane < 3; plane++) {
        planes.put(10 + plane, 8);
        planes.put(6, 3);  // raw group: 3 used samples and a spare
        planes.put(20 + plane, 8);
        planes.put(30 + plane, 8);
        planes.put(40 + plane, 8);
        planes.put(99, 8);
    }
    stream.insert(stream.end(), planes.bytes().begin(), planes.bytes().end());

    DirectReader reader;
    Bytes bmp = decodeSPB(reader, stream, 54 + 16);
    ASSERT_EQ(bmp.size(), 70u);
    // Rows bottom-up, 8 bytes each (6 of pixels, 2 of padding), blue first.
    auto px = [&](int x, int y) { return bmp.data() + 54 + (1 - y) * 8 + x * 3; };
    for (int c = 0; c < 3; c++) {
        EXPECT_EQ(px(0, 0)[c], 10 + c);
        EXPECT_EQ(px(1, 0)[c], 20 + c);
        EXPECT_EQ(px(1, 1)[c], 30 + c);
        EXPECT_EQ(px(0, 1)[c], 40 + c);
    }
    EXPECT_EQ(bmp[54 + 6], 0);
    EXPECT_EQ(bmp[54 + 7], 0);
}

TEST(SpbDecoder, ShortDataStillGivesTheWholePicture)
{
    Picture pic = randomPicture(16, 16, 99, 20);
    Bytes stream = encodeSPB(pic);
    Bytes full = expectedBmp(pic);
    stream.resize(stream.size() / 3);  // the blue plane is cut short
    DirectReader reader;
    Bytes bmp = decodeSPB(reader, stream, full.size());
    ASSERT_EQ(bmp.size(), full.size());
    EXPECT_TRUE(std::equal(bmp.begin(), bmp.begin() + 54, full.begin()));
    // The green and red planes lost everything: their first sample is 255 and
    // every later one repeats it.
    for (size_t i = 54; i < bmp.size(); i += 3) {
        // Width 16 needs no row padding, so steps of 3 from byte 54 stay on pixel starts, with
        // green at i + 1 and red at i + 2.
        EXPECT_EQ(bmp[i + 1], 255) << i;
        EXPECT_EQ(bmp[i + 2], 255) << i;
    }
}

// The capacity is one byte short of the BMP. The round trips above pass the exact size, so
// together they fix the limit on both sides.
TEST(SpbDecoder, RefusesAPictureLargerThanItsBuffer)
{
    Picture pic = randomPicture(8, 8, 3, 4);
    DirectReader reader;
    EXPECT_EQ(decodeSPB(reader, encodeSPB(pic), expectedBmp(pic).size() - 1).size(), 0u);
}

// The big picture comes first, so samples left over from its 1200 pixels would show up in the 3x3
// result.
TEST(SpbDecoder, PlaneBufferIsReusedAcrossPictures)
{
    DirectReader reader;
    Picture big = randomPicture(40, 30, 5, 10);
    Picture small = randomPicture(3, 3, 6, 10);
    EXPECT_EQ(decodeSPB(reader, encodeSPB(big), expectedBmp(big).size()), expectedBmp(big));
    EXPECT_EQ(decodeSPB(reader, encodeSPB(small), expectedBmp(small).size()), expectedBmp(small));
}

TEST(NbzDecoder, RoundTripAndDamagedStreams)
{
    Bytes input(50000);
    for (size_t i = 0; i < input.size(); i++) input[i] = static_cast<unsigned char>((i * 7) ^ (i >> 5));
    Bytes nbz = encodeNBZ(input);
    DirectReader reader;
    {
        MemoryFile file(nbz);
        Bytes out(input.size());
        EXPECT_EQ(reader.decodeNBZ(file.f, 0, out.data(), out.size()), 50000);
        EXPECT_EQ(out, input);
    }
    {
        // The buffer bounds the output even if the length word says more.
        MemoryFile file(nbz);
        Bytes out(1000 + 16, 0xEE);
        EXPECT_EQ(reader.decodeNBZ(file.f, 0, out.data(), 1000), 1000);
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + 1000, input.begin()));
        EXPECT_EQ(out[1000], 0xEE);
    }
    {
        Bytes broken = nbz;
        // Starting at byte 20 spares the length word and the bzip2 signature, so decoding begins
        // normally and fails inside the block.
        for (size_t i = 20; i < broken.size(); i += 3) broken[i] ^= 0x55;
        MemoryFile file(broken);
        Bytes out(input.size());
        EXPECT_LT(reader.decodeNBZ(file.f, 0, out.data(), out.size()), 50000);
    }
    {
        // The length word promises 10 bytes, but what follows lacks the bzip2 signature, so
        // nothing is produced.
        Bytes not_bzip2 = {0, 0, 0, 10, 'n', 'o', 'p', 'e'};
        MemoryFile file(not_bzip2);
        Bytes out(10);
        EXPECT_EQ(reader.decodeNBZ(file.f, 0, out.data(), out.size()), 0);
    }
}

TEST(NbzDecoder, KeyTableWarnsButStillDecodes)
{
    unsigned char key[256];
    // An identity table changes no byte, so the warning comes from a table being present, not from
    // what it holds.
    for (int i = 0; i < 256; i++) key[i] = static_cast<unsigned char>(i);
    DirectReader reader(nullptr, key);
    Bytes input = textBytes("voice data voice data voice data");
    MemoryFile file(encodeNBZ(input));
    Bytes out(input.size());
    testing::internal::CaptureStderr();
    int n = reader.decodeNBZ(file.f, 0, out.data(), out.size());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "may not decode NBZ with key_table enabled.\n");
    EXPECT_EQ(n, static_cast<int>(input.size()));
    EXPECT_EQ(out, input);
}

TEST(DecodedLength, SpbAndNbzHeadersAreChecked)
{
    DirectReader reader;
    struct Case {
        int type;
        Bytes data;
        int expected;
    };
    Bytes padding(200, 0);
    // 5x2 needs at least 51 bits after its header and has 8, yet its length is reported: the size
    // check leaves some slack and turns away only claims well beyond the data. A header cut to two
    // bytes gives 0. For NBZ the length word alone decides, 00 01 00 00 being 65536, and LZSS
    // gives 0 because its stream carries no length.
    const Case cases[] = {
        {BaseReader::COMPRESSION_SPB, {0, 5, 0, 2, 0}, 16 * 2 + 54},
        {BaseReader::COMPRESSION_SPB, {0, 0, 0, 0}, 54},
        // 4000 x 4000 needs megabytes of bits; five bytes cannot be it.
        {BaseReader::COMPRESSION_SPB, {0x0F, 0xA0, 0x0F, 0xA0, 0}, 0},
        {BaseReader::COMPRESSION_SPB, {0, 5}, 0},
        {BaseReader::COMPRESSION_NBZ, {0, 1, 0, 0, 'B'}, 65536},
        {BaseReader::COMPRESSION_NBZ, {0x7F, 0xFF, 0xFF, 0xFF, 'B'}, 0},
        {BaseReader::COMPRESSION_LZSS, {0, 1, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        MemoryFile file(c.data);
        EXPECT_EQ(reader.getDecompressedFileLength(c.type, file.f, 0), c.expected);
    }
}
