// The interaction and service commands: click cursors, status queries, the
// window caption, jumps to `~` marks and through a label table, string
// splitting, random numbers, and the two text files that stand in for the
// system registry and for plug-in libraries.
#include "engine/MorvaneLabel.h"

#include "archive/BaseReader.h"
#include "platform/Presenter.h"
#include "text/Encoding.h"
#include "text/TextPage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The language version reported by getversion (2.92).
const int LANGUAGE_VERSION = 292;

// Lines of the registry and plug-in files, section and key names and split
// pieces are kept to this many bytes; longer ones are cut, never overflowed.
const size_t MAX_ITEM_BYTES = 255;

inline bool isTwoByteLead(unsigned char c) { return Encoding::current().isLeadByte(c); }

// `text` cut to at most `limit` bytes without splitting a two-byte character.
std::string cutText(const char* text, size_t length, size_t limit = MAX_ITEM_BYTES)
{
    if (length <= limit) return std::string(text, length);
    size_t n = 0;
    while (n < limit) {
        size_t step = isTwoByteLead(static_cast<unsigned char>(text[n])) ? 2 : 1;
        if (n + step > limit) break;
        n += step;
    }
    return std::string(text, n);
}

// One line of a text file, without its line end, kept to MAX_ITEM_BYTES
// bytes (the rest of a longer line is read and dropped, so a file of any
// size or shape costs bounded memory). False at the end of the file.
bool readLine(FILE* fp, std::string& line)
{
    line.clear();
    int c = std::fgetc(fp);
    if (c == EOF) return false;
    for (; c != EOF && c != '\n'; c = std::fgetc(fp))
        if (line.size() < MAX_ITEM_BYTES) line += static_cast<char>(c);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// A section header is a line that starts with '['; its name runs to ']' or
// the line end.
bool sectionName(const std::string& line, std::string& name)
{
    if (line.empty() || line[0] != '[') return false;
    size_t end = line.find(']', 1);
    name = line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    return true;
}

// Reads the lines up to and including the header of `section`; false when
// the file has no such header.
bool findSection(FILE* fp, const std::string& section)
{
    std::string line, name;
    while (readLine(fp, line))
        if (sectionName(line, name) && name == section) return true;
    return false;
}

void skipBlanks(const std::string& s, size_t& i)
{
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) i++;
}

// A text in double quotes at s[i]; i moves past the closing quote (or to the
// end when there is none).
bool quotedText(const std::string& s, size_t& i, std::string& out)
{
    skipBlanks(s, i);
    if (i >= s.size() || s[i] != '"') return false;
    size_t end = s.find('"', i + 1);
    out = s.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
    i = end == std::string::npos ? s.size() : end + 1;
    return true;
}

// A registry line "key" = "value": the key and value in double quotes.
// Read here rather than by the script tokenizer, which would end the game
// on a line that does not parse as script (a bare word, a comment).
bool registryEntry(const std::string& line, std::string& key, std::string& value)
{
    size_t i = 0;
    if (!quotedText(line, i, key)) return false;
    skipBlanks(line, i);
    if (i >= line.size() || line[i] != '=') return false;
    i++;
    return quotedText(line, i, value);
}

// `word`, optional blanks, '=' at s[i]; i moves past the '='.
bool assignmentOf(const std::string& s, size_t& i, const char* word)
{
    size_t n = std::strlen(word);
    if (s.compare(i, n, word) != 0) return false;
    size_t j = i + n;
    skipBlanks(s, j);
    if (j >= s.size() || s[j] != '=') return false;
    i = j + 1;
    return true;
}

int clampToInt(long long v)
{
    if (v > 0x7fffffffLL) return 0x7fffffff;
    if (v < -0x7fffffffLL - 1) return -0x7fffffff - 1;
    return static_cast<int>(v);
}

// trunc(n * r / 32768), 0 ... n - 1 for a positive n. r takes the 15 bits
// that every C library's rand() gives, whatever its RAND_MAX.
long long scaledRandom(long long n)
{
    int r = std::rand() % 32768;
    return static_cast<long long>(static_cast<double>(n) * r / 32768.0);
}

}  // namespace

// ---- Click cursors and the pointer ----

