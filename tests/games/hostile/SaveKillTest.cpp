// The engine killed with SIGKILL at random moments while it saves, a hundred
// times over: every file it keeps is afterwards either its old or its new
// version, never a mix or a cut one, and the temporary files the kills left
// are gone after the next start.
#include "tests/support/GameHarness.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

using gametest::GameDir;
using gametest::RunOptions;
using gametest::RunResult;
using gametest::runGame;

namespace fs = std::filesystem;

namespace {

const int SAVES = 100;

// %200 (global) counts the saves across runs; %1 (saved in the slot)
// follows it. Each turn rewrites both slots, the globals, the label log,
// the read marks and the settings.
const char GAME[] =
    "*define\nglobalon\nlabellog\nkidokuskip\ngame\n"
    "*start\n"
    "turns_begin\n"
    "*turn\n"
    "if %200 >= 100 goto *done\n"
    "inc %200\n"
    "mov %1, %200\n"
    "savegame 1\n"
    "savegame 2\n"
    "goto *turn\n"
    "*done\n"
    "end\n";

const char TURNS_BEGIN[] = " command [turns_begin] is not supported yet!!";

std::string le32(unsigned v)
{
    std::string s;
    for (int i = 0; i < 4; i++) s += static_cast<char>((v >> (8 * i)) & 0xff);
    return s;
}

// "gloval.sav" with every global 0 and empty but %200.
std::string globalsWith(int count)
{
    std::string bytes;
    for (int no = 200; no < 4096; no++) bytes += le32(no == 200 ? static_cast<unsigned>(count) : 0u) + '\0';
    return bytes;
}

int globalCount(const std::string& gloval)
{
    for (int count = 0; count <= SAVES; count++)
        if (gloval == globalsWith(count)) return count;
    return -1;
}

// A slot of some turn is the slot of the last turn with %1's four bytes
// holding that turn's number instead (1 to 100): the same length and the
// same bytes everywhere else.
bool isSlotOfSomeTurn(const std::string& slot, const std::string& last)
{
    if (slot.size() != last.size()) return false;
    size_t first = 0;
    while (first < slot.size() && slot[first] == last[first]) first++;
    if (first == slot.size()) return true;
    // The number 100 and any turn's number differ at least in the low byte.
    for (size_t i = first + 4; i < slot.size(); i++)
        if (slot[i] != last[i]) return false;
    if (first + 4 > slot.size()) return false;
    unsigned v = 0;
    for (int i = 0; i < 4; i++) v |= static_cast<unsigned>(static_cast<unsigned char>(slot[first + i])) << (8 * i);
    unsigned want100 = 0;
    for (int i = 0; i < 4; i++) want100 |= static_cast<unsigned>(static_cast<unsigned char>(last[first + i])) << (8 * i);
    return want100 == SAVES && v >= 1 && v <= SAVES;
}

// The read marks only grow: every version is a subset of the final one.
bool isMarksOnTheWay(const std::string& marks, const std::string& last)
{
    if (marks.size() != last.size()) return false;
    for (size_t i = 0; i < marks.size(); i++)
        if ((static_cast<unsigned char>(marks[i]) & ~static_cast<unsigned char>(last[i])) != 0) return false;
    return true;
}

// A label log whose count line matches the names that follow it, each a
// label of the game.
bool isWholeLabelLog(const std::string& log)
{
    size_t nl = log.find('\n');
    if (nl == std::string::npos || nl == 0) return false;
    int count = 0;
    for (size_t i = 0; i < nl; i++) {
        if (log[i] < '0' || log[i] > '9') return false;
        count = count * 10 + (log[i] - '0');
    }
    static const std::set<std::string> labels = {"DEFINE", "START", "TURN", "DONE"};
    int seen = 0;
    size_t pos = nl + 1;
    while (pos < log.size()) {
        if (log[pos] != '"') return false;
        size_t close = log.find('"', pos + 1);
        if (close == std::string::npos) return false;
        std::string name;
        for (size_t i = pos + 1; i < close; i++) name += static_cast<char>(log[i] ^ 0x84);
        if (!labels.count(name)) return false;
        seen++;
        pos = close + 1;
    }
    return seen == count;
}

std::vector<std::string> temporaries(const GameDir& game)
{
    std::vector<std::string> found;
    for (const char* dir : {"", "sav"}) {
        fs::path p = fs::path(game.path()) / dir;
        if (!fs::is_directory(p)) continue;
        for (const auto& e : fs::directory_iterator(p))
            if (e.path().filename().string().rfind('.', 0) == 0) found.push_back(e.path().string());
    }
    return found;
}

TEST(SaveKill, EveryFileIsTheOldOrTheNewVersion)
{
    // The files as an uninterrupted run leaves them, after its last turn.
    GameDir reference;
    reference.script(GAME);
    fs::create_directory(reference.path() + "/sav");
    RunOptions plain;
    plain.timeout_ms = 60000;
    RunResult done = runGame(reference, plain);
    ASSERT_TRUE(done.exited) << done.describe();
    ASSERT_EQ(done.status, 0) << done.describe();
    ASSERT_EQ(globalCount(reference.read("gloval.sav")), SAVES);
    const std::vector<std::string> slots = {"save1.dat", "save2.dat", "sav/save1.dat", "sav/save2.dat"};
    std::vector<std::string> last_slots;
    for (const std::string& slot : slots) last_slots.push_back(reference.read(slot));
    const std::string last_marks = reference.read("kidoku.dat");
    const std::string settings = reference.read("envdata");
    for (const std::string& slot : last_slots) ASSERT_FALSE(slot.empty());

    GameDir game;
    game.script(GAME);
    fs::create_directory(game.path() + "/sav");
    std::mt19937 random(20261224);
    // Counted from the moment the turns begin, so that the start-up, whose
    // length varies with the machine's load, does not take the kills. On a
    // machine so loaded (or a build so slow) that no save is done within
    // the span, the span grows until one is.
    int span_ms = 25;
    int count = 0, kills = 0, runs = 0, temporaries_left = 0;
    while (count < SAVES && runs < 400) {
        runs++;
        RunOptions options;
        options.input = {gametest::processSignal(SIGKILL, std::uniform_int_distribution<int>(0, span_ms)(random),
                                                 TURNS_BEGIN)};
        const int count_before = count;
        RunResult r = runGame(game, options);
        if (r.signal == SIGKILL) {
            kills++;
        }
        else {
            ASSERT_TRUE(r.exited && r.status == 0) << r.describe();
        }
        temporaries_left += static_cast<int>(temporaries(game).size());

        if (game.exists("gloval.sav")) {
            int now = globalCount(game.read("gloval.sav"));
            ASSERT_GE(now, count) << "run " << runs << ": gloval.sav is no whole version";
            count = now;
        }
        span_ms = count > count_before ? 25 : std::min(span_ms * 2, 5000);
        for (size_t i = 0; i < slots.size(); i++) {
            if (game.exists(slots[i])) {
                ASSERT_TRUE(isSlotOfSomeTurn(game.read(slots[i]), last_slots[i])) << "run " << runs << ": " << slots[i];
            }
        }
        if (game.exists("kidoku.dat")) {
            ASSERT_TRUE(isMarksOnTheWay(game.read("kidoku.dat"), last_marks)) << "run " << runs;
        }
        if (game.exists("NScrllog.dat")) {
            ASSERT_TRUE(isWholeLabelLog(game.read("NScrllog.dat"))) << "run " << runs << ": " << game.read("NScrllog.dat");
        }
        if (game.exists("envdata")) {
            ASSERT_EQ(game.read("envdata"), settings) << "run " << runs;
        }
    }
    ASSERT_EQ(count, SAVES) << runs << " runs, " << kills << " kills";
    EXPECT_GE(kills, 5) << runs << " runs";
    // The next start clears what the last kill left behind.
    RunResult after = runGame(game, plain);
    ASSERT_TRUE(after.exited && after.status == 0) << after.describe();
    EXPECT_EQ(temporaries(game), std::vector<std::string>{});
    EXPECT_EQ(globalCount(game.read("gloval.sav")), SAVES);
    RecordProperty("kills", kills);
    RecordProperty("temporaries_seen_after_kills", temporaries_left);
}

}  // namespace
