// The lint walk over a generated 10 MB script, against loading the same
// script (the floor: the lint loads it too, then reads every line twice).
#include "bench/engine/TempGame.h"
#include "engine/MorvaneLabel.h"
#include "engine/ScriptLint.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace {

// 10485760 bytes. This is the size at which the generator stops adding labels and also the figure
// both benchmarks report as processed; the real script is longer by part of a label block and the
// closing lines.
const size_t SCRIPT_BYTES = 10u << 20;

// Labels of 40 lines each: commands with every kind of argument, jumps
// between the labels, text in two-byte characters, comments.
std::string generatedScript()
{
    // Declares the names that the generated lines use, the flag alias and the hop command, before
    // *start.
    std::string s = ";mode800\n*define\nnumalias flag, 5\ndefsub hop\ngame\n*start\n";
    int label = 0;
    // The size is tested only between blocks, so the last label is always complete.
    for (; s.size() < SCRIPT_BYTES; label++) {
        const std::string next = "*l" + std::to_string(label + 1);
        s += "*l" + std::to_string(label) + "\n";
        for (int i = 0; i < 4; i++) {
            s += "mov %flag, " + std::to_string(i) + " : add %1, %flag * 2 + ?0[%1]\n";
            s += "if %1 >= 3 && %2 == 0 goto " + next + "\n";
            s += "lsp 10, \":a/2,100,0;pic.png\", 100, 200 : bg black, 1\n";
            s += "\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8 %1 \x82\xa9\x82\xab@\n";
            s += "; a comment line\n";
            s += "select \"\x82\xa0\", " + next + ", \"\x82\xa2\", *start\n";
            s += "gosub *hop : hop 1, \"two\"\n";
            s += "itoa $3, %1 : mid $4, $3, 0, 2 : wave \"pic.png\"\n";
            s += "for %5 = 1 to 3 : next\n";
            s += "`English line, spoken by someone\\\n";
        }
    }
    // The loop ends with label one past the last block, the very label that block jumps to. If
    // block 4 was the last, its jumps name *l5, and *l5 is defined here. *hop serves both the
    // gosub and the hop command.
    s += "*l" + std::to_string(label) + "\nend\n*hop\nreturn\n";
    return s;
}

void BM_LoadScript10MB(benchmark::State& state)
{
    benchgame::TempGame game(generatedScript());
    for (auto _ : state) {
        // A new engine per pass, so its construction and destruction are part of the time.
        MorvaneLabel engine;
        engine.setArchivePath(game.path.c_str());
        if (engine.open() != 0) state.SkipWithError("script did not load");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * SCRIPT_BYTES));
}
BENCHMARK(BM_LoadScript10MB)->Unit(benchmark::kMillisecond);

void BM_Lint10MB(benchmark::State& state)
{
    benchgame::TempGame game(generatedScript());
    // The script names pic.png in its lsp and wave lines. The temporary stream is closed at the
    // end of this statement, so the file is complete before the lint runs.
    std::ofstream(game.path + "/pic.png") << "a picture";
    for (auto _ : state) {
        MorvaneLabel engine;
        engine.setArchivePath(game.path.c_str());
        // The engine is not opened here, because run() loads the script itself.
        ScriptLint lint(engine, ScriptLint::Options());
        if (!lint.run()) state.SkipWithError("script did not load");
        // The script is meant to be free of findings; the first one becomes the error text.
        if (!lint.findings().empty()) state.SkipWithError(lint.findings()[0].format().c_str());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * SCRIPT_BYTES));
}
BENCHMARK(BM_Lint10MB)->Unit(benchmark::kMillisecond);

}  // namespace
