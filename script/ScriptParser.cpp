// Dispatch of script tokens, the nest stack and the control-flow commands.
#include "script/ScriptParser.h"

#include "script/FatalError.h"
#include "text/ScreenTexts.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

// Runs the part of the script language that steers execution. parseLine() takes the token the
// script handler holds, turns a user-defined command into a subroutine call, or finds a built-in
// handler by binary search and returns its result bits. Calls and loops share one linked stack:
// gosubReal() and forCommand() push entries, returnCommand() and nextCommand() use and pop them. A
// jump has to move current_label, current_line and the handler's read position together, because
// error messages and skipCommand() count from the first two.
ScriptParser::ScriptParser()
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    for (int i = 0; func_lut[i].method; i++) func_order.push_back(i);
    // parseLine() searches with the same strcmp order, so a change of ordering here has to be made
    // there as well.
    std::stable_sort(func_order.begin(), func_order.end(),
                     [](int a, int b) { return std::strcmp(func_lut[a].command, func_lut[b].command) < 0; });
    resetSettings();
}

ScriptParser::~ScriptParser()
{
    // This must come before the deletes: it allocates the version text and the menu names afresh,
    // and clears the other strings and lists for which no delete follows.
    resetSettings();
    deleteNestInfo();
    delete[] archive_path;
    delete[] key_table_data;
    delete[] version_text;
    delete[] save_menu_name;
    delete[] load_menu_name;
    delete[] save_item_name;
    delete[] default_font_name;
    delete[] file_io_buf;
    delete[] save_data_buf;
}

// The values repeat the initializers in the class, so a new default belongs in both places. The
// archive path, key table, default font, volumes, kidokumode_flag and the entries of the nest
// stack are left as they are. Safe to run in the constructor because the string pointers start out
// null.
void ScriptParser::resetSettings()
{
    user_commands.clear();
    setStr(&nsa_dir, nullptr);

    globalon_flag = labellog_flag = filelog_flag = kidoku_save_flag = false;
    humanz_level = 499;
    rmenu_enabled = true;
    windowback_flag = usewheel_flag = useescspc_flag = mode_saya_flag = false;
    automode_flag = ruby_flag = zenkakko_flag = pagetag_flag = false;
    windowchip_sprite = -1;
    window_effect.effect = 1;
    window_effect.duration = 0;
    window_effect.anim.remove();
    effect_blank = 10;
    effect_cut_flag = false;
    lookback_sp[0] = lookback_sp[1] = -1;
    lookback_color[0] = 255;
    lookback_color[1] = 255;
    lookback_color[2] = 0;
    trans_mode = AnimationInfo::TRANSPARENCY_TOP_LEFT;
    num_save_file = 9;
    // Looked up at each reset, so the menu names follow whichever texts are current at that
    // moment.
    const ScreenTexts& texts = ScreenTexts::current();
    setStr(&save_menu_name, texts.save_menu_name);
    setStr(&load_menu_name, texts.load_menu_name);
    setStr(&save_item_name, texts.save_item_name);
    default_text_speed[0] = 40;
    default_text_speed[1] = 20;
    default_text_speed[2] = 10;
    max_lookback_pages = 17;
    linepage_mode = 0;
    clickstr_line_limit = 0;
    for (char*& s : clickvoice_file_name) setStr(&s, nullptr);
    for (char*& s : selectvoice_file_name) setStr(&s, nullptr);
    for (char*& s : menuselectvoice_file_name) setStr(&s, nullptr);
    shade_distance[0] = shade_distance[1] = 1;
    ruby_size[0] = ruby_size[1] = -1;
    setStr(&ruby_font_name, nullptr);

    text_offset = 0;
    break_flag = false;
    setStr(&version_text, "Morvane\nversion 20090331(2.92)\n");
    setStr(&textgosub_label, nullptr);
    setStr(&pretextgosub_label, nullptr);
    setStr(&loadgosub_label, nullptr);

    sentence_font.reset();
    menu_font.reset();
    // The menu font's own geometry and colour are set after its reset(), so that they are what
    // remains.
    menu_font.top[0] = 0;
    menu_font.top[1] = 16;
    menu_font.grid[0] = 32;
    menu_font.grid[1] = 23;
    menu_font.font_size[0] = menu_font.font_size[1] = 26;
    menu_font.pitch[0] = 26;
    menu_font.pitch[1] = 28;
    menu_font.window_color[0] = menu_font.window_color[1] = menu_font.window_color[2] = 204;
    ruby_font.reset();

    deleteRMenuLink();
    deleteEffectLink();
}

