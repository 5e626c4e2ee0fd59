/*
 * Checks how DirectReader finds and serves loose files below a directory prefix. Each test that
 * needs files writes them into a temporary directory, opens a reader on its prefix and asks for
 * the length before the content. The extension selects the decoder, plain files bypass the key
 * table, and a name that cannot be served has length 0.
 */
#include "archive/DirectReader.h"

#include "ArchiveBuilder.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

using namespace archive_test;

namespace {

// Multiplying by the odd number 167 modulo 256 hits each byte value once, so the inverse is
// complete. For example key[1] = 167 + 13 = 180 and inverse[180] = 1. A test stores inverse[c] so
// that the reader's lookup in key gives c back.
struct KeyTables {
    unsigned char key[256];
    unsigned char inverse[256];
    KeyTables()
    {
        for (int i = 0; i < 256; i++) key[i] = static_cast<unsigned char>(i * 167 + 13);
        for (int i = 0; i < 256; i++) inverse[key[i]] = static_cast<unsigned char>(i);
    }
};

// getFile is given no buffer size, so the buffer must be as long as getFileLength says. Length 0
// stands for a missing name and returns before getFile, leaving location as it was.
Bytes readAll(BaseReader& reader, const char* name, int* location = nullptr)
{
    int length = reader.getFileLength(name);
    Bytes out(static_cast<size_t>(length));
    if (length == 0) return out;
    int got = reader.getFile(name, out.data(), location);
    out.resize(static_cast<size_t>(got));
    return out;
}

// The channels follow different formulas, so swapped colours, rows or columns change the result.
// Green is constant along a row.
Picture gradient(uint32_t w, uint32_t h)
{
    Picture p;
    p.width = w;
    p.height = h;
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++) {
            p.rgb.push_back(static_cast<unsigned char>(x * 37 + y * 3));
            p.rgb.push_back(static_cast<unsigned char>(y * 51 + 7));
            p.rgb.push_back(static_cast<unsigned char>((x ^ y) * 11));
        }
    return p;
}

}  // namespace

TEST(DirectReader, PlainLooseFileWithEitherSeparatorAndNoKeyTable)
{
    TempDir dir;
    ::mkdir(dir.file("image").c_str(), 0755);
    Bytes content = textBytes("loose bytes are never substituted");
    writeFile(dir.file("image/bg.bmp"), content);

    KeyTables keys;
    DirectReader reader(dir.prefix().c_str(), keys.key);
    int location = -1;
    EXPECT_EQ(readAll(reader, "image/bg.bmp", &location), content);
    EXPECT_EQ(location, BaseReader::LOCATION_LOOSE);
    EXPECT_EQ(readAll(reader, "image\\bg.bmp"), content);
    EXPECT_EQ(reader.getFileLength("image\\missing.bmp"), 0);
    // A missing name returns 0 even with a null buffer.
    EXPECT_EQ(reader.getFile("image\\missing.bmp", nullptr, nullptr), 0);
}

TEST(DirectReader, InterfaceOfTheLooseReader)
{
    DirectReader reader;
    EXPECT_STREQ(reader.getArchiveName(), "direct");
    EXPECT_EQ(reader.open(nullptr, 0), 0);
    EXPECT_EQ(reader.getNumFiles(), 0);
    EXPECT_EQ(reader.close(), 0);
    EXPECT_EQ(reader.getFileByIndex(0).name, nullptr);
}

// Both short files exist on disk, so their length of 0 comes from the name alone; three bytes is
// the shortest name served here.
TEST(DirectReader, NamesOfOneOrTwoBytesAreAbsent)
{
    TempDir dir;
    writeFile(dir.file("a"), textBytes("x"));
    writeFile(dir.file("ab"), textBytes("xy"));
    writeFile(dir.file("abc"), textBytes("xyz"));
    DirectReader reader(dir.prefix().c_str(), nullptr);
    EXPECT_EQ(reader.getFileLength("a"), 0);
    EXPECT_EQ(reader.getFileLength("ab"), 0);
    EXPECT_EQ(reader.getFileLength("abc"), 3);
}

