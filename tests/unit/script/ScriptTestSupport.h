// Fixtures for the script tests: game directories in a temporary directory,
// a fatal-error handler that returns to the test, and a small line loop that
// stands in for the engine's.
#pragma once

#include "script/FatalError.h"
#include "script/ScriptParser.h"
#include "tests/support/TempFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace scripttest {

// Thrown by the test handler in place of ending the process.
struct FatalStop {
    int status;
};

inline void throwingHandler(int status) { throw FatalStop{status}; }

// Installs the throwing handler for the life of a test.
class ThrowOnFatal {
public:
    ThrowOnFatal() : previous_(fatal::setHandler(throwingHandler)) {}
    ~ThrowOnFatal() { fatal::setHandler(previous_); }

private:
    fatal::Handler previous_;
};

// A script's game directory: the tests' one temporary directory.
struct TempDir : gametest::TempDir {
    TempDir() : gametest::TempDir("morvane-script") {}
};

inline std::string xorBytes(const std::string& text, unsigned char key)
{
    std::string out = text;
    for (char& c : out) c = static_cast<char>(static_cast<unsigned char>(c) ^ key);
    return out;
}

using Files = std::vector<std::pair<std::string, std::string>>;

// A parser opened over a game directory holding the given files.
class Game {
public:
    explicit Game(const Files& files)
    {
        for (const auto& f : files) dir.write(f.first, f.second);
        parser.setArchivePath(dir.path().c_str());
    }
    explicit Game(const std::string& script) : Game(Files{{"0.txt", script}}) {}

    int open() { return parser.open(); }
    ScriptHandler& handler() { return parser.script_handler; }
    std::string text() const
    {
        const ScriptHandler& h = parser.script_handler;
        return std::string(h.script_text, static_cast<size_t>(h.script_length));
    }

    TempDir dir;
    ScriptParser parser;
};

// The engine's line loop reduced to what these tests need. Commands the
// parser does not know are this loop's own: "end" stops, "set v, n" stores a
// number, "say" appends its string to the trace; text goes to the trace too.
class Runner {
public:
    explicit Runner(ScriptParser& parser) : p(parser), h(parser.script_handler) {}

    // Runs from `label` until "end", the end of the script, or `max_steps`.
    void run(const char* label, int max_steps = 100000)
    {
        p.setCurrentLabel(label);
        p.readToken();
        while (max_steps-- > 0) {
            if (p.current_line >= p.current_label.line_count) {
                p.current_label = h.lookupLabelNext(p.current_label.name);
                p.current_line = 0;
                if (!p.current_label.start) {
                    ran_off_end = true;
                    return;
                }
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
            if (ret == RESULT_NO_MATCH) {
                ret = engineLine();
                if (stopped) return;
            }
            if (ret & RESULT_SKIP_LINE) {
                h.skipLine();
                p.current_line++;
                if (p.current_line >= p.current_label.line_count) continue;
            }
            if (h.getStringBuffer()[p.text_offset] == '\n') {
                p.text_offset = 0;
                p.current_line++;
                if (p.current_line >= p.current_label.line_count) continue;
            }
            p.readToken();
        }
        out_of_steps = true;
    }

    std::string trace;
    bool stopped = false;
    bool ran_off_end = false;
    bool out_of_steps = false;

private:
    int engineLine()
    {
        const char* token = h.getStringBuffer();
        if (h.isText()) {
            trace += token;
            // Displaying the text leaves the offset on its last character.
            size_t length = std::strlen(token);
            p.text_offset = (length > 0 && token[length - 1] == '\n') ? static_cast<int>(length - 1) : 0;
            return RESULT_CONTINUE;
        }
        if (token[0] == '\n' || token[0] == '\0') return RESULT_CONTINUE;
        const char* name = token[0] == '_' ? token + 1 : token;
        if (std::strcmp(name, "end") == 0) {
            stopped = true;
            return RESULT_CONTINUE;
        }
        if (std::strcmp(name, "set") == 0) {
            h.readVariable();
            h.pushVariable();
            if (h.pushed_variable.type & ScriptHandler::VAR_STR)
                h.setStrVariable(h.pushed_variable.var_no, h.readStr());
            else
                h.setInt(&h.pushed_variable, h.readInt());
            return RESULT_CONTINUE;
        }
        if (std::strcmp(name, "say") == 0) {
            trace += h.readStr();
            trace += ';';
            return RESULT_CONTINUE;
        }
        unknown.push_back(token);
        h.skipToken();
        return RESULT_CONTINUE;
    }

    ScriptParser& p;
    ScriptHandler& h;

public:
    std::vector<std::string> unknown;
};

}  // namespace scripttest
