// The lint walk: a game's script loaded as the engine loads it and read
// once, line by line, with the engine's own tokenizer and argument readers,
// without running anything. It reports what the engine would stumble on
// only when a line runs (an unknown command, a jump to a missing label, a
// missing picture or sound...) in the form compilers use:
//
//     0.txt:123: error: goto: no label *sceen2
//
// where the file is the script part the line came from and the line is
// counted in that file from 1.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class MorvaneLabel;
class ScriptHandler;
namespace lint {
struct CommandArguments;
}
class AnimationInfo;

class ScriptLint {
public:
    struct Options {
        // The English text mode: a '/' inside a text line is ordinary text.
        bool english_text = false;
    };

    struct Finding {
        std::string file;
        int line = 0;
        bool error = true;
        std::string message;
        int script_line = 0;  // counted over the whole script from 0, for ordering
        // "file:line: error: message"
        std::string format() const;
    };

    // `engine` gives the archive directory, the key table, the readers and
    // the tag reader; nothing of it is run. It must not be initialised.
    ScriptLint(MorvaneLabel& engine, Options options);
    ~ScriptLint();
    ScriptLint(const ScriptLint&) = delete;
    ScriptLint& operator=(const ScriptLint&) = delete;

    // Loads the script and walks it; false when there is no script (the
    // loader has said so on standard error).
    bool run();

    const std::vector<Finding>& findings() const { return findings_; }
    int errorCount() const;
    int warningCount() const;

private:
    struct Abort {
        std::string message;
    };
    struct Part {
        std::string file;
        const char* start;
        int first_line;
    };
    enum Pass { COLLECT, CHECK };

    void walk(Pass pass);
    void statement();
    void text(const char* start);
    void command(const char* start);
    void arguments(const lint::CommandArguments* row);
    // Reads one argument of the given kind (lint::ArgumentKind).
    void argument(char kind);
    void condition();
    void forClause();
    void collect(const std::string& name, int special);

    void checkLabel(const std::string& value, bool fixed);
    void checkResource(char kind, const std::string& value);
    bool fileExists(const std::string& name);
    void checkGlobals(const char* from, const char* to);
    void finish();

    bool inDefineSection(const char* pos) const;
    bool looksLikeProse(const char* start) const;
    int lineOf(const char* pos);
    void report(const char* pos, bool error, const std::string& message);
    [[noreturn]] void fail(const std::string& message);
    // After an error: the walk goes on with the next line.
    void skipRestOfLine(const char* from);

    MorvaneLabel& engine_;
    ScriptHandler& h_;
    Options options_;
    Pass pass_ = COLLECT;
    std::vector<Finding> findings_;
    std::vector<Part> parts_;
    AnimationInfo* tag_reader_ = nullptr;  // scratch layer for the engine's tag parser

    const char* line_pos_ = nullptr;  // lineOf's cursor: a position and its line
    int line_no_ = 0;
    int total_lines_ = 0;
    std::string reader_message_;  // what a reader would have printed on stopping

    // Every command of the real tables with what the lint table says of it,
    // looked up once per command read.
    struct CommandInfo {
        const lint::CommandArguments* arguments = nullptr;  // null: all ANY
        bool define_only = false;
        bool game_only = false;
        bool ends_flow = false;
        int special = 0;  // the commands the walk reads itself (Special in the .cpp)
    };
    std::unordered_map<std::string, CommandInfo> commands_;
    std::unordered_set<std::string> user_commands_;
    std::unordered_set<std::string> num_aliases_;
    std::unordered_set<std::string> str_aliases_;
    std::unordered_map<std::string, int> label_index_;  // a label's name -> its index
    std::vector<std::vector<int>> jumps_;  // per label: the labels its lines name
    std::vector<int> user_command_labels_;
    int current_label_ = -1;  // the label whose lines are being read
    std::unordered_map<const char*, int> label_at_;  // a label's '*' -> its index
    std::unordered_map<std::string, bool> file_cache_;
    std::unordered_set<long long> reported_globals_;
    std::vector<const char*> open_fors_;

    const char* define_begin_ = nullptr;
    const char* define_end_ = nullptr;
    bool globalon_ = false;
    bool dynamic_jump_ = false;

    std::string command_;        // the command being read, for messages
    const char* statement_ = nullptr;  // where it began
    const char* argument_at_ = nullptr;  // the argument being read
    bool conditional_line_ = false;    // an if/notif stands earlier on this line
    bool flow_ended_ = false;          // the last command leaves the line only by a jump
    std::vector<bool> falls_into_;     // per label: the label before it may run on into it
};

// `morvane --lint`: the findings on standard output, one a line; exit
// status 1 when there is an error (or, with `strict`, any finding).
int runLint(MorvaneLabel& engine, const ScriptLint::Options& options, bool strict);