void ScriptParser::reset()
{
    resetSettings();
    readLog(script_handler.log_info[ScriptHandler::LABEL_LOG]);
    // Set again because the define-only commands stop the program in any other mode, and the
    // define section is about to be run anew.
    current_mode = DEFINE_MODE;
}

void ScriptParser::requireDefineMode(const char* message, const char* detail)
{
    if (current_mode != DEFINE_MODE) errorAndExit(message, detail);
}

// Declared noreturn, and callers depend on it: they go on to use the nest entry or variable just
// checked without a return of their own. The line printed is counted within the label, not within
// the whole script.
void ScriptParser::errorAndExit(const char* msg, const char* detail)
{
    // No label may be current yet, and a null pointer must not reach %s.
    const char* label = current_label.name ? current_label.name : "";
    if (detail)
        fatal::fail(stderr, " *** Parse error at %s:%d [%s]; %s ***\n", label, current_line, msg, detail);
    fatal::fail(stderr, " *** Parse error at %s:%d [%s] ***\n", label, current_line, msg);
}

void ScriptParser::addLinepageWait()
{
    char wait = '@';
    // Mode 1 takes the backslash for every text. Other modes take it only when the window is
    // nearly full: with a limit of 2, three remaining lines give '@' and two give the backslash.
    if (linepage_mode == 1 || sentence_font.getRemainingLine() <= clickstr_line_limit) wait = '\\';
    ScriptHandler& h = script_handler;
    // The wait has to stand before a closing newline, so it overwrites the newline, which is then
    // appended again: "abc\n" becomes "abc@\n".
    if (h.string_length > 0 && h.string_buffer[h.string_length - 1] == '\n') {
        h.string_buffer[h.string_length - 1] = wait;
        h.addStringBuffer('\n');
    }
    else {
        h.addStringBuffer(wait);
    }
}

bool ScriptParser::isUserCommand(const char* name) const
{
    for (const std::string& command : user_commands)
        if (command == name) return true;
    return false;
}

// RESULT_NO_MATCH is no error: it hands the token on to the engine, which gets display text and
// its own commands this way.
int ScriptParser::parseLine()
{
    const char* token = script_handler.getStringBuffer();
    if (debug_level > 0) std::printf("ScriptParser::Parseline %s\n", token);

    if (token[0] == ';' || token[0] == '*' || token[0] == ':') return RESULT_CONTINUE;
    if (script_handler.isText()) return RESULT_NO_MATCH;

    const char* name = token;
    // A leading underscore bypasses the user-defined commands, so a script that has redefined a
    // built-in name can still reach the built-in one.
    if (name[0] == '_') {
        name++;
    }
    else if (isUserCommand(name)) {
        // The return position is just behind the command name, where the arguments stand;
        // getparamCommand() reads them from there and moves it past them.
        gosubReal(name, script_handler.getNext());
        return RESULT_CONTINUE;
    }

    auto it = std::lower_bound(func_order.begin(), func_order.end(), name,
                               [](int row, const char* n) { return std::strcmp(func_lut[row].command, n) < 0; });
    // lower_bound gives the first row not less than the name, which may be a different command,
    // hence the second test. A name not found leaves with its underscore still in the buffer.
    if (it == func_order.end() || std::strcmp(func_lut[*it].command, name) != 0) return RESULT_NO_MATCH;
    if (name != token) {
        // Handlers shared by several names ask isName() which one called
        // them; they must see the name without the underscore.
        ScriptHandler& h = script_handler;
        // string_length bytes starting at the second character take in the terminating zero: for
        // "_add" that is 4 bytes, 'a', 'd', 'd' and the zero.
        std::memmove(h.string_buffer, h.string_buffer + 1, static_cast<size_t>(h.string_length));
        h.string_length--;
    }
    return (this->*func_lut[*it].method)();
}

// Expects the name without its '*'. The label is looked up before the read position moves.
void ScriptParser::setCurrentLabel(const char* label)
{
    current_label = script_handler.lookupLabel(label);
    current_line = script_handler.getLineByAddress(current_label.start);
    script_handler.setCurrent(current_label.start);
}

