// The variable store, arrays, aliases, logs and the reader's own lifecycle.
#include "script/ScriptHandler.h"

#include "archive/BaseReader.h"
#include "script/FatalError.h"
#include "script/IntegerText.h"
#include "text/Encoding.h"

#include <cstring>

namespace {

// Returns a new[] copy that the caller must release with delete[], or null for null.
char* copyString(const char* s)
{
    if (!s) return nullptr;
    size_t n = std::strlen(s);
    char* copy = new char[n + 1];
    std::memcpy(copy, s, n + 1);
    return copy;
}

// Passes the result of copyString straight to the loop, so the name must not be null.
char* copyLower(const char* s)
{
    char* copy = copyString(s);
    for (char* c = copy; *c; c++)
        if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
    return copy;
}

}  // namespace

// Nulling text after the delete[] lets the record be reset again or given a new string without
// freeing the old one twice.
void ScriptHandler::VariableData::reset()
{
    value = 0;
    limited = false;
    upper = lower = 0;
    delete[] text;
    text = nullptr;
}

ScriptHandler::ScriptHandler()
{
    // errorAndExit prints string_buffer, so it has to be a terminated string before anything can
    // fail.
    string_buffer[0] = '\0';
    saved_string_buffer[0] = '\0';
    parse_buffer[0] = '\0';
    setKeyTable(nullptr);
    log_info[LABEL_LOG].file_name = "NScrllog.dat";
    log_info[FILE_LOG].file_name = "NScrflog.dat";
    reset();
}

ScriptHandler::~ScriptHandler()
{
    // reset() covers the variables, arrays, aliases and logs; the reader, labels and script text
    // outlive a reset and are freed only here.
    reset();
    delete archive_reader;
    freeLabels();
    delete[] script_text;
    delete[] handler_archive_path;
}

void ScriptHandler::reset()
{
    for (VariableData& v : variable_table) v.reset();
    // Each record's text is released before clear() drops the records that point to it.
    for (auto& entry : extra_variables) entry.second.reset();
    extra_variables.clear();
    freeArrays();
    freeAliases();
    resetLog(log_info[LABEL_LOG]);
    resetLog(log_info[FILE_LOG]);

    text_flag = true;
    end_flags = END_NONE;
    kidoku_flag = false;
    kidokuskip_flag = false;
    linepage_flag = false;
    textgosub_flag = false;
    delete[] clickstr_list;
    clickstr_list = nullptr;
    current_variable = VariableInfo();
    pushed_variable = VariableInfo();
}

void ScriptHandler::errorAndExit(const char* message)
{
    fatal::fail(stderr, " **** Script error, %s [%s] ***\n", message, string_buffer);
}

ScriptHandler::VariableData* ScriptHandler::getExtraVariable(int no)
{
    // Map nodes never move, so a record stays valid while others are made.
    return &extra_variables[no];
}

void ScriptHandler::setNumVariable(int no, int value)
{
    VariableData* v = getVariableData(no);
    // A limited variable clamps instead of failing: with limits 0 to 100, storing 150 leaves 100
    // and storing -5 leaves 0.
    if (v->limited) {
        if (value < v->lower) value = v->lower;
        else if (value > v->upper) value = v->upper;
    }
    v->value = value;
}

void ScriptHandler::setStrVariable(int no, const char* text)
{
    VariableData* v = getVariableData(no);
    // The copy is made before the old text is freed, so text may point into this variable's own
    // string. An empty string is stored as null, which readers must take as empty.
    char* copy = (text && text[0]) ? copyString(text) : nullptr;
    delete[] v->text;
    v->text = copy;
}

void ScriptHandler::setInt(VariableInfo* target, int value, int offset)
{
    if (target->type & VAR_INT) {
        // The sum is taken unsigned because signed overflow would be undefined; an out-of-range
        // result is left to getVariableData.
        int no = static_cast<int>(static_cast<unsigned>(target->var_no) + static_cast<unsigned>(offset));
        setNumVariable(no, value);
    }
    else if (target->type & VAR_ARRAY) {
        *arrayElement(target->var_no, target->array, offset) = value;
    }
    else {
        errorAndExit("setInt: no variables.");
    }
}

