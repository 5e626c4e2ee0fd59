// Archive opening and lookups with 20,000 entries, the loose-file lookups
// that come before the index, and the three decoders in MB/s of output
// beside a memcpy of the same bytes.
#include "archive/NsaReader.h"
#include "platform/FilePath.h"
#include "platform/FolderBoundary.h"

#include "tests/unit/archive/ArchiveBuilder.h"
#include "tests/unit/archive/TempDir.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <utime.h>

#include <ctime>

#include <cstring>
#include <filesystem>
#include <random>

using namespace archive_test;

namespace {

// Entry numbers run from 0 to 19999. The archive fixture writes one entry per number, the query
// generator draws numbers slightly past the end to get misses, and the index benchmark takes an
// index below this value as a hit, so all three have to use the same count.
constexpr int kEntries = 20000;

// Puts 100 entries in each folder: 12345 becomes CG\EV123\IMG12345.BMP. The archive and the
// queries both take their names from here, so a query can differ from its entry only in case and
// separators.
std::string entryName(int i) { return "CG\\EV" + std::to_string(i / 100) + "\\IMG" + std::to_string(i) + ".BMP"; }

// One game directory with an arc.nsa of 20,000 small plain entries.
struct BigArchive {
    TempDir dir;
    BigArchive()
    {
        std::vector<Entry> entries;
        entries.reserve(kEntries);
        // Each entry's data is made from its own number, so the entries stay tiny and the cost
        // lies in the header and the names.
        for (int i = 0; i < kEntries; i++) entries.push_back(Entry{entryName(i), textBytes(std::to_string(i))});
        writeFile(dir.file("arc.nsa"), buildArchive(entries, BaseReader::ARCHIVE_NSA));
        // As an installed game: the directory last changed an hour ago.
        const struct utimbuf past = {std::time(nullptr) - 3600, std::time(nullptr) - 3600};
        ::utime(dir.prefix().c_str(), &past);
    }
};

// The archive is built on the first call and then shared. Callers fetch it before their timed
// loop, so writing 20,000 entries is never part of a measurement.
BigArchive& bigArchive()
{
    static BigArchive archive;
    return archive;
}

// Queries as a script gives them: lower case, '/' separators, some missing.
std::vector<std::string> queries(size_t n)
{
    // A fixed seed gives the same names on every call, so benchmarks that ask for the same count
    // time the same queries.
    std::mt19937 rng(42);
    std::vector<std::string> out;
    for (size_t i = 0; i < n; i++) {
        // Numbers go up to 21999, and those from 20000 on have no entry, so about one query in
        // eleven misses. 21000, for example, gives cg/ev210/img21000.bmp, which is not in the
        // archive.
        int k = static_cast<int>(rng() % (kEntries + kEntries / 10));
        std::string q = entryName(k);
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF, and plain char may be signed.
        for (char& c : q) c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        out.push_back(q);
    }
    return out;
}

void BM_OpenNsa20000(benchmark::State& state)
{
    BigArchive& big = bigArchive();
    for (auto _ : state) {
        // The reader lives for one pass only, so its construction and destruction are timed
        // together with the open.
        NsaReader reader(big.dir.prefix().c_str(), nullptr);
        if (reader.open(nullptr, BaseReader::ARCHIVE_NSA) != 0) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(reader.getNumFiles());
    }
}
BENCHMARK(BM_OpenNsa20000)->Unit(benchmark::kMillisecond);

// The archive index alone.
struct IndexReader : NsaReader {
    using NsaReader::NsaReader;
    // archive_info is protected in SarReader, and getIndexFromFile wants the archive passed in, so
    // a derived class has to hand it out.
    ArchiveInfo* main() { return &archive_info; }
};

void BM_IndexLookups100000(benchmark::State& state)
{
    BigArchive& big = bigArchive();
    IndexReader reader(big.dir.prefix().c_str(), nullptr);
    reader.open(nullptr, BaseReader::ARCHIVE_NSA);
    // The names are built ahead of the loop, so neither making the strings nor opening the archive
    // counts.
    std::vector<std::string> names = queries(100000);
    for (auto _ : state) {
        int found = 0;
        // A missing name returns num_of_files, which is 20000 here, so the comparison adds 1 for a
        // hit and 0 for a miss.
        for (const std::string& n : names) found += reader.getIndexFromFile(reader.main(), n.c_str()) < kEntries;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_IndexLookups100000)->Unit(benchmark::kMillisecond);

// What a caller pays: the loose-file probe of the directory first, then the index.
void BM_GetFileLength100000(benchmark::State& state)
{
    BigArchive& big = bigArchive();
    NsaReader reader(big.dir.prefix().c_str(), nullptr);
    reader.open(nullptr, BaseReader::ARCHIVE_NSA);
    // These are the same 100,000 names as in BM_IndexLookups100000, so the difference between the
    // two times is what the steps around the index cost.
    std::vector<std::string> names = queries(100000);
    for (auto _ : state) {
        long total = 0;
        for (const std::string& n : names) total += reader.getFileLength(n.c_str());
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_GetFileLength100000)->Unit(benchmark::kMillisecond);

// The loose-file probe alone, as DirectReader makes it: the folder boundary
// check, then the lookup of the name under the game directory.
void BM_LooseProbe100000(benchmark::State& state)
{
    BigArchive& big = bigArchive();
    std::vector<std::string> names = queries(100000);
    std::vector<std::string> paths;
    // The paths are joined beforehand to keep string building out of the timing. The boundary
    // check gets the name as the script gives it, the lookup gets the joined path.
    for (const std::string& n : names) paths.push_back(big.dir.prefix() + n);
    for (auto _ : state) {
        size_t found = 0;
        // A name that fails the boundary check is not looked up. The fixture writes only arc.nsa,
        // so no query exists as a loose file and this measures the cost of a miss.
        for (size_t i = 0; i < names.size(); i++)
            found += platform::staysInsideFolder(names[i].c_str(), platform::NameUse::Reading) &&
                     !platform::resolvePath(paths[i].c_str()).empty();
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_LooseProbe100000)->Unit(benchmark::kMillisecond);

// A game that keeps its pictures as loose files, in folders whose case the
// script does not follow: "Cg/Ev3/Img345.Bmp" asked for as "cg/ev3/img345.bmp".
constexpr int kLooseFiles = 2000;

struct LooseGame {
    TempDir dir;
    LooseGame()
    {
        ::mkdir(dir.file("Cg").c_str(), 0755);
        for (int i = 0; i < kLooseFiles; i++) {
            const std::string folder = "Cg/Ev" + std::to_string(i / 100);
            // The first file of each hundred creates its folder: i = 300 makes Cg/Ev3 before
            // Img300.Bmp to Img399.Bmp are written into it.
            if (i % 100 == 0) ::mkdir(dir.file(folder).c_str(), 0755);
            writeFile(dir.file(folder + "/Img" + std::to_string(i) + ".Bmp"), textBytes(std::to_string(i)));
        }
        // The times are set back only after all files exist, because creating a file in a
        // directory updates that directory's modification time.
        const struct utimbuf past = {std::time(nullptr) - 3600, std::time(nullptr) - 3600};
        for (auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
            if (e.is_directory()) ::utime(e.path().c_str(), &past);
        ::utime(dir.path().c_str(), &past);
    }
};

void BM_ResolveLooseFiles100000(benchmark::State& state)
{
    // The library may call this function several times while it settles on an iteration count;
    // being static, the 2,000 files are written once.
    static LooseGame game;
    std::mt19937 rng(7);
    std::vector<std::string> paths;
    for (int i = 0; i < 100000; i++) {
        const int k = static_cast<int>(rng() % kLooseFiles);
        // Only the case differs from the names on disk, so a lookup has to match both folders and
        // the file without regard to case.
        paths.push_back(game.dir.prefix() + "cg/ev" + std::to_string(k / 100) + "/img" + std::to_string(k) + ".bmp");
    }
    for (auto _ : state) {
        size_t found = 0;
        for (const std::string& p : paths) found += !platform::resolvePath(p.c_str()).empty();
        // Every number drawn is below kLooseFiles, so each path has a file behind it. A lower
        // count would mean that cheaper, failed lookups were being timed.
        if (found != paths.size()) state.SkipWithError("a loose file was not found");
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_ResolveLooseFiles100000)->Unit(benchmark::kMillisecond);

// Text-like data: words from a small vocabulary, as scripts and logs are.
Bytes sampleText(size_t size)
{
    static const char* words[] = {"the ", "quick ", "brown ", "fox ", "jumps ", "over ", "lazy ", "dog ",
                                  "\x82\xa0", "\x82\xa2", "\x81\x42", "\n"};
    std::mt19937 rng(3);
    Bytes out;
    while (out.size() < size) {
        // The 12 has to match the length of the word list above.
        const char* w = words[rng() % 12];
        out.insert(out.end(), w, w + std::strlen(w));
    }
    // The last word may run past the requested size, so the surplus is cut off, possibly in the
    // middle of a word or a two-byte character.
    out.resize(size);
    return out;
}

// Makes a smooth gradient with noise of 0 to 3 in the first two channels and none in the third. At
// 640x480 no value wraps: the last pixel has at most 213 + 3, 239 + 3 and 223.
Picture samplePicture(uint32_t w, uint32_t h)
{
    std::mt19937 rng(5);
    Picture p{w, h, {}};
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++) {
            p.rgb.push_back(static_cast<unsigned char>(x / 3 + rng() % 4));
            p.rgb.push_back(static_cast<unsigned char>(y / 2 + rng() % 4));
            p.rgb.push_back(static_cast<unsigned char>((x + y) / 5));
        }
    return p;
}

// The stream reads straight from data, so data must not be resized while f is open. The destructor
// closes f before the member holding the bytes is released.
struct MemoryFile {
    Bytes data;
    FILE* f;
    explicit MemoryFile(Bytes bytes) : data(std::move(bytes)) { f = fmemopen(data.data(), data.size(), "rb"); }
    ~MemoryFile() { std::fclose(f); }
};

void BM_DecodeLZSS(benchmark::State& state)
{
    static const Bytes input = sampleText(256 << 10);
    static const Bytes stream = encodeLZSS(input);
    // fmemopen takes a non-const buffer, while the encoded stream is a shared constant.
    Bytes copy = stream;
    BaseReader::ArchiveInfo info;
    info.file_handle = fmemopen(copy.data(), copy.size(), "rb");
    BaseReader::ArchiveEntry e;
    // length is the encoded size and decoded_length the plain size. The entry is filled in by hand
    // because no archive is opened here; the decoder finds it as index 0.
    e.length = static_cast<uint32_t>(copy.size());
    e.decoded_length = static_cast<uint32_t>(input.size());
    info.entries.push_back(e);
    info.num_of_files = 1;
    DirectReader reader;
    Bytes out(input.size());
    for (auto _ : state) benchmark::DoNotOptimize(reader.decodeLZSS(&info, 0, out.data(), out.size()));
    // The comparison comes after the loop, so it checks the last pass without being timed.
    if (out != input) state.SkipWithError("LZSS output differs");
    // The rate counts decoded bytes, not encoded ones, which makes it comparable with BM_Memcpy.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(input.size()));
}
BENCHMARK(BM_DecodeLZSS);

void BM_DecodeSPB(benchmark::State& state)
{
    static const Picture pic = samplePicture(640, 480);
    MemoryFile file(encodeSPB(pic));
    DirectReader reader;
    // The buffer size comes from the reader, since the output is a whole BMP, header included: 640
    // * 3 * 480 + 54 = 921654 bytes.
    Bytes out(static_cast<size_t>(reader.getDecompressedFileLength(BaseReader::COMPRESSION_SPB, file.f, 0)));
    for (auto _ : state) benchmark::DoNotOptimize(reader.decodeSPB(file.f, 0, out.data(), out.size()));
    if (out != expectedBmp(pic)) state.SkipWithError("SPB output differs");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(out.size()));
}
BENCHMARK(BM_DecodeSPB);

void BM_DecodeNBZ(benchmark::State& state)
{
    static const Bytes input = sampleText(1 << 20);
    MemoryFile file(encodeNBZ(input));
    DirectReader reader;
    Bytes out(input.size());
    for (auto _ : state) benchmark::DoNotOptimize(reader.decodeNBZ(file.f, 0, out.data(), out.size()));
    if (out != input) state.SkipWithError("NBZ output differs");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(input.size()));
}
BENCHMARK(BM_DecodeNBZ);

// The yardstick: copying as many bytes as the decoders above produce.
void BM_Memcpy(benchmark::State& state)
{
    size_t n = static_cast<size_t>(state.range(0));
    // Both vectors are written when they are built, so the first copy does not pay for touching
    // fresh memory.
    Bytes a(n, 1), b(n);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), n);
        // Makes the compiler treat the copied bytes as observed, so it cannot drop the memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(n));
}
// The sizes are 262144, 921654 and 1048576 bytes, matching the LZSS, SPB and NBZ outputs in that
// order.
BENCHMARK(BM_Memcpy)->Arg(256 << 10)->Arg(640 * 3 * 480 + 54)->Arg(1 << 20);

}  // namespace
