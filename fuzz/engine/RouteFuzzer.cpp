// Reads the input as a recorded route ("route.txt"): a damaged one is
// refused with its line, a good one gives events whose waits never go
// backwards and whose text reads back as it was written.
#include "engine/Playthrough.h"
#include "fuzz/support/ScratchDir.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const std::string& workDirectory()
{
    static ScratchDir dir("route");
    return dir.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    const std::string path = workDirectory() + "/route.txt";
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp) std::abort();
    if (size > 0) std::fwrite(data, 1, size, fp);
    std::fclose(fp);

    Playthrough route;
    std::string error;
    if (!route.loadReplay(path.c_str(), &error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    unsigned long last_wait = 0;
    for (const playthrough::Event* e = route.next(); e; e = route.next()) {
        if (e->wait < last_wait || e->position.empty() || e->position[0] != '*' || e->line < 2) std::abort();
        last_wait = e->wait;
        const std::string text = playthrough::describe(e->event);
        SDL_Event again;
        if (text.empty() || !playthrough::parse(text, &again) || playthrough::describe(again) != text) std::abort();
        route.delivered();
    }
    int value = 0;
    for (unsigned long wait = 0; wait <= last_wait + 1 && wait < 100000; wait++)
        while (route.replayTimer(wait, &value)) {
        }
    return 0;
}
