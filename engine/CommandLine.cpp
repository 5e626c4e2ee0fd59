// Options, usage and version texts, the settings file, and the start of
// the engine.
//
// Every option is one row of OPTIONS. The settings file reaches the same
// rows through their long names, so an option added here works in the file
// as well: add a row (its help line, whether it takes an argument, what it
// sets) and, if it is new, a line in the README and in docs/morvane.6.
#include "engine/CommandLine.h"

#include "engine/MorvaneLabel.h"
#include "engine/ScriptLint.h"
#include "sound/SampleConverter.h"
#include "platform/FilePath.h"
#include "platform/Presenter.h"
#include "platform/SaveFolder.h"
#include "platform/SettingsFile.h"
#include "platform/Startup.h"
#include "text/Encoding.h"
#include "text/ScreenTexts.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char* const VERSION_DATE = "20090331";
const int VERSION_MAJOR = 2;
const int VERSION_MINOR = 92;

// What the options decide beyond the engine's own setters.
struct StartSettings {
    std::string save_dir;
};

// `--lint [DIR]`: the script is checked instead of played.
struct LintRequest {
    bool on = false;
    bool strict = false;
};
LintRequest lint_request;

using ApplyOption = void (*)(MorvaneLabel& engine, StartSettings& start, const char* argument);

struct Option {
    const char* short_name;  // the text after '-', or null
    const char* long_name;   // the text after "--"
    bool takes_argument;
    // Described options print their line exactly as the usage text always
    // has; the options added later come after them.
    bool described;
    // Only on the command line (they pick the game, or end the run).
    bool command_line_only;
    const char* help_line;
    ApplyOption apply;
};

[[noreturn]] void printVersionAndExit(MorvaneLabel&, StartSettings&, const char*) { optionVersion(); }
[[noreturn]] void printHelpAndExit(MorvaneLabel&, StartSettings&, const char*) { optionHelp(); }

