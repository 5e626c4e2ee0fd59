// The files kept across runs: gloval.sav written and read, and a file log of
// many names written and read back (the log is read at every definereset and
// written at every exit, so long games feel its size).
#include "script/ScriptParser.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class BenchDir {
public:
    BenchDir()
    {
        char pattern[] = "/tmp/morvane-bench-persist-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) std::abort();
        path = made;
    }
    ~BenchDir() { std::filesystem::remove_all(path); }
    std::string path;
};

void BM_GlovalSavWriteAndRead(benchmark::State& state)
{
    BenchDir dir;
    ScriptParser parser;
    parser.setArchivePath(dir.path.c_str());
    parser.globalon_flag = true;
    for (int i = 200; i < ScriptHandler::VARIABLE_RANGE; i += 3) {
        parser.script_handler.setNumVariable(i, i * 7);
        parser.script_handler.setStrVariable(i + 1, "a global string value");
    }
    for (auto _ : state) {
        if (!parser.saveGlovalDataSub()) state.SkipWithError("write failed");
        parser.loadGlovalData();
    }
}
BENCHMARK(BM_GlovalSavWriteAndRead)->Unit(benchmark::kMicrosecond);

void BM_FileLogWriteAndRead(benchmark::State& state)
{
    BenchDir dir;
    ScriptParser parser;
    parser.setArchivePath(dir.path.c_str());
    ScriptHandler& h = parser.script_handler;
    ScriptHandler::LogInfo& log = h.log_info[ScriptHandler::FILE_LOG];
    for (int i = 0; i < state.range(0); i++)
        h.findAndAddLog(log, ("picture/chapter" + std::to_string(i / 100) + "/cg" + std::to_string(i) + ".png").c_str(),
                        true);
    for (auto _ : state) {
        if (!parser.writeLogSub(log)) state.SkipWithError("write failed");
        parser.readLog(log);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FileLogWriteAndRead)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
