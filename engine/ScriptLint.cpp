/*
 * Checks a script without playing it. The engine's own reader opens the script and is then put in
 * syntax-only mode, and the text is walked twice: the first walk gathers what may be used before
 * it is defined (user commands, aliases, archives, the end of the define section), the second
 * reports findings. A fault travels as an exception, thrown by the reader's fatal handler or by
 * fail(), and is caught per statement, so the walk goes on at that line's end. The second walk
 * also notes which label jumps to or runs into which, and from this finish() works out the labels
 * that are never reached. Findings are sorted by script line and printed by runLint(), whose
 * return value tells whether the script passed.
 */
#include "engine/ScriptLint.h"

#include "archive/NsaReader.h"
#include "archive/SarReader.h"
#include "engine/LintCommandTable.h"
#include "engine/MorvaneLabel.h"
#include "script/FatalError.h"
#include "text/Encoding.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

inline bool isBlank(char c) { return c == ' ' || c == '\t'; }
inline bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isNameChar(char c) { return isAlpha(c) || isDigit(c) || c == '_'; }
inline bool isLead(char c) { return Encoding::current().isLeadByte(static_cast<unsigned char>(c)); }
inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
inline bool endsStatement(char c) { return c == '\n' || c == ':' || c == ';' || c == '\0'; }

// Stops at a line feed as well as at the final NUL, so callers can test the result for the end of
// the line.
const char* skipBlanks(const char* p)
{
    while (isBlank(*p)) p++;
    return p;
}

// A reader that meets a fault ends the program through fatal::fail; here it
// throws instead, and the message it would have printed is kept.
struct ReaderStop {};
// The exception leaves the reader in the middle of its work; run() catches it while the script
// loads and walk() while a statement is read.
void throwingHandler(int) { throw ReaderStop{}; }

// The reason inside the engine's two error forms (" **** Script error, %s
// [%s] ***" and " *** Parse error at %s:%d [%s] ***") or the message itself.
std::string readerReason(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    // Example: " **** Script error, no label [*abc] ***" gives "no label". The last " [" is
    // searched for, so a bracket inside the reason itself does not cut it short.
    const std::string script_error = "**** Script error, ";
    size_t at = text.find(script_error);
    if (at != std::string::npos) {
        size_t begin = at + script_error.size();
        size_t end = text.rfind(" [");
        return text.substr(begin, end == std::string::npos || end < begin ? std::string::npos : end - begin);
    }
    // In this form the reason stands between the brackets: " *** Parse error at a.txt:12 [bad
    // value] ***" gives "bad value".
    if (text.find("*** Parse error at ") != std::string::npos) {
        size_t begin = text.find('[');
        size_t end = text.find(']', begin);
        if (begin != std::string::npos && end != std::string::npos) return text.substr(begin + 1, end - begin - 1);
    }
    size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? text : text.substr(first);
}

// Commands the walk reads in a way of its own.
enum Special {
    PLAIN,
    IF,
    FOR,
    NEXT,
    SKIP,
    CSEL,
    DEFSUB,
    NUMALIAS,
    STRALIAS,
    NSADIR,
    NSA,
    ARC,
    GLOBALON,
    GAME,
};

// PLAIN is the answer for any name without a row. Four archive commands share NSA; collect() tells
// them apart by their name again.
int specialOf(const std::string& name)
{
    static const std::pair<const char*, Special> SPECIALS[] = {
        {"if", IF},         {"notif", IF},      {"for", FOR},       {"next", NEXT},     {"skip", SKIP},
        {"csel", CSEL},     {"defsub", DEFSUB}, {"numalias", NUMALIAS}, {"stralias", STRALIAS},
        {"nsadir", NSADIR}, {"nsa", NSA},       {"sar", NSA},       {"ns2", NSA},       {"ns3", NSA},
        {"arc", ARC},       {"globalon", GLOBALON}, {"game", GAME},
    };
    for (const auto& s : SPECIALS)
        if (name == s.first) return s.second;
    return PLAIN;
}

}  // namespace

std::string ScriptLint::Finding::format() const
{
    return file + ":" + std::to_string(line) + (error ? ": error: " : ": warning: ") + message;
}

