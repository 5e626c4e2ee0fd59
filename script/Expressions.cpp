// Integer and string expressions and the argument readers built on them.
#include "script/ScriptHandler.h"

#include "script/FatalError.h"

#include <climits>
#include <cstring>
#include <string>

namespace {

// Turns the text of command arguments into integers, strings or variable references. readInt,
// readStr and readVariable start at next_pos, hand a local pointer to the recursive readers and
// store the position after the argument back in next_pos. Those readers advance the pointer and
// leave in current_variable what kind of operand was read last, which callers test as well as the
// returned value. String pieces pass through the one parse_buffer, so a nested read overwrites the
// piece before it.
enum { OP_INVALID = 0, OP_PLUS = 2, OP_MINUS = 3, OP_MULT = 4, OP_DIV = 5, OP_MOD = 6 };

const int MAX_NAME_LENGTH = 255;
const int MAX_STR_ALIAS_NAME = 511;

// A line end is not blank, so skipBlanks stops there.
inline bool isBlank(char c) { return c == ' ' || c == '\t'; }
inline void skipBlanks(char*& p)
{
    while (isBlank(*p)) p++;
}
inline bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Script arithmetic is 32-bit and wraps.
inline int wrap(unsigned v) { return static_cast<int>(v); }

// Counts one level of the recursive readers for as long as it lives.
class ExpressionDepth {
public:
    ExpressionDepth(int& depth, ScriptHandler& handler) : depth_(depth)
    {
        // Level 256 still passes and level 257 fails. The count is cleared first because an
        // installed fatal handler may throw or jump back to its harness, and the next read must
        // start from zero.
        if (++depth_ > ScriptHandler::MAX_EXPRESSION_DEPTH) {
            depth_ = 0;
            handler.errorAndExit("expression nested too deeply.");
        }
    }
    ~ExpressionDepth()
    {
        // Once the limit has cleared the count, outer levels being unwound find zero here; without
        // the test it would go negative and loosen the limit.
        if (depth_ > 0) depth_--;
    }

private:
    int& depth_;
};

}  // namespace

int ScriptHandler::calcArithmetic(int a, int op, int b)
{
    int result = 0;
    // Signed overflow is undefined in C++, so these operations run unsigned: 2147483647 + 1 gives
    // -2147483648.
    unsigned ua = static_cast<unsigned>(a);
    unsigned ub = static_cast<unsigned>(b);
    switch (op) {
    case OP_PLUS: result = wrap(ua + ub); break;
    case OP_MINUS: result = wrap(ua - ub); break;
    case OP_MULT: result = wrap(ua * ub); break;
    case OP_DIV:
        // Dividing by zero gives 0 instead of stopping the script. INT_MIN / -1 does not fit in an
        // int, so its wrapped result is given directly.
        if (b == 0) result = 0;
        else if (a == INT_MIN && b == -1) result = INT_MIN;
        else result = a / b;
        break;
    case OP_MOD:
        // The remainder by -1 is 0 for every value; answering early avoids INT_MIN % -1, which is
        // undefined.
        if (b == 0 || b == -1) result = 0;
        else result = a % b;
        break;
    default: result = 0; break;
    }
    // A computed result names no variable, even if its operands did.
    current_variable.type = VAR_INT | VAR_CONST;
    return result;
}

