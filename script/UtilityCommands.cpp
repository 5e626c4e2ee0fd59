// Commands on variables and strings that need neither screen nor sound:
// assignment, arithmetic, slicing and conversion, trigonometry, the clock.
#include "script/ScriptParser.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Script arithmetic is 32-bit and wraps.
inline int wrapAdd(int a, int b) { return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b)); }
// Going through unsigned keeps overflow defined: INT_MIN - 1 comes out as INT_MAX, where plain int
// subtraction would be undefined behaviour.
inline int wrapSub(int a, int b) { return static_cast<int>(static_cast<unsigned>(a) - static_cast<unsigned>(b)); }
inline int wrapMul(int a, int b) { return static_cast<int>(static_cast<unsigned>(a) * static_cast<unsigned>(b)); }

// A target an integer can be stored into: a variable or an array element,
// not a number, an alias or the result of arithmetic (whose var_no would
// be left over from an earlier reference).
inline bool isIntTarget(const ScriptHandler::VariableInfo& v)
{
    return (v.type & ScriptHandler::VAR_CONST) == 0 &&
           (v.type & (ScriptHandler::VAR_INT | ScriptHandler::VAR_ARRAY)) != 0;
}

// localtime_r fills the caller's own struct, so the result does not sit in a static buffer that
// another time call could overwrite.
std::tm localNow()
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm;
}

}  // namespace

// Reads the first argument for its value, then checks through current_variable that it can also be
// stored into. Callers must use this before reading other operands, then write through
// pushed_variable. Returns the target's old value, which some callers ignore.
int ScriptParser::readTargetInt(const char* command)
{
    ScriptHandler& h = script_handler;
    int value = h.readInt();
    if (!isIntTarget(h.current_variable)) {
        std::string message = command;
        message += ": no variable.";
        errorAndExit(message.c_str());
    }
    // Keeps the target aside, since reading the next operand replaces current_variable.
    h.pushVariable();
    return value;
}

// ---- Assignment ----

int ScriptParser::movCommand()
{
    ScriptHandler& h = script_handler;
    const char* name = h.getStringBuffer();
    // The most values one command may store. Plain mov stays at 1, mov5 gives '5' - '0' = 5, and
    // mov10 has to be matched by its whole name because its name[3] is '1'.
    int count = 1;
    bool unlimited = false;
    if (h.isName("movl")) unlimited = true;
    else if (h.isName("mov10")) count = 10;
    else if (name[3] >= '3' && name[3] <= '9') count = name[3] - '0';

    h.readVariable();
    h.pushVariable();
    ScriptHandler::VariableInfo& target = h.pushed_variable;
    if (target.type & (ScriptHandler::VAR_INT | ScriptHandler::VAR_ARRAY)) {
        // The end status of the latest read tells whether another value follows, so a mov3 with
        // two values stores two and stops. Values beyond count are left unread.
        bool more = (h.getEndStatus() & ScriptHandler::END_COMMA) != 0;
        for (int i = 0; more && (unlimited || i < count); i++) {
            int value = h.readInt();
            // The index i serves as offset: with variable 10 as target, the values 7 and 8 go to
            // variables 10 and 11. In an array they go to neighbouring elements of the last
            // dimension.
            h.setInt(&target, value, i);
            more = (h.getEndStatus() & ScriptHandler::END_COMMA) != 0;
        }
    }
    else if (target.type & ScriptHandler::VAR_STR) {
        // A string target takes one string, whatever count says.
        h.setStrVariable(target.var_no, h.readStr());
    }
    else {
        errorAndExit("mov: no variable");
    }
    return RESULT_CONTINUE;
}

// ---- Arithmetic ----

