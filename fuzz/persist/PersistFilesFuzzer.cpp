// Feeds the input to every reader of the files the interpreter keeps across
// runs: as "gloval.sav" (global variables), as both name logs, as
// "kidoku.dat" (read marks), and to the buffer's own primitives and the
// array reader.
#include "script/FatalError.h"
#include "script/ScriptParser.h"
#include "fuzz/support/ScratchDir.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void writeFile(const ScratchDir& dir, const char* name, const uint8_t* data, size_t size)
{
    std::string path = dir.path() + "/" + name;
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp) std::abort();
    if (size) std::fwrite(data, 1, size, fp);
    std::fclose(fp);
}

// A script with a few arrays for the array reader, long enough for some
// read marks.
const char SCRIPT[] = "*define\ndim ?0[3][2]\ndim ?1\ndim ?2[40]\nend\n*start\n;padding padding padding\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // No reader of these files may end the program.
    fatal::setHandler([](int) { std::abort(); });
    // The files of each input live in a directory of their own, gone when
    // the input is done.
    ScratchDir dir("persist");
    writeFile(dir, "0.txt", reinterpret_cast<const uint8_t*>(SCRIPT), sizeof(SCRIPT) - 1);
    for (const char* name : {"gloval.sav", "NScrllog.dat", "NScrflog.dat", "kidoku.dat"})
        writeFile(dir, name, data, size);

    ScriptParser parser;
    parser.setArchivePath(dir.path().c_str());
    if (parser.open() != 0) std::abort();
    ScriptHandler& h = parser.script_handler;
    for (char* p = std::strstr(h.script_text, "dim "); p; p = std::strstr(p + 1, "dim ")) {
        h.setCurrent(p + 4);
        h.declareDim();
    }

    parser.loadGlovalData();
    parser.reset();  // reads the label log
    parser.readLog(h.log_info[ScriptHandler::FILE_LOG]);
    h.loadKidokuData();

    if (parser.loadFileIOBuf("gloval.sav") == 0) {
        char* text = nullptr;
        while (parser.file_io_pos < parser.file_io_data_len) {
            int before = parser.file_io_pos;
            switch (parser.readChar() & 3) {
            case 0: parser.readInt(); break;
            case 1: parser.readStr(&text); break;
            default: parser.readChar(); break;
            }
            if (parser.file_io_pos == before) break;
        }
        delete[] text;
    }
    if (parser.loadFileIOBuf("kidoku.dat") == 0) parser.readArrayVariable();

    // What was read must write back as exactly what was counted (the first
    // globals are enough to see it).
    const int from = h.global_border;
    const int to = from + 400;
    parser.file_io_pos = 0;
    parser.writeVariables(from, to, false);
    int counted = parser.file_io_pos;
    parser.allocFileIOBuf();
    parser.writeVariables(from, to, true);
    if (parser.file_io_pos != counted) std::abort();
    return 0;
}
