// The script reader: the one script buffer and its label table, the
// tokenizer's read position, the variable store with arrays and aliases, the
// expression readers, and the name logs.
//
// Every script position is a pointer into `script_text`, which is never
// changed after loading; files store positions as offsets from its start.
#pragma once

#include "platform/SaveFolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class BaseReader;
class CharClasses;
class Encoding;

// One file of the script as it was joined into the buffer: its name as
// opened ("0.txt", "01.txt", "nscript.dat"...) and the offset of its first
// byte, so that a position can be told as a line of the file it came from.
struct ScriptPart {
    std::string file_name;
    int offset = 0;
};

struct LabelEntry {
    char* name = nullptr;    // lower case, without the '*'; owned by the table
    char* header = nullptr;  // the '*'
    char* start = nullptr;   // first character of the body
    int start_line = 0;      // line of the '*', counted from 0 over the whole buffer
    int line_count = 0;      // lines of the label, its own line included
};

class ScriptHandler {
public:
    // The one-byte constant of "nscript.dat", of encoding 3 and of the name logs.
    static const unsigned char SCRIPT_XOR = 0x84;
    // The key sequence of "nscr_sec.dat", restarted for each file.
    static const unsigned char SECURE_KEY[5];

    static const int STRING_BUFFER_LENGTH = 2048;
    static const int VARIABLE_RANGE = 4096;
    static const int ARRAY_MAX_DIMENSION = 20;
    // No script declares arrays anywhere near this; a larger one is a damaged
    // or hostile script rather than a reason to allocate gigabytes.
    static const int ARRAY_MAX_ELEMENTS = 1 << 24;
    // Guards the recursive readers (%%%..., nested parentheses) against
    // exhausting the stack on hostile input.
    static const int MAX_EXPRESSION_DEPTH = 256;
    static const int MAX_LOG_NAME = 255;
    // The widest full-width number: 2 bytes for each of the (clamped) width
    // and a NUL.
    static const int MAX_INTEGER_TEXT_WIDTH = 16;
    static const int INTEGER_TEXT_SIZE = MAX_INTEGER_TEXT_WIDTH * 2 + 1;

    enum { END_NONE = 0, END_COMMA = 1 };

    enum {
        VAR_NONE = 0,
        VAR_INT = 1,
        VAR_ARRAY = 2,
        VAR_STR = 4,
        VAR_CONST = 8,
        VAR_PTR = 16,
    };

    enum { LABEL_LOG = 0, FILE_LOG = 1 };

    struct VariableData {
        int value = 0;
        bool limited = false;
        int upper = 0;
        int lower = 0;
        char* text = nullptr;  // owned; null is the empty string

        void reset();
    };

    // A declared array (`data` holds every element) or, inside a
    // VariableInfo, the subscripts of a reference (`data` empty).
    struct ArrayVariable {
        ArrayVariable* next = nullptr;
        int no = 0;
        int num_dim = 0;
        int dim[ARRAY_MAX_DIMENSION] = {};
        std::vector<int> data;
    };

    struct VariableInfo {
        int type = VAR_NONE;
        int var_no = 0;
        ArrayVariable array;
    };

    struct Alias {
        Alias* next = nullptr;
        char* name = nullptr;  // owned, lower case
        int num = 0;
        char* str = nullptr;  // owned
    };

    struct LogInfo {
        struct Entry {
            Entry* next = nullptr;
            char* name = nullptr;  // owned, upper case with '\' separators
        };
        Entry root;
        Entry* last = &root;
        int count = 0;
        const char* file_name = nullptr;
        // Normal-form name -> entry, so that checks stay cheap in long games.
        std::unordered_map<std::string, Entry*> index;
    };

    ScriptHandler();
    ~ScriptHandler();
    ScriptHandler(const ScriptHandler&) = delete;
    ScriptHandler& operator=(const ScriptHandler&) = delete;

    // Clears variables, arrays, aliases, logs and the tokenizer flags.
    void reset();

    // ---- Loading and the label table (ScriptLoader.cpp) ----
    FILE* fopen(const char* name, const char* mode);
    void setKeyTable(const unsigned char* table);
    int readScript(const char* path);
    // Appends at most `limit` bytes of `file` (its size when measured) to *dst.
    int readScriptSub(FILE* file, char** dst, int encoding, long limit);
    int labelScript();

