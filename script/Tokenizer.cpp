// Cutting the script into tokens at the read position.
#include "script/ScriptHandler.h"

#include "text/Encoding.h"

#include <cstdint>
#include <cstring>

namespace {

inline bool isBlank(char c) { return c == ' ' || c == '\t'; }
inline void skipBlanks(char*& p)
{
    while (isBlank(*p)) p++;
}
inline bool isLead(char c) { return Encoding::current().isLeadByte(static_cast<unsigned char>(c)); }
// Every byte from 0x80 up opens display text: two-byte characters and the
// one-byte half-width katakana (0xA0-0xDF) alike.
inline bool isHigh(char c) { return static_cast<unsigned char>(c) >= 0x80; }
inline bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The term reader passes the blanks after a variable; English text keeps
// them, so the cursor goes back to the first of them.
inline void keepBlanksAfter(const char* start, char*& p)
{
    while (p > start && isBlank(p[-1])) p--;
}

// In English text a '%' or '?' is a variable only when a number or a name
// follows it ("50% off", "the sky?" keep theirs).
inline bool startsVariable(char c) { return isDigit(c) || isAlpha(c) || c == '_'; }

// Characters that open a run of display text besides digits and two-byte
// characters.
bool startsText(char c)
{
    return std::strchr("\\@%/$?([!`,#\"", c) != nullptr && c != '\0';
}

}  // namespace

void ScriptHandler::addStringBuffer(char c)
{
    if (string_length >= STRING_BUFFER_LENGTH - 1) errorAndExit("addStringBuffer: string exceeds 2048.");
    string_buffer[string_length++] = c;
    string_buffer[string_length] = '\0';
}

const char* ScriptHandler::saveStringBuffer()
{
    std::memcpy(saved_string_buffer, string_buffer, sizeof(saved_string_buffer));
    return saved_string_buffer;
}

bool ScriptHandler::isName(const char* name) const
{
    return std::strncmp(name, string_buffer, std::strlen(name)) == 0;
}

bool ScriptHandler::compareString(const char* word)
{
    skipBlanks(next_pos);
    size_t n = std::strlen(word);
    for (size_t i = 0; i < n; i++) {
        // The NUL at the end of the script stops the comparison.
        if (lower(next_pos[i]) != word[i]) return false;
    }
    return true;
}

char* ScriptHandler::checkComma(char* pos)
{
    skipBlanks(pos);
    if (*pos == ',') {
        end_flags |= END_COMMA;
        pos++;
        skipBlanks(pos);
    }
    return pos;
}

void ScriptHandler::setCurrent(char* pos) { current_pos = next_pos = pos; }

void ScriptHandler::pushCurrent(char* pos)
{
    pushed_current_pos = current_pos;
    pushed_next_pos = next_pos;
    current_pos = next_pos = pos;
}

void ScriptHandler::popCurrent()
{
    current_pos = pushed_current_pos;
    next_pos = pushed_next_pos;
}

void ScriptHandler::markAsKidoku(const char* pos)
{
    if (!kidokuskip_flag) return;
    if (!pos) pos = current_pos;
    // Tokens read from other buffers (pushCurrent) have no read mark.
    if (!isInScript(pos)) return;
    size_t offset = static_cast<size_t>(pos - script_text);
    if (offset / 8 >= kidoku_bits.size()) return;
    unsigned char bit = static_cast<unsigned char>(1u << (offset % 8));
    kidoku_flag = (kidoku_bits[offset / 8] & bit) != 0;
    kidoku_bits[offset / 8] |= bit;
}

void ScriptHandler::setClickstr(const char* list)
{
    delete[] clickstr_list;
    size_t n = std::strlen(list);
    // Two NULs: the list is read in two-byte entries.
    clickstr_list = new char[n + 2];
    std::memcpy(clickstr_list, list, n);
    clickstr_list[n] = '\0';
    clickstr_list[n + 1] = '\0';
}

int ScriptHandler::checkClickstr(const char* p, bool only_first) const
{
    if (p[0] == '\\' || p[0] == '@') return 1;
    if (!clickstr_list || clickstr_list[0] == '\0') return 0;

    auto inList = [this](const char* q) {
        if (q[0] == '\0') return false;
        for (const char* e = clickstr_list; e[0] != '\0'; e += 2) {
            if (e[0] == q[0] && e[1] == q[1]) return true;
            if (e[1] == '\0') break;
        }
        return false;
    };
    if (!inList(p)) return 0;
    if (only_first) return 2;
    if (p[1] == '\0') return 2;
    if (p[2] == '\\' || p[2] == '@') return 0;
    if (p[2] != '\0' && inList(p + 2)) return 0;
    return 2;
}

const char* ScriptHandler::readLabel()
{
    string_length = 0;
    string_buffer[0] = '\0';
    char* p = next_pos;
    skipBlanks(p);

    if (*p == '$') {
        p++;
        int no = parseInt(&p);
        const char* text = getVariableData(no)->text;
        if (text)
            for (; *text; text++) addStringBuffer(*text);
    }
    else if (isAlpha(*p) || *p == '*' || *p == '_') {
        if (*p == '*') {
            addStringBuffer('*');
            p++;
            skipBlanks(p);
        }
        while (isAlpha(*p) || isDigit(*p) || *p == '_') addStringBuffer(lower(*p++));
    }
    // The terminating NUL counts against the buffer as every append does.
    addStringBuffer('\0');
    string_length--;

    skipBlanks(p);
    if (*p == ',') {
        end_flags |= END_COMMA;
        p++;
        skipBlanks(p);
    }
    next_pos = p;
    return string_buffer;
}

