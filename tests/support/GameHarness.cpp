/*
 * Runs a game in a forked child and collects its exit status or signal, output, times and
 * variables. The child reports through files in a RunFiles directory, which the parent reads after
 * waitForChild returns. runGame drives the engine's classes inside the fork, with an EventFeeder
 * for input and an exit handler that writes the variables; runBinary executes the built program
 * instead and gets no variables. playAtStops is built on runGame and replays a growing route to
 * learn where the game waits for each event.
 */
#include "tests/support/GameHarness.h"

#include "engine/CommandLine.h"
#include "engine/MorvaneLabel.h"
#include "engine/Playthrough.h"
#include "script/FatalError.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace gametest {

const char* const TEST_FONT = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The files through which one run reports back.
struct RunFiles {
    // Declared before dir, which is initialised from its path.
    TempDir temp{"morvane-run"};
    const std::string dir = temp.path();
    std::string out() const { return dir + "/stdout"; }
    std::string err() const { return dir + "/stderr"; }
    std::string vars() const { return dir + "/variables"; }
};

std::vector<std::string> commandWords(const GameDir& game, const RunOptions& options)
{
    std::vector<std::string> words{"morvane"};
    if (options.default_arguments) {
        words.insert(words.end(), {"--root", game.path(), "--font", TEST_FONT});
    }
    // The caller's arguments follow the default ones.
    words.insert(words.end(), options.arguments.begin(), options.arguments.end());
    return words;
}