// Null means current_variable. A target that is neither a number nor an array reads as 0, whereas
// setInt stops with an error for it.
int ScriptHandler::getIntVariable(VariableInfo* info)
{
    if (!info) info = &current_variable;
    if (info->type & VAR_INT) return getVariableData(info->var_no)->value;
    if (info->type & VAR_ARRAY) return *arrayElement(info->var_no, info->array, 0);
    return 0;
}

// Returns the first match in declaration order, so if a number is declared twice the earlier array
// is the one used.
ScriptHandler::ArrayVariable* ScriptHandler::findArray(int no)
{
    for (ArrayVariable* a = array_list; a; a = a->next)
        if (a->no == no) return a;
    return nullptr;
}

int* ScriptHandler::arrayElement(int no, const ArrayVariable& ref, int offset)
{
    // During a syntax-only pass no array is looked up or changed. Every access shares one scratch
    // cell, zeroed each time, so a value written there does not last.
    if (syntax_only) {
        syntax_only_cell = 0;
        return &syntax_only_cell;
    }
    ArrayVariable* array = findArray(no);
    if (!array) errorAndExit("Array No. is not declared.");

    // Row-major index, last subscript fastest: in a 3 by 4 array, [1][2] gives 1 * 4 + 2 = 6.
    long long index = 0;
    for (int i = 0; i < array->num_dim; i++) {
        // Negative subscripts are as far outside the array as too large ones.
        if (ref.dim[i] < 0 || ref.dim[i] >= array->dim[i]) errorAndExit("dim[i] <= array.dim[i].");
        index = index * array->dim[i] + ref.dim[i];
    }
    // The offset moves along the last dimension only and may not spill into the next row. From
    // [1][2] with rows of 4, offset 1 reaches element 7 and offset 2 is an error.
    if (offset != 0) {
        long long last = array->num_dim > 0 ? ref.dim[array->num_dim - 1] : 0;
        long long count = array->num_dim > 0 ? array->dim[array->num_dim - 1] : 1;
        if (last + offset < 0 || last + offset >= count) errorAndExit("dim[i-1] <= array.dim[i-1] + offset.");
        index += offset;
    }
    return &array->data[static_cast<size_t>(index)];
}

void ScriptHandler::declareDim()
{
    current_pos = next_pos;
    char* p = next_pos;
    ArrayVariable declared;
    declared.no = parseArray(&p, declared);
    long long count = 1;
    for (int i = 0; i < declared.num_dim; i++) {
        // The script gives the highest subscript, so one is added to get the size: 2 and 3 declare
        // 3 by 4, or 12 elements. From here on dim holds sizes, which arrayElement's bounds checks
        // rely on.
        long long n = static_cast<long long>(declared.dim[i]) + 1;
        if (n <= 0) errorAndExit("dim: the array has no elements.");
        count *= n;
        // Tested after every factor, so that the product is stopped before further dimensions can
        // multiply it up.
        if (count > ARRAY_MAX_ELEMENTS) errorAndExit("dim: the array is too large.");
        declared.dim[i] = static_cast<int>(n);
    }
    ArrayVariable* array = new ArrayVariable(declared);
    array->data.assign(static_cast<size_t>(count), 0);
    if (last_array) last_array->next = array;
    else array_list = array;
    last_array = array;
    next_pos = p;
}

void ScriptHandler::freeArrays()
{
    while (array_list) {
        ArrayVariable* next = array_list->next;
        delete array_list;
        array_list = next;
    }
    last_array = nullptr;
}

void ScriptHandler::addNumAlias(const char* name, int value)
{
    Alias* alias = new Alias();
    alias->name = copyLower(name);
    alias->num = value;
    if (last_num_alias) last_num_alias->next = alias;
    else num_alias_list = alias;
    last_num_alias = alias;
}