// Builds the command table from the engine's own tables, so a command the engine learns is known
// here too. A row without a method ends each table. A name found in several tables keeps its first
// entry, which loses nothing, as the entry depends on the name alone.
ScriptLint::ScriptLint(MorvaneLabel& engine, Options options)
    : engine_(engine), h_(engine.script_handler), options_(options), tag_reader_(new AnimationInfo())
{
    auto add = [this](const char* name) {
        CommandInfo info;
        info.arguments = lint::findArguments(name);
        info.define_only = lint::isDefineOnly(name);
        info.game_only = lint::isGameOnly(name);
        info.ends_flow = lint::endsFlow(name);
        info.special = specialOf(name);
        commands_.emplace(name, info);
    };
    for (const ScriptParser::FuncLUT* row = ScriptParser::func_lut; row->method; row++) add(row->command);
    for (int t = 0; MorvaneLabel::engine_command_tables[t]; t++)
        for (const MorvaneLabel::FuncLUT* row = MorvaneLabel::engine_command_tables[t]; row->method; row++)
            add(row->command);
}

ScriptLint::~ScriptLint() { delete tag_reader_; }

int ScriptLint::errorCount() const
{
    return static_cast<int>(std::count_if(findings_.begin(), findings_.end(), [](const Finding& f) { return f.error; }));
}

int ScriptLint::warningCount() const { return static_cast<int>(findings_.size()) - errorCount(); }

// Returns false only when the script can't be loaded; the reason then goes to stderr and there are
// no findings. The three fatal hooks are process-wide settings put in place for the run, so every
// way out has to pass the lines at the end that restore them.
bool ScriptLint::run()
{
    fatal::Handler previous_handler = fatal::setHandler(throwingHandler);
    std::string* previous_sink = fatal::setMessageSink(&reader_message_);
    // A reader's stop is a finding here, never a reason to write anything.
    fatal::Saver previous_saver = fatal::setSaver(nullptr);
    bool loaded = false;
    try {
        // The key table has to be in place before open() reads the script.
        if (engine_.key_exe_file) {
            engine_.createKeyTable(engine_.key_exe_file);
            h_.setKeyTable(engine_.key_table_data);
        }
        loaded = engine_.open() == 0;
    }
    catch (const ReaderStop&) {
        std::fprintf(stderr, "%s\n", readerReason(reader_message_).c_str());
    }
    if (loaded) {
        h_.setSyntaxOnly(true);
        for (const ScriptPart& part : h_.getScriptParts())
            parts_.push_back({part.file_name, h_.script_text + part.offset, 0});
        // Starts the cursor that lineOf() keeps; it must be set before the first lineOf() call
        // below.
        line_pos_ = h_.script_text;
        line_no_ = 0;
        for (Part& part : parts_) part.first_line = lineOf(part.start);
        total_lines_ = lineOf(h_.getScriptEnd());
        // The last entry of the label table is not taken as a label.
        for (size_t i = 0; i + 1 < h_.label_table.size(); i++) {
            const LabelEntry& label = h_.label_table[i];
            // Two ways to find a label: by the address of its header, for walk(), and by its name,
            // for jumps. emplace keeps the first of two equal names, so a jump to a doubled name
            // counts for the first label.
            label_at_.emplace(label.header, static_cast<int>(i));
            label_index_.emplace(label.name, static_cast<int>(i));
            if (std::strcmp(label.name, "define") == 0 && !define_begin_) define_begin_ = label.header;
        }

        // COLLECT must come first: a line may use a user command or an alias that is defined
        // further down, and the section checks need to know where the define section ends.
        walk(COLLECT);
        walk(CHECK);
        finish();
        // finish() adds its findings after those of the walk, so sorting puts them in their place;
        // findings on one line stay in the order they were reported.
        std::stable_sort(findings_.begin(), findings_.end(),
                         [](const Finding& a, const Finding& b) { return a.script_line < b.script_line; });
        h_.setSyntaxOnly(false);
    }
    fatal::setSaver(previous_saver);
    fatal::setMessageSink(previous_sink);
    fatal::setHandler(previous_handler);
    return loaded;
}