TEST(DirectReader, LongNamesAreLookedUpByTheirFirst256Bytes)
{
    TempDir dir;
    ::mkdir(dir.file("d").c_str(), 0755);
    // "d/" and 254 letters make exactly 256 bytes. The subdirectory keeps the last part under the
    // usual limit of 255 bytes for a file name.
    std::string name = "d/" + std::string(254, 'n');
    writeFile(dir.file(name), textBytes("long"));
    DirectReader reader(dir.prefix().c_str(), nullptr);
    EXPECT_EQ(reader.getFileLength((name + "ignored").c_str()), 4);
}

TEST(DirectReader, LooseSpbIsDecodedThroughTheKeyTable)
{
    TempDir dir;
    KeyTables keys;
    Picture pic = gradient(5, 3);
    Bytes stream = encodeSPB(pic);
    // The whole stream is substituted, size header included, unlike a plain loose file, which is
    // stored as it is.
    for (unsigned char& c : stream) c = keys.inverse[c];
    writeFile(dir.file("title.spb"), stream);

    DirectReader reader(dir.prefix().c_str(), keys.key);
    EXPECT_EQ(reader.getFileLength("title.spb"), 16 * 3 + 54);
    EXPECT_EQ(readAll(reader, "title.spb"), expectedBmp(pic));
}

TEST(DirectReader, RegisteredExtensionMakesALooseFileNbz)
{
    TempDir dir;
    Bytes sound(10000);
    for (size_t i = 0; i < sound.size(); i++) sound[i] = static_cast<unsigned char>(i * i >> 3);
    writeFile(dir.file("a.OGG"), encodeNBZ(sound));

    DirectReader reader(dir.prefix().c_str(), nullptr);
    // Before registration the file is not unpacked, so its length is not that of the sound.
    // Registering takes effect on the same reader at the next lookup, and "ogg" matches ".OGG".
    EXPECT_NE(reader.getFileLength("a.OGG"), 10000);
    reader.registerCompressionType("ogg", BaseReader::COMPRESSION_NBZ);
    EXPECT_EQ(reader.getFileLength("a.OGG"), 10000);
    EXPECT_EQ(readAll(reader, "a.OGG"), sound);
}

TEST(DirectReader, RegistryKeepsTheFirstRegistrationAndIgnoresCase)
{
    DirectReader reader;
    // SPB is known to a new reader already, so this attempt to make it NBZ changes nothing.
    reader.registerCompressionType("SPB", BaseReader::COMPRESSION_NBZ);
    reader.registerCompressionType("wav", BaseReader::COMPRESSION_NBZ);
    EXPECT_EQ(reader.getRegisteredCompressionType("x.spb"), BaseReader::COMPRESSION_SPB);
    EXPECT_EQ(reader.getRegisteredCompressionType("x.SPB"), BaseReader::COMPRESSION_SPB);
    EXPECT_EQ(reader.getRegisteredCompressionType("bgm\\x.Wav"), BaseReader::COMPRESSION_NBZ);
    EXPECT_EQ(reader.getRegisteredCompressionType("x.jpg"), BaseReader::COMPRESSION_NONE);
    EXPECT_EQ(reader.getRegisteredCompressionType("noextension"), BaseReader::COMPRESSION_NONE);
    // The dot belongs to the directory, so the file itself has no extension.
    EXPECT_EQ(reader.getRegisteredCompressionType("dir.spb\\file"), BaseReader::COMPRESSION_NONE);
}

TEST(DirectReader, DamagedLooseHeadersAreAbsentNotTrusted)
{
    TempDir dir;
    // 65535 x 65535 pixels claimed by a few bytes.
    writeFile(dir.file("huge.spb"), Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00});
    // 4 GiB claimed before a bzip2 stream of nothing.
    writeFile(dir.file("huge.nbz"), Bytes{0xFF, 0xFF, 0xFF, 0xF0, 'B', 'Z', 'h', '9'});
    writeFile(dir.file("short.spb"), Bytes{0x00});

    DirectReader reader(dir.prefix().c_str(), nullptr);
    // Makes huge.nbz go through the NBZ length check. A length of 0 keeps a caller from allocating
    // what the header claims.
    reader.registerCompressionType("NBZ", BaseReader::COMPRESSION_NBZ);
    EXPECT_EQ(reader.getFileLength("huge.spb"), 0);
    EXPECT_EQ(reader.getFileLength("huge.nbz"), 0);
    EXPECT_EQ(reader.getFileLength("short.spb"), 0);
}
