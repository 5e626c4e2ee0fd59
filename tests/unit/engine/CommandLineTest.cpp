// Options as the engine records them, and the texts and exits of the
// entry point.
#include "engine/CommandLine.h"
#include "engine/MorvaneLabel.h"
#include "tests/support/TempFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    // Goes in before the pointers are collected, because inserting moves the strings and would
    // leave earlier pointers dangling. The closing null pointer is not part of the count passed
    // on. The strings live only until parse returns, so nothing the engine keeps for later checks
    // may point into them.
    words.insert(words.begin(), "/nowhere/bin/morvane");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    readCommandLine(engine, static_cast<int>(words.size()), argv.data());
    return Parsed{testing::internal::GetCapturedStdout()};
}

// Lets an option that was never set be compared as text; building a std::string from a null
// pointer is undefined behaviour.
std::string str(const char* s) { return s ? s : "(null)"; }

// The directory of the running test binary in the engine's spelling.
std::string ownDirectory()
{
    char buf[4096];
    // readlink does not end its result with a NUL, so the string is built from the returned
    // length. If it fails, the path is empty and the function returns a lone backslash. Otherwise
    // /build/bin/tests becomes \build\bin\.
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
    // With no directory given, the game directory is that of the running binary, not the
    // /nowhere/bin that argv[0] names.
    EXPECT_EQ(str(engine.archive_path), ownDirectory());
    // This flag and the next are on even without their options, so the test below passes both
    // options but has nothing to check for them.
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
    // Typed together, the two options do not cancel each other: both flags end up set. A
    // fullscreen setting from the file behaves differently, as the settings tests show.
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
        // An empty archive_path means the row does not check it, since the default depends on
        // where the test binary lies. cd is compared just for --cdnumber.
        std::string archive_path, font_file, out;
        int cd = 0;
    };
    // The word after an option that takes an argument is used whatever it looks like, so "-x"
    // becomes a directory. The closing backslash is added even if one is there: "dir\" turns into
    // "dir\\". Long names have to be complete, so --h is not taken for --help.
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
        // Starts from a value other than 0, so that the 0 read from "abc" can be told from a drive
        // number that was never touched.
        engine.setCDNumber(9);
        if (c.words.front() == "---root") {
            // "--root" is the long name; three dashes match nothing, and the
            // next word without a dash then ends the run.
            EXPECT_EXIT(parse(engine, c.words), testing::ExitedWithCode(0), "");
            // This row has already been parsed in the child process of EXPECT_EXIT. Parsing it
            // again here would end the whole test program.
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

// A word without a dash is accepted when it names a directory, and the options after it are still
// read. Its slashes stay as typed; just the closing backslash is added.
TEST(CommandLine, ABareDirectoryIsTheGameDirectory)
{
    gametest::TempDir game;
    MorvaneLabel engine;
    Parsed p = parse(engine, {game.path(), "--font", "a.ttf"});
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(str(engine.archive_path), game.path() + "\\");
    EXPECT_EQ(str(engine.font_file), "a.ttf");
}

namespace {

// A settings file in a config home of its own, read by one parse.
struct SettingsRun {
    std::string out, err;
};

// The environment has to point at the folder before parse runs, since the file is read during that
// call. Both are locals, and env is destroyed before config. Standard error is captured here and
// standard output inside parse, so the two captures do not clash.
SettingsRun parseWithSettings(MorvaneLabel& engine, const std::string& ini, std::vector<std::string> words)
{
    gametest::TempDir config;
    config.write("morvane/morvane.ini", ini);
    gametest::ScopedEnv env("XDG_CONFIG_HOME", config.path().c_str());
    testing::internal::CaptureStderr();
    Parsed p = parse(engine, std::move(words));
    return SettingsRun{p.out, testing::internal::GetCapturedStderr()};
}

}  // namespace

TEST(CommandLineSettings, CommandLineOverGameSectionOverDefault)
{
    gametest::TempDir parent;
    // Makes the game folder exist. Its last path component is what picks the section of the same
    // name in the file below.
    parent.write("higurashi/0.txt", "");
    const std::string game = parent.path() + "/higurashi";
    // The keys cover each layer: registry stands in [default] alone, font is replaced by the
    // game's section, and dll is set in both and again on the command line. The edit line checks
    // that a section can turn a default off, not just on.
    const std::string ini =
        "[default]\n"
        "font = default.ttf\n"
        "registry = default-reg.txt\n"
        "dll = default.dll\n"
        "edit = true\n"
        "cdaudio = yes\n"
        "[other]\n"
        "key-exe = other.exe\n"
        "[higurashi]\n"
        "font = game.ttf\n"
        "dll = game.dll\n"
        "edit = false\n"
        "fullscreen = on\n";
    MorvaneLabel engine;
    SettingsRun r = parseWithSettings(engine, ini, {game, "--dll", "cli.dll"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(str(engine.font_file), "game.ttf");             // game over default
    EXPECT_EQ(str(engine.registry_file), "default-reg.txt");  // default alone
    EXPECT_EQ(str(engine.dll_file), "cli.dll");               // command line over both
    EXPECT_FALSE(engine.edit_flag);                           // the game turns the default off
    EXPECT_TRUE(engine.cdaudio_flag);
    EXPECT_TRUE(engine.fullscreen_mode);
    EXPECT_EQ(str(engine.key_exe_file), "(null)");  // another game's section
    EXPECT_EQ(str(engine.archive_path), game + "\\");

    // --window typed at the start wins over the section's fullscreen.
    MorvaneLabel windowed;
    // The section's fullscreen would otherwise be set as well, so --window has to clear it. This
    // is unlike typing both options, where both flags stay set.
    parseWithSettings(windowed, ini, {game, "--window"});
    EXPECT_FALSE(windowed.fullscreen_mode);
    EXPECT_TRUE(windowed.window_mode);

    // "." names the directory it stands for.
    {
        char cwd[4096];
        ASSERT_TRUE(getcwd(cwd, sizeof(cwd)));
        // The working directory belongs to the whole process, so it is saved first and put back at
        // the end of the block; otherwise later tests would run inside this game folder.
        ASSERT_EQ(chdir(game.c_str()), 0);
        MorvaneLabel here;
        parseWithSettings(here, ini, {"."});
        EXPECT_EQ(str(here.font_file), "game.ttf");
        ASSERT_EQ(chdir(cwd), 0);
    }

    // Without the section's game only [default] counts.
    MorvaneLabel other;
    // The root is now the parent folder, whose name has no section in the file. That leaves edit
    // at the default's true, where the game's section had turned it off.
    parseWithSettings(other, ini, {"--root", parent.path()});
    EXPECT_EQ(str(other.font_file), "default.ttf");
    EXPECT_TRUE(other.edit_flag);
}

TEST(CommandLineSettings, LinesThatCannotBeUsedAreToldAndSkipped)
{
    gametest::TempDir game;
    const std::string ini =
        "[default]\n"                // 1
        "this is no setting\n"       // 2
        "fullscreen = maybe\n"       // 3
        "root = /elsewhere\n"        // 4
        "no-such-option = 1\n"       // 5
        "font =\n"                   // 6
        "registry = kept.txt\n"      // 7
        "help = true\n"              // 8
        "edit = 1\n";                // 9
    MorvaneLabel engine;
    SettingsRun r = parseWithSettings(engine, ini, {"--root", game.path()});
    for (int line : {2, 3, 4, 5, 6, 8}) {
        EXPECT_TRUE(r.err.find("morvane.ini:" + std::to_string(line) + ": ") != std::string::npos) << line << r.err;
    }
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 6) << r.err;
    EXPECT_TRUE(r.err.find("morvane.ini:5: no-such-option: no such option; line skipped\n") != std::string::npos)
        << r.err;
    // The good lines still count; the refused ones changed nothing.
    EXPECT_EQ(str(engine.registry_file), "kept.txt");
    EXPECT_TRUE(engine.edit_flag);
    EXPECT_FALSE(engine.fullscreen_mode);
    EXPECT_EQ(str(engine.font_file), "(null)");
    EXPECT_EQ(str(engine.archive_path), game.path() + "\\");
}

TEST(CommandLineSettings, AValueStartingWithTildeIsInTheHomeFolder)
{
    gametest::TempDir game;
    // A fixed home makes the expected path known. The settings file is still found, because
    // parseWithSettings sets XDG_CONFIG_HOME separately. Just a leading "~/" is replaced: "a~/b"
    // has its tilde inside, and "~c" has no slash after it.
    gametest::ScopedEnv home("HOME", "/home/player");
    MorvaneLabel engine;
    parseWithSettings(engine, "[default]\nfont = ~/fonts/a.ttf\nregistry = a~/b\ndll = ~c\n", {"--root", game.path()});
    EXPECT_EQ(str(engine.font_file), "/home/player/fonts/a.ttf");
    EXPECT_EQ(str(engine.registry_file), "a~/b");
    EXPECT_EQ(str(engine.dll_file), "~c");
}

TEST(CommandLineSettings, ASaveDirInTheFileIsUsed)
{
    gametest::TempDir game, saves;
    MorvaneLabel engine;
    // The folder x is not created by the test beforehand; only its parent is. The notice about it
    // goes to standard output, so here r.out is not empty as in the other settings tests.
    SettingsRun r = parseWithSettings(engine, "[default]\nsave-dir = " + saves.path() + "/x\n", {"--root", game.path()});
    EXPECT_EQ(r.out, "saves go to " + saves.path() + "/x\n");
    EXPECT_TRUE(engine.script_handler.save_folder.separate());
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
    // A status of its own for "the options were read and control came back", which sets it apart
    // from the 0 that readCommandLine exits with.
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
    // A single dash does not introduce a long name. Were -font read as --font, x.ttf would be its
    // argument and the status would be 3; instead x.ttf is a plain word and ends the run.
    EXPECT_EXIT(parseAndReport({"-font", "x.ttf"}), testing::ExitedWithCode(0), "");
    // The counterpart to the cases above: an ordinary option returns to parseAndReport, which
    // shows that the zeros come from readCommandLine itself.
    EXPECT_EXIT(parseAndReport({"--window"}), testing::ExitedWithCode(3), "");
}