int ScriptParser::addCommand()
{
    ScriptHandler& h = script_handler;
    h.readVariable();
    h.pushVariable();
    ScriptHandler::VariableInfo& target = h.pushed_variable;
    if (target.type & (ScriptHandler::VAR_INT | ScriptHandler::VAR_ARRAY)) {
        // The target may also be a string here, so readTargetInt does not fit; only the reference
        // was read, and the old value is fetched separately.
        int value = h.getIntVariable(&target);
        h.setInt(&target, wrapAdd(value, h.readInt()));
    }
    else if (target.type & ScriptHandler::VAR_STR) {
        const char* old_text = h.getVariableData(target.var_no)->text;
        // An empty variable holds a null text, which std::string must not be built from.
        std::string text = old_text ? old_text : "";
        text += h.readStr();
        h.setStrVariable(target.var_no, text.c_str());
    }
    else {
        errorAndExit("add: no variable.");
    }
    return RESULT_CONTINUE;
}

int ScriptParser::subCommand()
{
    // The target is read in a statement of its own. As arguments of one call, the two reads could
    // run in either order.
    int value = readTargetInt("sub");
    script_handler.setInt(&script_handler.pushed_variable, wrapSub(value, script_handler.readInt()));
    return RESULT_CONTINUE;
}

int ScriptParser::mulCommand()
{
    int value = readTargetInt("mul");
    script_handler.setInt(&script_handler.pushed_variable, wrapMul(value, script_handler.readInt()));
    return RESULT_CONTINUE;
}

int ScriptParser::divCommand()
{
    int value = readTargetInt("div");
    int divisor = script_handler.readInt();
    int result;
    // Division by zero yields 0 instead of stopping the script. INT_MIN / -1 would be 2147483648,
    // which no int holds, so it wraps to INT_MIN like the other arithmetic. Other quotients
    // truncate toward zero: -7 / 2 is -3.
    if (divisor == 0) result = 0;
    else if (value == INT_MIN && divisor == -1) result = INT_MIN;
    else result = value / divisor;
    script_handler.setInt(&script_handler.pushed_variable, result);
    return RESULT_CONTINUE;
}

int ScriptParser::modCommand()
{
    int value = readTargetInt("mod");
    int divisor = script_handler.readInt();
    // Any remainder by -1 is 0, and testing for it avoids the undefined INT_MIN % -1. Otherwise
    // the sign follows the dividend: -7 mod 3 is -1.
    int result = (divisor == 0 || divisor == -1) ? 0 : value % divisor;
    script_handler.setInt(&script_handler.pushed_variable, result);
    return RESULT_CONTINUE;
}

int ScriptParser::incCommand()
{
    int value = readTargetInt("inc");
    script_handler.setInt(&script_handler.pushed_variable, wrapAdd(value, 1));
    return RESULT_CONTINUE;
}

int ScriptParser::decCommand()
{
    int value = readTargetInt("dec");
    script_handler.setInt(&script_handler.pushed_variable, wrapSub(value, 1));
    return RESULT_CONTINUE;
}

// ---- Strings ----

int ScriptParser::lenCommand()
{
    // Called for its check and for saving the target; the old value is not needed.
    readTargetInt("len");
    // This counts bytes, so a two-byte character adds 2.
    size_t length = std::strlen(script_handler.readStr());
    script_handler.setInt(&script_handler.pushed_variable, static_cast<int>(length));
    return RESULT_CONTINUE;
}

int ScriptParser::atoiCommand()
{
    readTargetInt("atoi");
    const char* text = script_handler.readStr();
    // atoi's reading without its undefined overflow: out-of-range values are
    // held at the ends of the int range.
    long long value = std::strtoll(text, nullptr, 10);
    // strtoll holds its own overflow at the ends of long long, so these two tests catch longer
    // numbers too: 3000000000 is stored as 2147483647. Text without a leading number gives 0.
    if (value < INT_MIN) value = INT_MIN;
    if (value > INT_MAX) value = INT_MAX;
    script_handler.setInt(&script_handler.pushed_variable, static_cast<int>(value));
    return RESULT_CONTINUE;
}

