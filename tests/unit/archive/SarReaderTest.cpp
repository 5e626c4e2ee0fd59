/*
 * Builds small SAR archives, opens them by bare name through SarReader and compares what comes
 * back with the bytes put in. Each test makes its own scratch directory and hands the reader that
 * directory as a prefix, so archives and loose files are looked up in the same place. The
 * directory is declared before the reader, so the reader is destroyed first and the files are
 * removed after it. Lookups by name go through readAll where the contents matter and through
 * getFileLength where a missing or damaged entry should report 0.
 */
#include "archive/SarReader.h"

#include "ArchiveBuilder.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace archive_test;

namespace {

// The reported length sizes the buffer before getFile fills it, and getFile's return value then
// sets the final size, so a short read shows up as a mismatch. A length of 0 returns early,
// without a call to getFile, and leaves location as the caller set it.
Bytes readAll(BaseReader& reader, const char* name, int* location = nullptr)
{
    int length = reader.getFileLength(name);
    Bytes out(static_cast<size_t>(length));
    if (length == 0) return out;
    out.resize(static_cast<size_t>(reader.getFile(name, out.data(), location)));
    return out;
}

Entry plain(const std::string& name, const std::string& text) { return Entry{name, textBytes(text)}; }

}  // namespace

TEST(SarReader, FirstArchiveWinsAndALooseFileWinsOverBoth)
{
    TempDir dir;
    writeFile(dir.file("one.sar"), buildArchive({plain("BG\\TITLE.BMP", "first"), plain("ONLY1.TXT", "1")}, 1));
    writeFile(dir.file("two.sar"), buildArchive({plain("BG\\TITLE.BMP", "second"), plain("ONLY2.TXT", "2")}, 1));

    SarReader reader(dir.prefix().c_str(), nullptr);
    ASSERT_EQ(reader.open("one.sar"), 0);
    ASSERT_EQ(reader.open("two.sar"), 0);
    EXPECT_STREQ(reader.getArchiveName(), "sar");
    // Two entries from each archive: the count includes both copies of the title, although a
    // lookup by name reaches just the first.
    EXPECT_EQ(reader.getNumFiles(), 4);

    int location = -1;
    EXPECT_EQ(readAll(reader, "bg/title.bmp", &location), textBytes("first"));
    EXPECT_EQ(location, BaseReader::LOCATION_SAR);
    EXPECT_EQ(readAll(reader, "only2.txt"), textBytes("2"));

    ::mkdir(dir.file("bg").c_str(), 0755);
    // The loose file appears after both archives are open, so the reader has to look at the disk
    // when asked, not just once in open().
    writeFile(dir.file("bg/title.bmp"), textBytes("loose"));
    EXPECT_EQ(readAll(reader, "BG\\TITLE.BMP", &location), textBytes("loose"));
    EXPECT_EQ(location, BaseReader::LOCATION_LOOSE);
}

TEST(SarReader, NamesCompareWithoutCaseAndWithSlashAsBackslash)
{
    TempDir dir;
    writeFile(dir.file("a.sar"), buildArchive({plain("bg\\Sky.bmp", "sky"), plain("BG/SEA.BMP", "sea")}, 1));
    SarReader reader(dir.prefix().c_str(), nullptr);
    ASSERT_EQ(reader.open("a.sar"), 0);
    EXPECT_EQ(readAll(reader, "BG/sky.BMP"), textBytes("sky"));
    EXPECT_STREQ(reader.getFileByIndex(0).name, "BG\\SKY.BMP");
    // Queries turn '/' into '\', so an entry stored with '/' is out of reach.
    EXPECT_EQ(reader.getFileLength("BG/SEA.BMP"), 0);
    EXPECT_EQ(reader.getFileLength("bg\\sea.bmp"), 0);
}

