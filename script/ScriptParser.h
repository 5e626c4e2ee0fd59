// The lower half of the interpreter: the script reader, the commands that
// need neither display nor sound, user-defined commands and the nest stack
// of subroutine calls and loops. The engine derives from it and offers each
// token to parseLine() before its own command table.
#pragma once

#include "graphics/AnimationInfo.h"
#include "platform/FilePath.h"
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

    // System calls that a right-click menu entry can name; 8 is the yes/no
    // dialog, reached only from inside the menus.
    enum {
        SYSTEM_NULL = 0,
        SYSTEM_SKIP = 1,
        SYSTEM_RESET = 2,
        SYSTEM_SAVE = 3,
        SYSTEM_LOAD = 4,
        SYSTEM_LOOKBACK = 5,
        SYSTEM_WINDOWERASE = 6,
        SYSTEM_MENU = 7,
        SYSTEM_YESNO = 8,
        SYSTEM_AUTOMODE = 9,
        SYSTEM_END = 10,
        // The notice of a save that failed; no script or menu entry names it.
        SYSTEM_NOTICE = 11,
        // The message box of `mesbox`; no menu entry names it either.
        SYSTEM_MESBOX = 12,
    };

    // A transition effect: a numbered definition of `effect`, the window
    // effect, or the scratch entry a display command reads its argument into.
    struct EffectLink {
        EffectLink* next = nullptr;
        int no = 0;
        int effect = 10;
        int duration = 0;
        AnimationInfo anim;  // the mask image of the kinds that take one
    };

    // One entry of the right-click menu.
    struct RMenuLink {
        RMenuLink* next = nullptr;
        char* label = nullptr;  // owned: the text shown
        int system_call_no = SYSTEM_NULL;
    };

    // No game holds anywhere near this many lookback pages; the ring is
    // allocated whole, so a script must not be able to ask for millions.
    static constexpr int MAX_LOOKBACK_PAGES = 10001;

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

    // Effects, colours and the right-click menu (DefineCommands.cpp).
    int readEffect(EffectLink* effect);
    EffectLink* parseEffect(bool clear_image);
    void readColor(unsigned char (*rgb)[3], const char* text);
    int convHexToDec(char c);
    int getSystemCallNo(const char* name);
    void deleteRMenuLink();
    void deleteEffectLink();

    // The data-file buffer (persist/FileIOBuffer.cpp). Writers given
    // write = false only count the bytes they would write.
    void writeChar(char c, bool write);
    char readChar();
    void writeInt(int value, bool write);
    int readInt();
    void writeStr(const char* s, bool write);
    void readStr(char** dst);
    void allocFileIOBuf();
    int saveFileIOBuf(const char* name, int offset = 0, const char* trailer = nullptr);
    int loadFileIOBuf(const char* name);
    void writeVariables(int from, int to, bool write);
    void readVariables(int from, int to);
    void writeArrayVariable(bool write);
    void readArrayVariable();

    // Why the last saveFileIOBuf failed, and the one line telling it:
    // "<what>: <cause>", where <what> names the file for a failure to create
    // it (`open_text`) or to write it (`write_text`).
    platform::WriteFailure file_io_failure;
    void reportWriteFailure(const char* open_text, const char* write_text) const;

    // Global variables, read marks and logs (persist/GlobalData.cpp).
    // A file that can't be written is reported with its cause and the game
    // goes on: the player keeps playing, and the old file on disk stays
    // whole. saveGlovalData and writeLog are the same as their Sub forms
    // without the result.
    void saveGlovalData();
    bool saveGlovalDataSub();
    void loadGlovalData();
    void readLog(ScriptHandler::LogInfo& log);
    void writeLog(ScriptHandler::LogInfo& log);
    bool writeLogSub(ScriptHandler::LogInfo& log);
    // gloval.sav, the file log, the label log and kidoku.dat, each when its
    // flag is on, in that order; a file that fails does not keep the others
    // from being written. False when any failed.
    bool savePersistentData();

    // Dispatch and control flow (ScriptParser.cpp).
    int parseLine();
    // The next token; display text gets the page wait of `linepage_mode`.
    // Inline: asked for every token.
    void readToken()
    {
        script_handler.readToken();
        if (!script_handler.isText()) return;
        text_offset = 0;
        if (linepage_mode > 0) addLinepageWait();
    }
    void addLinepageWait();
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

    // Define-section settings (DefineCommands.cpp).
    int arcCommand();
    int clickstrCommand();
    int clickvoiceCommand();
    int defaultfontCommand();
    int defaultspeedCommand();
    int defmp3volCommand();
    int defsevolCommand();
    int defvoicevolCommand();
    int dimCommand();
    int effectblankCommand();
    int effectCommand();
    int effectcutCommand();
    int filelogCommand();
    int globalonCommand();
    int humanzCommand();
    int intlimitCommand();
    int kidokumodeCommand();
    int kidokuskipCommand();
    int labellogCommand();
    int linepageCommand();
    int lookbackcolorCommand();
    int lookbackspCommand();
    int maxkaisoupageCommand();
    int menuselectcolorCommand();
    int menuselectvoiceCommand();
    int menusetwindowCommand();
    int mode_extCommand();
    int mode_sayaCommand();
    int nsaCommand();
    int nsadirCommand();
    int numaliasCommand();
    int pagetagCommand();
    int rmenuCommand();
    int roffCommand();
    int rubyoffCommand();
    int rubyonCommand();
    int savenameCommand();
    int savenumberCommand();
    int selectcolorCommand();
    int selectvoiceCommand();
    int shadedistanceCommand();
    int soundpressplginCommand();
    int straliasCommand();
    int transmodeCommand();
    int underlineCommand();
    int usewheelCommand();
    int useescspcCommand();
    int versionstrCommand();
    int windowbackCommand();
    int windowchipCommand();
    int zenkakkoCommand();

    // Utilities on variables and strings (UtilityCommands.cpp).
    int addCommand();
    int atoiCommand();
    int cosCommand();
    int dateCommand();
    int decCommand();
    int divCommand();
    int incCommand();
    int itoaCommand();
    int lenCommand();
    int midCommand();
    int modCommand();
    int movCommand();
    int mulCommand();
    int sinCommand();
    int subCommand();
    int tanCommand();
    int timeCommand();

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
    FontInfo menu_font;
    FontInfo ruby_font;

    // ---- Define-section settings; values after reset() in reset() ----
    char* nsa_dir = nullptr;
    bool globalon_flag = false;
    bool labellog_flag = false;
    bool filelog_flag = false;
    bool kidoku_save_flag = false;
    bool kidokumode_flag = true;  // kept across resets; loaded with the environment
    int humanz_level = 499;
    bool rmenu_enabled = true;
    bool windowback_flag = false;
    bool usewheel_flag = false;
    bool useescspc_flag = false;
    bool mode_saya_flag = false;
    bool automode_flag = false;
    bool ruby_flag = false;
    bool zenkakko_flag = false;
    bool pagetag_flag = false;
    int windowchip_sprite = -1;
    char* version_text = nullptr;
    int underline_value = 239;  // set from the display height when it opens
    EffectLink effect_list;     // root entry; its `next` heads the definitions
    EffectLink* last_effect_link = &effect_list;
    EffectLink window_effect;
    EffectLink tmp_effect;
    int effect_blank = 10;
    bool effect_cut_flag = false;
    int lookback_sp[2] = {-1, -1};
    unsigned char lookback_color[3] = {255, 255, 0};
    int trans_mode = AnimationInfo::TRANSPARENCY_TOP_LEFT;
    int num_save_file = 9;
    char* save_menu_name = nullptr;
    char* load_menu_name = nullptr;
    char* save_item_name = nullptr;
    char* default_font_name = nullptr;
    int default_text_speed[3] = {40, 20, 10};
    int max_lookback_pages = 17;
    char* clickvoice_file_name[2] = {};
    char* selectvoice_file_name[3] = {};
    char* menuselectvoice_file_name[7] = {};
    int shade_distance[2] = {1, 1};
    int ruby_size[2] = {-1, -1};
    char* ruby_font_name = nullptr;
    int mp3_volume = 100;
    int se_volume = 100;
    int voice_volume = 100;
    RMenuLink rmenu_list;  // root entry; its `next` heads the menu
    RMenuLink* last_rmenu_link = &rmenu_list;
    int rmenu_count = 0;
    int rmenu_width = 0;

    // ---- The data-file buffer ----
    unsigned char* file_io_buf = nullptr;  // owned
    int file_io_buf_len = 0;
    int file_io_pos = 0;
    // Bytes of the file last loaded; readers stop there, not at the end of
    // the (larger) buffer.
    int file_io_data_len = 0;
    unsigned char* save_data_buf = nullptr;  // owned
    int save_data_len = 0;

private:
    // Every define-section setting back to its default and the lists freed;
    // reset() without reading the label log and changing the mode.
    void resetSettings();
    // The define-only check: ends the program with `message` outside the
    // define section.
    void requireDefineMode(const char* message, const char* detail = nullptr);
    // Shared by the numeric utilities: the target read as an integer
    // expression (so that current_variable names it) and copied aside; a
    // target that is no variable stops with "<command>: no variable.".
    int readTargetInt(const char* command);
    int trigonometry(const char* command, double (*function)(double));

    // The label argument of a jump without its '*'.
    const char* readLabelArgument();
    bool isUserCommand(const char* name) const;

    // Rows of func_lut ordered by name (table order among equal names), so
    // that a binary search finds the row the table order would find first.
    std::vector<int> func_order;
};
