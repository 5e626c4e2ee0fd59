// The lower half of the interpreter: the script reader, the commands that
// need neither display nor sound, user-defined commands and the nest stack
// of subroutine calls and loops. The engine derives from it and offers each
// token to parseLine() before its own command table.
#pragma once

#include "script/ScriptHandler.h"
#include "text/FontInfo.h"

#include <string>
#include <vector>

// Result bits of every command handler, acted on by the engine's line loop.
enum {
    RESULT_NO_MATCH = 0,
    RESULT_SKIP_LINE = 1,
    RESULT_CONTINUE = 2,
    RESULT_WAIT = 4,
    RESULT_NO_READ = 8,
    RESULT_REREAD = 16,
};

// One entry of the stack through which calls return and loops repeat.
struct NestInfo {
    enum { LABEL = 0, FOR = 1 };

    NestInfo* previous = nullptr;
    NestInfo* next = nullptr;
    int kind = LABEL;
    char* return_pos = nullptr;  // call: where return resumes; loop: start of the body
    int var_no = 0;
    int to = 0;
    int step = 0;
};

class ScriptParser {
public:
    enum { NORMAL_MODE = 0, DEFINE_MODE = 1 };

    // A runaway recursion in a script ends with a message at this depth
    // instead of eating all memory.
    static const int MAX_NEST_DEPTH = 100000;

    struct FuncLUT {
        char command[40];
        int (ScriptParser::*method)();
    };
    // Rows of this class's commands, ended by a row without handler.
    static const FuncLUT func_lut[];

    ScriptParser();
    virtual ~ScriptParser();
    ScriptParser(const ScriptParser&) = delete;
    ScriptParser& operator=(const ScriptParser&) = delete;

    // Replaces an owned string: null src empties it, negative num copies all
    // of src, otherwise its first num bytes.
    static void setStr(char** dst, const char* src, int num = -1);

    void setArchivePath(const char* path);
    void enableEdit() { edit_flag = true; }
    void enableButtonShortCut() { force_button_shortcut_flag = true; }

    // Loading (ParserLoad.cpp).
    int open();
    void createKeyTable(const char* file);
    FILE* fopen(const char* name, const char* mode);

    void reset();

    // Dispatch and control flow (ScriptParser.cpp).
    int parseLine();
    void readToken();
    void setCurrentLabel(const char* label);
    void gosubReal(const char* label, char* return_pos);
    NestInfo* pushNest(int kind);
    void popNest();
    void deleteNestInfo();
    [[noreturn]] void errorAndExit(const char* msg, const char* detail = nullptr);

    int breakCommand();
    int cmpCommand();
    int defsubCommand();
    int forCommand();
    int getparamCommand();
    int gosubCommand();
    int gotoCommand();
    int ifCommand();
    int loadgosubCommand();
    int nextCommand();
    int pretextgosubCommand();
    int returnCommand();
    int skipCommand();
    int textgosubCommand();

    // ---- Fields ----
    ScriptHandler script_handler;

    char* archive_path = nullptr;
    bool edit_flag = false;
    bool force_button_shortcut_flag = false;
    unsigned char* key_table_data = nullptr;  // owned, 256 entries

    int screen_width = 320;
    int screen_height = 240;
    int screen_scale_num = 1;
    int screen_scale_den = 2;

    LabelEntry current_label;
    int current_line = 0;

    int current_mode = DEFINE_MODE;
    int debug_level = 0;
    std::vector<std::string> user_commands;
    NestInfo nest_root;
    NestInfo* last_nest = &nest_root;
    int nest_depth = 0;
    bool break_flag = false;
    char* textgosub_label = nullptr;
    char* pretextgosub_label = nullptr;
    char* loadgosub_label = nullptr;

    int text_offset = 0;
    int linepage_mode = 0;
    int clickstr_line_limit = 0;

    FontInfo sentence_font;

private:
    // The label argument of a jump without its '*'.
    const char* readLabelArgument();
    bool isUserCommand(const char* name) const;

    // Rows of func_lut ordered by name (table order among equal names), so
    // that a binary search finds the row the table order would find first.
    std::vector<int> func_order;
};
