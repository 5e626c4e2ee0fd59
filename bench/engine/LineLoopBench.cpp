// The line loop: script lines through both command tables per second.
#include "bench/engine/TempGame.h"
#include "engine/MorvaneLabel.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const int LINES = 20000;

// Runs the game section, whose lines each run three engine commands and
// one of the parser's, up to the click that ends it.
void BM_ExecuteLabel(benchmark::State& state)
{
    std::string script = "*define\ngame\n*start\n";
    for (int i = 0; i < LINES; i++) script += "skipoff : isskip %1 : autoclick 0 : if %1 == 0 skipoff\n";
    script += "click\n";
    benchgame::TempGame game(script);

    MorvaneLabel engine;
    engine.setArchivePath(game.path.c_str());
    if (engine.open() != 0) {
        state.SkipWithError("script did not load");
        return;
    }
    for (auto _ : state) {
        engine.defineresetCommand();
        engine.readToken();
        engine.executeLabel();
        if (engine.wait_mode != WAIT_INPUT) state.SkipWithError("the run did not reach the click");
    }
    state.SetItemsProcessed(state.iterations() * LINES);
}
BENCHMARK(BM_ExecuteLabel)->Unit(benchmark::kMillisecond);

}  // namespace