// In the child: standard output and error into the run's files, unbuffered
// so that the feeder sees messages as they are printed.
void redirectOutput(const RunFiles& files)
{
    int out = ::open(files.out().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(files.err().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // _exit skips the exit handlers and stdio buffers inherited from the test program.
    if (out < 0 || err < 0) _exit(126);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    ::close(out);
    ::close(err);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // Set before prepareChild runs, so a test's own environment can still override the drivers.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// In the child: the run's environment and, when asked, a user without
// root's pass through permissions. The run's own files stay writable.
void prepareChild(const RunOptions& options, const RunFiles& files)
{
    for (const auto& var : options.environment) {
        // An empty value removes the variable instead of setting it to nothing.
        if (var.second.empty())
            unsetenv(var.first.c_str());
        else
            setenv(var.first.c_str(), var.second.c_str(), 1);
    }
    if (options.user >= 0 && geteuid() == 0) {
        // Done while still root: afterwards the new user could not open the variables file in a
        // directory closed to it.
        if (chmod(files.dir.c_str(), 0777) != 0) _exit(124);
        const gid_t group = static_cast<gid_t>(options.user);
        const uid_t user = static_cast<uid_t>(options.user);
        // The user id goes last, because without root the groups could no longer be changed.
        if (setgroups(0, nullptr) != 0 || setgid(group) != 0 || setuid(user) != 0) _exit(124);
    }
}

// State of the forked child, read by its exit handlers.
MorvaneLabel* child_engine = nullptr;
EventFeeder* child_feeder = nullptr;
std::string child_vars_path;

// Writes `n 5 42` for number 5 holding 42, and `s 7 3` followed by the text for a three-byte
// string 7. Zeros and empty strings are left out. As an exit handler it does not run when the
// child is killed by a signal or leaves through _exit.
void dumpVariables()
{
    if (!child_engine) return;
    std::FILE* fp = std::fopen(child_vars_path.c_str(), "wb");
    if (!fp) return;
    auto dump = [fp](int no, const ScriptHandler::VariableData& v) {
        if (v.value != 0) std::fprintf(fp, "n %d %d\n", no, v.value);
        if (v.text && v.text[0]) {
            std::fprintf(fp, "s %d %zu\n", no, std::strlen(v.text));
            std::fwrite(v.text, 1, std::strlen(v.text), fp);
            std::fputc('\n', fp);
        }
    };
    const ScriptHandler& h = child_engine->script_handler;
    for (int i = 0; i < ScriptHandler::VARIABLE_RANGE; i++) dump(i, h.variable_table[i]);
    for (const auto& entry : h.extra_variables) dump(entry.first, entry.second);
    std::fclose(fp);
}

// Registered after dumpVariables and therefore run before it, as exit handlers go in reverse
// order. The input thread has ended by the time the variables are written.
void stopFeeder()
{
    if (child_feeder) child_feeder->stop();
}

[[noreturn]] void engineChild(const GameDir& game, const RunOptions& options, const RunFiles& files)
{
    redirectOutput(files);
    prepareChild(options, files);
    if (options.in_child) options.in_child();
    fatal::setHandler(nullptr);

    std::vector<std::string> words = commandWords(game, options);
    std::vector<char*> argv;
    // The pointers lead into the strings of words, which must not change from here on.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    // Never destroyed: the engine leaves through exit() like the program.
    child_engine = new MorvaneLabel;
    child_vars_path = files.vars();
    std::atexit(dumpVariables);

    printBanner();
    readCommandLine(*child_engine, static_cast<int>(words.size()), argv.data());
    // As runEngine, with the feeder started between init and the loop so
    // that the first event finds SDL ready.
    if (child_engine->init() != 0) std::exit(-1);
    child_feeder = new EventFeeder(options.input, files.out(), files.err());
    std::atexit(stopFeeder);
    child_feeder->start();
    child_engine->eventLoop();
    std::exit(0);
}

// The steps of options.input are not used here, since an EventFeeder only reaches its own process.
[[noreturn]] void binaryChild(const GameDir& game, const RunOptions& options, const RunFiles& files,
                              const std::string& workdir)
{
    redirectOutput(files);
    prepareChild(options, files);
    if (options.in_child) options.in_child();
    if (chdir(workdir.empty() ? game.path().c_str() : workdir.c_str()) != 0) _exit(125);
    std::vector<std::string> words = commandWords(game, options);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execv(MORVANE_BINARY, argv.data());
    // Reached only when execv fails.
    _exit(127);
}

void waitForChild(pid_t pid, int timeout_ms, RunResult& result)
{
    const auto start = std::chrono::steady_clock::now();
    auto deadline = start + std::chrono::milliseconds(timeout_ms);
    int status = 0;
    struct rusage usage = {};
    while (true) {
        // Returns 0 while the child still runs, and fills in the usage of this child alone once it
        // has ended.
        pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        if (done < 0) return;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            // Waits again after the kill, to reap the child and get its status and usage.
            wait4(pid, &status, 0, &usage);
            result.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    result.wall_ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    // 1 s and 250000 µs give 1250 ms; fractions of a millisecond are dropped.
    auto ms = [](const timeval& t) { return static_cast<long>(t.tv_sec) * 1000 + static_cast<long>(t.tv_usec) / 1000; };
    result.cpu_ms = ms(usage.ru_utime) + ms(usage.ru_stime);
    // A child that exits by itself just before the kill still counts as timed out. A killed one
    // reports SIGKILL as its signal as well.
    if (WIFEXITED(status) && !result.timed_out) {
        result.exited = true;
        result.status = WEXITSTATUS(status);
    }
    else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
}

void readVariables(const std::string& path, RunResult& result)
{
    std::ifstream in(path, std::ios::binary);
    // No file means the child never dumped its variables, and variables_dumped keeps its default.
    if (!in) return;
    result.variables_dumped = true;
    std::string kind;
    while (in >> kind) {
        int no = 0;
        if (kind == "n") {
            int value = 0;
            in >> no >> value;
            result.numbers[no] = value;
        }
        else if (kind == "s") {
            size_t length = 0;
            in >> no >> length;
            // Skips the newline after the length. Exactly that many bytes follow, so a text may
            // contain newlines itself; the one written after it is skipped as whitespace by the
            // next `in >> kind`.
            in.get();
            std::string text(length, '\0');
            in.read(text.data(), static_cast<std::streamsize>(length));
            result.texts[no] = text;
        }
        else {
            break;
        }
    }
}

template <typename Child>
RunResult runChild(int timeout_ms, const RunFiles& files, Child child)
{
    RunResult result;
    // Text still buffered at the fork would be copied into the child and could come out a second
    // time, in the run's own files.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    // The callable must not return, or the child would carry on as a second parent. Both child
    // functions are [[noreturn]].
    if (pid == 0) child();
    waitForChild(pid, timeout_ms, result);
    result.out = readFile(files.out());
    result.err = readFile(files.err());
    readVariables(files.vars(), result);
    return result;
}

}  // namespace

bool GameDir::exists(const std::string& name) const { return fs::exists(fs::path(path()) / name); }

std::string GameDir::read(const std::string& name) const { return readFile((fs::path(path()) / name).string()); }

std::string RunResult::describe() const
{
    std::ostringstream s;
    s << "exited=" << exited << " status=" << status << " timed_out=" << timed_out << " signal=" << signal
      << "\n--- stdout ---\n"
      << out << "--- stderr ---\n"
      << err;
    return s.str();
}

RunResult runGame(const GameDir& game, const RunOptions& options)
{
    RunFiles files;
    return runChild(options.timeout_ms, files, [&] { engineChild(game, options, files); });
}

RunResult runBinary(const GameDir& game, const RunOptions& options, const std::string& workdir)
{
    RunFiles files;
    return runChild(options.timeout_ms, files, [&] { binaryChild(game, options, files, workdir); });
}

std::string writeRoute(const GameDir& game, const std::vector<std::string>& lines)
{
    std::string text = "morvane-playthrough 1\n";
    for (const std::string& line : lines) text += line + "\n";
    game.write("route.txt", text);
    return game.path() + "/route.txt";
}

// Finds the route one event at a time: each probe replays the route so far plus an event that
// cannot be due, and the resulting message tells where the game stands. Only the events of the
// steps count; their messages and delays are ignored. A route of n events takes n probes and then
// the real run.
RunResult playAtStops(const GameDir& game, const RunOptions& options)
{
    // An event no game reaches: the replay runs on until the game waits for
    // input with nothing timed left, and tells that wait's number and place.
    const std::string UNREACHED = "1000000000 *unreached:0 0 ";
    // Group 1 is the number of the wait, group 2 its place.
    const std::regex stop("the game waits for input\\): .* the game is at input wait ([0-9]+) at (\\*[^ \n]+)\n");
    const std::regex ended("the game ended\\): line [0-9]+ of the recording expects input wait 1000000000 ");
    std::vector<std::string> route;
    size_t left = 0;
    for (size_t i = 0; i < options.input.size(); i++) {
        const FeedStep& step = options.input[i];
        // A quit ends the route, and steps after it are not played or counted as left.
        if (step.event.type == SDL_QUIT && !step.signal_number) break;
        const std::string event = step.signal_number ? std::string() : playthrough::describe(step.event);
        RunResult failed;
        if (event.empty()) {
            failed.err = "playAtStops: step " + std::to_string(i) + " is no event a route can hold";
            return failed;
        }
        // Each probe gets a fresh copy, so files written by one run affect neither the next probe
        // nor the final run.
        GameDir copy;
        fs::copy(game.path(), copy.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        std::vector<std::string> probe_route = route;
        probe_route.push_back(UNREACHED + event);
        RunOptions probe = options;
        // The feeder stays idle; input comes from the replay alone.
        probe.input.clear();
        probe.arguments.insert(probe.arguments.end(), {"--replay", writeRoute(copy, probe_route)});
        RunResult r = runGame(copy, probe);
        std::smatch at;
        if (std::regex_search(r.err, ended)) {
            // Counts this step and the later ones except quits: if the game ends before a click
            // that is followed by a quit, one is left.
            for (size_t j = i; j < options.input.size(); j++)
                if (options.input[j].event.type != SDL_QUIT || options.input[j].signal_number) left++;
            break;
        }
        // Neither message appeared, so the probe's own result is returned with a note on the step.
        if (!std::regex_search(r.err, at, stop)) {
            r.err += "\nplayAtStops: the game stood at no input wait before step " + std::to_string(i) + " (" + event + ")";
            return r;
        }
        // Wait 3 at *start:2 gives the line `3 *start:2 0 ` followed by the event.
        route.push_back(at[1].str() + " " + at[2].str() + " 0 " + event);
    }
    RunOptions play = options;
    play.input.clear();
    // Only this run uses the caller's directory, so its files remain there for the test to check.
    play.arguments.insert(play.arguments.end(), {"--replay", writeRoute(game, route)});
    RunResult result = runGame(game, play);
    result.input_left = left;
    return result;
}

}  // namespace gametest
