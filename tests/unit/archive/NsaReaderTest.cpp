/*
 * Checks NsaReader on archives that buildArchive writes into a temporary directory. Most tests
 * open the reader on that directory and read entries through getFileLength and then getFile, the
 * order a caller needs to size its buffer. They cover the entry codecs, the header layouts, the
 * search order among loose files, arc.sar and the numbered archives, and the key table. The last
 * tests store lengths that the data cannot back and check that the reader limits what it reports
 * and writes.
 */
#include "archive/Decoders.h"
#include "archive/NsaReader.h"

#include "ArchiveBuilder.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace archive_test;

namespace {

// The length sizes the buffer because getFile is not told its capacity; the result is then cut to
// the count getFile returns, which may be smaller.
Bytes readAll(BaseReader& reader, const char* name, int* location = nullptr)
{
    int length = reader.getFileLength(name);
    Bytes out(static_cast<size_t>(length));
    if (length == 0) return out;
    out.resize(static_cast<size_t>(reader.getFile(name, out.data(), location)));
    return out;
}

// With no decoded length set, the builder writes the stored size in its place.
Entry plain(const std::string& name, const std::string& text) { return Entry{name, textBytes(text)}; }

// decoded_length goes into the index as given, even when it is wrong, except that 0 is replaced by
// the stored size. keep_raw matters only with a key table: the bzip2 stream after the length word
// must then stay unsubstituted.
Entry typed(const std::string& name, int type, Bytes data, uint32_t decoded_length)
{
    Entry e{name, std::move(data), type, decoded_length};
    e.keep_raw = type == BaseReader::COMPRESSION_NBZ;
    return e;
}

// Width 6 gives rows of 18 + 2 = 20 bytes, so the BMP has padding and is 54 + 4 * 20 = 134 bytes
// long.
Picture smallPicture()
{
    Picture p{6, 4, {}};
    for (int i = 0; i < 6 * 4 * 3; i++) p.rgb.push_back(static_cast<unsigned char>((i * 29) ^ (i >> 2)));
    return p;
}

}  // namespace

TEST(NsaReader, EveryEntryTypeDecodesToItsOriginal)
{
    Bytes text = textBytes("an LZSS entry, an LZSS entry, an LZSS entry, compressed well enough");
    Bytes sound(20000);
    for (size_t i = 0; i < sound.size(); i++) sound[i] = static_cast<unsigned char>((i * 3) & 0x3F);
    Picture pic = smallPicture();
    Bytes bmp = expectedBmp(pic);

    TempDir dir;
    // The decoded lengths 1, 7 and 5 of the SPB and NBZ entries are wrong on purpose: the reader
    // has to take those sizes from the streams. The LZSS entry needs the right one, as its stream
    // has no length of its own. Names are stored in upper case and asked for in lower case.
    writeFile(dir.file("arc.nsa"),
              buildArchive({plain("PLAIN.TXT", "stored as is"),
                            typed("TEXT.TXT", BaseReader::COMPRESSION_LZSS, encodeLZSS(text),
                                  static_cast<uint32_t>(text.size())),
                            typed("CG.BMP", BaseReader::COMPRESSION_SPB, encodeSPB(pic), 1),
                            // Stored as plain, but its extension makes it SPB.
                            typed("CG2.SPB", BaseReader::COMPRESSION_NONE, encodeSPB(pic), 7),
                            typed("SE.WAV", BaseReader::COMPRESSION_NBZ, encodeNBZ(sound), 5)},
                           BaseReader::ARCHIVE_NSA));
    NsaReader reader(dir.prefix().c_str(), nullptr);
    ASSERT_EQ(reader.open(nullptr, BaseReader::ARCHIVE_NSA), 0);
    EXPECT_STREQ(reader.getArchiveName(), "nsa");
    EXPECT_EQ(reader.getNumFiles(), 5);

    int location = -1;
    EXPECT_EQ(readAll(reader, "plain.txt", &location), textBytes("stored as is"));
    EXPECT_EQ(location, BaseReader::LOCATION_NSA);
    EXPECT_EQ(readAll(reader, "text.txt"), text);
    EXPECT_EQ(reader.getFileLength("cg.bmp"), static_cast<int>(bmp.size()));
    EXPECT_EQ(readAll(reader, "cg.bmp"), bmp);
    EXPECT_EQ(reader.getFileLength("cg2.spb"), static_cast<int>(bmp.size()));
    EXPECT_EQ(readAll(reader, "cg2.spb"), bmp);
    EXPECT_EQ(reader.getFileLength("se.wav"), 20000);
    EXPECT_EQ(readAll(reader, "se.wav"), sound);
}