int ScriptParser::midCommand()
{
    ScriptHandler& h = script_handler;
    h.readVariable();
    if (!(h.current_variable.type & ScriptHandler::VAR_STR)) errorAndExit("mid: no string variable");
    h.pushVariable();
    h.readStr();
    // The std::string owns its copy, so reading the two numbers below cannot change the source.
    std::string source = h.saveStringBuffer();
    // A negative start turns into a huge unsigned value, fails the test against the size and gives
    // an empty result. Start and count are in bytes.
    unsigned start = static_cast<unsigned>(h.readInt());
    int count = h.readInt();

    std::string result;
    if (start < source.size() && count > 0) {
        size_t available = source.size() - start;
        // The count is cut to what is left: from "abcdef", start 4 and count 5 leave 2 bytes
        // available and give "ef".
        size_t n = static_cast<size_t>(count) < available ? static_cast<size_t>(count) : available;
        result = source.substr(start, n);
    }
    h.setStrVariable(h.pushed_variable.var_no, result.c_str());
    return RESULT_CONTINUE;
}

int ScriptParser::itoaCommand()
{
    ScriptHandler& h = script_handler;
    const bool full_width = h.isName("itoa2");
    h.readVariable();
    if (!(h.current_variable.type & ScriptHandler::VAR_STR)) errorAndExit("itoa: no string variable.");
    h.pushVariable();
    int value = h.readInt();

    char text[ScriptHandler::INTEGER_TEXT_SIZE];
    // Width -1 asks for exactly as many characters as the number needs: -12 becomes a minus and
    // two digits, each two bytes wide.
    if (full_width) ScriptHandler::getStringFromInteger(text, value, -1);
    else std::snprintf(text, sizeof(text), "%d", value);
    h.setStrVariable(h.pushed_variable.var_no, text);
    return RESULT_CONTINUE;
}

// ---- Trigonometry ----

int ScriptParser::trigonometry(const char* command, double (*function)(double))
{
    readTargetInt(command);
    int degrees = script_handler.readInt();
    // Scripts have no fractions, so results are in thousandths: sin of 45 degrees is 707.1 and is
    // stored as 707. The cast below drops the fraction toward zero.
    double result = function(degrees * M_PI / 180) * 1000;
    // tan near 90 degrees goes far beyond an int; truncating such a value
    // is undefined, so it is held at the ends of the range.
    int value;
    // Both tests are negated comparisons, so a NaN would end here too and never reach the cast.
    if (!(result > static_cast<double>(INT_MIN))) value = INT_MIN;
    else if (!(result < static_cast<double>(INT_MAX))) value = INT_MAX;
    else value = static_cast<int>(result);
    script_handler.setInt(&script_handler.pushed_variable, value);
    return RESULT_CONTINUE;
}

// The parameter type of trigonometry picks the double overload of std::sin, and likewise for the
// other two.
int ScriptParser::sinCommand() { return trigonometry("sin", std::sin); }
int ScriptParser::cosCommand() { return trigonometry("cos", std::cos); }
int ScriptParser::tanCommand() { return trigonometry("tan", std::tan); }

// ---- The clock ----

int ScriptParser::dateCommand()
{
    // The clock is read once, before the loop, so all three values belong to the same moment.
    std::tm now = localNow();
    ScriptHandler& h = script_handler;
    // tm_year counts from 1900, so 2024 is 124 and gives 24; tm_mon starts at 0 for January.
    const int values[3] = {now.tm_year % 100, now.tm_mon + 1, now.tm_mday};
    for (int value : values) {
        readTargetInt("date");
        h.setInt(&h.pushed_variable, value);
    }
    return RESULT_CONTINUE;
}

int ScriptParser::timeCommand()
{
    std::tm now = localNow();
    ScriptHandler& h = script_handler;
    // These fields need no adjustment; they go to the three arguments in this order.
    const int values[3] = {now.tm_hour, now.tm_min, now.tm_sec};
    for (int value : values) {
        h.readVariable();
        h.pushVariable();
        h.setInt(&h.pushed_variable, value);
    }
    return RESULT_CONTINUE;
}
