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

// What the line loop adds to every command to notice a quit request: the
// signal flag each time, the clock every 16th time, SDL's queue every 5 ms.
// With the dummy video driver, as under test, SDL's queue is really pumped.
// Compare the time per call with BM_ExecuteLabel's time per line (four
// commands a line).
void BM_QuitWatchPerCommand(benchmark::State& state)
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("no SDL video");
        return;
    }
    QuitWatch watch;
    bool asked = false;
    for (auto _ : state) {
        asked |= watch.requested();
        benchmark::DoNotOptimize(asked);
    }
    if (asked) state.SkipWithError("a quit was asked for");
    SDL_Quit();
}
BENCHMARK(BM_QuitWatchPerCommand);

}  // namespace