// The usage text's order: the described lines, then ours.
const Option OPTIONS[] = {
    {nullptr, "cdaudio", false, true, false, "      --cdaudio\t\tuse CD audio if available\n",
     [](MorvaneLabel& e, StartSettings&, const char*) { e.enableCDAudio(); }},
    {nullptr, "cdnumber", true, true, false, "      --cdnumber no\tchoose the CD-ROM drive number\n",
     [](MorvaneLabel& e, StartSettings&, const char* a) { e.setCDNumber(std::atoi(a)); }},
    {"f", "font", true, true, false, "  -f, --font file\tset a TTF font file\n",
     [](MorvaneLabel& e, StartSettings&, const char* a) { e.setFontFile(a); }},
    {nullptr, "registry", true, true, false, "      --registry file\tset a registry file\n",
     [](MorvaneLabel& e, StartSettings&, const char* a) { e.setRegistryFile(a); }},
    {nullptr, "dll", true, true, false, "      --dll file\tset a dll file\n",
     [](MorvaneLabel& e, StartSettings&, const char* a) { e.setDLLFile(a); }},
    {"r", "root", true, true, true, "  -r, --root path\tset the root path to the archives\n",
     [](MorvaneLabel& e, StartSettings&, const char* a) { e.setArchivePath(a); }},
    {nullptr, "fullscreen", false, true, false, "      --fullscreen\tstart in fullscreen mode\n",
     [](MorvaneLabel& e, StartSettings&, const char*) { e.setFullscreenMode(); }},
    {nullptr, "window", false, true, false, "      --window\t\tstart in window mode\n",
     [](MorvaneLabel& e, StartSettings&, const char*) { e.setWindowMode(); }},
    {nullptr, "force-button-shortcut", false, true, false,
     "      --force-button-shortcut\tignore useescspc and getenter command\n",
     [](MorvaneLabel& e, StartSettings&, const char*) { e.enableButtonShortCut(); }},
    {nullptr, "enable-wheeldown-advance", false, true, false,
     "      --enable-wheeldown-advance\tadvance the text on mouse wheeldown event\n",
     [](MorvaneLabel& e, StartSettings&, const char*) { e.enableWheelDownAdvance(); }},
    {nullptr, "disable-rescale", false, true, false,
     "      --disable-rescale\tdo not rescale the images in the archives when compiled with -DPDA\n",
     [](MorvaneLabel& e, StartSettings&, const char*) { e.disableRescale(); }},
    {nullptr, "edit", false, true, false,
     "      --edit\t\tenable editing the volumes and the variables when 'z' is pressed\n",
     [](MorvaneLabel& e, StartSettings&, const char*) { e.enableEdit(); }},
    {nullptr, "key-exe", true, true, false, "      --key-exe file\tset a file (*.EXE) that includes a key table\n",
     [](MorvaneLabel& e, StartSettings&, const char* a) { e.setKeyEXE(a); }},
    {"h", "help", false, true, true, "  -h, --help\t\tshow this help and exit\n", printHelpAndExit},
    {"v", "version", false, true, true, "  -v, --version\t\tshow the version information and exit\n",
     printVersionAndExit},

    {nullptr, "save-dir", true, false, false,
     "      --save-dir dir\twrite saves, logs and screenshots in dir\n",
     [](MorvaneLabel&, StartSettings& s, const char* a) { s.save_dir = a; }},
    {nullptr, "record", true, false, true, "      --record file\twrite the player's input to a recording\n",
     [](MorvaneLabel& e, StartSettings&, const char* a) {
         if (!e.setRecordFile(a)) std::exit(1);
     }},
    {nullptr, "replay", true, false, true,
     "      --replay file\tplay a recording on a virtual clock, without waiting\n",
     [](MorvaneLabel& e, StartSettings&, const char* a) {
         if (!e.setReplayFile(a)) std::exit(1);
     }},
    {nullptr, "shots", true, false, true,
     "      --shots dir\twrite the game picture at every input wait as a numbered PNG\n",
     [](MorvaneLabel& e, StartSettings&, const char* a) { e.setShotsDir(a); }},
    {nullptr, "compare", true, false, true,
     "      --compare dir\tcompare those pictures with the ones in dir (status 4 when any differ)\n",
     [](MorvaneLabel& e, StartSettings&, const char* a) { e.setCompareDir(a); }},
    {nullptr, "lint", false, false, true,
     "      --lint [dir]\tcheck the script of dir (or of --root) without playing it: one line per\n"
     "\t\t\tfinding, as file:line: error|warning: message; exit status 1 on errors\n",
     [](MorvaneLabel&, StartSettings&, const char*) { lint_request.on = true; }},
    {nullptr, "lint-strict", false, false, true,
     "      --lint-strict\twith --lint, warnings count as errors for the exit status\n",
     [](MorvaneLabel&, StartSettings&, const char*) { lint_request.strict = true; }},
    {nullptr, "scale", true, false, false,
     "      --scale n\tshow the picture n times larger (1 to 8; without it, the\n"
     "\t\t\tlargest that fits the desktop)\n",
     [](MorvaneLabel& e, StartSettings&, const char* a) {
         const int n = std::atoi(a);
         if (n >= 1 && n <= platform::Presenter::MAX_SCALE)
             e.setScale(n);
         else
             std::fprintf(stderr, "--scale %s: the scale is a whole number from 1 to %d\n", a,
                          platform::Presenter::MAX_SCALE);
     }},
    {nullptr, "smooth", false, false, false, "      --smooth\t\tsmooth the scaled picture (pixels stay crisp without it)\n",
     [](MorvaneLabel& e, StartSettings&, const char*) { e.setSmooth(); }},
    {nullptr, "audio-rate", true, false, false,
     "      --audio-rate hz\topen the sound device at this rate (44100 without it)\n",
     [](MorvaneLabel& e, StartSettings&, const char* a) {
         const int rate = std::atoi(a);
         if (rate >= MIN_SAMPLE_RATE && rate <= MAX_SAMPLE_RATE)
             e.setAudioRate(rate);
         else
             std::fprintf(stderr, "--audio-rate %s: the rate is a number of Hz from %d to %d\n", a, MIN_SAMPLE_RATE,
                          MAX_SAMPLE_RATE);
     }},
    {nullptr, "picture-cache", true, false, false,
     "      --picture-cache mib\tkeep up to mib MiB of pictures made lately for their next\n"
     "\t\t\tshowing (32 without it; 0: none)\n",
     [](MorvaneLabel& e, StartSettings&, const char* a) {
         char* end = nullptr;
         const long mib = std::strtol(a, &end, 10);
         if (end != a && *end == '\0' && mib >= 0 && mib <= PictureCache::MAX_BUDGET_MIB)
             e.setPictureCacheBudget(static_cast<size_t>(mib) << 20);
         else
             std::fprintf(stderr, "--picture-cache %s: the size is a whole number of MiB from 0 to %d\n", a,
                          PictureCache::MAX_BUDGET_MIB);
     }},
    {nullptr, "english", false, false, false,
     "      --english\t\tEnglish text: blanks kept, letters at their own width, words\n"
     "\t\t\twrapped whole; the built-in screens in English\n",
     [](MorvaneLabel& e, StartSettings&, const char*) {
         e.setEnglishMode(true);
         ScreenTexts::select(ScreenTexts::english());
     }},
    {nullptr, "lang", true, false, false, "      --lang name\tthe language of the built-in screens: ja (default) or en\n",
     [](MorvaneLabel&, StartSettings&, const char* a) {
         if (const ScreenTexts* texts = ScreenTexts::byName(a))
             ScreenTexts::select(*texts);
         else
             std::printf(" unknown language %s\n", a);
     }},
    {nullptr, "encoding", true, false, false,
     "      --encoding name\tscript, file names and text in sjis (default) or gbk\n",
     [](MorvaneLabel&, StartSettings&, const char* a) {
         if (const Encoding* encoding = Encoding::byName(a))
             Encoding::select(*encoding);
         else
             std::printf(" unknown encoding %s\n", a);
     }},
};

