// Lints the input as a plain script ("0.txt") with a loose picture beside
// it, so that found and missing files both occur; the first bit of the
// input chooses the English text mode.
#include "engine/MorvaneLabel.h"
#include "engine/ScriptLint.h"
#include "fuzz/support/ScratchDir.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// One directory for the whole run, removed at exit.
const std::string& workDirectory()
{
    static ScratchDir dir("lint");
    static bool picture = [] {
        FILE* fp = std::fopen((dir.path() + "/here.png").c_str(), "wb");
        if (!fp) std::abort();
        std::fputs("a picture", fp);
        std::fclose(fp);
        return true;
    }();
    (void)picture;
    return dir.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    const std::string path = workDirectory() + "/0.txt";
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp) std::abort();
    if (size > 0) std::fwrite(data, 1, size, fp);
    std::fclose(fp);

    MorvaneLabel engine;
    engine.setArchivePath(workDirectory().c_str());
    ScriptLint::Options options;
    options.english_text = size > 0 && (data[0] & 1);
    ScriptLint lint(engine, options);
    lint.run();
    for (const ScriptLint::Finding& f : lint.findings())
        if (f.file.empty() || f.line < 1) std::abort();
    return 0;
}
