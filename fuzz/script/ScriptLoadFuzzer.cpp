// Loads the input as a script (plain, "nscript.dat" or "nscr_sec.dat" by its
// first byte), reads every token, reads arguments as integer and string
// expressions and variable references, and runs the control-flow commands
// for a bounded number of steps; in the English text mode and in GBK too.
#include "fuzz/support/ScratchDir.h"
#include "script/FatalError.h"
#include "script/ScriptParser.h"
#include "text/Encoding.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

struct FatalStop {};

void throwingHandler(int) { throw FatalStop(); }

// One directory for the whole run (the engine keeps its path), removed at
// exit.
const std::string& workDirectory()
{
    static ScratchDir dir("script");
    return dir.path();
}

void writeFile(const std::string& name, const uint8_t* data, size_t size, int encoding)
{
    std::string path = workDirectory() + "/" + name;
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp) std::abort();
    for (size_t i = 0; i < size; i++) {
        unsigned char b = data[i];
        if (encoding == 1) b ^= ScriptHandler::SCRIPT_XOR;
        else if (encoding == 2) b ^= ScriptHandler::SECURE_KEY[i % 5];
        std::fputc(b, fp);
    }
    std::fclose(fp);
}

void readArguments(ScriptHandler& h, int which)
{
    switch (which % 4) {
    case 0: h.readInt(); break;
    case 1: h.readStr(); break;
    case 2:
        h.readVariable();
        if (h.current_variable.type & (ScriptHandler::VAR_INT | ScriptHandler::VAR_ARRAY)) h.getIntVariable();
        break;
    default: h.declareDim(); break;
    }
}

void tokenize(ScriptParser& parser)
{
    ScriptHandler& h = parser.script_handler;
    h.setCurrent(h.script_text);
    for (int i = 0; i < 3000; i++) {
        char* before = h.getNext();
        if (before >= h.getScriptEnd()) break;
        parser.readToken();
        const char* token = h.getStringBuffer();
        if (!h.isText() && ((token[0] >= 'a' && token[0] <= 'z') || token[0] == '_')) {
            try {
                readArguments(h, i);
            } catch (const FatalStop&) {
                h.skipLine();
            }
        }
        // An empty token stands still on a NUL; step over it.
        if (h.getNext() == before) h.setCurrent(before + 1);
    }
}

// The engine's line loop, bounded, with every unknown command skipped.
void run(ScriptParser& p)
{
    ScriptHandler& h = p.script_handler;
    p.setCurrentLabel(h.label_table[0].name);
    p.readToken();
    for (int steps = 0; steps < 3000; steps++) {
        if (p.current_line >= p.current_label.line_count) {
            p.current_label = h.lookupLabelNext(p.current_label.name);
            p.current_line = 0;
            if (!p.current_label.start) return;
            h.setCurrent(p.current_label.header);
            p.readToken();
            continue;
        }
        const char* token = h.getStringBuffer();
        if (p.break_flag && std::strcmp(token, "next") != 0) {
            if (token[0] == '\n') p.current_line++;
            if (token[0] != ':' && token[0] != ';' && token[0] != '\n') h.skipToken();
            p.readToken();
            continue;
        }
        int ret = p.parseLine();
        if (ret == RESULT_NO_MATCH && !h.isText()) h.skipToken();
        if (ret & RESULT_SKIP_LINE) {
            h.skipLine();
            p.current_line++;
            continue;
        }
        if (token[0] == '\n' || (h.isText() && h.string_length > 0 && token[h.string_length - 1] == '\n')) p.current_line++;
        if (h.getNext() >= h.getScriptEnd()) return;
        p.readToken();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20)) return 0;
    fatal::setHandler(throwingHandler);

    const std::string& dir = workDirectory();
    for (const char* name : {"0.txt", "nscript.dat", "nscr_sec.dat"}) std::remove((dir + "/" + name).c_str());
    int form = data[0] % 3;
    const char* names[] = {"0.txt", "nscript.dat", "nscr_sec.dat"};
    writeFile(names[form], data + 1, size - 1, form);

    ScriptParser parser;
    parser.setArchivePath(dir.c_str());
    try {
        if (parser.open() != 0) return 0;
    } catch (const FatalStop&) {
        return 0;
    }

    ScriptHandler& h = parser.script_handler;
    h.kidoku_bits.assign(static_cast<size_t>(h.script_length / 8 + 1), 0);
    h.setKidokuskip(true);
    if (data[0] & 4) {
        h.enableTextgosub(true);
        h.setClickstr("\x81\x41\x81\x42");
    }
    if (data[0] & 8) parser.linepage_mode = 1;
    // The English text mode and the GBK encoding take other paths through
    // the text tokens.
    h.setEnglishText((data[0] & 16) != 0);
    Encoding::select((data[0] & 32) ? Encoding::gbk() : Encoding::shiftJis());

    try {
        tokenize(parser);
    } catch (const FatalStop&) {
    }
    if (h.label_count > 0) {
        try {
            h.reset();
            h.setKidokuskip(true);
            run(parser);
        } catch (const FatalStop&) {
        }
    }
    return 0;
}
