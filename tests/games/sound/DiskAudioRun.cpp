/*
 * Runs the game in a child process with SDL told to write its sound to a file, then turns that
 * file into left and right sample vectors. The parent polls the child until it ends or its time is
 * up, and gathers exit state, both output streams and the mix into one result before it deletes
 * the files. The remaining functions serve either end of such a run: some supply sound data to
 * play, the others count, locate or measure samples in the vectors that come back.
 */
#include "tests/games/sound/DiskAudioRun.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace soundgame {

namespace {

// A file that cannot be opened gives an empty string, not an error; a run that wrote no sound
// therefore ends with empty channels.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Low byte first, as WAV wants it: 1000 is 0x03E8 and becomes E8 03.
void put16(std::string& s, unsigned v)
{
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& s, unsigned long v)
{
    put16(s, static_cast<unsigned>(v & 0xFFFF));
    put16(s, static_cast<unsigned>((v >> 16) & 0xFFFF));
}

}  // namespace

DiskRun runWithDiskAudio(const gametest::GameDir& game, int timeout_ms, const char* audio_driver)
{
    // The run's own files lie beside the game, not in it.
    const std::string base = game.path() + ".run";
    const std::string out = base + ".out", err = base + ".err", pcm = base + ".pcm";
    // The output files are truncated when the child opens them, but this one is written by SDL
    // alone; a leftover would pass for the new mix if no sound were written.
    std::remove(pcm.c_str());

    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) std::abort();
    if (pid == 0) {
        int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The child leaves by exec or _exit, so no test code runs on in it. A failed setup reaches
        // the caller as exit status 126, 125 or 127.
        if (o < 0 || e < 0) _exit(126);
        dup2(o, STDOUT_FILENO);
        dup2(e, STDERR_FILENO);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", audio_driver, 1);
        setenv("SDL_DISKAUDIOFILE", pcm.c_str(), 1);
        if (chdir(game.path().c_str()) != 0) _exit(125);
        execl(MORVANE_BINARY, "morvane", "--root", game.path().c_str(), "--font", gametest::TEST_FONT,
              static_cast<char*>(nullptr));
        _exit(127);
    }

    DiskRun r;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    int status = 0;
    while (true) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            // The blocking wait reaps the killed child and fills in status, so a timed-out run
            // also reports its signal below.
            waitpid(pid, &status, 0);
            r.run.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!r.run.timed_out && WIFEXITED(status)) {
        r.run.exited = true;
        r.run.status = WEXITSTATUS(status);
    }
    else if (WIFSIGNALED(status)) {
        r.run.signal = WTERMSIG(status);
    }
    r.run.out = readAll(out);
    r.run.err = readAll(err);
    const std::string bytes = readAll(pcm);
    // One frame is four bytes, left sample then right; an incomplete frame at the end is dropped.
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        auto sample = [&](size_t at) {
            // The unsigned casts stop a low byte from extending its sign over the high one, and
            // int16_t restores the sign: 18 FC gives -1000.
            return static_cast<int>(static_cast<int16_t>(static_cast<unsigned char>(bytes[at]) |
                                                         (static_cast<unsigned char>(bytes[at + 1]) << 8)));
        };
        r.left.push_back(sample(i));
        r.right.push_back(sample(i + 2));
    }
    std::remove(out.c_str());
    std::remove(err.c_str());
    std::remove(pcm.c_str());
    return r;
}

std::string wavFile(int rate, int channels, const std::vector<int16_t>& interleaved)
{
    const unsigned long data_bytes = interleaved.size() * 2;
    std::string s = "RIFF";
    // The RIFF size leaves out its own first 8 bytes, hence 36 of the 44 header bytes: 8820 data
    // bytes give 8856.
    put32(s, 36 + data_bytes);
    s += "WAVEfmt ";
    put32(s, 16);
    put16(s, 1);
    put16(s, static_cast<unsigned>(channels));
    put32(s, static_cast<unsigned long>(rate));
    put32(s, static_cast<unsigned long>(rate * channels * 2));
    put16(s, static_cast<unsigned>(channels * 2));
    put16(s, 16);
    s += "data";
    put32(s, data_bytes);
    for (int16_t v : interleaved) put16(s, static_cast<uint16_t>(v));
    return s;
}

std::string constantWav(int16_t value, int frames)
{
    return wavFile(MIX_RATE, 2, std::vector<int16_t>(static_cast<size_t>(frames) * 2, value));
}

std::string readFixture(const std::string& path) { return readAll(path); }

long longestRun(const std::vector<int>& s, int value)
{
    long best = 0, run = 0;
    for (int v : s) {
        run = v == value ? run + 1 : 0;
        if (run > best) best = run;
    }
    return best;
}

long countOf(const std::vector<int>& s, int value)
{
    long n = 0;
    for (int v : s) n += v == value;
    return n;
}

long countNonZero(const std::vector<int>& s)
{
    long n = 0;
    for (int v : s) n += v != 0;
    return n;
}

int peak(const std::vector<int>& s)
{
    int p = 0;
    for (int v : s) p = std::max(p, std::abs(v));
    return p;
}

std::vector<int> stretchPeaks(const std::vector<int>& s, size_t gap)
{
    std::vector<int> peaks;
    // Starting at the full gap makes the first sound open a stretch, so back() has an element.
    // With a gap of 3, the samples 5 -7 0 0 4 0 0 0 2 give the peaks 7 and 2.
    size_t silent = gap;
    for (int v : s) {
        if (v == 0) {
            silent++;
            continue;
        }
        if (silent >= gap) peaks.push_back(0);
        silent = 0;
        peaks.back() = std::max(peaks.back(), std::abs(v));
    }
    return peaks;
}

long firstIndexOf(const std::vector<int>& s, int value)
{
    for (size_t i = 0; i < s.size(); i++)
        if (s[i] == value) return static_cast<long>(i);
    return -1;
}

}  // namespace soundgame
