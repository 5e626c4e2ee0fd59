// Feeds the input to the engine's readers of the player's files: as a save
// slot "save1.dat" (any version, with or without header) and as the
// settings file "envdata".
#include "fuzz/support/ScratchDir.h"
#include "engine/MorvaneLabel.h"
#include "script/FatalError.h"

#include <SDL/SDL_ttf.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// One directory for the whole run (the engine keeps its path), removed at
// exit.
const std::string& workDirectory()
{
    static ScratchDir dir("saves");
    return dir.path();
}

void writeFile(const char* name, const void* data, size_t size)
{
    std::string path = workDirectory() + "/" + name;
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp) std::abort();
    if (size) std::fwrite(data, 1, size, fp);
    std::fclose(fp);
}

// Labels with a few lines each, a loop and a call to be saved from, and
// arrays for the array reader. The seeds were saved by this script.
const char SCRIPT[] =
    "; a comment before the first label\n"
    "*define\ndim ?0[3][2]\ndim ?1[5]\ngame\n"
    "*start\nmov %1, 1\ngosub *sub\nend\n"
    "*sub\nfor %2 = 1 to 9\nsavegame 1 : click\nnext\nreturn\n";

MorvaneLabel& engine()
{
    static MorvaneLabel* e = [] {
        writeFile("0.txt", SCRIPT, sizeof(SCRIPT) - 1);
        MorvaneLabel* made = new MorvaneLabel();
        made->setArchivePath(workDirectory().c_str());
        // Saved text sprites are drawn again on loading, as in a running game.
        if (TTF_Init() != 0) std::abort();
        MorvaneLabel::setStr(&made->default_font_path, "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf");
        if (made->open() != 0) std::abort();
        made->defineresetCommand();
        made->readToken();
        made->executeLabel();
        // The version lines are not what is looked at here.
        if (!std::freopen("/dev/null", "w", stdout)) std::abort();
        return made;
    }();
    return *e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // No reader of these files may end the program.
    fatal::setHandler([](int) { std::abort(); });
    MorvaneLabel& e = engine();

    writeFile("save1.dat", data, size);
    if (e.loadSaveFile(1) == 0) {
        // Whatever was read, the position must lie in the script.
        ScriptHandler& h = e.script_handler;
        if (!h.isInScript(h.getCurrent())) std::abort();
        if (e.current_line < 0 || e.current_line >= e.current_label.line_count) std::abort();
        for (NestInfo* n = e.nest_root.next; n; n = n->next)
            if (!h.isInScript(n->return_pos)) std::abort();
    }

    writeFile("envdata", data, size);
    e.loadEnvData();
    if (e.voice_volume < 0 || e.voice_volume > 100 || !e.default_font_name) std::abort();
    return 0;
}