int MorvaneLabel::setcursorCommand()
{
    ScriptHandler& h = script_handler;
    bool abs_flag = h.isName("abssetcursor");
    int no = h.readInt();
    std::string image = h.readStr();
    int x = h.readInt() * screen_scale_num / screen_scale_den;
    int y = h.readInt() * screen_scale_num / screen_scale_den;
    loadCursor(no, image.c_str(), x, y, abs_flag);
    return RESULT_CONTINUE;
}

int MorvaneLabel::getcursorposCommand()
{
    ScriptHandler& h = script_handler;
    h.readInt();
    h.setInt(&h.current_variable, sentence_font.x() - sentence_font.ruby_offset[0]);
    h.readInt();
    h.setInt(&h.current_variable, sentence_font.y() - sentence_font.ruby_offset[1]);
    return RESULT_CONTINUE;
}

int MorvaneLabel::movemousecursorCommand()
{
    ScriptHandler& h = script_handler;
    int x = h.readInt() * screen_scale_num / screen_scale_den;
    int y = h.readInt() * screen_scale_num / screen_scale_den;
    auto clampCoordinate = [](int v, int limit) { return v < 0 ? 0 : (v >= limit ? limit - 1 : v); };
    SDL_WarpMouse(static_cast<Uint16>(clampCoordinate(x, screen_width)),
                  static_cast<Uint16>(clampCoordinate(y, screen_height)));
    return RESULT_CONTINUE;
}

// ---- Status queries ----

int MorvaneLabel::isdownCommand()
{
    ScriptHandler& h = script_handler;
    h.readInt();
    h.setInt(&h.current_variable, button_down ? 1 : 0);
    return RESULT_CONTINUE;
}

int MorvaneLabel::isfullCommand()
{
    ScriptHandler& h = script_handler;
    h.readInt();
    h.setInt(&h.current_variable, fullscreen_mode ? 1 : 0);
    return RESULT_CONTINUE;
}

int MorvaneLabel::ispageCommand()
{
    ScriptHandler& h = script_handler;
    h.readInt();
    h.setInt(&h.current_variable, textgosub_wait_kind == 2 ? 1 : 0);
    return RESULT_CONTINUE;
}

int MorvaneLabel::getversionCommand()
{
    ScriptHandler& h = script_handler;
    h.readInt();
    h.setInt(&h.current_variable, LANGUAGE_VERSION);
    return RESULT_CONTINUE;
}

int MorvaneLabel::captionCommand()
{
    // Window systems take titles in UTF-8; scripts write the game's encoding.
    std::string title = Encoding::current().toUtf8(script_handler.readStr());
    setStr(&wm_title_string, title.c_str());
    setStr(&wm_icon_string, title.c_str());
    SDL_WM_SetCaption(wm_title_string, wm_icon_string);
    return RESULT_CONTINUE;
}

int MorvaneLabel::mesboxCommand()
{
    ScriptHandler& h = script_handler;
    const std::string text = h.readStr();
    const std::string title = h.readStr();
    char driver[32];
    if (platform::Presenter::unseenDriver(SDL_VideoDriverName(driver, sizeof(driver)))) {
        // Nobody could read the box: the message goes to standard output.
        std::printf("mesbox: %s: %s\n", Encoding::current().toUtf8(title.c_str()).c_str(),
                    Encoding::current().toUtf8(text.c_str()).c_str());
        return RESULT_CONTINUE;
    }
    // The script goes on after the box is closed.
    mesbox_text = text;
    mesbox_title = title;
    shelter_wait_mode = wait_mode;
    pending_system_call = SYSTEM_MESBOX;
    enterSystemCall();
    advancePhase();
    return RESULT_WAIT;
}

// ---- The right-click menu list ----

int MorvaneLabel::resetmenuCommand()
{
    deleteRMenuLink();
    return RESULT_CONTINUE;
}

int MorvaneLabel::insertmenuCommand()
{
    ScriptHandler& h = script_handler;
    RMenuLink* link = new RMenuLink();
    setStr(&link->label, h.readStr());
    h.end_flags = ScriptHandler::END_NONE;
    link->system_call_no = getSystemCallNo(h.readLabel());
    // Before the 1-based position; at the end without one or past the end.
    int position = rmenu_count + 1;
    if (h.getEndStatus() & ScriptHandler::END_COMMA) position = h.readInt();
    RMenuLink* before = &rmenu_list;
    for (int i = 1; i < position && before->next; i++) before = before->next;
    link->next = before->next;
    before->next = link;
    if (!link->next) last_rmenu_link = link;
    rmenu_count++;
    const int width = static_cast<int>(std::strlen(link->label) / 2 + 1);
    if (width > rmenu_width) rmenu_width = width;
    return RESULT_CONTINUE;
}

