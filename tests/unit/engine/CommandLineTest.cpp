// Options as the engine records them, and the texts and exits of the
// entry point.
#include "engine/CommandLine.h"
#include "engine/MorvaneLabel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Parsed {
    std::string out;
};

// Runs the options through readCommandLine; argv[0] is this test binary.
Parsed parse(MorvaneLabel& engine, std::vector<std::string> words)
{
    words.insert(words.begin(), "/nowhere/bin/morvane");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    readCommandLine(engine, static_cast<int>(words.size()), argv.data());
    return Parsed{testing::internal::GetCapturedStdout()};
}

std::string str(const char* s) { return s ? s : "(null)"; }

// The directory of the running test binary in the engine's spelling.
std::string ownDirectory()
{
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    std::string path(buf, n > 0 ? static_cast<size_t>(n) : 0);
    path = path.substr(0, path.rfind('/'));
    for (char& c : path)
        if (c == '/') c = '\\';
    return path + "\\";
}

}  // namespace

TEST(CommandLine, DefaultsWithoutOptions)
{
    MorvaneLabel engine;
    Parsed p = parse(engine, {});
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(str(engine.archive_path), ownDirectory());
    EXPECT_TRUE(engine.disable_rescale_flag);
    EXPECT_TRUE(engine.force_button_shortcut_flag);
    EXPECT_FALSE(engine.cdaudio_flag);
    EXPECT_EQ(str(engine.font_file), "(null)");
    EXPECT_EQ(str(engine.registry_file), "registry.txt");
    EXPECT_EQ(str(engine.dll_file), "dll.txt");
}

TEST(CommandLine, EveryOptionIsRecorded)
{
    MorvaneLabel engine;
    Parsed p = parse(engine, {"--cdaudio", "--cdnumber", "3", "-f", "a.ttf", "--registry", "reg.txt", "--dll",
                              "d.txt", "-r", "D:\\games\\x", "--fullscreen", "--window", "--force-button-shortcut",
                              "--enable-wheeldown-advance", "--disable-rescale", "--edit", "--key-exe", "k.exe"});
    EXPECT_EQ(p.out, "");
    EXPECT_TRUE(engine.cdaudio_flag);
    EXPECT_EQ(engine.cdrom_drive_number, 3);
    EXPECT_EQ(str(engine.font_file), "a.ttf");
    EXPECT_EQ(str(engine.registry_file), "reg.txt");
    EXPECT_EQ(str(engine.dll_file), "d.txt");
    EXPECT_EQ(str(engine.archive_path), "D:\\games\\x\\");
    EXPECT_TRUE(engine.fullscreen_mode);
    EXPECT_TRUE(engine.window_mode);
    EXPECT_TRUE(engine.enable_wheeldown_advance_flag);
    EXPECT_TRUE(engine.edit_flag);
    EXPECT_EQ(str(engine.key_exe_file), "k.exe");
}

TEST(CommandLine, ArgumentsAreTakenAsTheyStandAndLaterOnesWin)
{
    struct Case {
        std::vector<std::string> words;
        std::string archive_path, font_file, out;
        int cd = 0;
    };
    const Case cases[] = {
        {{"--root", "-x"}, "-x\\", "(null)", ""},
        {{"--root", "dir\\"}, "dir\\\\", "(null)", ""},
        {{"--font", "a.ttf", "--font", "b.ttf", "-r", "one", "--root", "two"}, "two\\", "b.ttf", ""},
        {{"--cdnumber", "abc"}, "", "(null)", "", 0},
        {{"--h"}, "", "(null)", " unknown option --h\n"},
        {{"-"}, "", "(null)", " unknown option -\n"},
        {{"---root", "x"}, "", "(null)", ""},
        // An option that needs an argument but stands last is reported and ignored.
        {{"--font"}, "", "(null)", " unknown option --font\n"},
        {{"-r", "game", "--root"}, "game\\", "(null)", " unknown option --root\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.front());
        MorvaneLabel engine;
        engine.setCDNumber(9);
        if (c.words.front() == "---root") {
            // "--root" is the long name; three dashes match nothing, and the
            // next word without a dash then ends the run.
            EXPECT_EXIT(parse(engine, c.words), testing::ExitedWithCode(0), "");
            continue;
        }
        Parsed p = parse(engine, c.words);
        EXPECT_EQ(p.out, c.out);
        if (!c.archive_path.empty()) {
            EXPECT_EQ(str(engine.archive_path), c.archive_path);
        }
        EXPECT_EQ(str(engine.font_file), c.font_file);
        if (c.words.front() == "--cdnumber") {
            EXPECT_EQ(engine.cdrom_drive_number, c.cd);
        }
    }
}

TEST(CommandLine, BannerIsTheFirstLine)
{
    testing::internal::CaptureStdout();
    printBanner();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Morvane version 20090331(2.92)\n");
}

namespace {

void parseAndReport(std::vector<std::string> words)
{
    MorvaneLabel engine;
    words.insert(words.begin(), "morvane");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    readCommandLine(engine, static_cast<int>(words.size()), argv.data());
    std::exit(3);  // not reached when the options end the run
}

}  // namespace

TEST(CommandLineDeathTest, HelpVersionAndPlainWordsEndTheRun)
{
    // The usage text goes to standard output; death tests see standard
    // error, so each exit is checked by its status and what follows it.
    EXPECT_EXIT(parseAndReport({"-h"}), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(parseAndReport({"--help"}), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(parseAndReport({"--version", "--nonsense"}), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(parseAndReport({"--cdaudio", "-v", "-h"}), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(parseAndReport({"-font", "x.ttf"}), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(parseAndReport({"--window"}), testing::ExitedWithCode(3), "");
}
