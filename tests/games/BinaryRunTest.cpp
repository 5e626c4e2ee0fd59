// The morvane binary as a player starts it: banner, options, the ways out.
#include "tests/support/GameHarness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using gametest::contains;
using gametest::GameDir;
using gametest::RunOptions;
using gametest::RunResult;
using gametest::runBinary;

namespace {

// The tests that use it expect it at the very start of standard output, so anything printed
// earlier fails them. The lint tests compare the whole output, which leaves room for nothing but
// the banner and the findings.
const char* const BANNER = "Morvane version 20090331(2.92)\n";

// Matched as one exact block, tabs and order included. An option added to the program does not
// belong in here: it is printed after this block, and the help test looks for it there.
const char* const USAGE =
    "Usage: morvane [option ...]\n"
    "      --cdaudio\t\tuse CD audio if available\n"
    "      --cdnumber no\tchoose the CD-ROM drive number\n"
    "  -f, --font file\tset a TTF font file\n"
    "      --registry file\tset a registry file\n"
    "      --dll file\tset a dll file\n"
    "  -r, --root path\tset the root path to the archives\n"
    "      --fullscreen\tstart in fullscreen mode\n"
    "      --window\t\tstart in window mode\n"
    "      --force-button-shortcut\tignore useescspc and getenter command\n"
    "      --enable-wheeldown-advance\tadvance the text on mouse wheeldown event\n"
    "      --disable-rescale\tdo not rescale the images in the archives when compiled with -DPDA\n"
    "      --edit\t\tenable editing the volumes and the variables when 'z' is pressed\n"
    "      --key-exe file\tset a file (*.EXE) that includes a key table\n"
    "  -h, --help\t\tshow this help and exit\n"
    "  -v, --version\t\tshow the version information and exit\n";

// With `defaults` false a test names --root or --font itself, because what happens without them is
// often the point. Tests that just need a game that plays pass true.
RunOptions words(std::vector<std::string> arguments, bool defaults = false)
{
    RunOptions options;
    options.arguments = std::move(arguments);
    options.default_arguments = defaults;
    return options;
}

}  // namespace

TEST(BinaryRun, HelpPrintsTheBannerAndUsage)
{
    GameDir game;
    // The last word has no dashes and names no directory, so it must lead to the same text and the
    // same status 0 as asking for help.
    for (const char* word : {"-h", "--help", "plainword"}) {
        SCOPED_TRACE(word);
        RunResult r = runBinary(game, words({word}));
        EXPECT_TRUE(r.exited) << r.describe();
        EXPECT_EQ(r.status, 0);
        // The lines every player of this kind of game knows come first, as
        // they always were; the options added since and the keys follow.
        const std::string head = std::string(BANNER) + USAGE;
        // Must stop the test on failure: with output shorter than `head`, the substr(head.size())
        // that follows would throw std::out_of_range.
        ASSERT_EQ(r.out.substr(0, head.size()), head);
        const std::string rest = r.out.substr(head.size());
        // rfind with position 0 can match at the start only, so it means "begins with": --save-dir
        // has to follow the older text directly.
        EXPECT_EQ(rest.rfind("      --save-dir dir\t", 0), 0u) << rest;
        // The leading newline ties each name to the start of a line, and the closing tab keeps a
        // longer name from matching.
        for (const char* own : {"\n      --english\t", "\n      --lang name\t", "\n      --encoding name\t"})
            EXPECT_TRUE(contains(rest, own)) << own;
        for (const char* key : {"\n  left click, Return\t", "\n  right click, Escape\t", "\n  wheel up\t",
                                "\n  s\t", "\n  Ctrl (held)\t", "\n  a\t", "\n  o\t", "\n  1, 2, 3\t", "\n  f\t",
                                "\n  Shift+Q\t", "\n  z\t", "\n  F12\t"})
            EXPECT_TRUE(contains(rest, key)) << key;
        EXPECT_TRUE(contains(rest, "\n      --lint [dir]\t")) << rest;
        EXPECT_TRUE(contains(rest, "\n      --lint-strict\t")) << rest;
    }
}