int MorvaneLabel::fileexistCommand()
{
    ScriptHandler& h = script_handler;
    h.readInt();
    h.pushVariable();
    const char* name = h.readStr();
    BaseReader* reader = h.archive_reader;
    bool found = reader && name[0] && reader->getFileLength(name) > 0;
    h.setInt(&h.pushed_variable, found ? 1 : 0);
    return RESULT_CONTINUE;
}

// ---- Jumps ----

int MorvaneLabel::jumpfCommand()
{
    ScriptHandler& h = script_handler;
    char* p = h.getNext();
    char* end = h.getScriptEnd();
    // The second byte of a two-byte character may be '~'; it is no mark.
    while (p < end && *p != '~') p += (isTwoByteLead(static_cast<unsigned char>(*p)) && p + 1 < end) ? 2 : 1;
    if (p < end) p++;
    h.setCurrent(p);
    current_label = h.getLabelByAddress(p);
    current_line = h.getLineByAddress(p);
    return RESULT_CONTINUE;
}

int MorvaneLabel::jumpbCommand()
{
    ScriptHandler& h = script_handler;
    // Before any `~` has been passed there is nowhere to go back to.
    if (!last_tilde_pos) return RESULT_CONTINUE;
    h.setCurrent(last_tilde_pos);
    current_label = h.getLabelByAddress(last_tilde_pos);
    current_line = h.getLineByAddress(last_tilde_pos);
    return RESULT_CONTINUE;
}

int MorvaneLabel::tablegotoCommand()
{
    ScriptHandler& h = script_handler;
    int index = h.readInt();
    std::string target;
    bool found = false;
    for (int i = 0; h.getEndStatus() & ScriptHandler::END_COMMA; i++) {
        const char* label = h.readStr();
        if (i == index) {
            target = label[0] == '*' ? label + 1 : label;
            found = true;
        }
    }
    if (found) setCurrentLabel(target.c_str());
    return RESULT_CONTINUE;
}

int MorvaneLabel::texecCommand()
{
    // Finishes the click point a text subroutine has handled.
    if (textgosub_wait_kind == 2) {
        newPage(true);
    }
    else if (textgosub_wait_kind == 5 && !sentence_font.isLineEmpty() && !line_joined) {
        indent_offset = 0;
        line_state = 0;
        if (current_page) current_page->add('\n');
        sentence_font.newLine();
    }
    return RESULT_CONTINUE;
}

// ---- Text input and strings ----

int MorvaneLabel::inputCommand()
{
    ScriptHandler& h = script_handler;
    h.readStr();
    if (h.current_variable.type != ScriptHandler::VAR_STR) errorAndExit("input: no string variable.");
    int no = h.current_variable.var_no;
    h.readStr();  // the title
    std::string text = h.readStr();
    h.setStrVariable(no, text.c_str());
    std::printf("*** inputCommand(): $%d is set to the default value: %s\n", no, text.c_str());
    // Width and height, then optionally four more numbers of a text box
    // this platform does not have.
    h.readInt();
    h.readInt();
    for (int i = 0; i < 4 && (h.getEndStatus() & ScriptHandler::END_COMMA); i++) h.readInt();
    return RESULT_CONTINUE;
}

int MorvaneLabel::splitCommand()
{
    ScriptHandler& h = script_handler;
    std::string text = h.readStr();
    char delimiter = h.readStr()[0];

    size_t pos = 0;
    while (h.getEndStatus() & ScriptHandler::END_COMMA) {
        size_t start = pos;
        size_t end = start;
        while (end < text.size() && text[end] != delimiter)
            end += (isTwoByteLead(static_cast<unsigned char>(text[end])) && end + 1 < text.size()) ? 2 : 1;
        if (end > text.size()) end = text.size();
        std::string piece = cutText(text.data() + start, end - start);
        pos = end < text.size() ? end + 1 : text.size();

        h.readVariable();
        if (h.current_variable.type & (ScriptHandler::VAR_INT | ScriptHandler::VAR_ARRAY)) {
            h.setInt(&h.current_variable, std::atoi(piece.c_str()));
        }
        else if (h.current_variable.type & ScriptHandler::VAR_STR) {
            h.setStrVariable(h.current_variable.var_no, piece.c_str());
        }
    }
    return RESULT_CONTINUE;
}

