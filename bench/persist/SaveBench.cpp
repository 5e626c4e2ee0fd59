// Saving and loading a busy scene (sprites of both layers, bars, numbers,
// a stack of calls and loops, 100 pages of text log), against the floor of
// moving the same bytes to and from the disk.
#include "engine/MorvaneLabel.h"
#include "persist/Snapshot.h"
#include "platform/FilePath.h"
#include "tests/support/BusyScene.h"
#include "tests/support/GameHarness.h"

#include <SDL/SDL_ttf.h>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

struct Scene {
    Scene()
    {
        gametest::writeBusyGame(game);
        std::filesystem::create_directory(game.path() + "/sav");
        if (TTF_Init() != 0) std::abort();
        MorvaneLabel::setStr(&engine.default_font_path, gametest::TEST_FONT);
        engine.setArchivePath(game.path().c_str());
        if (engine.open() != 0) std::abort();
        engine.defineresetCommand();
        engine.readToken();
        engine.executeLabel();
        gametest::buildBusyScene(engine);
        engine.save_point_pending = true;
        if (engine.saveSaveFile(1, nullptr) != 0) std::abort();
        slot_bytes = static_cast<long>(std::filesystem::file_size(game.path() + "/save1.dat"));
    }
    gametest::GameDir game;
    MorvaneLabel engine;
    long slot_bytes = 0;
};

Scene& scene()
{
    static Scene* s = new Scene();
    return *s;
}

// The version line a load prints goes nowhere while it is timed.
class QuietStdout {
public:
    QuietStdout()
    {
        std::fflush(stdout);
        saved_ = dup(1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
    }

private:
    int saved_;
};

void BM_SaveBusyScene(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state) {
        s.engine.save_point_pending = true;
        if (s.engine.saveSaveFile(1, nullptr) != 0) state.SkipWithError("save failed");
    }
    state.counters["bytes"] = static_cast<double>(s.slot_bytes);
}
BENCHMARK(BM_SaveBusyScene)->Unit(benchmark::kMillisecond);

// The snapshot alone, taken in memory at every save point.
void BM_SnapshotBusyScene(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state) s.engine.saveSaveFile(-1, nullptr);
    state.counters["bytes"] = static_cast<double>(s.engine.save_data_len);
}
BENCHMARK(BM_SnapshotBusyScene)->Unit(benchmark::kMillisecond);

void BM_LoadBusyScene(benchmark::State& state)
{
    Scene& s = scene();
    QuietStdout quiet;
    for (auto _ : state)
        if (s.engine.loadSaveFile(1) != 0) state.SkipWithError("load failed");
    state.counters["bytes"] = static_cast<double>(s.slot_bytes);
}
BENCHMARK(BM_LoadBusyScene)->Unit(benchmark::kMillisecond);

// The walk alone: the slot's bytes read into a Snapshot record, nothing
// applied (a load's first step; the rest is setting up the layers).
void BM_ReadSnapshotRecord(benchmark::State& state)
{
    Scene& s = scene();
    const std::string bytes = s.game.read("save1.dat");
    const SaveSerializer::Scale scale{s.engine.screen_scale_num, s.engine.screen_scale_den};
    for (auto _ : state) {
        Snapshot snap;
        s.engine.shapeSnapshot(snap);
        SaveSerializer r = SaveSerializer::reader(reinterpret_cast<const unsigned char*>(bytes.data()) + 5,
                                                  static_cast<int>(bytes.size()) - 5, 206, scale);
        syncSnapshot(r, snap);
        if (r.problem()) state.SkipWithError(r.problem());
        benchmark::DoNotOptimize(snap.line);
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ReadSnapshotRecord)->Unit(benchmark::kMillisecond);

// Floors: the slot's bytes written as a save writes them (the slot and its
// copy, each to a temporary file renamed over the old one), and read back.
void BM_FloorWriteSlotBytes(benchmark::State& state)
{
    Scene& s = scene();
    const std::string bytes = s.game.read("save1.dat");
    const std::string a = s.game.path() + "/floor1.dat", b = s.game.path() + "/sav/floor1.dat";
    for (auto _ : state) {
        if (!platform::writeFileAtomically(a.c_str(), bytes.data(), bytes.size()) ||
            !platform::writeFileAtomically(b.c_str(), bytes.data() + 5, bytes.size() - 5))
            state.SkipWithError("write failed");
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_FloorWriteSlotBytes)->Unit(benchmark::kMillisecond);

void BM_FloorReadSlotBytes(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state)
        if (s.engine.loadFileIOBuf("save1.dat") != 0) state.SkipWithError("read failed");
    state.counters["bytes"] = static_cast<double>(s.slot_bytes);
}
BENCHMARK(BM_FloorReadSlotBytes)->Unit(benchmark::kMillisecond);

}  // namespace