// Goes over the whole script once. What belongs to one walk is reset here, while the collected
// commands, aliases and section borders stay for the second.
void ScriptLint::walk(Pass pass)
{
    pass_ = pass;
    // falls_into_[i] tells that the script can run from the lines above into label i; jumps_[i]
    // lists the labels named between label i and the next one.
    falls_into_.assign(h_.label_table.size(), false);
    jumps_.assign(h_.label_table.size(), std::vector<int>());
    current_label_ = -1;
    open_fors_.clear();
    flow_ended_ = false;
    conditional_line_ = false;
    h_.setCurrent(h_.script_text);
    char* end = h_.getScriptEnd();
    while (h_.getNext() < end && *h_.getNext() != '\0') {
        char* at = h_.getNext();
        command_.clear();
        // Set before the token is read, so that a reader stopping on that very token still gives a
        // finding at the right place.
        statement_ = skipBlanks(at);
        try {
            statement();
        }
        catch (const ReaderStop&) {
            // The reader may have stopped anywhere in the statement. Going on from the end of the
            // line gives a known position, at the price that later commands on the same line are
            // not checked.
            std::string reason = readerReason(reader_message_);
            report(statement_, true, command_.empty() ? reason : command_ + ": " + reason);
            skipRestOfLine(statement_);
        }
        catch (const Abort& abort) {
            report(statement_, true, command_.empty() ? abort.message : command_ + ": " + abort.message);
            skipRestOfLine(statement_);
        }
        // Nothing read (a NUL inside the script): step over it.
        if (h_.getNext() == at) h_.setCurrent(at + 1);
    }
}

// Reads one token and hands it on. A line feed ends the reach of an `if` but leaves flow_ended_
// alone, so empty lines between a `goto` and the next label do not make the label look run into.
void ScriptLint::statement()
{
    h_.readToken();
    const char* token = h_.getStringBuffer();
    const char* start = skipBlanks(h_.getCurrent());
    statement_ = start;
    if (h_.isText()) {
        text(start);
        return;
    }
    switch (token[0]) {
    case '\0':
    case ';':
    case ':':
    case '~': return;
    case '\n': conditional_line_ = false; return;
    case '*': {
        auto it = label_at_.find(start);
        if (it != label_at_.end()) {
            // Has to be read before flow_ended_ is reset below. The first label has no label
            // before it that could run into it.
            if (it->second > 0) falls_into_[static_cast<size_t>(it->second)] = !flow_ended_;
            current_label_ = it->second;
        }
        flow_ended_ = false;
        return;
    }
    default: command(start); return;
    }
}

// Displayed text lets the script run on, so it clears flow_ended_; the text itself is only
// examined in the second pass.
void ScriptLint::text(const char* start)
{
    flow_ended_ = false;
    if (pass_ != CHECK) return;
    const char* end = h_.getNext();
    if (inDefineSection(start)) report(start, true, "text cannot be displayed in the define section");
    checkGlobals(start, end);
    if (options_.english_text) return;
    // A '/' ends a line that goes on in the next one; inside a ruby group
    // "(body/reading)" it parts the two.
    int ruby_depth = 0;
    for (const char* p = start; p < end && *p != '\n'; p++) {
        // A two-byte character is passed as a pair, so its second byte is not judged as a
        // character of its own; the test on p[1] keeps the step from passing the line end.
        if (isLead(*p)) {
            if (p[1] != '\0' && p[1] != '\n') p++;
            continue;
        }
        if (*p == '(') ruby_depth++;
        else if (*p == ')' && ruby_depth > 0) ruby_depth--;
        else if (*p == '/' && ruby_depth == 0) {
            // "abc/" followed by blanks is accepted, "abc/def" is not. Only the first such '/' of
            // a text is reported.
            const char* q = skipBlanks(p + 1);
            if (*q != '\n' && *q != '\0') {
                report(p, true, "'/' in text is not at the line end (it joins lines only there)");
                return;
            }
        }
    }
}