// The stack owns the entry; the returned pointer is valid until popNest() removes it. nest_root is
// a member that serves as the bottom, so last_nest is not null even when nothing is nested.
NestInfo* ScriptParser::pushNest(int kind)
{
    if (nest_depth >= MAX_NEST_DEPTH) errorAndExit("nest: too many nested calls and loops");
    NestInfo* info = new NestInfo();
    info->kind = kind;
    info->previous = last_nest;
    last_nest->next = info;
    last_nest = info;
    nest_depth++;
    return info;
}

void ScriptParser::popNest()
{
    // The root is not heap-allocated and must not be deleted, so popping an empty stack does
    // nothing.
    if (last_nest == &nest_root) return;
    NestInfo* info = last_nest;
    last_nest = info->previous;
    last_nest->next = nullptr;
    delete info;
    nest_depth--;
}

void ScriptParser::deleteNestInfo()
{
    while (last_nest != &nest_root) popNest();
}

// parseLine() passes a label that lies in the token buffer itself, so no token may be read here
// before the lookup is done.
void ScriptParser::gosubReal(const char* label, char* return_pos)
{
    pushNest(NestInfo::LABEL)->return_pos = return_pos;
    setCurrentLabel(label);
}

const char* ScriptParser::readLabelArgument()
{
    const char* s = script_handler.readStr();
    // Drops the first character without checking that it is a '*'; an empty string is returned as
    // it is, so the pointer does not run past its end.
    return s[0] ? s + 1 : s;
}

int ScriptParser::gotoCommand()
{
    setCurrentLabel(readLabelArgument());
    return RESULT_CONTINUE;
}

int ScriptParser::gosubCommand()
{
    const char* label = readLabelArgument();
    // Asked for only after the label has been read, so that the call resumes behind the argument
    // and not in front of it.
    gosubReal(label, script_handler.getNext());
    return RESULT_CONTINUE;
}

int ScriptParser::returnCommand()
{
    // Only the top entry counts: a for loop still open inside the subroutine lies above the call
    // and makes return stop here.
    if (last_nest == &nest_root || last_nest->kind != NestInfo::LABEL) errorAndExit("return: not in gosub");

    char* return_pos = last_nest->return_pos;
    current_label = script_handler.getLabelByAddress(return_pos);
    current_line = script_handler.getLineByAddress(return_pos);

    // The read position is still behind the return command itself, so this picks up its optional
    // label. With one, execution goes there instead of back to the caller, and the call's entry is
    // dropped either way.
    const char* label = script_handler.readStr();
    if (label[0] == '*') setCurrentLabel(label + 1);
    else script_handler.setCurrent(return_pos);

    popNest();
    return RESULT_CONTINUE;
}

// Evaluates the clauses from left to right and stops at the first that fails, so later ones are
// not even read. For notif each clause has to be false: "notif %1==1 & %2==2" runs the rest of the
// line only if neither comparison holds.
int ScriptParser::ifCommand()
{
    ScriptHandler& h = script_handler;
    const bool if_flag = !h.isName("notif");
    bool condition = false;

    while (true) {
        if (h.compareString("fchk")) {
            // compareString() only looks ahead; this read consumes the keyword.
            h.readLabel();
            const char* name = h.readStr();
            condition = h.findLog(h.log_info[ScriptHandler::FILE_LOG], name) != nullptr;
        }
        else if (h.compareString("lchk")) {
            h.readLabel();
            const char* name = h.readStr();
            // The label log is searched by names without the '*'.
            if (name[0]) name++;
            condition = h.findLog(h.log_info[ScriptHandler::LABEL_LOG], name) != nullptr;
        }
        else {
            int left = h.readInt();
            const bool is_int = (h.current_variable.type & (ScriptHandler::VAR_INT | ScriptHandler::VAR_ARRAY)) != 0;
            const char* left_text = nullptr;
            if (!is_int) {
                // The operand was read as an integer only to learn its type. Going back to where
                // it began lets readStr() read it again as text.
                h.next_pos = h.current_pos;
                h.readStr();
                // Kept as a copy because reading the right operand reuses the string buffer.
                left_text = h.saveStringBuffer();
            }

            enum { OP_NONE, OP_GE, OP_LE, OP_EQ, OP_NE, OP_LT, OP_GT } op = OP_NONE;
            char* p = h.getNext();
            int length = 2;
            // Two-character operators are tested first, otherwise ">=" would be taken for ">" with
            // a stray "=" left before the operand. "=" and "==" mean the same, as do "<>" and
            // "!=".
            if (p[0] == '>' && p[1] == '=') op = OP_GE;
            else if (p[0] == '<' && p[1] == '=') op = OP_LE;
            else if (p[0] == '=' && p[1] == '=') op = OP_EQ;
            else if (p[0] == '!' && p[1] == '=') op = OP_NE;
            else if (p[0] == '<' && p[1] == '>') op = OP_NE;
            else {
                length = 1;
                if (p[0] == '<') op = OP_LT;
                else if (p[0] == '>') op = OP_GT;
                else if (p[0] == '=') op = OP_EQ;
                else length = 0;
            }
            h.setCurrent(p + length);

            int order;
            if (is_int) {
                int right = h.readInt();
                // Compared rather than subtracted, since a difference of two ints can overflow.
                // Only the sign of order matters, as with strcmp.
                order = left < right ? -1 : (left > right ? 1 : 0);
            }
            else {
                const char* right = h.readStr();
                order = std::strcmp(left_text, right);
            }
            switch (op) {
            case OP_GE: condition = order >= 0; break;
            case OP_LE: condition = order <= 0; break;
            case OP_EQ: condition = order == 0; break;
            case OP_NE: condition = order != 0; break;
            case OP_LT: condition = order < 0; break;
            case OP_GT: condition = order > 0; break;
            case OP_NONE: break;
            }
        }

        if (condition != if_flag) return RESULT_SKIP_LINE;

        char* p = h.getNext();
        if (*p != '&') return RESULT_CONTINUE;
        while (*p == '&') p++;
        h.setCurrent(p);
    }
}