TEST(BinaryRun, ABareDirectoryIsTheGame)
{
    GameDir game;
    game.script("*define\ngame\n*start\nunknownmarker\nend\n");
    // Splits the path at its last slash: /tmp/game gives the parent /tmp and the name game.
    // Running from the parent is what makes the bare name a valid relative path.
    const std::string parent = game.path().substr(0, game.path().rfind('/'));
    const std::string name = game.path().substr(game.path().rfind('/') + 1);
    // Absolute, and relative to the current directory.
    for (const std::string& word : {game.path(), name}) {
        SCOPED_TRACE(word);
        RunResult r = runBinary(game, words({word, "--font", gametest::TEST_FONT}), parent);
        EXPECT_EQ(r.status, 0) << r.describe();
        // Status 0 proves little here, since the usage text ends with 0 too. The unknown command's
        // name in the errors shows that the script in that directory really ran.
        EXPECT_TRUE(contains(r.err, "unknownmarker")) << r.err;
        EXPECT_FALSE(contains(r.out, "Usage:"));
    }
    // A word that names no directory keeps the usage text.
    RunResult r = runBinary(game, words({game.path() + "/0.txt"}), parent);
    EXPECT_EQ(r.status, 0) << r.describe();
    EXPECT_TRUE(contains(r.out, USAGE));
}