int ScriptHandler::parseInt(char** p)
{
    ExpressionDepth depth(expression_depth, *this);
    skipBlanks(*p);

    if (**p == '%') {
        (*p)++;
        // Recursion handles %%3: with 7 in variable 3, the inner call returns 7 and the outer one
        // reads variable 7. Number and type are stored afterwards because the inner call leaves
        // its own.
        int no = parseInt(p);
        current_variable.var_no = no;
        current_variable.type = VAR_INT;
        return getVariableData(no)->value;
    }
    if (**p == '?') {
        // Filled as a local because subscripts may hold references themselves, as in ?1[?2[0]],
        // and those overwrite current_variable.
        ArrayVariable ref;
        int no = parseArray(p, ref);
        current_variable.var_no = no;
        current_variable.type = VAR_ARRAY;
        current_variable.array = ref;
        return *arrayElement(no, current_variable.array, 0);
    }

    char* start = *p;
    if (isDigit(**p)) {
        unsigned value = 0;
        while (isDigit(**p)) {
            // Long literals wrap as well: 4294967297 becomes 1.
            value = value * 10u + static_cast<unsigned>(**p - '0');
            (*p)++;
        }
        current_variable.type = VAR_INT | VAR_CONST;
        skipBlanks(*p);
        return wrap(value);
    }
    if (isAlpha(**p) || **p == '_') {
        std::string name;
        while (isAlpha(**p) || isDigit(**p) || **p == '_') {
            if (name.size() >= static_cast<size_t>(MAX_NAME_LENGTH)) errorAndExit("parseInt: alias name too long.");
            name += lower(**p);
            (*p)++;
        }
        for (Alias* a = num_alias_list; a; a = a->next) {
            if (name == a->name) {
                current_variable.type = VAR_INT | VAR_CONST;
                skipBlanks(*p);
                return a->num;
            }
        }
        *p = start;
    }
    // VAR_NONE, not the 0, says that no operand was found. An unknown alias also ends here, with
    // the position back at its first letter.
    current_variable.type = VAR_NONE;
    return 0;
}

// With op set, reads an operator and its right operand; with op null, a first operand that may
// carry a minus. So 5*(-3) is read whole, but 5*-3 stops after the 5, with the position back at
// the '*'.
int ScriptHandler::readNextOp(char** p, int* op, int* value)
{
    bool minus = false;
    skipBlanks(*p);
    char* op_start = *p;

    if (op) {
        // The word mod counts as an operator only before a blank, a digit or a variable sign, so a
        // name like model is not split.
        char c = **p;
        if (c == '+') *op = OP_PLUS;
        else if (c == '-') *op = OP_MINUS;
        else if (c == '*') *op = OP_MULT;
        else if (c == '/') *op = OP_DIV;
        else if (c == 'm' && (*p)[1] == 'o' && (*p)[2] == 'd' &&
                 (isBlank((*p)[3]) || (*p)[3] == '$' || (*p)[3] == '%' || (*p)[3] == '?' || isDigit((*p)[3])))
            *op = OP_MOD;
        else {
            *op = OP_INVALID;
            return 0;
        }
        *p += (*op == OP_MOD) ? 3 : 1;
        skipBlanks(*p);
    }
    else if (**p == '-') {
        minus = true;
        (*p)++;
        skipBlanks(*p);
    }

    if (**p == '(') {
        (*p)++;
        *value = parseIntExpression(p);
        if (minus) *value = wrap(0u - static_cast<unsigned>(*value));
        skipBlanks(*p);
        if (**p != ')') errorAndExit(") is not found.");
        (*p)++;
    }
    else {
        *value = parseInt(p);
        if (minus) *value = wrap(0u - static_cast<unsigned>(*value));
        if (current_variable.type == VAR_NONE) {
            if (op) *op = OP_INVALID;
            *p = op_start;
            return 0;
        }
    }
    return 1;
}

