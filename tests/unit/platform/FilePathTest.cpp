/*
 * Checks how engine paths, with backslashes, free letter case and Shift_JIS bytes, are matched to
 * files on a case-sensitive host, and how files are written, replaced and tidied up there. Each
 * test builds a real folder in a TempDir, changes it with plain file calls or through the platform
 * functions, and compares the answer with the exact host spelling. Directory listings are cached
 * across calls, so the fixture empties that cache and installs a hand-moved clock around every
 * test. A change made behind the platform's back is expected in an ordinary lookup once that clock
 * has moved on by a full second; a change made through the platform, or a lookup asking for the
 * state now, needs no waiting.
 */
#include "platform/FilePath.h"
#include "platform/SaveFolder.h"

#include "text/Encoding.h"
#include "text/Sjis.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <utime.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Owns a fresh folder for as long as the object lives and deletes it with everything inside at the
// end of the scope, so a test that stops at a failed ASSERT still cleans up.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal. It returns the same buffer, whose text is copied into path_ before
        // the array goes out of scope.
        char tmpl[] = "/tmp/morvane_path_XXXXXX";
        const char* made = ::mkdtemp(tmpl);
        path_ = made ? made : "";
    }
    ~TempDir()
    {
        // The overload with an error code reports failure without throwing, which matters because
        // an exception leaving a destructor would end the whole test program.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The temporary stream is destroyed at the end of the statement, so the text is flushed and the
// file closed before the caller looks at it. An existing file is truncated, a missing parent
// folder is not created, and the lookup cache hears nothing of the write.
void writeText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Gives an empty string for an empty file and for one that can't be opened alike, so tests compare
// with text that is not empty.
std::string readText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Counts direct children only, but includes names starting with a dot. That is how the tests catch
// a temporary file left behind or a second spelling created beside the first.
int countEntries(const std::string& dir)
{
    int n = 0;
    for (auto& e : std::filesystem::directory_iterator(dir)) {
        (void)e;
        n++;
    }
    return n;
}

// "表" in Shift_JIS: its trail byte is 0x5C, the byte of '\'.
const std::string kHyou = "\x95\x5C";

// The lookup cache's time, moved by hand.
class FakeClock : public platform::LookupClock {
public:
    long long milliseconds() const override { return now_; }
    void advance(long long ms) { now_ += ms; }

private:
    long long now_ = 1000000;
};

// Every test starts with an empty cache on a clock of its own.
class FilePath : public testing::Test {
protected:
    void SetUp() override
    {
        platform::forgetDirectoryCache();
        platform::setLookupClock(&clock);
    }
    void TearDown() override
    {
        // The clock is a member of the fixture and is destroyed soon after this, so the platform
        // must not go on holding its address.
        platform::setLookupClock(nullptr);
        platform::forgetDirectoryCache();
    }
    // Past the second a listing is believed for.
    void aSecondLater() { clock.advance(1000); }

    // The test framework builds a new fixture for each test, so time moved forward in one test
    // does not carry over to the next.
    FakeClock clock;
};

}  // namespace