// Shown after the options: the keys and the mouse, and the files.
const char* const KEYS_TEXT =
    "\n"
    "A bare word that names a directory is the game directory (as --root).\n"
    "Options are also read from the settings file\n"
    "$XDG_CONFIG_HOME/morvane/morvane.ini (~/.config/morvane/morvane.ini):\n"
    "a [default] section and one section per game directory name, each with\n"
    "long options without their dashes (font = /path/x.ttf, fullscreen = true).\n"
    "The command line wins over the game's section, which wins over [default].\n"
    "\n"
    "Keys:\n"
    "  left click, Return\tgo on (choose the button under the pointer)\n"
    "  right click, Escape\topen the menu (save, load, lookback, ...)\n"
    "  wheel up\t\tlook back at earlier pages; wheel down goes forward\n"
    "  s\t\t\tskip the text (Return, Space or s stops it)\n"
    "  Ctrl (held)\t\tskip whatever is shown\n"
    "  a\t\t\tautomode (any key or click ends it)\n"
    "  o\t\t\tshow one page at a time, on or off\n"
    "  1, 2, 3\t\ttext speed slow, normal, fast (0 cycles)\n"
    "  f\t\t\tfullscreen or window (Alt+Return too)\n"
    "  Shift+Q\t\tsave the settings and quit\n"
    "  z\t\t\twith --edit: edit the volumes and the variables\n"
    "  F12\t\t\tscreenshot of the game picture (320x240) as PNG into\n"
    "\t\t\t<save folder>/screenshots/; Shift+F12 the window's picture\n";

const Option* findByWord(const char* opt)
{
    for (const Option& o : OPTIONS) {
        if (o.short_name && std::strcmp(opt, o.short_name) == 0) return &o;
        if (opt[0] == '-' && std::strcmp(opt + 1, o.long_name) == 0) return &o;
    }
    return nullptr;
}

const Option* findByLongName(const std::string& name)
{
    for (const Option& o : OPTIONS)
        if (name == o.long_name) return &o;
    return nullptr;
}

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

bool isDirectory(const char* path)
{
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

struct Pending {
    const Option* option;
    std::string argument;
};

// The entries of the settings file's [default] section and then the
// game's, each long name once (the game's value over the default's);
// switches set to false drop out. Problems are told with their line.
std::vector<Pending> settingsFromFile(const std::string& game_name)
{
    std::vector<Pending> chosen;
    const std::string path = platform::settingsFilePath();
    if (path.empty()) return chosen;
    platform::SettingsFile file;
    if (!file.load(path)) return chosen;
    for (const platform::SettingsProblem& p : file.problems()) {
        if (p.line > 0)
            std::fprintf(stderr, "%s:%d: %s; line skipped\n", path.c_str(), p.line, p.what.c_str());
        else
            std::fprintf(stderr, "%s: %s\n", path.c_str(), p.what.c_str());
    }

    std::vector<std::pair<const Option*, std::string>> values;  // value "" with a switch: off
    auto take = [&](const std::vector<platform::SettingsEntry>& entries) {
        for (const platform::SettingsEntry& e : entries) {
            const Option* o = findByLongName(e.key);
            const char* refused = nullptr;
            if (!o)
                refused = "no such option";
            else if (o->command_line_only)
                refused = "this option is for the command line only";
            else if (o->takes_argument && e.value.empty())
                refused = "this option needs a value";
            std::string value = e.value;
            // No shell reads the file: "~/" is the home folder, as a player
            // would type it on the command line.
            const char* home = std::getenv("HOME");
            if (o && o->takes_argument && value.rfind("~/", 0) == 0 && home && home[0] == '/')
                value = std::string(home) + value.substr(1);
            if (!refused && !o->takes_argument) {
                bool ok = false;
                value = platform::parseSettingsBool(e.value, &ok) ? "1" : "";
                if (!ok) refused = "expected true or false";
            }
            if (refused) {
                std::fprintf(stderr, "%s:%d: %s: %s; line skipped\n", path.c_str(), e.line, e.key.c_str(), refused);
                continue;
            }
            bool replaced = false;
            for (auto& v : values)
                if (v.first == o) {
                    v.second = value;
                    replaced = true;
                }
            if (!replaced) values.emplace_back(o, value);
        }
    };
    take(file.section("default"));
    if (!game_name.empty() && game_name != "default") take(file.section(game_name));

    for (const auto& v : values)
        if (v.first->takes_argument || !v.second.empty()) chosen.push_back({v.first, v.second});
    return chosen;
}

// The last component of the game directory, as the player named it; for
// "." and ".." the name of the directory they stand for.
std::string gameName(const char* archive_path)
{
    std::string path = archive_path ? archive_path : "";
    while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    size_t cut = path.find_last_of("\\/");
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    if (name == "." || name == "..") {
        char real[PATH_MAX];
        if (::realpath(platform::toHostPath(path.c_str()).c_str(), real)) {
            name = real;
            name = name.substr(name.rfind('/') + 1);
        }
    }
    return name;
}

}  // namespace

