// Options, usage and version texts, and the start of the engine.
#include "engine/CommandLine.h"

#include "engine/MorvaneLabel.h"
#include "platform/Startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

const char* const VERSION_DATE = "20090331";
const int VERSION_MAJOR = 2;
const int VERSION_MINOR = 92;

// The engine's own spelling of a host path: '\' separators.
std::string toEnginePath(std::string path)
{
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// The directory part of the executable's path; index 0 is never taken for
// a separator, so a name right under the root keeps the root.
std::string defaultArchiveDirectory(const char* argv0)
{
    std::string exe = platform::executablePath(argv0);
    if (exe.empty()) {
        // Without the executable's path the current directory is the
        // sensible home of the game, never the root of the file system.
        char cwd[4096];
        if (getcwd(cwd, sizeof(cwd))) return toEnginePath(cwd);
        return ".";
    }
    exe = toEnginePath(exe);
    for (size_t i = exe.size(); i-- > 1;) {
        if (exe[i] == '\\') return exe.substr(0, i);
    }
    return std::string();
}

}  // namespace

void printBanner()
{
    std::printf("Morvane version %s(%d.%02d)\n", VERSION_DATE, VERSION_MAJOR, VERSION_MINOR);
}

void optionHelp()
{
    std::printf("Usage: morvane [option ...]\n");
    std::printf("      --cdaudio\t\tuse CD audio if available\n");
    std::printf("      --cdnumber no\tchoose the CD-ROM drive number\n");
    std::printf("  -f, --font file\tset a TTF font file\n");
    std::printf("      --registry file\tset a registry file\n");
    std::printf("      --dll file\tset a dll file\n");
    std::printf("  -r, --root path\tset the root path to the archives\n");
    std::printf("      --fullscreen\tstart in fullscreen mode\n");
    std::printf("      --window\t\tstart in window mode\n");
    std::printf("      --force-button-shortcut\tignore useescspc and getenter command\n");
    std::printf("      --enable-wheeldown-advance\tadvance the text on mouse wheeldown event\n");
    std::printf("      --disable-rescale\tdo not rescale the images in the archives when compiled with -DPDA\n");
    std::printf("      --edit\t\tenable editing the volumes and the variables when 'z' is pressed\n");
    std::printf("      --key-exe file\tset a file (*.EXE) that includes a key table\n");
    std::printf("  -h, --help\t\tshow this help and exit\n");
    std::printf("  -v, --version\t\tshow the version information and exit\n");
    std::exit(0);
}

static void printVersionText()
{
    std::printf("Written by the Morvane developers, after the design of an engine for\n");
    std::printf("visual novels on handheld devices.\n\n");
    std::printf("This is free software; see the source for copying conditions.\n");
}

void optionVersion()
{
    printVersionText();
    std::exit(0);
}

void readCommandLine(MorvaneLabel& engine, int argc, char** argv)
{
    engine.setArchivePath(defaultArchiveDirectory(argc > 0 ? argv[0] : nullptr).c_str());

    engine.disableRescale();
    engine.enableButtonShortCut();

    for (int i = 1; i < argc; i++) {
        const char* word = argv[i];
        if (word[0] != '-') optionHelp();
        const char* opt = word + 1;
        auto is = [opt](const char* name) { return std::strcmp(opt, name) == 0; };

        // Options that take an argument; one that stands last has none and
        // is reported like an unknown option.
        const bool takes_argument = is("-cdnumber") || is("f") || is("-font") || is("-registry") || is("-dll") ||
                                    is("r") || is("-root") || is("-key-exe");
        if (takes_argument && i + 1 >= argc) {
            std::printf(" unknown option %s\n", word);
            continue;
        }

        if (is("h") || is("-help")) optionHelp();
        else if (is("v") || is("-version")) optionVersion();
        else if (is("-cdaudio")) engine.enableCDAudio();
        else if (is("-cdnumber")) engine.setCDNumber(std::atoi(argv[++i]));
        else if (is("f") || is("-font")) engine.setFontFile(argv[++i]);
        else if (is("-registry")) engine.setRegistryFile(argv[++i]);
        else if (is("-dll")) engine.setDLLFile(argv[++i]);
        else if (is("r") || is("-root")) engine.setArchivePath(argv[++i]);
        else if (is("-fullscreen")) engine.setFullscreenMode();
        else if (is("-window")) engine.setWindowMode();
        else if (is("-force-button-shortcut")) engine.enableButtonShortCut();
        else if (is("-enable-wheeldown-advance")) engine.enableWheelDownAdvance();
        else if (is("-disable-rescale")) engine.disableRescale();
        else if (is("-edit")) engine.enableEdit();
        else if (is("-key-exe")) engine.setKeyEXE(argv[++i]);
        else std::printf(" unknown option %s\n", word);
    }
}

void runEngine(MorvaneLabel& engine)
{
    if (engine.init() != 0) std::exit(-1);
    engine.eventLoop();
    std::exit(0);
}