void ScriptLint::command(const char* start)
{
    const std::string token = h_.getStringBuffer();
    const bool underscore = token[0] == '_';
    // A leading '_' asks for the built-in command even where a user command has the same name;
    // without it the user command wins.
    const std::string name = underscore ? token.substr(1) : token;
    command_ = name;
    const bool user = !underscore && user_commands_.count(name) > 0;
    auto known = commands_.find(name);

    // The first pass is silent here, since a `defsub` further down may still define the word. How
    // to read the arguments of an unknown word is not known, so the rest of the line is left out.
    if (!user && known == commands_.end()) {
        if (pass_ == CHECK) {
            if (looksLikeProse(start))
                report(start, false, "the line starts with an ASCII letter and names no command: likely text that "
                                     "will never be shown");
            else
                report(start, true, name + ": unknown command");
        }
        command_.clear();
        skipRestOfLine(start);
        return;
    }

    // A user command gets an empty CommandInfo, so the section rules of a built-in with the same
    // name are not applied to it.
    const CommandInfo info = user ? CommandInfo() : known->second;
    if (pass_ == CHECK) {
        const bool in_define = inDefineSection(start);
        if (!in_define && info.define_only) report(start, true, name + ": not in the define section");
        if (in_define && info.game_only) report(start, true, name + ": only in the game section, not in *define");
    }

    // Conditions, `for`, `next` and `skip` are read in both passes, because a command the first
    // pass must collect can follow them on the same line.
    if (user) arguments(nullptr);
    else if (info.special == IF) condition();
    else if (info.special == FOR) forClause();
    else if (info.special == NEXT) {
        if (!open_fors_.empty()) open_fors_.pop_back();
        arguments(nullptr);
    }
    else if (info.special == SKIP) {
        const int here = lineOf(start);
        char* p = const_cast<char*>(skipBlanks(h_.getNext()));
        // Only a number written out can be judged; the type test also rules out what the reader
        // did not take as a constant.
        const bool literal = *p == '-' || isDigit(*p);
        int n = h_.readInt();
        if (pass_ == CHECK && literal && (h_.current_variable.type & ScriptHandler::VAR_CONST)) {
            long long target = static_cast<long long>(here) + n;
            if (target < 0 || target >= total_lines_)
                report(start, true, "skip: " + std::to_string(n) + " lines lead " +
                                        (target < 0 ? "before the start" : "past the end") + " of the script");
        }
    }
    else if (pass_ == COLLECT) {
        collect(name, info.special);
    }
    else {
        arguments(info.arguments);
    }

    if (info.special == CSEL) {
        // A custom choice screen is the script's own label.
        argument_at_ = start;
        // Records a jump to *customsel, so the label counts as reached, and reports an error at
        // the command when there is no such label.
        checkLabel("*customsel", true);
    }
    if (pass_ == CHECK) checkGlobals(start, h_.getNext());
    // A `goto` behind an `if` on the same line may not be carried out, so the script can still run
    // on into the next label; only an unconditional one ends the flow.
    flow_ended_ = !conditional_line_ && info.ends_flow;
    if (info.special == IF) conditional_line_ = true;
}

// The first pass reads what later lines rely on wherever it stands: user
// commands, aliases, the archives, where the define section ends.
void ScriptLint::collect(const std::string& name, int special)
{
    if (special == DEFSUB) {
        // The label with the same name is where the user command's code begins. Nothing has to
        // jump to it, so finish() takes it as a starting point.
        user_commands_.insert(h_.readLabel());
        auto it = label_index_.find(h_.getStringBuffer());
        if (it != label_index_.end()) user_command_labels_.push_back(it->second);
    }
    else if (special == NUMALIAS) {
        // The name is kept in a string of its own because reading the value uses the reader again.
        std::string alias = h_.readLabel();
        h_.addNumAlias(alias.c_str(), h_.readInt());
        num_aliases_.insert(alias);
    }
    else if (special == STRALIAS) {
        std::string alias = h_.readLabel();
        h_.addStrAlias(alias.c_str(), h_.readStr());
        str_aliases_.insert(alias);
    }
    else if (special == NSADIR) {
        std::string dir = h_.readStr();
        ScriptParser::setStr(&engine_.nsa_dir, (dir + "\\").c_str());
    }
    else if (special == NSA) {
        // Each of these commands replaces the archive reader, which the script handler holds and
        // which is deleted first. `nsa` and `sar` both open as the plain NSA type.
        int type = name == "ns2" ? BaseReader::ARCHIVE_NS2 : name == "ns3" ? BaseReader::ARCHIVE_NS3 : BaseReader::ARCHIVE_NSA;
        delete h_.archive_reader;
        h_.archive_reader = new NsaReader(engine_.archive_path, engine_.key_table_data);
        h_.archive_reader->open(engine_.nsa_dir ? engine_.nsa_dir : "", type);
        file_cache_.clear();
    }
    else if (special == ARC) {
        std::string archive = h_.readStr();
        // Keeps what stands before a '|': "voice.sar|x" gives "voice.sar", and a name without '|'
        // stays whole.
        archive = archive.substr(0, archive.find('|'));
        BaseReader*& reader = h_.archive_reader;
        // Only the "direct" reader is exchanged for a SAR one. Further `arc` lines add to that
        // same reader, and with another kind of reader in place the line changes nothing.
        if (std::strcmp(reader->getArchiveName(), "direct") == 0) {
            delete reader;
            reader = new SarReader(engine_.archive_path, engine_.key_table_data);
        }
        if (std::strcmp(reader->getArchiveName(), "sar") == 0) reader->open(archive.c_str());
        file_cache_.clear();
    }
    else if (special == GLOBALON) {
        globalon_ = true;
    }
    else if (special == GAME) {
        // Only the first `game` after *define ends the section; later ones find define_end_
        // already set.
        if (define_begin_ && !define_end_ && statement_ > define_begin_) define_end_ = statement_;
    }
    else {
        // Nothing else matters yet; what its arguments name is checked in
        // the second pass.
        h_.skipToken();
        return;
    }
    arguments(nullptr);
}