TEST(SarReader, SpbEntryIsDecodedAndMeasuredFromItsHeaderThroughTheKeyTable)
{
    unsigned char key[256], inverse[256];
    for (int i = 0; i < 256; i++) key[i] = static_cast<unsigned char>(255 - i);
    // Inverts the table: key[10] is 245, so inverse[245] becomes 10. The archive is built with the
    // inverse and read with the key, and the two must cancel for the contents to match.
    for (int i = 0; i < 256; i++) inverse[key[i]] = static_cast<unsigned char>(i);
    Picture pic{3, 2, {}};
    for (int i = 0; i < 18; i++) pic.rgb.push_back(static_cast<unsigned char>(i * 14));

    TempDir dir;
    writeFile(dir.file("pics.sar"),
              buildArchive({Entry{"CG\\A.SPB", encodeSPB(pic)}, plain("NOTE.TXT", "scrambled")}, 1, inverse));
    SarReader reader(dir.prefix().c_str(), key);
    ASSERT_EQ(reader.open("pics.sar"), 0);
    // This is the size of the decoded BMP, not of the stored entry: a row of 3 pixels takes 9
    // bytes, padded to 12, there are 2 rows, and the BMP headers add 54, which makes 78.
    EXPECT_EQ(reader.getFileLength("cg\\a.spb"), 12 * 2 + 54);
    EXPECT_EQ(readAll(reader, "cg\\a.spb"), expectedBmp(pic));
    EXPECT_EQ(readAll(reader, "note.txt"), textBytes("scrambled"));
}

TEST(SarReader, ExtensionRegisteredAfterOpeningMakesAnEntryNbz)
{
    Bytes voice(3000);
    for (size_t i = 0; i < voice.size(); i++) voice[i] = static_cast<unsigned char>(i % 251);
    TempDir dir;
    writeFile(dir.file("v.sar"), buildArchive({Entry{"V\\1.WAV", encodeNBZ(voice), 0, 0, true}}, 1));
    SarReader reader(dir.prefix().c_str(), nullptr);
    ASSERT_EQ(reader.open("v.sar"), 0);
    // The archive is already open here, so an entry's compression cannot be settled for good by
    // the extensions known when open() ran. The 3000 below is the unpacked size.
    reader.registerCompressionType("wav", BaseReader::COMPRESSION_NBZ);
    EXPECT_EQ(reader.getFileLength("v\\1.wav"), 3000);
    EXPECT_EQ(readAll(reader, "v\\1.wav"), voice);
}

TEST(SarReader, EmptyArchiveAndArchiveTypeIgnored)
{
    TempDir dir;
    writeFile(dir.file("empty.sar"), buildArchive({}, 1));
    writeFile(dir.file("x.sar"), buildArchive({plain("X.TXT", "x")}, 1));
    SarReader reader(dir.prefix().c_str(), nullptr);
    EXPECT_EQ(reader.open("empty.sar"), 0);
    // The archive type makes no difference to this reader: x.sar is still read as an ordinary SAR
    // file. The failed open further down must leave the files already listed in place.
    EXPECT_EQ(reader.open("x.sar", BaseReader::ARCHIVE_NS3), 0);
    EXPECT_EQ(reader.getNumFiles(), 1);
    EXPECT_EQ(readAll(reader, "x.txt"), textBytes("x"));
    EXPECT_EQ(reader.open("missing.sar"), -1);
    EXPECT_EQ(reader.getNumFiles(), 1);
}

TEST(SarReader, IndexRunsOverArchivesInOrder)
{
    TempDir dir;
    writeFile(dir.file("a.sar"), buildArchive({plain("A1", "a"), plain("A2", "aa")}, 1));
    writeFile(dir.file("b.sar"), buildArchive({plain("B1", "bbb")}, 1));
    SarReader reader(dir.prefix().c_str(), nullptr);
    ASSERT_EQ(reader.open("a.sar"), 0);
    ASSERT_EQ(reader.open("b.sar"), 0);
    EXPECT_STREQ(reader.getFileByIndex(1).name, "A2");
    EXPECT_STREQ(reader.getFileByIndex(2).name, "B1");
    EXPECT_EQ(reader.getFileByIndex(2).length, 3u);
    testing::internal::CaptureStderr();
    // The index is reduced by each archive's file count in turn: 5 - 2 - 1 leaves 2, and that
    // remainder is what the message names, not the 5 passed in.
    EXPECT_EQ(reader.getFileByIndex(5).name, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "SarReader::getFileByIndex  Index 2 is out of range\n");
}