// Keeps one pending operation, num[0] op[0] num[1], while reading the next. For 2+3*4 the '*'
// binds tighter, so num[1] becomes 12 and the end gives 14. For 10-4-3 the pending 10-4 is folded
// to 6 first, then 6-3 gives 3.
int ScriptHandler::parseIntExpression(char** p)
{
    ExpressionDepth depth(expression_depth, *this);
    int num[3] = {0, 0, 0};
    int op[2] = {OP_INVALID, OP_INVALID};

    skipBlanks(*p);
    readNextOp(p, nullptr, &num[0]);
    readNextOp(p, &op[0], &num[1]);
    // A lone operand skips calcArithmetic, so current_variable still describes it.
    if (op[0] == OP_INVALID) return num[0];

    while (true) {
        readNextOp(p, &op[1], &num[2]);
        if (op[1] == OP_INVALID) break;
        bool low_then_high = (op[0] == OP_PLUS || op[0] == OP_MINUS) &&
                             (op[1] == OP_MULT || op[1] == OP_DIV || op[1] == OP_MOD);
        if (low_then_high) {
            num[1] = calcArithmetic(num[1], op[1], num[2]);
        }
        else {
            num[0] = calcArithmetic(num[0], op[0], num[1]);
            op[0] = op[1];
            num[1] = num[2];
        }
    }
    return calcArithmetic(num[0], op[0], num[1]);
}

int ScriptHandler::parseArray(char** p, ArrayVariable& array)
{
    ExpressionDepth depth(expression_depth, *this);
    skipBlanks(*p);
    (*p)++;  // the '?'
    int no = parseInt(p);
    skipBlanks(*p);

    array.num_dim = 0;
    while (**p == '[') {
        // Tested before the store below, which would otherwise write past dim.
        if (array.num_dim >= ARRAY_MAX_DIMENSION) errorAndExit("parseArray: too many dimensions.");
        (*p)++;
        int subscript = parseIntExpression(p);
        array.dim[array.num_dim++] = subscript;
        skipBlanks(*p);
        if (**p != ']') errorAndExit("parseArray: no ']' is found.");
        (*p)++;
    }
    // Clears subscripts left over from an earlier use of the same struct.
    for (int i = array.num_dim; i < ARRAY_MAX_DIMENSION; i++) array.dim[i] = 0;
    return no;
}

void ScriptHandler::appendParseBuffer(int& length, char c, const char* message)
{
    // Keeps one byte for the NUL, so a piece holds at most 2047 characters.
    if (length >= STRING_BUFFER_LENGTH - 1) errorAndExit(message);
    parse_buffer[length++] = c;
    parse_buffer[length] = '\0';
}

void ScriptHandler::parseStr(char** p)
{
    ExpressionDepth depth(expression_depth, *this);
    static const char* const TOO_LONG = "parseStr: string length exceeds 2048 bytes.";
    skipBlanks(*p);
    int length = 0;
    parse_buffer[0] = '\0';

    char c = **p;
    if (c == '"') {
        (*p)++;
        while (**p != '"' && **p != '\n' && **p != '\0') appendParseBuffer(length, *(*p)++, TOO_LONG);
        if (**p == '"') (*p)++;
        current_variable.type |= VAR_CONST;
    }
    else if (c == '#') {
        appendParseBuffer(length, *(*p)++, TOO_LONG);
        // Takes up to six characters after the '#' without checking that they are digits.
        for (int i = 0; i < 6 && **p != '\0' && **p != '\n'; i++) appendParseBuffer(length, *(*p)++, TOO_LONG);
        current_variable.type = VAR_NONE;
    }
    else if (c == '$') {
        (*p)++;
        int no = parseInt(p);
        const char* text = getVariableData(no)->text;
        // A null text is the empty string and adds nothing.
        if (text)
            for (; *text; text++) appendParseBuffer(length, *text, TOO_LONG);
        current_variable.type = VAR_STR;
        current_variable.var_no = no;
    }
    else if (c == '(') {
        (*p)++;
        parseStr(p);
        skipBlanks(*p);
        if (**p != ')') errorAndExit("parseStr: ) is not found.");
        (*p)++;
        // Looked up now, since the next parseStr overwrites the name in parse_buffer.
        bool logged = findAndAddLog(log_info[FILE_LOG], parse_buffer, false) != nullptr;
        std::string chosen;
        // Both alternatives are read whatever the lookup said, so that the position ends after the
        // second. The first is copied aside if the name is logged; otherwise the second simply
        // stays in parse_buffer.
        parseStr(p);
        if (logged) chosen = parse_buffer;
        parseStr(p);
        if (logged) std::memcpy(parse_buffer, chosen.c_str(), chosen.size() + 1);
        current_variable.type |= VAR_CONST;
    }
    else if (c == '*') {
        appendParseBuffer(length, *(*p)++, TOO_LONG);
        skipBlanks(*p);
        while (isAlpha(**p) || isDigit(**p) || **p == '_') appendParseBuffer(length, lower(*(*p)++), TOO_LONG);
        current_variable.type |= VAR_CONST;
    }
    else {
        if (isDigit(c)) errorAndExit("parseStr: number is not allowed for the first letter of str alias.");
        std::string name;
        while (isAlpha(**p) || **p == '_' || (!name.empty() && isDigit(**p))) {
            if (name.size() >= static_cast<size_t>(MAX_STR_ALIAS_NAME))
                errorAndExit("parseStr: str alias name too long.");
            name += lower(*(*p)++);
        }
        if (name.empty()) {
            current_variable.type = VAR_NONE;
            return;
        }
        Alias* alias = string_alias_list;
        while (alias && name != alias->name) alias = alias->next;
        // Does not return, so alias is not null below.
        if (!alias) fatal::fail(stdout, "can't find str alias for %s...\n", name.c_str());
        for (const char* s = alias->str; *s; s++) appendParseBuffer(length, *s, TOO_LONG);
        current_variable.type |= VAR_CONST;
    }
}