// Reads arguments until the statement ends or a word without a comma before it begins the next
// command. Without a row each argument is of kind ANY, so its syntax is read but the files and
// labels named in strings are not checked.
void ScriptLint::arguments(const lint::CommandArguments* row)
{
    bool comma = false;
    for (int index = 0;; index++) {
        char* p = const_cast<char*>(skipBlanks(h_.getNext()));
        if (endsStatement(*p)) {
            if (*p != '\n' || !row || !row->continues_on_next_line) return;
            // A choice list goes on after a comma at the line end or before
            // one at the start of the next line; empty lines are passed.
            char* q = const_cast<char*>(skipBlanks(p + 1));
            const bool leading = *q == ',';
            if (!comma && !leading) return;
            if (comma && leading) fail("double comma");
            if (leading) q = const_cast<char*>(skipBlanks(q + 1));
            h_.setCurrent(q);
            // The comma may have stood on either side of the line break; from here on it counts as
            // read, so the next item is not taken for one with a missing comma.
            comma = true;
            // Undoes the loop's index++, as no argument was read: at index 2 the next item on the
            // new line is again argument 2.
            index--;
            continue;
        }
        // In `mov %0,1 mov %1,2` the second `mov` follows without a comma and ends the list. A
        // digit or a quote in that place can't start a command, so there a comma must be missing.
        if (index > 0 && !comma) {
            // A word here is the next command on the line.
            if (isAlpha(*p) || *p == '_') return;
            fail("a comma is missing before argument " + std::to_string(index + 1));
        }
        argument(row ? row->kindAt(index) : lint::ANY);
        comma = (h_.getEndStatus() & ScriptHandler::END_COMMA) != 0;
    }
}