TEST_F(FilePath, BackslashesBecomeSlashesButNotTrailBytes)
{
    struct Case {
        std::string in, out;
    };
    // A path has to be scanned from the left in whole characters. In the third case the bytes 95
    // 5C 5C are one character followed by a separator, so only the second 5C becomes a slash. The
    // case ending in a lone 95 checks that a lead byte without its trail byte is kept as it is.
    const Case cases[] = {
        {"bg\\title.bmp", "bg/title.bmp"},
        {"a\\b\\c", "a/b/c"},
        {kHyou + "\\x.txt", kHyou + "/x.txt"},
        {"\\" + kHyou + kHyou, "/" + kHyou + kHyou},
        // Half-width katakana are one byte: a '\' after one is a separator.
        {"\xB1\\a", "\xB1/a"},
        {"a\\\x95", "a/\x95"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::toHostPath(c.in.c_str()), c.out) << c.in;
}

TEST_F(FilePath, ComponentsAreFoundWithoutRegardToCase)
{
    TempDir dir;
    ::mkdir(dir.file("Image").c_str(), 0755);
    writeText(dir.file("Image/Title.BMP"), "t");
    std::string engine = dir.path() + "\\image\\TITLE.bmp";
    EXPECT_EQ(platform::resolvePath(engine.c_str()), dir.file("Image/Title.BMP"));
    // A folder resolves like a file does, but fileExists and openFile below accept only files.
    EXPECT_EQ(platform::resolvePath((dir.path() + "\\IMAGE").c_str()), dir.file("Image"));
    EXPECT_EQ(platform::resolvePath((dir.path() + "\\image\\none.bmp").c_str()), "");
    EXPECT_TRUE(platform::fileExists(engine.c_str()));
    EXPECT_FALSE(platform::fileExists((dir.path() + "\\image").c_str()));

    FILE* f = platform::openFile(engine.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fgetc(f), 't');
    std::fclose(f);
    // On Linux fopen can open a folder for reading, so a null result here needs an explicit check
    // for folders.
    EXPECT_EQ(platform::openFile((dir.path() + "\\image").c_str(), "rb"), nullptr);
}

TEST_F(FilePath, ShiftJisNamesAreFoundUnderTheirUtf8Spelling)
{
    TempDir dir;
    std::string utf8_dir = sjis::toUtf8(kHyou.c_str());
    // Stops here if the conversion gives other bytes, since the rest of the test looks for a
    // folder of exactly this name.
    ASSERT_EQ(utf8_dir, "\xE8\xA1\xA8");
    ::mkdir(dir.file(utf8_dir).c_str(), 0755);
    writeText(dir.file(utf8_dir + "/A.txt"), "a");
    std::string engine = dir.path() + "\\" + kHyou + "\\a.TXT";
    EXPECT_EQ(platform::resolvePath(engine.c_str()), dir.file(utf8_dir + "/A.txt"));
    // The raw Shift_JIS spelling wins when it exists.
    ::mkdir(dir.file(kHyou).c_str(), 0755);
    // Host names are plain bytes, so the raw and the UTF-8 folder can stand side by side. The
    // lookup above already cached a listing without the raw one, hence the wait before asking
    // again.
    writeText(dir.file(kHyou + "/a.txt"), "raw");
    aSecondLater();
    EXPECT_EQ(platform::resolvePath(engine.c_str()), dir.file(kHyou + "/a.txt"));
}

TEST_F(FilePath, CachedListingsNoticeNewFiles)
{
    TempDir dir;
    writeText(dir.file("One.txt"), "1");
    EXPECT_EQ(platform::resolvePath((dir.path() + "/one.TXT").c_str()), dir.file("One.txt"));
    // This miss is answered while the listing is held, so the file written next tests whether the
    // old answer is dropped in time.
    EXPECT_EQ(platform::resolvePath((dir.path() + "/two.TXT").c_str()), "");
    writeText(dir.file("Two.txt"), "2");
    aSecondLater();
    EXPECT_EQ(platform::resolvePath((dir.path() + "/two.TXT").c_str()), dir.file("Two.txt"));
    // With the cache emptied the answer has to be built from the disk again, here from yet another
    // spelling of the name.
    platform::forgetDirectoryCache();
    EXPECT_EQ(platform::resolvePath((dir.path() + "/TWO.txt").c_str()), dir.file("Two.txt"));
}

// An installed game's directory has not changed for long: its listing then
// answers lookups of missing names (and of names under missing folders)
// alone, and must still see every change made later, once its second of
// trust is over.
TEST_F(FilePath, SettledListingsAnswerMissesAndStillNoticeChanges)
{
    TempDir dir;
    ::mkdir(dir.file("Cg").c_str(), 0755);
    writeText(dir.file("Cg/Ev1.bmp"), "e");
    writeText(dir.file("a.txt"), "lower");
    writeText(dir.file("A.txt"), "upper");
    // Adding an entry sets a folder's modification time to the present, so the times are moved
    // back an hour only after all the files are in place.
    const struct utimbuf past = {std::time(nullptr) - 3600, std::time(nullptr) - 3600};
    ASSERT_EQ(::utime(dir.path().c_str(), &past), 0);
    ASSERT_EQ(::utime(dir.file("Cg").c_str(), &past), 0);

    struct Case {
        std::string engine, found;
    };
    // An exact spelling wins over the others. "a.TXT" matches neither file exactly, and of the two
    // candidates "A.txt" comes first because 'A' is 0x41 and 'a' is 0x61. The last case treats a
    // file as a folder and must find nothing.
    const Case cases[] = {
        {"a.txt", dir.file("a.txt")},
        {"A.txt", dir.file("A.txt")},
        {"a.TXT", dir.file("A.txt")},  // the first spelling in byte order
        {"cg\\ev1.BMP", dir.file("Cg/Ev1.bmp")},
        {"Cg\\Ev1.bmp", dir.file("Cg/Ev1.bmp")},
        {"b.txt", ""},
        {"cg\\ev2.bmp", ""},
        {"sound\\bgm\\x.ogg", ""},
        {"Cg\\Ev1.bmp\\x", ""},
    };
    // The first round fills the cache and the second is answered with it in place; both must
    // agree, hits and misses alike.
    for (int round = 0; round < 2; round++)
        for (const Case& c : cases)
            EXPECT_EQ(platform::resolvePath((dir.path() + "\\" + c.engine).c_str()), c.found) << c.engine;

    // These names were looked up as missing above, at three depths: in the root, under a folder
    // that did not exist at all, and in a folder that did.
    writeText(dir.file("B.TXT"), "b");
    ::mkdir(dir.file("Sound").c_str(), 0755);
    ::mkdir(dir.file("Sound/Bgm").c_str(), 0755);
    writeText(dir.file("Sound/Bgm/X.ogg"), "x");
    writeText(dir.file("Cg/ev2.bmp"), "2");
    aSecondLater();
    EXPECT_EQ(platform::resolvePath((dir.path() + "\\b.txt").c_str()), dir.file("B.TXT"));
    EXPECT_EQ(platform::resolvePath((dir.path() + "\\sound\\bgm\\x.ogg").c_str()), dir.file("Sound/Bgm/X.ogg"));
    EXPECT_EQ(platform::resolvePath((dir.path() + "\\cg\\ev2.bmp").c_str()), dir.file("Cg/ev2.bmp"));
    ::unlink(dir.file("a.txt").c_str());
    aSecondLater();
    // With the exact spelling gone, the lookup falls back to the other case instead of failing.
    EXPECT_EQ(platform::resolvePath((dir.path() + "\\a.txt").c_str()), dir.file("A.txt"));
}

TEST_F(FilePath, WritingReusesAFileOfAnyCaseElseCreatesItsOwnName)
{
    TempDir dir;
    ::mkdir(dir.file("Save").c_str(), 0755);
    writeText(dir.file("Save/Global.SAV"), "old");
    // Mode "wb" would create a new file for a spelling that isn't there, so the existing name has
    // to be found before opening. The count of one entry below proves that no "global.sav"
    // appeared beside "Global.SAV".
    FILE* f = platform::openFile((dir.path() + "\\save\\global.sav").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("new", f);
    std::fclose(f);
    EXPECT_EQ(readText(dir.file("Save/Global.SAV")), "new");
    EXPECT_EQ(countEntries(dir.file("Save")), 1);

    // The folder part is still matched without regard to case, "SAVE" to "Save"; just the new
    // file's own name is taken as written.
    f = platform::openFile((dir.path() + "\\SAVE\\kidoku.dat").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(std::filesystem::exists(dir.file("Save/kidoku.dat")));
}

TEST_F(FilePath, ModificationTimeIsLocalTime)
{
    TempDir dir;
    writeText(dir.file("save1.dat"), "s");
    struct utimbuf times = {1700000000, 1700000000};
    ASSERT_EQ(::utime(dir.file("save1.dat").c_str(), &times), 0);
    std::tm got = {};
    ASSERT_TRUE(platform::fileModificationTime((dir.path() + "\\SAVE1.DAT").c_str(), &got));
    time_t t = 1700000000;
    std::tm want = {};
    // The expected value is computed in the machine's own time zone, so the test passes wherever
    // it runs. The day of the year stands for both month and day.
    localtime_r(&t, &want);
    EXPECT_EQ(got.tm_year, want.tm_year);
    EXPECT_EQ(got.tm_yday, want.tm_yday);
    EXPECT_EQ(got.tm_hour, want.tm_hour);
    EXPECT_EQ(got.tm_min, want.tm_min);
    EXPECT_FALSE(platform::fileModificationTime((dir.path() + "\\none.dat").c_str(), &got));
}

TEST_F(FilePath, AtomicWriteReplacesTheFileAndKeepsItsMode)
{
    TempDir dir;
    // The mode set below differs from what a newly created file would normally get. Replacing a
    // file by renaming a new one over it would lose the old mode unless it is carried over.
    writeText(dir.file("EnvData"), "old settings");
    ::chmod(dir.file("EnvData").c_str(), 0640);
    const std::string text = "new settings";
    ASSERT_TRUE(platform::writeFileAtomically((dir.path() + "\\envdata").c_str(), text.data(), text.size()));
    EXPECT_EQ(readText(dir.file("EnvData")), text);
    struct stat st;
    ASSERT_EQ(::stat(dir.file("EnvData").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // One entry means that the old spelling was reused and that no temporary file remains.
    EXPECT_EQ(countEntries(dir.path()), 1);

    // Zero bytes is a valid size: the result is an empty file that exists, not a failure.
    ASSERT_TRUE(platform::writeFileAtomically((dir.path() + "\\fresh.dat").c_str(), "", 0));
    EXPECT_TRUE(std::filesystem::exists(dir.file("fresh.dat")));
    EXPECT_FALSE(platform::writeFileAtomically((dir.path() + "\\no\\such\\dir.dat").c_str(), "x", 1));
}

TEST_F(FilePath, FailedAtomicWriteLeavesTheOldFileAndNoLeftovers)
{
    TempDir dir;
    writeText(dir.file("gloval.sav"), "precious");
    // A file size limit makes the write itself fail halfway, as a full disk would.
    struct rlimit old_limit;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again afterwards without special rights.
    struct rlimit small = old_limit;
    small.rlim_cur = 16;
    // By default SIGXFSZ ends the process when a write crosses the limit. Ignored, it lets the
    // write fail with EFBIG, which is the error expected below.
    auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string big(100000, 'x');
    platform::WriteFailure failure;
    // With a limit of 16 bytes, the 100000 bytes can't all be written. Limit and handler hold for
    // the whole process, so both are put back before any result is checked and reported.
    bool ok = platform::writeFileAtomically((dir.path() + "\\gloval.sav").c_str(), big.data(), big.size(), &failure);
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::signal(SIGXFSZ, old_handler);

    EXPECT_FALSE(ok);
    // The cause is the one the disk gave, and the file had been created.
    EXPECT_EQ(failure.error, EFBIG);
    EXPECT_FALSE(failure.opening);
    EXPECT_EQ(readText(dir.file("gloval.sav")), "precious");
    EXPECT_EQ(countEntries(dir.path()), 1);

    // A folder that is not there: the file could not even be created.
    EXPECT_FALSE(platform::writeFileAtomically((dir.path() + "\\none\\save1.dat").c_str(), "x", 1, &failure));
    EXPECT_EQ(failure.error, ENOENT);
    EXPECT_TRUE(failure.opening);
    // A folder in the way of the rename.
    std::filesystem::create_directories(dir.file("kidoku.dat/inside"));
    // A file can't be renamed over a folder. By then the new content has already been written
    // under another name, so this also checks the cleanup after a late failure.
    EXPECT_FALSE(platform::writeFileAtomically((dir.path() + "\\kidoku.dat").c_str(), "x", 1, &failure));
    EXPECT_NE(failure.error, 0);
    EXPECT_TRUE(failure.opening);
    // The two entries are "gloval.sav" and the folder "kidoku.dat"; the folder inside it is not
    // counted.
    EXPECT_EQ(countEntries(dir.path()), 2);
}

// Is asked about the plain name, without the leading dot and the suffix: "save1.dat" for
// ".save1.dat.Ab3xYz".
bool ownTestFile(const char* name) { return std::string(name) == "save1.dat" || std::string(name) == "gloval.sav"; }

TEST_F(FilePath, StaleTemporaryFilesOfOwnFilesAreRemoved)
{
    TempDir dir;
    // The naming is a dot, the file's name, another dot and six letters or digits. The names kept
    // below each miss one part: a suffix of five, a '-' in it, a foreign file name, no leading
    // dot, or something after the suffix.
    const std::vector<std::string> stale = {".save1.dat.Ab3xYz", ".gloval.sav.000000"};
    // Not of the naming, or of a file that is not the engine's, or no file.
    const std::vector<std::string> kept = {"save1.dat", ".save1.dat.Ab3xY", ".save1.dat.Ab3x-z", ".notes.txt.Ab3xYz",
                                           "save1.dat.Ab3xYz", ".gloval.sav.abcdef.bak"};
    for (const std::string& name : stale) writeText(dir.file(name), "half");
    for (const std::string& name : kept) writeText(dir.file(name), "keep");
    // "folder" has six letters, so this name fits the pattern and is spared only because it is a
    // directory.
    std::filesystem::create_directory(dir.file(".save1.dat.folder"));

    EXPECT_EQ(platform::removeStaleTemporaryFiles(dir.path().c_str(), ownTestFile), 2);
    for (const std::string& name : stale) EXPECT_FALSE(std::filesystem::exists(dir.file(name))) << name;
    for (const std::string& name : kept) EXPECT_EQ(readText(dir.file(name)), "keep") << name;
    EXPECT_TRUE(std::filesystem::is_directory(dir.file(".save1.dat.folder")));
    // A folder that doesn't exist counts as nothing to remove.
    EXPECT_EQ(platform::removeStaleTemporaryFiles((dir.path() + "\\absent").c_str(), ownTestFile), 0);
}

namespace {

// What happens to a game folder after a lookup filled the cache, and what
// the same lookup finds right after it, and a second later.
struct LaterChange {
    const char* what;
    std::vector<std::string> before;  // files there first; a name ending in '/' is a folder
    std::string lookup;               // engine path inside the game folder
    std::string found_first;          // host path inside the folder; empty: nothing
    std::function<void(const TempDir&)> change;
    // Host path expected straight after the change and still 999 ms later; empty means nothing is
    // found.
    std::string at_once;
    // Host path expected once the full 1000 ms have passed.
    std::string a_second_later;
};

std::string engineIn(const TempDir& dir, const std::string& name) { return dir.path() + "\\" + name; }

// Keeps empty as empty, because resolvePath reports a miss that way; dir.file("") would give the
// folder's path with a slash instead.
std::string hostIn(const TempDir& dir, const std::string& name) { return name.empty() ? "" : dir.file(name); }

// A failed ASSERT returns from this helper only, not from the test that called it.
void writeByEngine(const TempDir& dir, const std::string& name)
{
    ASSERT_TRUE(platform::writeFileAtomically(engineIn(dir, name).c_str(), "x", 1)) << name;
}

}  // namespace

TEST_F(FilePath, ChangesAreSeenAtOnceWhenTheEngineMadeThemAndWithinASecondOtherwise)
{
    const std::string utf8_hyou = sjis::toUtf8(kHyou.c_str());
    // In the rows changed from outside, the last two columns differ: the old answer stands for a
    // second, even when it names a file already deleted, as "Bg.bmp" does. In the rows where the
    // engine made the change or told the cache, both columns are equal.
    const std::vector<LaterChange> changes = {
        {"made by someone else, in a new folder", {}, "cg\\ev1.bmp", "",
         [](const TempDir& d) {
             ::mkdir(d.file("cg").c_str(), 0755);
             writeText(d.file("cg/EV1.BMP"), "e");
         },
         "", "cg/EV1.BMP"},
        {"removed by someone else", {"Bg.bmp"}, "bg.bmp", "Bg.bmp",
         [](const TempDir& d) { ::unlink(d.file("Bg.bmp").c_str()); }, "Bg.bmp", ""},
        {"the exact spelling added beside another case", {"A.txt"}, "a.txt", "A.txt",
         [](const TempDir& d) { writeText(d.file("a.txt"), "a"); }, "A.txt", "a.txt"},
        {"a folder replaced by one of another case", {"Cg/", "Cg/a.bmp"}, "cg\\a.bmp", "Cg/a.bmp",
         [](const TempDir& d) {
             // The stale answer has two levels here: the root's listing still names "Cg", and the
             // file in the new folder has another case as well.
             std::filesystem::remove_all(d.file("Cg"));
             ::mkdir(d.file("CG").c_str(), 0755);
             writeText(d.file("CG/A.BMP"), "a");
         },
         "Cg/a.bmp", "CG/A.BMP"},
        {"the UTF-8 spelling of a Shift_JIS folder made", {}, kHyou + "\\a.txt", "",
         [utf8_hyou](const TempDir& d) {
             ::mkdir(d.file(utf8_hyou).c_str(), 0755);
             writeText(d.file(utf8_hyou + "/A.txt"), "a");
         },
         "", utf8_hyou + "/A.txt"},
        {"written by the engine", {}, "shot.png", "", [](const TempDir& d) { writeByEngine(d, "shot.png"); },
         "shot.png", "shot.png"},
        {"rewritten by the engine under another case", {"Shot.PNG"}, "shot.png", "Shot.PNG",
         [](const TempDir& d) { writeByEngine(d, "SHOT.png"); }, "Shot.PNG", "Shot.PNG"},
        {"created by the engine through openFile", {"Sav/"}, "sav\\kidoku.dat", "",
         [](const TempDir& d) {
             // Opening for writing creates the file, so openFile itself has to let the cache know;
             // nothing else in this row does.
             FILE* f = platform::openFile(engineIn(d, "SAV\\kidoku.dat").c_str(), "wb");
             ASSERT_NE(f, nullptr);
             std::fclose(f);
         },
         "Sav/kidoku.dat", "Sav/kidoku.dat"},
        {"written by the engine in folders it made", {}, "shots\\run\\1.png", "",
         [](const TempDir& d) {
             // The earlier lookup failed at "shots", so the new folders must become visible along
             // with the file in them.
             ASSERT_TRUE(platform::makeDirectories(d.file("shots/run")));
             writeByEngine(d, "shots\\run\\1.png");
         },
         "shots/run/1.png", "shots/run/1.png"},
        {"removed by the engine", {".save1.dat.Ab3xYz"}, ".save1.dat.Ab3xYz", ".save1.dat.Ab3xYz",
         [](const TempDir& d) { EXPECT_EQ(platform::removeStaleTemporaryFiles(d.path().c_str(), ownTestFile), 1); },
         "", ""},
        {"written beside the engine by code that tells the cache", {"log/"}, "log\\out.txt", "",
         [](const TempDir& d) {
             writeText(d.file("log/out.txt"), "o");
             // The write above bypasses the platform functions. Without this call the row would
             // behave like the outside changes and find nothing at first.
             platform::noteFileWritten(d.file("log/out.txt").c_str());
         },
         "log/out.txt", "log/out.txt"},
    };
    // A folder fresh from a change, and an installed game's that has not
    // changed for an hour.
    for (bool settled : {false, true}) {
        for (const LaterChange& c : changes) {
            SCOPED_TRACE(std::string(c.what) + (settled ? ", settled folder" : ", fresh folder"));
            // Every row starts with no listings and a new folder, while the clock simply runs on
            // from the row before.
            platform::forgetDirectoryCache();
            TempDir dir;
            // Entries are made in the order given, so a folder has to stand before the files in
            // it: "Cg/" before "Cg/a.bmp".
            for (const std::string& name : c.before) {
                if (name.back() == '/') ::mkdir(dir.file(name).c_str(), 0755);
                else writeText(dir.file(name), "first");
            }
            if (settled) {
                const struct utimbuf past = {std::time(nullptr) - 3600, std::time(nullptr) - 3600};
                // The walk visits the folders below the root but not the root itself, which is why
                // that one is set separately afterwards.
                for (auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
                    if (e.is_directory()) ::utime(e.path().c_str(), &past);
                ASSERT_EQ(::utime(dir.path().c_str(), &past), 0);
            }
            const std::string engine = engineIn(dir, c.lookup);
            // This lookup fills the cache, so the change that follows meets a listing already
            // held.
            EXPECT_EQ(platform::resolvePath(engine.c_str()), hostIn(dir, c.found_first));
            c.change(dir);
            EXPECT_EQ(platform::resolvePath(engine.c_str()), hostIn(dir, c.at_once)) << "at once";
            // 999 ms and then 1 ms test the exact edge: a listing is still believed at 999 and no
            // longer at 1000. The lookups in between must not renew its time.
            clock.advance(999);
            EXPECT_EQ(platform::resolvePath(engine.c_str()), hostIn(dir, c.at_once)) << "999 ms later";
            clock.advance(1);
            EXPECT_EQ(platform::resolvePath(engine.c_str()), hostIn(dir, c.a_second_later)) << "a second later";
        }
    }
}

// The player's own files may be put in by hand and read at once: looked up
// "now", they are never answered from a listing believed for its second,
// whichever function asks. Other lookups in the same folder still are.
TEST_F(FilePath, LookupsMadeNowSeeFilesPutInByHand)
{
    TempDir dir;
    using Ask = std::function<bool(const std::string& engine)>;
    const platform::Freshness now = platform::Freshness::Now;
    struct Case {
        const char* how;
        // Tells whether the path is found when the state now is asked for.
        Ask ask_now;
    };
    const Case cases[] = {
        {"resolvePath", [now](const std::string& e) { return !platform::resolvePath(e.c_str(), now).empty(); }},
        {"fileExists", [now](const std::string& e) { return platform::fileExists(e.c_str(), now); }},
        {"fileModificationTime",
         [now](const std::string& e) {
             std::tm when{};
             return platform::fileModificationTime(e.c_str(), &when, now);
         }},
        {"openFile",
         [now](const std::string& e) {
             FILE* f = platform::openFile(e.c_str(), "rb", now);
             if (f) std::fclose(f);
             return f != nullptr;
         }},
    };
    // The clock stands still throughout and all four functions share one folder, so no listing
    // runs out: an answer can change here only because a lookup made now has read the folder
    // again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const std::string engine = engineIn(dir, "SAVE1.DAT");
        const std::string other = engineIn(dir, "other.dat");
        EXPECT_FALSE(c.ask_now(engine));
        EXPECT_FALSE(platform::fileExists(other.c_str()));
        writeText(dir.file("other.dat"), "by hand");
        EXPECT_FALSE(platform::fileExists(other.c_str())) << "a listing of a moment ago answers";
        writeText(dir.file("save1.dat"), "by hand");
        EXPECT_TRUE(c.ask_now(engine));
        EXPECT_TRUE(platform::fileExists(other.c_str())) << "the listing read now answers for every name";
        ::unlink(dir.file("save1.dat").c_str());
        ::unlink(dir.file("other.dat").c_str());
        // Reading again must notice removals too. It also leaves a listing of the empty folder, so
        // the next function starts from the same state.
        EXPECT_FALSE(c.ask_now(engine));
        EXPECT_FALSE(platform::fileExists(other.c_str()));
    }
}

// The host spelling of a name depends on the encoding's lead bytes: 0xB1 is
// a half-width katakana in Shift_JIS and a lead byte in GBK.
TEST_F(FilePath, AnswersFollowTheEncoding)
{
    TempDir dir;
    ::mkdir(dir.file("\xB1").c_str(), 0755);
    writeText(dir.file("\xB1/a.txt"), "sjis");
    // A backslash is an ordinary character in a Linux file name, so this is one file in the root,
    // beside the folder "\xB1".
    writeText(dir.file("\xB1\\a.txt"), "gbk");
    // In Shift_JIS, B1 stands alone and the 5C after it separates folder and file. In GBK, B1 5C
    // is a single character, and the whole rest is one file name.
    const std::string engine = dir.path() + "/\xB1\\a.txt";
    EXPECT_EQ(platform::resolvePath(engine.c_str()), dir.file("\xB1/a.txt"));
    Encoding::select(Encoding::gbk());
    // The result is kept and Shift_JIS selected again before anything is compared, because the
    // selected encoding is shared by the whole program.
    const std::string in_gbk = platform::resolvePath(engine.c_str());
    Encoding::select(Encoding::shiftJis());
    EXPECT_EQ(in_gbk, dir.file("\xB1\\a.txt"));
    // Neither the clock nor the cache was touched since the GBK lookup, so an answer remembered
    // without regard to the encoding would show up here.
    EXPECT_EQ(platform::resolvePath(engine.c_str()), dir.file("\xB1/a.txt"));
}