TEST(NsaReader, HeaderPrefixOfNs2AndNs3MovesTheDataArea)
{
    for (int type : {BaseReader::ARCHIVE_NSA, BaseReader::ARCHIVE_NS2, BaseReader::ARCHIVE_NS3}) {
        TempDir dir;
        Bytes file = buildArchive({plain("A.TXT", "alpha"), plain("B.TXT", "beta")}, type);
        writeFile(dir.file("arc.nsa"), file);
        NsaReader reader(dir.prefix().c_str(), nullptr);
        ASSERT_EQ(reader.open("", type), 0) << type;
        EXPECT_EQ(readAll(reader, "b.txt"), textBytes("beta")) << type;
        // The three types are consecutive numbers, so the difference is the count of prefix bytes:
        // 0, 1 or 2.
        int prefix = type - BaseReader::ARCHIVE_NSA;
        // The data area is the last 9 bytes, "alpha" and "beta". Without a prefix the header is 6
        // + 2 * 19 = 44 bytes and the file 53; with one prefix byte the data starts at 45 while
        // the stored base remains 44.
        EXPECT_EQ(reader.getFileByIndex(0).offset, file.size() - 9) << type;
        // The stored base offset excludes the prefix bytes.
        uint32_t stored = uint32_t(file[prefix + 2]) << 24 | uint32_t(file[prefix + 3]) << 16 |
                          uint32_t(file[prefix + 4]) << 8 | file[prefix + 5];
        EXPECT_EQ(reader.getFileByIndex(0).offset, stored + static_cast<uint32_t>(prefix)) << type;
    }
}

TEST(NsaReader, FamilyOfArchivesIsSearchedInOrderAndMustBeContiguous)
{
    TempDir dir;
    writeFile(dir.file("arc.nsa"), buildArchive({plain("BOTH.TXT", "main"), Entry{"EMPTY.TXT", {}}}, 2));
    writeFile(dir.file("arc1.nsa"), buildArchive({plain("BOTH.TXT", "extra"), plain("EMPTY.TXT", "filled"),
                                                  plain("ONE.TXT", "1")}, 2));
    writeFile(dir.file("arc3.nsa"), buildArchive({plain("THREE.TXT", "3")}, 2));

    NsaReader reader(dir.prefix().c_str(), nullptr);
    ASSERT_EQ(reader.open(nullptr, BaseReader::ARCHIVE_NSA), 0);
    // Two entries from arc.nsa and three from arc1.nsa; arc3.nsa adds none.
    EXPECT_EQ(reader.getNumFiles(), 5);
    EXPECT_EQ(readAll(reader, "both.txt"), textBytes("main"));
    EXPECT_EQ(readAll(reader, "one.txt"), textBytes("1"));
    // An entry of length 0 lets the next archive supply the name.
    EXPECT_EQ(readAll(reader, "empty.txt"), textBytes("filled"));
    // arc2 is missing, so arc3 is never opened.
    EXPECT_EQ(reader.getFileLength("three.txt"), 0);

    // Indexes run on through the archives: 0 and 1 lie in arc.nsa, so 3 is the second entry of
    // arc1.nsa, the one of 6 bytes.
    EXPECT_STREQ(reader.getFileByIndex(3).name, "EMPTY.TXT");
    EXPECT_EQ(reader.getFileByIndex(3).length, 6u);
    testing::internal::CaptureStderr();
    // The message gives what is left of the index after the 5 entries are taken off, 7 - 5 = 2. A
    // first entry is returned even so; BOTH.TXT comes first in both archives.
    EXPECT_STREQ(reader.getFileByIndex(7).name, "BOTH.TXT");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "NsaReader::getFileByIndex  Index 2 is out of range\n");
}