// Tells the argument's form by its first character and lets the matching reader function consume
// it. The value is checked only when it is fixed in the script.
void ScriptLint::argument(char kind)
{
    const char* p = skipBlanks(h_.getNext());
    // checkLabel() and checkResource() run after the argument has been read, so the place for
    // their findings is kept here.
    argument_at_ = p;
    const char c = *p;
    if (c == '"') {
        const char* q = p + 1;
        while (*q != '"' && *q != '\n' && *q != '\0') q += (isLead(*q) && q[1] != '\0' && q[1] != '\n') ? 2 : 1;
        if (*q != '"') fail("unterminated string");
        // A '+' after the closing quote joins more to the string at run time, so this part alone
        // names no file or label.
        const bool fixed = *skipBlanks(q + 1) != '+';
        std::string value = h_.readStr();
        if (kind == lint::LABEL) checkLabel(value, fixed);
        else if (fixed && kind != lint::ANY) checkResource(kind, value);
    }
    else if (c == '$' || c == '#') {
        h_.readStr();
        // The target is known only while the game runs, so finish() can no longer tell which
        // labels are unused.
        if (kind == lint::LABEL) dynamic_jump_ = true;
    }
    else if (c == '*') {
        checkLabel(h_.readStr(), true);
    }
    else if (c == '(') {
        if (kind == lint::ANY) h_.readInt();
        else h_.readStr();
        if (kind == lint::LABEL) dynamic_jump_ = true;
    }
    else if (c == '%' || c == '?' || c == '-' || isDigit(c)) {
        h_.readInt();
    }
    else if ((c == 'i' || c == 's') && (p[1] == '%' || p[1] == '$' || p[1] == '?')) {
        h_.readVariable();
    }
    else if (isAlpha(c) || c == '_') {
        // Lowered, because the alias names are looked up in lower case.
        std::string word;
        for (const char* q = p; isNameChar(*q); q++) word += lower(*q);
        if (num_aliases_.count(word)) {
            h_.readInt();
        }
        else if (str_aliases_.count(word)) {
            const bool fixed = *skipBlanks(p + word.size()) != '+';
            std::string value = h_.readStr();
            if (kind == lint::LABEL) checkLabel(value, fixed);
            else if (fixed && kind != lint::ANY) checkResource(kind, value);
        }
        else {
            // A bare word: `white`, `off`, a system call name...
            h_.readLabel();
        }
    }
    else {
        fail(std::string("unexpected character '") + c + "' in the arguments");
    }
}

// Reads conditions joined by '&' or '&&' and leaves the reader at the first command behind them,
// which walk() then takes as a statement of its own.
void ScriptLint::condition()
{
    while (true) {
        if (h_.compareString("fchk")) {
            h_.readLabel();
            h_.readStr();
        }
        else if (h_.compareString("lchk")) {
            h_.readLabel();
            h_.readStr();
        }
        else {
            char* left = h_.getNext();
            const char* p = skipBlanks(left);
            if (*p == '"' || *p == '$') h_.readStr();
            else h_.readInt();
            char* q = const_cast<char*>(skipBlanks(h_.getNext()));
            int length = 0;
            // The two-character operators are tried first; otherwise ">=" would be taken as ">"
            // and the "=" left for the right-hand value. A lone '!' is no operator and gives
            // length 0.
            if ((q[0] == '>' || q[0] == '<' || q[0] == '=' || q[0] == '!') && q[1] == '=') length = 2;
            else if (q[0] == '<' && q[1] == '>') length = 2;
            else if (q[0] == '<' || q[0] == '>' || q[0] == '=') length = 1;
            if (length == 0) fail("no comparison operator in the condition (it is never true)");
            h_.setCurrent(q + length);
            const char* right = skipBlanks(h_.getNext());
            if (*right == '"' || *right == '$') h_.readStr();
            else h_.readInt();
        }
        char* q = const_cast<char*>(skipBlanks(h_.getNext()));
        if (*q != '&') return;
        while (*q == '&') q++;
        h_.setCurrent(q);
    }
}

void ScriptLint::forClause()
{
    const char* start = statement_;
    h_.readInt();
    // Reading the value leaves its kind in current_variable; the loop counter must be a plain
    // integer variable, not a constant or an array element.
    if (h_.current_variable.type != ScriptHandler::VAR_INT) fail("no integer variable.");
    if (!h_.compareString("=")) fail("no =");
    h_.setCurrent(h_.getNext() + 1);
    h_.readInt();
    if (!h_.compareString("to")) fail("no to");
    h_.readLabel();
    h_.readInt();
    if (h_.compareString("step")) {
        h_.readLabel();
        h_.readInt();
    }
    // Pushed only once the whole clause has been read, so a `for` already reported as faulty is
    // not also reported as lacking its `next`.
    open_fors_.push_back(start);
}

void ScriptLint::checkLabel(const std::string& value, bool fixed)
{
    if (!fixed) {
        dynamic_jump_ = true;
        return;
    }
    // A value without the leading '*' is passed over without a finding.
    if (value.empty() || value[0] != '*') return;
    std::string name = value.substr(1);
    for (char& ch : name) ch = lower(ch);
    if (pass_ != CHECK) return;
    auto it = label_index_.find(name);
    if (it == label_index_.end()) report(argument_at_, true, command_ + ": no label *" + name);
    else if (current_label_ >= 0) jumps_[static_cast<size_t>(current_label_)].push_back(it->second);
}