void ScriptHandler::addStrAlias(const char* name, const char* str)
{
    Alias* alias = new Alias();
    alias->name = copyLower(name);
    // Null becomes an empty string, so a string alias always has text.
    alias->str = copyString(str ? str : "");
    if (last_string_alias) last_string_alias->next = alias;
    else string_alias_list = alias;
    last_string_alias = alias;
}

void ScriptHandler::freeAliases()
{
    for (Alias** list : {&num_alias_list, &string_alias_list}) {
        while (*list) {
            Alias* next = (*list)->next;
            delete[] (*list)->name;
            delete[] (*list)->str;
            delete *list;
            *list = next;
        }
    }
    last_num_alias = last_string_alias = nullptr;
}

// Writes two bytes per character plus a terminator and returns the byte count without it. For a
// width of 0 or more, out needs room for twice the capped width plus one.
int ScriptHandler::getStringFromInteger(char* out, int value, int width, bool zero_pad)
{
    const Encoding& encoding = Encoding::current();
    if (width < 0) return fullWidthNumber(out, value, encoding);
    const char* const digits = encoding.fullWidthDigit(0);
    const char* const minus = encoding.fullWidthMinus();
    const char* const space = encoding.fullWidthSpace();

    // |INT_MIN| does not fit an int.
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    int d = 1;
    for (unsigned m = magnitude; m >= 10; m /= 10) d++;
    int s = value < 0 ? 1 : 0;

    if (width < 0) width = s + d;
    if (width > MAX_INTEGER_TEXT_WIDTH) width = MAX_INTEGER_TEXT_WIDTH;
    if (width < s + d) {
        // A number too wide for its field loses its low digits: 12345 in width 3 becomes 123, and
        // -123 becomes -12.
        for (int i = width; i < s + d; i++) magnitude /= 10;
        d = width - s;
        if (d < 0) d = 0;
    }

    char* o = out;
    for (int i = s + d; i < width; i++) {
        const char* pad = zero_pad ? digits : space;
        *o++ = pad[0];
        *o++ = pad[1];
    }
    int written = static_cast<int>(o - out) / 2;
    // At width 0 there is no room even for the sign, so it is dropped.
    if (s && written < width) {
        *o++ = minus[0];
        *o++ = minus[1];
    }
    // Digits come out lowest first, so they are placed from the right; digits is indexed as a run
    // of two-byte characters from 0 to 9.
    for (int i = d - 1; i >= 0; i--) {
        unsigned digit = magnitude % 10;
        magnitude /= 10;
        o[i * 2] = digits[digit * 2];
        o[i * 2 + 1] = digits[digit * 2 + 1];
    }
    o += d * 2;
    *o = '\0';
    return static_cast<int>(o - out);
}

// Names are compared in upper case with backslashes, so "bgm/a.ogg" and "BGM\A.OGG" share an
// entry. Only the first MAX_LOG_NAME characters count, so longer names that agree that far share
// one too. Without add, an unknown name gives null.
ScriptHandler::LogInfo::Entry* ScriptHandler::findAndAddLog(LogInfo& log, const char* name, bool add)
{
    std::string normal;
    for (const char* c = name; *c && normal.size() < static_cast<size_t>(MAX_LOG_NAME); c++) {
        char ch = *c;
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        else if (ch == '/') ch = '\\';
        normal += ch;
    }
    auto it = log.index.find(normal);
    if (it != log.index.end()) return it->second;
    if (!add) return nullptr;

    LogInfo::Entry* entry = new LogInfo::Entry();
    entry->name = copyString(normal.c_str());
    // last points at root while the log is empty, so the first entry is linked like any other. The
    // list keeps the order of adding and index serves the lookup; both must be updated together.
    log.last->next = entry;
    log.last = entry;
    log.count++;
    log.index.emplace(normal, entry);
    return entry;
}

void ScriptHandler::resetLog(LogInfo& log)
{
    LogInfo::Entry* e = log.root.next;
    while (e) {
        LogInfo::Entry* next = e->next;
        delete[] e->name;
        delete e;
        e = next;
    }
    log.root.next = nullptr;
    log.last = &log.root;
    log.count = 0;
    // The index holds pointers to the entries just deleted, so it must be emptied with the list.
    log.index.clear();
}