TEST(BinaryRun, VersionEndsAtOnce)
{
    GameDir game;
    // The word after -v is no known option. It must go unreported, because -v ends the run before
    // the rest of the line is looked at; the count of four lines below would catch a report.
    RunResult r = runBinary(game, words({"--cdaudio", "-v", "--nonsense"}));
    EXPECT_EQ(r.status, 0) << r.describe();
    ASSERT_EQ(r.out.rfind(BANNER, 0), 0u) << r.out;
    // Two authorship lines of Morvane's own, the empty line after the first,
    // then the copying line, and nothing else.
    std::vector<std::string> lines;
    std::string rest = r.out.substr(std::string(BANNER).size());
    // Collects the text before each newline, empty lines included: "a\n\nb\n" gives "a", "" and
    // "b". Text after the last newline would be dropped silently, which is why the last character
    // is checked at the end.
    for (size_t start = 0, end; (end = rest.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(rest.substr(start, end - start));
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_TRUE(contains(lines[0], "Morvane")) << lines[0];
    EXPECT_EQ(lines[1], "");
    EXPECT_TRUE(contains(lines[2], "Morvane")) << lines[2];
    EXPECT_EQ(lines[3], "This is free software; see the source for copying conditions.");
    EXPECT_FALSE(contains(r.out, "handheld")) << r.out;
    EXPECT_EQ(rest.back(), '\n');
}

TEST(BinaryRun, UnknownOptionsAreReportedThenUsage)
{
    GameDir game;
    RunResult r = runBinary(game, words({"-font", "x.ttf"}));
    EXPECT_EQ(r.status, 0) << r.describe();
    // The report stands between banner and usage. Since the usage follows at once, x.ttf gets no
    // report of its own.
    EXPECT_EQ(r.out.rfind(std::string(BANNER) + " unknown option -font\n" + USAGE, 0), 0u) << r.out;
}

TEST(BinaryRun, MissingScriptEndsWithStatusMinusOne)
{
    GameDir game;
    RunResult r = runBinary(game, words({"--root", game.path()}));
    EXPECT_TRUE(r.exited) << r.describe();
    // A process passes on only the low eight bits of its exit status, so -1 arrives as 255.
    EXPECT_EQ(r.status, 255);
    EXPECT_TRUE(contains(r.err, "0.txt")) << r.err;
}

TEST(BinaryRun, MissingFontEndsAfterSDLIsUp)
{
    GameDir game;
    game.script("*define\ngame\n*start\nend\n");
    RunResult r = runBinary(game, words({"--root", game.path(), "--font", game.path() + "/none.ttf"}));
    EXPECT_EQ(r.status, 255) << r.describe();
    // The display line on standard output shows that the video mode was set before the font was
    // tried; a font check moved ahead of SDL's start would fail here.
    EXPECT_TRUE(contains(r.out, "Display: 320 x 240 (16 bpp)\n"));
    EXPECT_TRUE(contains(r.err, "can't open font file: " + game.path() + "/none.ttf\n")) << r.err;
}

TEST(BinaryRun, DefaultFontOfTheGameIsUsed)
{
    GameDir game;
    game.script("*define\ngame\n*start\nend\n");
    std::ifstream font(gametest::TEST_FONT, std::ios::binary);
    // Copies the test font byte for byte, hence the binary stream. A text file with this name
    // would not do, as the run has to load it.
    game.write("DEFAULT.TTF", std::string(std::istreambuf_iterator<char>(font), std::istreambuf_iterator<char>()));
    // No --font is given. A font that cannot be opened ends the run with 255, so status 0 means
    // that the game's own file was found.
    RunResult r = runBinary(game, words({"--root", game.path()}));
    EXPECT_EQ(r.status, 0) << r.describe();
}

TEST(BinaryRun, TheGameDirectoryDefaultsToTheExecutables)
{
    // Without --root the script is looked for beside the binary, not in
    // the current directory.
    GameDir game;
    game.script("*define\ngame\n*start\nend\n");
    RunResult r = runBinary(game, words({"--font", gametest::TEST_FONT}));
    EXPECT_EQ(r.status, 255) << r.describe();
}

TEST(BinaryRun, ScriptRunsToItsEnd)
{
    struct Case {
        const char* script;
        // Whether the run must print the End message: it does when it runs off the last label, and
        // does not when it meets the `end` command.
        bool end_message;
    };
    // In the second script `never` is an unknown command placed after `end`. Going past `end`
    // would print its name in the errors, which is checked below.
    const Case cases[] = {
        {"*define\ngame\n*start\nwait 10\n*more\nresettimer\nwaittimer 20\n", true},
        {"*define\ngame\n*start\nwait 10\nend\nnever\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        GameDir game;
        game.script(c.script);
        RunResult r = runBinary(game, words({}, true));
        EXPECT_TRUE(r.exited) << r.describe();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind(std::string(BANNER) + "Display: 320 x 240 (16 bpp)\n", 0), 0u) << r.out;
        EXPECT_EQ(contains(r.err, " ***** End *****\n"), c.end_message) << r.err;
        EXPECT_FALSE(contains(r.err, "never"));
    }
}

TEST(BinaryRun, ScriptErrorEndsWithStatusMinusOne)
{
    GameDir game;
    game.script("*define\ngame\n*start\ngoto *nowhere\nend\n");
    RunResult r = runBinary(game, words({}, true));
    EXPECT_EQ(r.status, 255) << r.describe();
    EXPECT_TRUE(contains(r.err, " **** Script error, Label \"nowhere\" is not found. [*nowhere] ***\n")) << r.err;
}

TEST(BinaryRun, MissingCDDriveIsReportedAndTheGameGoesOn)
{
    GameDir game;
    game.script("*define\ngame\n*start\nend\n");
    RunResult r = runBinary(game, words({"--cdaudio", "--cdnumber", "7"}, true));
    EXPECT_EQ(r.status, 0) << r.describe();
    // The expected text stops before the number of drives, which depends on the machine.
    EXPECT_TRUE(contains(r.err, "Couldn't open default CD-ROM: no CD-ROM drive number 7 among ")) << r.err;
}

TEST(BinaryRun, LintPrintsFindingsAndSetsTheExitStatus)
{
    GameDir game;
    game.script("*define\ngame\n*start\nbgg\nend\n");
    RunResult errors = runBinary(game, words({"--lint", game.path()}));
    EXPECT_EQ(errors.status, 1) << errors.describe();
    // Lines count from 1 with the labels included: *define is 1, game 2, *start 3 and bgg 4.
    // Comparing the whole output also shows that the game was not started, since that would add a
    // display line.
    EXPECT_EQ(errors.out, std::string(BANNER) + "0.txt:4: error: bgg: unknown command\n");

    GameDir warned;
    warned.script("*define\ngame\n*start\nwave \"none.wav\"\nend\n");
    const std::string line = "0.txt:4: warning: wave: file none.wav not found (loose files and archives)\n";
    // The finding reads the same in both rounds; --lint-strict changes the status alone, from 0 to
    // 1.
    for (bool strict : {false, true}) {
        SCOPED_TRACE(strict);
        // --lint has no directory here and takes the one from --root. In the strict round the next
        // word is an option, which must not be taken for the directory.
        std::vector<std::string> arguments{"--root", warned.path(), "--lint"};
        if (strict) arguments.push_back("--lint-strict");
        RunResult r = runBinary(warned, words(arguments));
        EXPECT_EQ(r.status, strict ? 1 : 0) << r.describe();
        EXPECT_EQ(r.out, std::string(BANNER) + line);
    }

    GameDir clean;
    clean.script("*define\ngame\n*start\nend\n");
    // Strict mode must not fail a script without findings: status 0, and nothing after the banner.
    RunResult r = runBinary(clean, words({"--lint", clean.path(), "--lint-strict"}));
    EXPECT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.out, BANNER);
}

TEST(BinaryRun, LintTakesTheEnglishTextMode)
{
    GameDir game;
    game.script("*define\ngame\n*start\n`either/or\nend\n");
    RunResult japanese = runBinary(game, words({"--lint", game.path()}));
    EXPECT_EQ(japanese.status, 1) << japanese.describe();
    EXPECT_TRUE(contains(japanese.out, "0.txt:4: error: '/' in text is not at the line end")) << japanese.out;
    // The same script is an error in the default mode and has no finding with --english, where a
    // slash in the middle of text is ordinary.
    RunResult english = runBinary(game, words({"--english", "--lint", game.path()}));
    EXPECT_EQ(english.status, 0) << english.describe();
    EXPECT_EQ(english.out, BANNER);
}

TEST(BinaryRun, WithoutADisplayItSaysHowToRunHeadless)
{
    GameDir game;
    game.script("*define\ngame\n*start\nend\n");
    RunOptions options = words({}, true);
    // No X server, no Wayland socket, no driver chosen: SDL 2 would fall
    // back to drawing nowhere.
    options.environment = {{"SDL_VIDEODRIVER", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
    RunResult r = runBinary(game, options);
    ASSERT_TRUE(r.exited) << r.describe();
    // Status 1, unlike the 255 of a missing script or font, so a caller can tell the two apart.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "no display: ")) << r.err;
    EXPECT_TRUE(contains(r.err, "set SDL_VIDEODRIVER=dummy")) << r.err;
    // The run has to end before a video mode is set; a display line would mean that it went on
    // drawing nowhere.
    EXPECT_FALSE(contains(r.out, "Display:")) << r.out;
}

TEST(BinaryRun, WindowAndSoundOptions)
{
    struct Case {
        std::vector<std::string> arguments;
        const char* out;  // expected in the output, or in the errors
        const char* err;
    };
    // A refused value is reported and the default stays in force, so each case still ends with
    // status 0: --audio-rate 5 is below 1000 and leaves 44100 Hz. Scales 0 and 9 lie just outside
    // 1 to 8, a picture cache of 0 is the lowest size allowed, and 12x is refused as a whole
    // instead of being read as 12.
    const Case cases[] = {
        {{}, "Audio: 44100 Hz 16 bit stereo\n", ""},
        {{"--audio-rate", "22050"}, "Audio: 22050 Hz 16 bit stereo\n", ""},
        {{"--audio-rate", "5"}, "Audio: 44100 Hz", "--audio-rate 5: the rate is a number of Hz from 1000 to 384000\n"},
        // Without a window the picture is the game's own size at any scale.
        {{"--scale", "3", "--smooth"}, "Display: 320 x 240 (16 bpp)\n", ""},
        {{"--scale", "9"}, "Display: 320 x 240", "--scale 9: the scale is a whole number from 1 to 8\n"},
        {{"--scale", "0"}, "Display: 320 x 240", "--scale 0: the scale is a whole number from 1 to 8\n"},
        {{"--picture-cache", "0"}, "Display: 320 x 240", ""},
        {{"--picture-cache", "-1"}, "Display: 320 x 240",
         "--picture-cache -1: the size is a whole number of MiB from 0 to 4096\n"},
        {{"--picture-cache", "12x"}, "Display: 320 x 240",
         "--picture-cache 12x: the size is a whole number of MiB from 0 to 4096\n"},
    };
    for (const Case& c : cases) {
        GameDir game;
        game.script("*define\ngame\n*start\nend\n");
        // Joins the arguments into one string, so that a failure names its case.
        std::string what;
        for (const std::string& a : c.arguments) what += a + " ";
        SCOPED_TRACE(what);
        RunResult r = runBinary(game, words(c.arguments, true));
        EXPECT_EQ(r.status, 0) << r.describe();
        EXPECT_TRUE(contains(r.out, c.out)) << r.out;
        EXPECT_TRUE(contains(r.err, c.err)) << r.err;
    }
}

TEST(BinaryRun, ASettingsFileThatCannotBeReadIsToldAndTheGamePlays)
{
    GameDir game;
    game.script("*define\ngame\n*start\nend\n");
    gametest::TempDir config;
    config.write("morvane/morvane.ini", "[default]\nfullscreen = true\n");
    // Mode 0 makes opening the file fail although it exists. If chmod itself fails, the rest would
    // test nothing, hence the ASSERT.
    ASSERT_EQ(chmod((config.path() + "/morvane/morvane.ini").c_str(), 0), 0);
    RunOptions options = words({}, true);
    options.environment["XDG_CONFIG_HOME"] = config.path();
    // As root the run drops to an ordinary user, whom the permissions stop.
    options.user = 65534;
    // The other user must be able to pass through both temporary directories. Otherwise the
    // settings could fail for the directory's sake instead of the file's, and the game's script
    // could not be read.
    ASSERT_EQ(chmod(config.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(game.path().c_str(), 0755), 0);
    RunResult r = runBinary(game, options);
    EXPECT_EQ(r.status, 0) << r.describe();
    // The message names the full path and the system's reason, while status 0 above shows that the
    // game played on without its settings.
    EXPECT_TRUE(contains(r.err, config.path() + "/morvane/morvane.ini: cannot be read: Permission denied\n")) << r.err;
}