    int findLabel(const char* name);
    LabelEntry lookupLabel(const char* name);
    LabelEntry lookupLabelNext(const char* name);
    LabelEntry getLabelByAddress(const char* pos);
    LabelEntry getLabelByLine(int line);
    char* getAddressByLine(int line);
    int getLineByAddress(const char* pos);
    int getOffset(const char* pos) const;
    // Offsets outside the script give its end, where reading stops.
    char* getAddress(int offset);
    // Asked for every token: inline.
    bool isInScript(const char* pos) const
    {
        // One unsigned comparison for both ends: a position before the
        // script wraps to a large offset.
        const uintptr_t offset = reinterpret_cast<uintptr_t>(pos) - reinterpret_cast<uintptr_t>(script_text);
        return script_text && pos && offset <= static_cast<uintptr_t>(script_length);
    }
    char* getScriptEnd() { return script_text + script_length; }

    int getScriptScreenMode() const { return script_screen_mode; }
    const std::vector<ScriptPart>& getScriptParts() const { return script_parts; }

    // For a reader that checks a script without running it: array
    // references are read for their syntax alone, every element standing
    // for one scratch cell, since no `dim` has run and subscripts computed
    // from unset variables mean nothing.
    void setSyntaxOnly(bool flag) { syntax_only = flag; }

    // ---- Tokenizer (Tokenizer.cpp) ----
    // Inline: after the first token the form of the reader is known.
    const char* readToken() { return tokenizer_packed ? readTokenPacked() : readTokenOfForm(); }
    const char* readLabel();
    void skipToken();
    void skipLine(int n = 1);
    void setCurrent(char* pos);
    char* getCurrent() { return current_pos; }
    char* getNext() { return next_pos; }
    void pushCurrent(char* pos);
    void popCurrent();
    bool isText() const { return text_flag; }
    bool isKidoku() const { return kidoku_flag; }
    void markAsKidoku(const char* pos = nullptr);
    void setKidokuskip(bool flag) { kidokuskip_flag = flag; }
    void enableTextgosub(bool flag) { textgosub_flag = flag; }
    void setLinepage(bool flag) { linepage_flag = flag; }
    // English text: blanks inside display text are kept (a tab as one space).
    void setEnglishText(bool flag) { english_text_flag = flag; }
    void setClickstr(const char* list);
    int checkClickstr(const char* p, bool only_first = false) const;
    void addStringBuffer(char c);
    const char* saveStringBuffer();
    const char* getStringBuffer() const { return string_buffer; }
    bool isName(const char* name) const;
    bool compareString(const char* word);
    char* checkComma(char* pos);
    // The unknown-heading message, once per script position.
    void reportUnknownHeading(const char* p);
    int getEndStatus() const { return end_flags; }

    // ---- Variables and expressions (Variables.cpp, Expressions.cpp) ----
    // Asked for every variable in display text: inline for the table's range.
    VariableData* getVariableData(int no)
    {
        if (static_cast<unsigned>(no) < static_cast<unsigned>(VARIABLE_RANGE)) return &variable_table[no];
        return getExtraVariable(no);
    }
    void setNumVariable(int no, int value);
    void setStrVariable(int no, const char* text);
    int readInt();
    const char* readStr();
    void readVariable(bool again = false);
    void pushVariable() { pushed_variable = current_variable; }
    void setInt(VariableInfo* target, int value, int offset = 0);
    int getIntVariable(VariableInfo* info = nullptr);
    int parseInt(char** p);
    int parseIntExpression(char** p);
    int readNextOp(char** p, int* op, int* value);
    int calcArithmetic(int a, int op, int b);
    int parseArray(char** p, ArrayVariable& array);
    void parseStr(char** p);
    void declareDim();
    ArrayVariable* findArray(int no);
    void addNumAlias(const char* name, int value);
    void addStrAlias(const char* name, const char* str);
    static int getStringFromInteger(char* out, int value, int width, bool zero_pad = false);