void ScriptLint::checkResource(char kind, const std::string& value)
{
    if (pass_ != CHECK || value.empty()) return;
    std::vector<std::string> files;
    if (kind == lint::SOUND) {
        if (value[0] == '*') return;  // a CD track
        files.push_back(value);
    }
    else if (kind == lint::PICTURE) {
        files.push_back(value);
    }
    else {
        if (kind == lint::BACKGROUND) {
            std::string word = value;
            for (char& ch : word) ch = lower(ch);
            if (word == "white" || word == "black" || word[0] == '#') return;
        }
        // The engine's own parser splits the image string into its tag and file names, so the
        // files looked for are the ones the engine would load. The one tag_reader_ is filled anew
        // for each string.
        tag_reader_->setImageName(value.c_str());
        engine_.parseTaggedString(tag_reader_);
        if (tag_reader_->transparency_mode == AnimationInfo::TRANSPARENCY_TEXT) return;
        if (tag_reader_->source_name && tag_reader_->source_name[0]) files.push_back(tag_reader_->source_name);
        if (tag_reader_->transparency_mode == AnimationInfo::TRANSPARENCY_MASK_IMAGE && tag_reader_->mask_name &&
            tag_reader_->mask_name[0])
            files.push_back(tag_reader_->mask_name);
    }
    for (const std::string& file : files)
        if (!fileExists(file))
            report(argument_at_, false, command_ + ": file " + file + " not found (loose files and archives)");
}

// An empty file counts as missing, as does any file while there is no archive reader. Answers are
// cached by name until collect() changes the archives.
bool ScriptLint::fileExists(const std::string& name)
{
    auto it = file_cache_.find(name);
    if (it != file_cache_.end()) return it->second;
    bool found = h_.archive_reader && h_.archive_reader->getFileLength(name.c_str()) > 0;
    file_cache_.emplace(name, found);
    return found;
}

// Variables from the global border on keep their values across runs only
// when the define section says `globalon`.
void ScriptLint::checkGlobals(const char* from, const char* to)
{
    if (globalon_) return;
    bool quoted = false;
    for (const char* p = from; p < to && *p != '\0'; p++) {
        if (isLead(*p)) {
            if (p + 1 < to) p++;
            continue;
        }
        // A sigil between double quotes is plain string content and names no variable.
        if (*p == '"') quoted = !quoted;
        if (quoted || (*p != '%' && *p != '$')) continue;
        const char sigil = *p;
        const char* q = p + 1;
        long long no = -1;
        if (isDigit(*q)) {
            // Stops adding digits once the number reaches 2^40, so a very long one can't overflow;
            // the range test below then drops it.
            no = 0;
            while (isDigit(*q) && no < (1LL << 40)) no = no * 10 + (*q++ - '0');
        }
        else if (isAlpha(*q) || *q == '_') {
            std::string word;
            while (isNameChar(*q)) word += lower(*q++);
            if (!num_aliases_.count(word)) continue;
            // The list is gone through to its end, so of several aliases with one name the last
            // entry counts.
            for (ScriptHandler::Alias* a = h_.num_alias_list; a; a = a->next)
                if (word == a->name) no = a->num;
        }
        if (no < h_.global_border || no >= (1LL << 31)) continue;
        // Makes one key of number and sigil, so each variable is reported once: %200 gives 400 and
        // $200 gives 401.
        const long long key = no * 2 + (sigil == '$');
        if (!reported_globals_.insert(key).second) continue;
        report(p, false, std::string("variable ") + sigil + std::to_string(no) + " is at or above the global border " +
                             std::to_string(h_.global_border) + ", but no globalon keeps it");
    }
}