int ScriptHandler::readInt()
{
    string_length = 0;
    string_buffer[0] = '\0';
    end_flags = END_NONE;
    current_variable.type = VAR_NONE;
    current_pos = next_pos;
    char* p = next_pos;
    skipBlanks(p);
    int value = parseIntExpression(&p);
    next_pos = checkComma(p);
    return value;
}

const char* ScriptHandler::readStr()
{
    end_flags = END_NONE;
    current_variable.type = VAR_NONE;
    current_pos = next_pos;
    char* p = next_pos;
    skipBlanks(p);
    string_buffer[0] = '\0';
    string_length = 0;

    // Joins pieces linked by '+'. The type is cleared only before the loop, so flags can add up:
    // $1+"a" ends as VAR_STR | VAR_CONST.
    while (true) {
        parseStr(&p);
        p = checkComma(p);
        size_t n = std::strlen(parse_buffer);
        if (static_cast<size_t>(string_length) + n + 1 >= static_cast<size_t>(STRING_BUFFER_LENGTH))
            errorAndExit("readStr: string length exceeds 2048 bytes.");
        std::memcpy(string_buffer + string_length, parse_buffer, n + 1);
        string_length += static_cast<int>(n);
        if (*p != '+') break;
        p++;
    }
    next_pos = p;
    return string_buffer;
}

// Records which variable is named without fetching its value. With again set, the argument at
// current_pos is read once more.
void ScriptHandler::readVariable(bool again)
{
    if (again) next_pos = current_pos;
    end_flags = END_NONE;
    current_variable.type = VAR_NONE;
    current_pos = next_pos;
    char* p = next_pos;
    skipBlanks(p);

    bool by_number = false;
    // Either letter sets VAR_PTR, whichever sign follows: i%5 gives VAR_INT | VAR_PTR, which is
    // 17.
    if (*p == 's' || *p == 'i') {
        by_number = true;
        p++;
    }
    if (*p == '%') {
        p++;
        int no = parseInt(&p);
        current_variable.var_no = no;
        current_variable.type = VAR_INT;
    }
    else if (*p == '?') {
        ArrayVariable ref;
        int no = parseArray(&p, ref);
        current_variable.var_no = no;
        current_variable.type = VAR_ARRAY;
        current_variable.array = ref;
    }
    else if (*p == '$') {
        p++;
        int no = parseInt(&p);
        current_variable.var_no = no;
        current_variable.type = VAR_STR;
    }
    if (by_number) current_variable.type |= VAR_PTR;
    next_pos = checkComma(p);
}