void ScriptHandler::reportUnknownHeading(const char* p)
{
    // Window effects and loops read the same line again and again; one report
    // per script position is enough.
    if (isInScript(p) && !reported_headings.insert(getOffset(p)).second) return;
    std::fprintf(stderr, "readToken: skip unknown heading character %c (%x)\n", *p, static_cast<unsigned char>(*p));
}

const char* ScriptHandler::readToken()
{
    current_pos = next_pos;
    char* p = next_pos;
    text_flag = false;
    end_flags = END_NONE;
    current_variable.type = VAR_NONE;

    const bool resumes_text = english_text_flag && text_continues_at && p == text_continues_at;
    text_continues_at = nullptr;
    if (!resumes_text) skipBlanks(p);
    markAsKidoku(p);

    while (true) {
        string_length = 0;
        string_buffer[0] = '\0';
        char c = *p;

        if (c == ';') {
            addStringBuffer(';');
            p++;
            while (*p != '\0') {
                addStringBuffer(*p);
                if (*p == '\n') break;
                p++;
            }
        }
        else if (isDigit(c) || isHigh(c) || startsText(c) || (resumes_text && c != '\n' && c != '\0')) {
            bool go_on = true;
            bool after_underscore = false;
            while (true) {
                c = *p;
                if (c == '\0' || c == '\n') {
                    if (go_on && c == '\n' && !(textgosub_flag && linepage_flag)) {
                        addStringBuffer('\n');
                        markAsKidoku(p);
                        p++;
                    }
                    break;
                }
                if (isLead(c)) {
                    if (textgosub_flag && !after_underscore && clickstr_list && p[1] != '\0') {
                        for (const char* e = clickstr_list; e[0] != '\0' && e[1] != '\0'; e += 2) {
                            if (e[0] == p[0] && e[1] == p[1]) {
                                if (checkClickstr(p + 2, true) < 1) go_on = false;
                                break;
                            }
                        }
                    }
                    addStringBuffer(*p++);
                    if (*p != '\0' && *p != '\n') addStringBuffer(*p++);
                    if (!english_text_flag) skipBlanks(p);
                }
                else if ((c == '%' || c == '?') && (!english_text_flag || startsVariable(p[1]))) {
                    char* const start = p;
                    int value = parseInt(&p);
                    if (english_text_flag) keepBlanksAfter(start, p);
                    char digits[INTEGER_TEXT_SIZE];
                    getStringFromInteger(digits, value, -1, false);
                    for (const char* d = digits; *d; d++) addStringBuffer(*d);
                }
                else if (c == '$') {
                    p++;
                    char* const start = p;
                    int no = parseInt(&p);
                    if (english_text_flag) keepBlanksAfter(start, p);
                    const char* text = getVariableData(no)->text;
                    if (text)
                        for (; *text; text++) addStringBuffer(*text);
                }
                else if (english_text_flag && isBlank(c)) {
                    addStringBuffer(' ');
                    p++;
                }
                else {
                    if (textgosub_flag && !after_underscore && (c == '\\' || c == '@')) go_on = false;
                    addStringBuffer(c);
                    p++;
                    after_underscore = (c == '_');
                    if (!english_text_flag && isDigit(c) && isBlank(*p) && string_length % 2 == 1) addStringBuffer(' ');
                }
                if (*p == '\0' || *p == '\n') continue;
                if (!go_on) break;
                if (!english_text_flag) skipBlanks(p);
            }
            text_flag = true;
            if (english_text_flag && !go_on && *p != '\n' && *p != '\0') {
                text_continues_at = p;
                next_pos = p;
                return string_buffer;
            }
        }
        else if (isAlpha(c) || c == '_') {
            while (isAlpha(*p) || isDigit(*p) || *p == '_') addStringBuffer(lower(*p++));
        }
        else if (c == '*') {
            next_pos = p;
            return readLabel();
        }
        else if (c == '\n' || c == '~' || c == ':') {
            addStringBuffer(c);
            markAsKidoku(p);
            p++;
        }
        else if (c != '\0') {
            reportUnknownHeading(p);
            p++;
            continue;
        }
        break;
    }

    next_pos = checkComma(p);
    return string_buffer;
}

void ScriptHandler::skipToken()
{
    skipBlanks(current_pos);
    char* p = current_pos;
    bool quoted = false;
    bool two_byte_text = false;
    while (true) {
        char c = *p;
        if (c == '\0') break;
        // The scan stops on the line end even after two-byte text: the line
        // loop counts the lines by the line-end token it reads next.
        if (c == '\n') break;
        if (!quoted && !two_byte_text && (c == ':' || c == ';')) break;
        if (c == '"') {
            quoted = !quoted;
            p++;
        }
        else if (isLead(c)) {
            if (!quoted) two_byte_text = true;
            p++;
            if (*p != '\0' && *p != '\n') p++;
        }
        else {
            p++;
        }
    }
    next_pos = p;
}

void ScriptHandler::skipLine(int n)
{
    char* p = current_pos;
    char* end = getScriptEnd();
    bool in_script = isInScript(p);
    for (int i = 0; i < n; i++) {
        if (in_script) {
            char* lf = static_cast<char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            if (!lf) {
                p = end;
                break;
            }
            p = lf + 1;
        }
        else {
            while (*p != '\0' && *p != '\n') p++;
            if (*p == '\0') break;
            p++;
        }
    }
    current_pos = next_pos = p;
}