// Needs the state the second walk left behind: the loops still open, the jumps and the runs
// between labels.
void ScriptLint::finish()
{
    for (const char* pos : open_fors_) report(pos, false, "for without next");
    if (dynamic_jump_) return;  // a label named at run time may be any of them
    // From where the engine starts and what user commands call, along the
    // jumps, calls and hooks each label's lines name and the runs from one
    // label into the next.
    const size_t count = h_.label_table.size() - 1;
    std::vector<bool> reached(count, false);
    std::vector<int> todo = user_command_labels_;
    for (const char* entry : {"define", "start"}) {
        auto it = label_index_.find(entry);
        if (it != label_index_.end()) todo.push_back(it->second);
    }
    while (!todo.empty()) {
        const size_t i = static_cast<size_t>(todo.back());
        todo.pop_back();
        // A label can be put on the list several times; this test lets it be worked through once,
        // so labels that jump to each other do not keep the loop going.
        if (reached[i]) continue;
        reached[i] = true;
        todo.insert(todo.end(), jumps_[i].begin(), jumps_[i].end());
        // Example: *start jumps to *a and *a runs into *b, so all three are reached; a *c after a
        // `goto` in *b is not, unless some reached label names it.
        if (i + 1 < count && falls_into_[i + 1]) todo.push_back(static_cast<int>(i + 1));
    }
    for (size_t i = 0; i < count; i++)
        if (!reached[i]) report(h_.label_table[i].header, false, std::string("label *") + h_.label_table[i].name + " is never reached");
}

// Without a *define label no place is inside; without a `game` the section goes on to the end of
// the script. The `game` command itself still belongs to it.
bool ScriptLint::inDefineSection(const char* pos) const
{
    return define_begin_ && pos >= define_begin_ && (!define_end_ || pos <= define_end_);
}

// An unknown word with more words behind it, or a capitalised one, is more
// likely a line of English than a misspelt command.
bool ScriptLint::looksLikeProse(const char* start) const
{
    if (*start >= 'A' && *start <= 'Z') return true;
    int words = 0;
    const char* p = start;
    while (isNameChar(*p)) p++;
    while (*p != '\n' && *p != '\0') {
        if (isBlank(*p)) {
            p = skipBlanks(p);
            if (isAlpha(*p)) words++;
            continue;
        }
        p++;
    }
    // The first word is not counted: "the cat sat" gives 2 and is prose, "foo bar" gives 1 and
    // "movv %0,1" gives 0, so both are unknown commands.
    return words >= 2;
}

// Counts lines from 0 by the line feeds before pos. The cursor goes on from the last place asked
// for, which keeps a forward walk cheap; a place further back starts again from the top.
int ScriptLint::lineOf(const char* pos)
{
    if (pos < line_pos_) {
        line_pos_ = h_.script_text;
        line_no_ = 0;
    }
    const char* end = h_.getScriptEnd();
    if (pos > end) pos = end;
    while (line_pos_ < pos) {
        const void* lf = std::memchr(line_pos_, '\n', static_cast<size_t>(pos - line_pos_));
        if (!lf) {
            line_pos_ = pos;
            break;
        }
        line_no_++;
        line_pos_ = static_cast<const char*>(lf) + 1;
    }
    return line_no_;
}

// Silent outside the second pass, so a fault both passes run into is reported once.
void ScriptLint::report(const char* pos, bool error, const std::string& message)
{
    if (pass_ != CHECK) return;
    const int line = lineOf(pos);
    Finding f;
    f.script_line = line;
    f.error = error;
    f.message = message;
    f.line = line + 1;
    for (const Part& part : parts_) {
        if (part.first_line > line) break;
        f.file = part.file;
        f.line = line - part.first_line + 1;
    }
    findings_.push_back(f);
}

void ScriptLint::fail(const std::string& message) { throw Abort{message}; }

// Leaves the reader on the line feed, not behind it, or at the script's end when no line feed
// follows. The reach of an `if` is ended here as well.
void ScriptLint::skipRestOfLine(const char* from)
{
    const char* end = h_.getScriptEnd();
    const void* lf = std::memchr(from, '\n', static_cast<size_t>(end - std::min(from, end)));
    h_.setCurrent(const_cast<char*>(lf ? static_cast<const char*>(lf) : end));
    conditional_line_ = false;
}

// Returns 0 when the script passes and 1 when it can't be loaded, has an error or, with strict,
// has so much as a warning. Findings go to stdout.
int runLint(MorvaneLabel& engine, const ScriptLint::Options& options, bool strict)
{
    ScriptLint lint(engine, options);
    if (!lint.run()) return 1;
    for (const ScriptLint::Finding& f : lint.findings()) std::printf("%s\n", f.format().c_str());
    std::fflush(stdout);
    if (lint.errorCount() > 0) return 1;
    if (strict && lint.warningCount() > 0) return 1;
    return 0;
}
