// Loading and indexing a large script, reading tokens, evaluating expressions.
#include "script/ScriptParser.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A game directory with a generated script of about 10 MB: a label every 25
// lines, a mix of commands, expressions, text and comments; or, `two_byte`,
// lines of display text in two-byte characters as a game's story has them.
class GeneratedGame {
public:
    explicit GeneratedGame(bool two_byte = false)
    {
        // mkdtemp replaces the six X's in place, so the pattern has to be a writable array; each
        // object gets a directory of its own.
        char pattern[] = "/tmp/morvane-bench-script-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) std::abort();
        dir = made;
        std::string text = "*define\ngame\n*start\n";
        int label = 0;
        // Everything below depends on the line number alone, so each run generates the same text.
        // The size is tested before a line is added, so the text ends a little past 10485760
        // bytes, on a whole line.
        for (int line = 0; text.size() < (10u << 20); line++) {
            if (line % 25 == 0) text += "*label" + std::to_string(label++) + "\n";
            if (two_byte) {
                // 24 to 32 characters, a comma among every seven, then a click wait.
                for (int i = 0; i < 24 + line % 9; i++) text += (i % 7 == 6) ? "\x81\x41" : "\x82\xa0";
                text += (line % 3 == 0) ? "@\n" : "\\\n";
                continue;
            }
            switch (line % 5) {
            case 0: text += "mov %" + std::to_string(line % 4096) + ", %1 + 2 * (3 - %2) mod 7\n"; break;
            case 1: text += "if %0 >= 10 && $3 == \"abc\" goto *label" + std::to_string(label) + "\n"; break;
            case 2: text += "\x82\xa0\x82\xa2\x82\xa4 text of the story line with %5 in it@\n"; break;
            case 3: text += "bg \"picture\\background.bmp\", 1 ; a comment\n"; break;
            default: text += "`Plain single byte text of a line\\\n"; break;
            }
        }
        bytes = text.size();
        // Binary mode keeps the file at exactly `bytes` bytes, the figure the throughput of
        // loading and its memcpy yardstick are worked out from.
        FILE* fp = std::fopen((dir + "/0.txt").c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), fp);
        std::fclose(fp);
    }
    ~GeneratedGame() { std::filesystem::remove_all(dir); }

    std::string dir;
    size_t bytes = 0;
};

GeneratedGame& game()
{
    // Built at the first call and kept until the program exits, so the benchmarks share one script
    // and its directory goes only then.
    static GeneratedGame g;
    return g;
}

GeneratedGame& twoByteGame()
{
    // Kept apart from the other game, so its script is written only when a two-byte benchmark
    // runs.
    static GeneratedGame g(true);
    return g;
}

void BM_LoadAndIndex(benchmark::State& state)
{
    for (auto _ : state) {
        // A new parser each time round, so that every pass loads from nothing; making and
        // destroying it is part of the time.
        ScriptParser parser;
        parser.setArchivePath(game().dir.c_str());
        if (parser.open() != 0) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(parser.script_handler.label_count);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(game().bytes));
}
BENCHMARK(BM_LoadAndIndex)->Unit(benchmark::kMillisecond);

// The yardstick: copying the same number of bytes.
void BM_MemcpyScriptSize(benchmark::State& state)
{
    std::vector<char> from(game().bytes, 'x'), to(game().bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(game().bytes));
}
BENCHMARK(BM_MemcpyScriptSize)->Unit(benchmark::kMillisecond);

void readTokens(benchmark::State& state, GeneratedGame& of)
{
    ScriptParser parser;
    parser.setArchivePath(of.dir.c_str());
    if (parser.open() != 0) state.SkipWithError("open failed");
    ScriptHandler& h = parser.script_handler;
    // One bit for each script byte with room to spare: a length of 17 gives 3 bytes, 24 bits.
    h.kidoku_bits.assign(static_cast<size_t>(h.script_length / 8 + 1), 0);
    h.setKidokuskip(true);
    int64_t tokens = 0;
    for (auto _ : state) {
        // Back to the start of the script; without this every pass after the first would begin at
        // the end and read nothing.
        h.setCurrent(h.script_text);
        char* end = h.getScriptEnd();
        while (h.getNext() < end) {
            parser.readToken();
            tokens++;
        }
    }
    // `tokens` has added up over all passes already, while the script length is for one pass and
    // has to be multiplied.
    state.SetItemsProcessed(tokens);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * h.script_length);
}

void BM_Tokens(benchmark::State& state) { readTokens(state, game()); }
BENCHMARK(BM_Tokens)->Unit(benchmark::kMillisecond);

// The tokenizer's floor: a memchr pass over the same loaded script, line by
// line as skipLine walks it.
void memchrLines(benchmark::State& state, GeneratedGame& of)
{
    ScriptParser parser;
    parser.setArchivePath(of.dir.c_str());
    if (parser.open() != 0) state.SkipWithError("open failed");
    ScriptHandler& h = parser.script_handler;
    const char* const end = h.getScriptEnd();
    int64_t lines = 0;
    for (auto _ : state) {
        for (const char* p = h.script_text; p < end; lines++) {
            const void* lf = std::memchr(p, '\n', static_cast<size_t>(end - p));
            benchmark::DoNotOptimize(lf);
            // With no newline left the rest counts as one last line and the pass ends.
            p = lf ? static_cast<const char*>(lf) + 1 : end;
        }
    }
    state.SetItemsProcessed(lines);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * h.script_length);
}

void BM_MemchrScriptLines(benchmark::State& state) { memchrLines(state, game()); }
BENCHMARK(BM_MemchrScriptLines)->Unit(benchmark::kMillisecond);

// The same over the script of two-byte text, beside its own floor.
void BM_TokensTwoByteText(benchmark::State& state) { readTokens(state, twoByteGame()); }
BENCHMARK(BM_TokensTwoByteText)->Unit(benchmark::kMillisecond);
void BM_MemchrTwoByteTextLines(benchmark::State& state) { memchrLines(state, twoByteGame()); }
BENCHMARK(BM_MemchrTwoByteTextLines)->Unit(benchmark::kMillisecond);

void BM_Expressions(benchmark::State& state)
{
    ScriptHandler h;
    char decl[] = "?0[9][9]";
    h.setCurrent(decl);
    // The array is declared from the text set just before, so setCurrent has to come first.
    h.declareDim();
    h.setNumVariable(1, 17);
    // %2 is also the second index of ?0 in the expression, so its value has to stay inside the
    // declared array.
    h.setNumVariable(2, 5);
    h.addNumAlias("base", 100);
    char expr[] = "%1 + %2 * 3 - (4 + ?0[1][%2]) / 2 mod 7 + base";
    int64_t count = 0;
    for (auto _ : state) {
        // Reading starts from the current position, so the expression is set anew for each
        // evaluation.
        h.setCurrent(expr);
        benchmark::DoNotOptimize(h.readInt());
        count++;
    }
    state.SetItemsProcessed(count);
}
BENCHMARK(BM_Expressions);

void BM_StringExpressions(benchmark::State& state)
{
    ScriptHandler h;
    h.setStrVariable(3, "variable text");
    h.addStrAlias("title", "alias text");
    // Takes in a quoted string at both ends, a string variable and an alias, so each kind of
    // operand is read in every pass.
    char expr[] = "\"quoted \" + $3 + title + \"!\"";
    int64_t count = 0;
    for (auto _ : state) {
        h.setCurrent(expr);
        benchmark::DoNotOptimize(h.readStr());
        count++;
    }
    state.SetItemsProcessed(count);
}
BENCHMARK(BM_StringExpressions);

}  // namespace