    // ---- Logs ----
    LogInfo::Entry* findAndAddLog(LogInfo& log, const char* name, bool add);
    LogInfo::Entry* findLog(LogInfo& log, const char* name) { return findAndAddLog(log, name, false); }
    void resetLog(LogInfo& log);

    // ---- Read marks (persist/GlobalData.cpp) ----
    // Turns read marks on with a fresh bitmap filled from "kidoku.dat".
    void loadKidokuData();
    // False (after a message) when "kidoku.dat" could not be written.
    bool saveKidokuData();

    // The script-error form: the message and the string buffer.
    [[noreturn]] void errorAndExit(const char* message);

    // ---- Fields ----
    char* handler_archive_path = nullptr;
    // Where the engine's own files are written and read (the game directory
    // unless it cannot be written or the player chose another folder).
    platform::SaveFolder save_folder;
    char* script_text = nullptr;
    int script_length = 0;
    size_t script_buffer_size = 0;
    int label_count = 0;
    int nul_bytes_read = 0;  // NUL bytes of the files read as line ends
    std::vector<LabelEntry> label_table;
    unsigned char key_table[256];
    bool key_table_set = false;
    int script_screen_mode = 0;
    int global_border = 200;
    BaseReader* archive_reader = nullptr;  // owned

    char* current_pos = nullptr;
    char* next_pos = nullptr;
    char* pushed_current_pos = nullptr;
    char* pushed_next_pos = nullptr;
    char string_buffer[STRING_BUFFER_LENGTH];
    int string_length = 0;
    char saved_string_buffer[STRING_BUFFER_LENGTH];
    bool text_flag = true;
    int end_flags = END_NONE;
    std::vector<unsigned char> kidoku_bits;
    bool kidoku_flag = false;
    bool kidokuskip_flag = false;
    bool textgosub_flag = false;
    bool linepage_flag = false;
    bool english_text_flag = false;  // not cleared by reset: a mode of the run
    // In English text, where a text token cut at a click point (textgosub)
    // ends inside its line: the rest of the line is read as text again,
    // blanks and commas included, even when it starts with a letter.
    const char* text_continues_at = nullptr;
    char* clickstr_list = nullptr;
    std::unordered_set<int> reported_headings;  // script offsets
    // The tokenizer's byte classes, the encoding they were made for, and
    // what Encoding::selected() was then.
    const Encoding* classes_encoding = nullptr;
    const CharClasses* char_classes = nullptr;
    const Encoding* classes_selected = nullptr;
    // The form of the row loops the tokenizer reads with (a SimdLevel), taken
    // at its first token; -1 before.
    int tokenizer_form = -1;
    // The form is the one with the SSSE3 byte shuffle (set with tokenizer_form).
    bool tokenizer_packed = false;

    VariableData variable_table[VARIABLE_RANGE];
    std::unordered_map<int, VariableData> extra_variables;
    VariableInfo current_variable;
    VariableInfo pushed_variable;
    ArrayVariable* array_list = nullptr;
    ArrayVariable* last_array = nullptr;
    Alias* num_alias_list = nullptr;
    Alias* last_num_alias = nullptr;
    Alias* string_alias_list = nullptr;
    Alias* last_string_alias = nullptr;
    char parse_buffer[STRING_BUFFER_LENGTH];

    LogInfo log_info[2];

private:
    VariableData* getExtraVariable(int no);
    // readToken in the two forms of its text runs: with the SSSE3 byte
    // shuffle (built for the CPUs that have it) and without.
    template <bool pack>
    __attribute__((always_inline)) inline const char* readTokenAs();
    const char* readTokenPacked();
    const char* readTokenPlain();
    // readToken by tokenizer_form, taking it at the first token.
    const char* readTokenOfForm();
    void freeLabels();
    void freeArrays();
    void freeAliases();
    void readHeaderLine();
    int* arrayElement(int no, const ArrayVariable& ref, int offset);
    void appendParseBuffer(int& length, char c, const char* message);

    std::unordered_map<std::string, int> label_index;
    std::vector<ScriptPart> script_parts;
    int expression_depth = 0;
    bool syntax_only = false;
    int syntax_only_cell = 0;
};