// ---- Random numbers ----

int MorvaneLabel::rndCommand()
{
    ScriptHandler& h = script_handler;
    bool two_bounds = h.isName("rnd2");
    h.readInt();
    h.pushVariable();
    long long value;
    if (two_bounds) {
        long long lower = h.readInt();
        long long upper = h.readInt();
        value = lower + scaledRandom(upper - lower + 1);
    }
    else {
        value = scaledRandom(h.readInt());
    }
    h.setInt(&h.pushed_variable, clampToInt(value));
    return RESULT_CONTINUE;
}

// ---- The registry file and canned plug-in results ----

int MorvaneLabel::getregCommand()
{
    ScriptHandler& h = script_handler;
    h.readStr();
    if (h.current_variable.type != ScriptHandler::VAR_STR) errorAndExit("getreg: no string variable.");
    int no = h.current_variable.var_no;
    const char* read = h.readStr();
    std::string section = cutText(read, std::strlen(read));
    read = h.readStr();
    std::string key = cutText(read, std::strlen(read));

    std::printf("  reading Registry file for [%s] %s\n", section.c_str(), key.c_str());

    FILE* fp = fopen(registry_file, "r");
    if (!fp) {
        std::fprintf(stderr, "Cannot open file [%s]\n", registry_file);
        return RESULT_CONTINUE;
    }

    bool found = false;
    if (findSection(fp, section)) {
        // Later section headers do not end the search.
        std::string line, line_key, value;
        while (!found && readLine(fp, line)) {
            if (registryEntry(line, line_key, value) && line_key == key) {
                h.setStrVariable(no, value.c_str());
                std::printf("  $%d = %s\n", no, value.c_str());
                found = true;
            }
        }
    }
    if (!found) std::fprintf(stderr, "  The key is not found.\n");
    std::fclose(fp);
    return RESULT_CONTINUE;
}

int MorvaneLabel::exec_dllCommand()
{
    const char* argument = script_handler.readStr();
    const char* slash = std::strchr(argument, '/');
    std::string name = cutText(argument, slash ? static_cast<size_t>(slash - argument) : std::strlen(argument));

    std::printf("  reading %s for %s\n", dll_file, name.c_str());

    FILE* fp = fopen(dll_file, "r");
    if (!fp) {
        std::fprintf(stderr, "Cannot open file [%s]\n", dll_file);
        return RESULT_CONTINUE;
    }

    if (findSection(fp, name)) {
        std::string line;
        while (readLine(fp, line) && !(line.size() > 0 && line[0] == '[')) {
            size_t i = 0;
            skipBlanks(line, i);
            std::string text;
            if (assignmentOf(line, i, "str")) {
                if (quotedText(line, i, text)) {
                    setStr(&dll_string_result, text.c_str());
                    std::printf("  getret_str = %s\n", dll_string_result);
                }
            }
            else if (assignmentOf(line, i, "ret")) {
                skipBlanks(line, i);
                size_t digits = i;
                if (digits < line.size() && (line[digits] == '-' || line[digits] == '+')) digits++;
                if (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') {
                    long long v = std::strtoll(line.c_str() + i, nullptr, 10);
                    dll_int_result = clampToInt(v);
                    std::printf("  getret_int = %d\n", dll_int_result);
                }
            }
        }
    }
    else {
        std::fprintf(stderr, "  The DLL is not found in %s.\n", dll_file);
    }
    std::fclose(fp);
    return RESULT_CONTINUE;
}

int MorvaneLabel::getretCommand()
{
    ScriptHandler& h = script_handler;
    h.readVariable();
    if (h.current_variable.type == ScriptHandler::VAR_INT || h.current_variable.type == ScriptHandler::VAR_ARRAY) {
        h.setInt(&h.current_variable, dll_int_result);
    }
    else if (h.current_variable.type == ScriptHandler::VAR_STR) {
        h.setStrVariable(h.current_variable.var_no, dll_string_result);
    }
    else {
        errorAndExit("getret: no variable.");
    }
    return RESULT_CONTINUE;
}
