// Running a small game end to end, headless and time-bounded.
//
// A test writes a game directory (GameDir), then either runs the engine in a
// forked child of the test process (runGame: a real MorvaneLabel built from a
// command line, fed SDL events by a thread at chosen moments), or runs the
// real morvane binary as a subprocess (runBinary). Both collect the exit
// status, what was written to standard output and standard error, and kill
// the run when it outlives its time limit.
//
//   GameDir game;
//   game.script("*define\ngame\n*start\nready\nclick\nmov %1, 5\nend\n");
//   RunOptions options;
//   options.input = {leftClick(20, " command [ready]")};
//   RunResult r = runGame(game, options);
//   EXPECT_EQ(r.status, 0) << r.describe();
//   EXPECT_EQ(r.number(1), 5);
//
// A command the engine does not know prints its name on standard error,
// which makes a handy marker for the feeder to wait for.
#pragma once

#include "tests/support/EventFeeder.h"
#include "tests/support/TempFolders.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace gametest {

// The font every test uses; no font file is committed.
extern const char* const TEST_FONT;

// A temporary directory that holds one game; removed with the object.
class GameDir : public TempDir {
public:
    GameDir() : TempDir("morvane-game") {}
    // The script as "0.txt".
    void script(const std::string& text) const { write("0.txt", text); }
    bool exists(const std::string& name) const;
    std::string read(const std::string& name) const;
};

struct RunResult {
    bool exited = false;     // ended by itself (not killed, not by a signal)
    int status = -1;         // exit status 0-255 when `exited`
    bool timed_out = false;  // killed at the time limit
    int signal = 0;          // the signal that ended it, if any
    long wall_ms = 0;        // from the start of the run to its end
    long cpu_ms = 0;         // the processor time it used (user and system)
    std::string out;         // standard output
    std::string err;         // standard error
    // The script's variables as they stood when the process exited (only
    // runGame): numbers that are not 0 and texts that are not empty.
    std::map<int, int> numbers;
    std::map<int, std::string> texts;
    bool variables_dumped = false;
    // playAtStops: the steps of the input never given, because the game
    // ended before it stood at another wait.
    size_t input_left = 0;

    int number(int no) const
    {
        auto it = numbers.find(no);
        return it == numbers.end() ? 0 : it->second;
    }
    std::string text(int no) const
    {
        auto it = texts.find(no);
        return it == texts.end() ? std::string() : it->second;
    }
    // For failure messages.
    std::string describe() const;
};

struct RunOptions {
    // Words after argv[0]; by default "--root <dir> --font <TEST_FONT>" come
    // first (see `default_arguments`).
    std::vector<std::string> arguments;
    bool default_arguments = true;
    // Input fed to the engine once it is initialised (runGame only).
    std::vector<FeedStep> input;
    // Long enough for a slow run on a loaded machine (a sanitizer build
    // among dozens of others), short enough to catch a game that hangs.
    int timeout_ms = 60000;
    // Environment variables set in the run (XDG_DATA_HOME, XDG_CONFIG_HOME,
    // ...; an empty value removes the variable); by default both point below
    // /dev/null, out of reach.
    std::map<std::string, std::string> environment;
    // When the tests run as root, the run drops to this user id, so that
    // file permissions bind it as they bind a player (-1: no change).
    int user = -1;
    // Runs in the child before the engine starts (a file size limit, other
    // rights...).
    std::function<void()> in_child;
};

// Runs the engine in a forked child over `game`.
RunResult runGame(const GameDir& game, const RunOptions& options = RunOptions());

// Runs the morvane binary over `game` with the dummy video and audio
// drivers; `workdir` is its current directory (the game's by default).
RunResult runBinary(const GameDir& game, const RunOptions& options = RunOptions(),
                    const std::string& workdir = std::string());

// Writes a recorded route ("route.txt": the header, then `lines`, each
// "wait *label:line ms event") for --replay; returns its path.
std::string writeRoute(const GameDir& game, const std::vector<std::string>& lines);

// Plays `game` on the virtual clock (--replay) with the events of
// `options.input`, each given at the first input wait, after the one before
// it, at which the game stands still for the player (nothing timed is left
// that could end the wait): the input of a player who waits to see each
// screen, whatever the machine's load. The steps' delays and awaited
// messages play no part; a quit request ends the route, and a replay whose
// route is used up leaves through the normal way out. When the game ends
// before a step (a quit from the menu, say), the steps from there on are
// not given and counted in `input_left`. Each of those waits
// is found by a replay of the steps before it in a copy of the game, so
// `options.arguments` must not name the game's own folder.
RunResult playAtStops(const GameDir& game, const RunOptions& options);

// True when `text` contains `part`.
inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace gametest