int ScriptParser::cmpCommand()
{
    ScriptHandler& h = script_handler;
    h.readInt();
    // Reading the strings changes current_variable, so the target is set aside first.
    h.pushVariable();
    h.readStr();
    const char* first = h.saveStringBuffer();
    const char* second = h.readStr();
    int order = std::strcmp(first, second);
    // strcmp promises only a sign, so the result is brought to exactly -1, 0 or 1: "abc" against
    // "abd" stores -1.
    h.setInt(&h.pushed_variable, order > 0 ? 1 : (order < 0 ? -1 : 0));
    return RESULT_CONTINUE;
}

int ScriptParser::forCommand()
{
    ScriptHandler& h = script_handler;
    NestInfo* loop = pushNest(NestInfo::FOR);

    h.readVariable();
    // An exact comparison, not a bit test: array elements are refused because the loop keeps just
    // a variable number.
    if (h.current_variable.type != ScriptHandler::VAR_INT) errorAndExit("for: no integer variable.");
    loop->var_no = h.current_variable.var_no;
    h.pushVariable();

    if (!h.compareString("=")) errorAndExit("for: no =");
    h.setCurrent(h.getNext() + 1);
    int from = h.readInt();
    h.setInt(&h.pushed_variable, from);

    if (!h.compareString("to")) errorAndExit("for: no to");
    h.readLabel();
    loop->to = h.readInt();

    if (h.compareString("step")) {
        h.readLabel();
        loop->step = h.readInt();
    }
    else {
        loop->step = 1;
    }

    // A range that is empty from the start, such as 5 to 3 with step 1 or 1 to 3 with step -1,
    // marks the loop as broken, so that next drops it without changing the variable. Step 0 is not
    // caught here and repeats until a break.
    if ((loop->step >= 1 && loop->to < from) || (loop->step < 0 && from < loop->to)) break_flag = true;
    loop->return_pos = h.getNext();
    return RESULT_CONTINUE;
}

int ScriptParser::nextCommand()
{
    if (last_nest == &nest_root || last_nest->kind != NestInfo::FOR) errorAndExit("next: not in for loop\n");
    ScriptHandler& h = script_handler;
    NestInfo* loop = last_nest;

    if (!break_flag) {
        // Added as unsigned because signed overflow would be undefined.
        unsigned value = static_cast<unsigned>(h.getVariableData(loop->var_no)->value);
        h.setNumVariable(loop->var_no, static_cast<int>(value + static_cast<unsigned>(loop->step)));
    }
    int value = h.getVariableData(loop->var_no)->value;
    // The limit is included: 1 to 3 runs the body with 1, 2 and 3, and the variable is left at 4.
    bool goes_on = (loop->step >= 1 && value <= loop->to) || loop->step == 0 || (loop->step < 0 && value >= loop->to);

    if (!break_flag && goes_on) {
        h.setCurrent(loop->return_pos);
        // The body may have jumped to another label, so label and line are derived again from the
        // loop's start.
        current_label = h.getLabelByAddress(loop->return_pos);
        current_line = h.getLineByAddress(loop->return_pos);
    }
    else {
        popNest();
        // Cleared together with the pop, so that the break does not carry over to an enclosing
        // loop.
        break_flag = false;
    }
    return RESULT_CONTINUE;
}