TEST(SarReader, ManyEntriesKeepTheFirstOfEachName)
{
    std::vector<Entry> entries;
    for (int i = 0; i < 5000; i++) entries.push_back(plain("F\\" + std::to_string(i) + ".DAT", std::to_string(i)));
    // Added last, so a lookup that let later entries replace earlier ones would return this text
    // instead of "17". It still counts as a file, hence 5001.
    entries.push_back(plain("F\\17.DAT", "duplicate"));
    TempDir dir;
    writeFile(dir.file("big.sar"), buildArchive(entries, 1));
    SarReader reader(dir.prefix().c_str(), nullptr);
    ASSERT_EQ(reader.open("big.sar"), 0);
    EXPECT_EQ(reader.getNumFiles(), 5001);
    EXPECT_EQ(readAll(reader, "f\\17.dat"), textBytes("17"));
    EXPECT_EQ(readAll(reader, "f\\4999.dat"), textBytes("4999"));
    EXPECT_EQ(reader.getFileLength("f\\5000.dat"), 0);
}

TEST(SarReader, DamagedHeaders)
{
    Bytes good = buildArchive({plain("ONE.TXT", "one"), plain("TWO.TXT", "two!")}, 1);
    struct Case {
        const char* what;
        Bytes file;
        int open_result;
        int files;
        int one_length;  // what getFileLength("one.txt") reports
        int two_length;
    };
    Bytes more = good;
    more[1] = 200;  // claims 200 entries, holds 2 (and data bytes after them)
    // The count promises one entry, but the name runs to the end of the file, so no entry is
    // listed and open() still succeeds.
    Bytes no_nul = {0, 1, 0, 0, 0, 6, 'A', 'B', 'C'};
    Bytes cut = Bytes(good.begin(), good.begin() + 6 + 8 + 8 + 3);  // second entry cut in its fields
    Bytes far = good;
    // The entry fields start after the 6-byte header and the 8 bytes of "ONE.TXT" with its NUL.
    // This is the third byte of the big-endian offset, so it adds 0x7F00, or 32512, in a file of
    // 45 bytes.
    far[6 + 8 + 2] = 0x7F;  // first entry's offset points far beyond the file
    Bytes longer = good;
    // Adds 0x1000 to the length, making it 4099. The data starts at byte 38 of 45, so the reader
    // reports the 7 bytes that are left.
    longer[6 + 8 + 4 + 2] = 0x10;  // first entry's length runs past the end
    const Case cases[] = {
        {"well formed", good, 0, 2, 3, 4},
        {"count beyond the entries", more, 0, 2, 3, 4},
        {"name without its NUL", no_nul, 0, 0, 0, 0},
        {"cut inside an entry", cut, 0, 1, 0, 0},
        {"offset beyond the file", far, 0, 2, 0, 4},
        {"length beyond the file", longer, 0, 2, 7, 4},
        {"shorter than the count", Bytes{0, 1, 0}, -1, 0, 0, 0},
        {"empty file", Bytes{}, -1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TempDir dir;
        writeFile(dir.file("d.sar"), c.file);
        SarReader reader(dir.prefix().c_str(), nullptr);
        testing::internal::CaptureStderr();
        EXPECT_EQ(reader.open("d.sar"), c.open_result) << c.what;
        EXPECT_EQ(reader.getNumFiles(), c.files) << c.what;
        EXPECT_EQ(reader.getFileLength("one.txt"), c.one_length) << c.what;
        EXPECT_EQ(reader.getFileLength("two.txt"), c.two_length) << c.what;
        std::string messages = testing::internal::GetCapturedStderr();
        // Damage that loses an entry or changes the first length must be reported on standard
        // error. The well formed file and the one with too high a count pass this condition by, so
        // their messages are not checked.
        if (c.files != 2 || c.one_length != 3) {
            EXPECT_FALSE(messages.empty()) << c.what;
        }
        Bytes buffer(static_cast<size_t>(c.one_length));
        if (c.one_length) {
            EXPECT_LE(reader.getFile("one.txt", buffer.data()), c.one_length) << c.what;
        }
    }
}