void printBanner()
{
    std::printf("Morvane version %s(%d.%02d)\n", VERSION_DATE, VERSION_MAJOR, VERSION_MINOR);
}

void optionHelp()
{
    std::printf("Usage: morvane [option ...]\n");
    for (const Option& o : OPTIONS)
        if (o.described) std::fputs(o.help_line, stdout);
    for (const Option& o : OPTIONS)
        if (!o.described) std::fputs(o.help_line, stdout);
    std::fputs(KEYS_TEXT, stdout);
    std::exit(0);
}

static void printVersionText()
{
    std::printf("Written by the Morvane developers.\n\n");
    std::printf("Copyright (C) 2026 the Morvane developers.\n");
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
    lint_request = LintRequest();

    // The words are read first: help and version end the run where they
    // stand, and the game directory they name picks the settings file's
    // section. They are applied after the file, so that they win.
    std::vector<Pending> from_command_line;
    const Option* root = findByLongName("root");
    for (int i = 1; i < argc; i++) {
        const char* word = argv[i];
        if (word[0] != '-') {
            if (isDirectory(word)) {
                from_command_line.push_back({root, word});
                continue;
            }
            optionHelp();
        }
        const Option* o = findByWord(word + 1);
        if (!o) {
            std::printf(" unknown option %s\n", word);
            continue;
        }
        // An option that needs an argument but stands last has none; it is
        // reported like an unknown option.
        if (o->takes_argument && i + 1 >= argc) {
            std::printf(" unknown option %s\n", word);
            continue;
        }
        if (o->apply == printHelpAndExit) optionHelp();
        if (o->apply == printVersionAndExit) optionVersion();
        from_command_line.push_back({o, o->takes_argument ? argv[++i] : ""});
    }

    // The game directory the command line names decides the file's section.
    for (const Pending& p : from_command_line)
        if (p.option == root) engine.setArchivePath(p.argument.c_str());
    std::vector<Pending> settings = settingsFromFile(gameName(engine.archive_path));
    // The two switches only ever turn a mode on; --window typed at the start
    // must still win over a fullscreen the file asks for.
    const Option* window = findByLongName("window");
    const Option* fullscreen = findByLongName("fullscreen");
    for (const Pending& p : from_command_line)
        if (p.option == window)
            settings.erase(std::remove_if(settings.begin(), settings.end(),
                                          [fullscreen](const Pending& s) { return s.option == fullscreen; }),
                           settings.end());
    settings.insert(settings.end(), from_command_line.begin(), from_command_line.end());

    StartSettings start;
    for (const Pending& p : settings) p.option->apply(engine, start, p.argument.c_str());

    std::string where = engine.script_handler.save_folder.choose(engine.archive_path, start.save_dir);
    if (!where.empty()) std::printf("%s\n", where.c_str());
}

void runEngine(MorvaneLabel& engine)
{
    if (lint_request.on) {
        ScriptLint::Options options;
        options.english_text = engine.english_text;
        std::exit(runLint(engine, options, lint_request.strict));
    }
    if (engine.init() != 0) std::exit(-1);
    engine.eventLoop();
    std::exit(0);
}