// Once arc.sar is found, arc.nsa adds nothing: the count is 1 and Y.TXT is absent. The reader
// still calls itself "nsa", so only the location tells which archive served the name.
TEST(NsaReader, ArcSarTakesPrecedence)
{
    TempDir dir;
    writeFile(dir.file("arc.sar"), buildArchive({plain("X.TXT", "from sar")}, 1));
    writeFile(dir.file("arc.nsa"), buildArchive({plain("X.TXT", "from nsa"), plain("Y.TXT", "y")}, 2));
    NsaReader reader(dir.prefix().c_str(), nullptr);
    ASSERT_EQ(reader.open(nullptr, BaseReader::ARCHIVE_NSA), 0);
    EXPECT_STREQ(reader.getArchiveName(), "nsa");
    EXPECT_EQ(reader.getNumFiles(), 1);
    int location = -1;
    EXPECT_EQ(readAll(reader, "x.txt", &location), textBytes("from sar"));
    EXPECT_EQ(location, BaseReader::LOCATION_SAR);
    EXPECT_EQ(reader.getFileLength("y.txt"), 0);
}

TEST(NsaReader, KeyTableSelectsTheUnderscoreExtensionAndUnscramblesHeaders)
{
    unsigned char key[256], inverse[256];
    // XOR with a constant undoes itself, so key and inverse come out as equal tables here.
    for (int i = 0; i < 256; i++) key[i] = static_cast<unsigned char>(i ^ 0xA7);
    for (int i = 0; i < 256; i++) inverse[key[i]] = static_cast<unsigned char>(i);
    Bytes text = textBytes("scrambled lzss scrambled lzss scrambled lzss");

    TempDir dir;
    // A readable arc.nsa lies beside the scrambled archive, so opening the wrong extension would
    // return "wrong file" instead of failing.
    writeFile(dir.file("arc.nsa"), buildArchive({plain("A.TXT", "wrong file")}, 2));
    writeFile(dir.file("arc.___"), buildArchive({plain("A.TXT", "right file")}, 2, inverse));
    // Numbered archives use the underscore extension too. The LZSS bytes are substituted as well,
    // so the table has to be applied before the token bits are read.
    writeFile(dir.file("arc1.___"),
              buildArchive({typed("B.TXT", BaseReader::COMPRESSION_LZSS, encodeLZSS(text),
                                  static_cast<uint32_t>(text.size()))},
                           2, inverse));
    NsaReader reader(dir.prefix().c_str(), key);
    ASSERT_EQ(reader.open(nullptr, BaseReader::ARCHIVE_NSA), 0);
    EXPECT_EQ(readAll(reader, "a.txt"), textBytes("right file"));
    EXPECT_EQ(readAll(reader, "b.txt"), text);
}

// The directory given to open applies to the archive only: a.txt lies directly under the prefix,
// outside data, and still wins over A.TXT in the archive. The trailing backslash is accepted as a
// separator.
TEST(NsaReader, NsadirPrefixAndLooseFilesFirst)
{
    TempDir dir;
    ::mkdir(dir.file("data").c_str(), 0755);
    writeFile(dir.file("data/arc.nsa"), buildArchive({plain("A.TXT", "archived"), plain("B.TXT", "b")}, 2));
    writeFile(dir.file("a.txt"), textBytes("loose"));
    NsaReader reader(dir.prefix().c_str(), nullptr);
    ASSERT_EQ(reader.open("data\\", BaseReader::ARCHIVE_NSA), 0);
    int location = -1;
    EXPECT_EQ(readAll(reader, "a.txt", &location), textBytes("loose"));
    EXPECT_EQ(location, BaseReader::LOCATION_LOOSE);
    EXPECT_EQ(readAll(reader, "b.txt"), textBytes("b"));
}