int ScriptParser::breakCommand()
{
    if (last_nest == &nest_root || last_nest->kind != NestInfo::FOR) errorAndExit("break: not in for loop\n");

    char* p = script_handler.getNext();
    while (*p == ' ' || *p == '\t') p++;
    // With a label the loop ends at once and its matching next is not needed. Without one the
    // entry stays on the stack for next to pop, and only the flag is set.
    if (*p == '*') {
        popNest();
        setCurrentLabel(readLabelArgument());
    }
    else {
        break_flag = true;
    }
    return RESULT_CONTINUE;
}

int ScriptParser::skipCommand()
{
    ScriptHandler& h = script_handler;
    long long line = static_cast<long long>(current_label.start_line) + current_line + h.readInt();
    if (line < INT_MIN) line = INT_MIN;
    if (line > INT_MAX) line = INT_MAX;
    char* target = h.getAddressByLine(static_cast<int>(line));
    current_label = h.getLabelByAddress(target);
    current_line = h.getLineByAddress(target);
    h.setCurrent(target);
    return RESULT_CONTINUE;
}

int ScriptParser::defsubCommand()
{
    // The name doubles as the label to call: after "defsub foo" the token foo runs the subroutine
    // *foo. User commands are looked up first, so this can also replace a built-in one.
    user_commands.emplace_back(script_handler.readLabel());
    return RESULT_CONTINUE;
}

// Alternates between two places in the script: the target variable is read from this command's
// list, its value from the caller's arguments at the call's return position. That position moves
// on with each argument, so return finally resumes behind those consumed.
int ScriptParser::getparamCommand()
{
    if (last_nest == &nest_root || last_nest->kind != NestInfo::LABEL)
        errorAndExit("getpapam: not in a subroutine");

    ScriptHandler& h = script_handler;
    bool more;
    do {
        h.readVariable();
        h.pushVariable();
        h.pushCurrent(last_nest->return_pos);

        ScriptHandler::VariableInfo& target = h.pushed_variable;
        // A pointer target receives the number of the caller's variable, not its value: passing %7
        // stores 7. Tested first, so this bit wins over an integer or string bit in the same type.
        if (target.type & ScriptHandler::VAR_PTR) {
            h.readVariable();
            h.setNumVariable(target.var_no, h.current_variable.var_no);
        }
        else if (target.type & (ScriptHandler::VAR_INT | ScriptHandler::VAR_ARRAY)) {
            int value = h.readInt();
            h.setInt(&target, value);
        }
        else if (target.type & ScriptHandler::VAR_STR) {
            h.setStrVariable(target.var_no, h.readStr());
        }

        // The comma after the caller's argument, not the one in this command's own list, decides
        // whether another round follows. It is read before popCurrent() returns to this command.
        more = (h.getEndStatus() & ScriptHandler::END_COMMA) != 0;
        last_nest->return_pos = h.getNext();
        h.popCurrent();
    } while (more);
    return RESULT_CONTINUE;
}

int ScriptParser::textgosubCommand()
{
    if (current_mode != DEFINE_MODE) errorAndExit("textgosub: not in the define section");
    // setStr() makes an owned copy, needed because the argument lies in a buffer that later reads
    // reuse.
    setStr(&textgosub_label, readLabelArgument());
    script_handler.enableTextgosub(true);
    return RESULT_CONTINUE;
}

int ScriptParser::pretextgosubCommand()
{
    if (current_mode != DEFINE_MODE) errorAndExit("pretextgosub: not in the define section");
    setStr(&pretextgosub_label, readLabelArgument());
    return RESULT_CONTINUE;
}

int ScriptParser::loadgosubCommand()
{
    if (current_mode != DEFINE_MODE) errorAndExit("loadgosub: not in the define section");
    setStr(&loadgosub_label, readLabelArgument());
    return RESULT_CONTINUE;
}