// A failed open returns -1 but leaves the reader usable for loose files.
TEST(NsaReader, NoArchiveLeavesLooseFilesServed)
{
    TempDir dir;
    writeFile(dir.file("c.txt"), textBytes("c"));
    NsaReader reader(dir.prefix().c_str(), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(reader.open(nullptr, BaseReader::ARCHIVE_NSA), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "can't open file arc.nsa\n");
    EXPECT_EQ(readAll(reader, "c.txt"), textBytes("c"));
    EXPECT_EQ(reader.getNumFiles(), 0);
}

TEST(NsaReader, ImpossibleLengthsAreCutOrRefused)
{
    // Four different letters make four literals of 9 bits, 36 bits in 5 bytes. The 4 padding bits
    // are too few for another token, so decoding ends after "tiny" whatever length the index
    // claims.
    Bytes tiny_lzss = encodeLZSS(textBytes("tiny"));
    TempDir dir;
    writeFile(dir.file("arc.nsa"),
              buildArchive({typed("L.TXT", BaseReader::COMPRESSION_LZSS, tiny_lzss, 0xFFFFFFF0u),
                            typed("S.BMP", BaseReader::COMPRESSION_SPB, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0}, 54),
                            typed("N.WAV", BaseReader::COMPRESSION_NBZ, {0xF0, 0, 0, 0, 'B', 'Z'}, 5),
                            typed("P.TXT", BaseReader::COMPRESSION_NONE, textBytes("four"), 0x7FFFFFFF),
                            plain("OK.TXT", "ok")},
                           2));
    NsaReader reader(dir.prefix().c_str(), nullptr);
    testing::internal::CaptureStderr();
    ASSERT_EQ(reader.open(nullptr, BaseReader::ARCHIVE_NSA), 0);
    // Some warning must appear, but its wording is left open.
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    // LZSS is held to what its stored bytes could give at most.
    int lzss = reader.getFileLength("l.txt");
    EXPECT_GT(lzss, 0);
    // The bound is that of 100 stored bytes, generous for an entry of 5, so the test does not
    // depend on the exact limit.
    EXPECT_LT(static_cast<uint64_t>(lzss), decoders::lzssMaximumOutput(100));
    EXPECT_EQ(readAll(reader, "l.txt"), textBytes("tiny"));
    EXPECT_EQ(reader.getFileLength("s.bmp"), 0);
    EXPECT_EQ(reader.getFileLength("n.wav"), 0);
    // A plain entry's length is its stored size; the decoded length in the index has no say.
    EXPECT_EQ(reader.getFileLength("p.txt"), 4);
    // Comes last in the index, so it shows that the bad entries before it do not disturb the rest.
    EXPECT_EQ(readAll(reader, "ok.txt"), textBytes("ok"));
}

TEST(NsaReader, LaterArchiveIsHeldToTheLengthTheCallerWasTold)
{
    TempDir dir;
    // arc.nsa lists the name as NBZ whose length word says 10 but whose
    // stream is broken, so getFile moves on to arc1.nsa's 1000 plain bytes.
    Bytes broken = {0, 0, 0, 10, 'B', 'Z', 'h', '9', 0, 0, 0, 0};
    writeFile(dir.file("arc.nsa"), buildArchive({typed("S.DAT", BaseReader::COMPRESSION_NBZ, broken, 10)}, 2));
    writeFile(dir.file("arc1.nsa"), buildArchive({Entry{"S.DAT", Bytes(1000, 'z')}}, 2));
    NsaReader reader(dir.prefix().c_str(), nullptr);
    ASSERT_EQ(reader.open(nullptr, BaseReader::ARCHIVE_NSA), 0);
    ASSERT_EQ(reader.getFileLength("s.dat"), 10);
    std::vector<unsigned char> buffer(10 + 64, 0xEE);
    // Only the pointer is passed, so the reader itself must stop at the 10 bytes it announced,
    // although arc1.nsa holds 1000. The 64 bytes of 0xEE behind them catch an overrun.
    EXPECT_EQ(reader.getFile("s.dat", buffer.data()), 10);
    // A 'z' in the last announced byte shows that the data came from arc1.nsa.
    EXPECT_EQ(buffer[9], 'z');
    for (size_t i = 10; i < buffer.size(); i++) EXPECT_EQ(buffer[i], 0xEE) << i;
}
