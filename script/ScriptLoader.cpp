// Loading the script files into the one buffer and indexing its labels.
#include "script/ScriptHandler.h"

#include "archive/BaseReader.h"
#include "platform/FilePath.h"
#include "platform/FolderBoundary.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

// Turns the game's script, kept as numbered text parts or as one packed file, into a single buffer
// of LF-ended lines plus an index of its labels. readScript opens and measures the parts,
// allocates the buffer, lets readScriptSub decode each part onto its end, then runs readHeaderLine
// and labelScript. The lookups work on the resulting table, translating between names, addresses
// and line numbers. Table entries and reader positions point straight into script_text, so a new
// load has to replace them all together.
const unsigned char ScriptHandler::SECURE_KEY[5] = {0x79, 0x57, 0x0D, 0x80, 0x04};

namespace {

// Zero bytes behind the loaded text. Scans stop at NUL, and a part of n
// bytes can fill its n + 1 bytes exactly (the closing LF), so without these
// nothing would end the buffer.
const size_t SCRIPT_SPARE_BYTES = 8;

// A script larger than this is not a script; refusing it keeps positions and
// offsets inside int.
const long MAX_SCRIPT_BYTES = 512L << 20;

long fileLength(FILE* fp)
{
    if (std::fseek(fp, 0, SEEK_END) != 0) return 0;
    long length = std::ftell(fp);
    std::fseek(fp, 0, SEEK_SET);
    return length < 0 ? 0 : length;
}

struct ScriptFile {
    FILE* fp;
    long length;
};

}  // namespace

// Hides the library function inside this class, so the plain fopen calls in readScript come
// through here too. The archive path is put before the name as it stands, with no separator added.
FILE* ScriptHandler::fopen(const char* name, const char* mode)
{
    if (!name || !mode) return nullptr;
    // Names come from the script: one that would leave the game folder is
    // treated as missing, or as a file that can't be created.
    if (!platform::staysInsideFolder(name, mode[0] == 'r' ? platform::NameUse::Reading : platform::NameUse::Writing)) {
        errno = EACCES;
        return nullptr;
    }
    std::string path = handler_archive_path ? handler_archive_path : "";
    path += name;
    return platform::openFile(path.c_str(), mode);
}

// Copies 256 bytes, so the caller keeps its own table. With null, each byte maps to itself and
// key_table_set goes false, which makes readScriptSub refuse encoding 3.
void ScriptHandler::setKeyTable(const unsigned char* table)
{
    if (table) {
        std::memcpy(key_table, table, 256);
        key_table_set = true;
    }
    else {
        for (int i = 0; i < 256; i++) key_table[i] = static_cast<unsigned char>(i);
        key_table_set = false;
    }
}

// Returns 0, or -1 when nothing opens or the script is too large. Both failures return before the
// old buffer and labels are released, so an earlier script stays loaded.
int ScriptHandler::readScript(const char* path)
{
    delete[] handler_archive_path;
    handler_archive_path = new char[std::strlen(path) + 1];
    std::strcpy(handler_archive_path, path);

    std::vector<ScriptFile> files;
    std::vector<std::string> part_names;
    int encoding = 0;
    FILE* fp = nullptr;
    if ((fp = fopen("0.txt", "rb")) || (fp = fopen("00.txt", "rb"))) {
        std::fclose(fp);
        // Every part stays open from measuring to reading, so that what is
        // read is what was measured.
        for (int i = 0; i < 100; i++) {
            // Tries 7.txt, then 07.txt; a missing number is passed over without ending the search.
            // name ends up holding the form that opened.
            char name[16];
            std::snprintf(name, sizeof(name), "%d.txt", i);
            FILE* part = fopen(name, "rb");
            if (!part) {
                std::snprintf(name, sizeof(name), "%02d.txt", i);
                part = fopen(name, "rb");
            }
            if (part) files.push_back({part, fileLength(part)});
            if (part) part_names.push_back(name);
        }
    }
    else {
        const char* name = nullptr;
        if ((fp = fopen(name = "nscr_sec.dat", "rb"))) encoding = 2;
        else if ((fp = fopen(name = "nscript.___", "rb"))) encoding = 3;
        else if ((fp = fopen(name = "nscript.dat", "rb"))) encoding = 1;
        if (fp) files.push_back({fp, fileLength(fp)});
        if (fp) part_names.push_back(name);
    }
    if (files.empty()) {
        std::fprintf(stderr, "can't open any of 0.txt, 00.txt, nscript.dat and nscript.___\n");
        return -1;
    }

    long total = 0;
    for (const ScriptFile& f : files) {
        // The single length is tested first, so the sum can't overflow a 32-bit long. The extra
        // byte is the closing LF of each part: parts of 10 and 20 bytes give a total of 32 and a
        // buffer of 40.
        if (f.length > MAX_SCRIPT_BYTES || total + f.length + 1 > MAX_SCRIPT_BYTES) {
            for (const ScriptFile& g : files) std::fclose(g.fp);
            std::fprintf(stderr, "readScript: the script is larger than %ld bytes.\n", MAX_SCRIPT_BYTES);
            return -1;
        }
        total += f.length + 1;
    }

    // From here the old script is gone. Labels and reader positions point into the buffer being
    // deleted, so they are dropped or moved to the new one before anything is read.
    freeLabels();
    delete[] script_text;
    script_buffer_size = static_cast<size_t>(total) + SCRIPT_SPARE_BYTES;
    script_text = new char[script_buffer_size]();
    script_length = 0;
    label_count = 0;
    nul_bytes_read = 0;
    reported_headings.clear();
    kidoku_bits.clear();
    current_pos = next_pos = script_text;
    pushed_current_pos = pushed_next_pos = script_text;

    // readScriptSub stops with an error in this case before it reads, so the handle is closed here
    // first.
    if (encoding == 3 && !key_table_set) std::fclose(files[0].fp);
    char* dst = script_text;
    script_parts.clear();
    for (size_t i = 0; i < files.size(); i++) {
        script_parts.push_back({part_names[i], static_cast<int>(dst - script_text)});
        readScriptSub(files[i].fp, &dst, encoding, files[i].length);
        std::fclose(files[i].fp);
    }
    script_length = static_cast<int>(dst - script_text);
    if (nul_bytes_read > 0)
        std::fprintf(stderr, "readScript: %d NUL byte%s in the script read as line end%s\n", nul_bytes_read,
                     nul_bytes_read == 1 ? "" : "s", nul_bytes_read == 1 ? "" : "s");

    readHeaderLine();
    labelScript();
    return 0;
}

// Appends one decoded file at *dst and moves *dst behind it. CR, CR LF and NUL all become LF, and
// at most limit + 1 bytes are written, which is what readScript reserved. The closing LF keeps the
// last line of one part from running into the next part.
int ScriptHandler::readScriptSub(FILE* file, char** dst, int encoding, long limit)
{
    if (encoding == 3 && !key_table_set)
        errorAndExit("readScriptSub: the EXE file must be specified with --key-exe option.");

    unsigned char chunk[4096];
    char* out = *dst;
    bool line_start = true;
    // Set while a CR waits for the byte after it. Like key_index it lives outside the chunk loop,
    // because a CR LF pair can fall across two chunks.
    bool cr_pending = false;
    int key_index = 0;

    std::fseek(file, 0, SEEK_SET);
    long remaining = limit;
    while (remaining > 0) {
        size_t want = static_cast<size_t>(std::min<long>(remaining, sizeof(chunk)));
        size_t got = std::fread(chunk, 1, want, file);
        if (got == 0) break;
        remaining -= static_cast<long>(got);
        for (size_t i = 0; i < got; i++) {
            unsigned char b = chunk[i];
            if (encoding == 1) {
                b ^= SCRIPT_XOR;
            }
            else if (encoding == 2) {
                b ^= SECURE_KEY[key_index];
                key_index = (key_index + 1) % 5;
            }
            else if (encoding == 3) {
                b = key_table[b] ^ SCRIPT_XOR;
            }

            if (cr_pending) {
                cr_pending = false;
                *out++ = '\n';
                line_start = true;
                if (b == '\n') continue;
            }
            if (b == '\r') {
                cr_pending = true;
                continue;
            }
            // Every scan of the buffer stops at NUL, so a NUL inside the text
            // would end the script there and leave the reader stuck on it:
            // it ends its line instead.
            if (b == '\0') {
                b = '\n';
                nul_bytes_read++;
            }
            // Blanks leave line_start set, so an indented label counts too, just as labelScript
            // skips blanks before looking for the star.
            if (b == '*' && line_start) label_count++;
            if (b != ' ' && b != '\t') line_start = false;
            if (b == '\n') line_start = true;
            *out++ = static_cast<char>(b);
        }
    }
    if (cr_pending) *out++ = '\n';
    *out++ = '\n';
    *dst = out;
    return 0;
}

// Reads settings from a first line such as ";mode800,value500", which gives script_screen_mode 1
// and global_border 500. Reading stops at the first unknown word or missing comma. The screen mode
// goes back to 0 without such a line, while global_border keeps its value.
void ScriptHandler::readHeaderLine()
{
    script_screen_mode = 0;
    if (script_length == 0 || script_text[0] != ';') return;

    const char* p = script_text + 1;
    while (true) {
        if (std::strncmp(p, "mode", 4) == 0) {
            p += 4;
            if (std::strncmp(p, "800", 3) == 0) script_screen_mode = 1;
            else if (std::strncmp(p, "400", 3) == 0) script_screen_mode = 2;
            else if (std::strncmp(p, "320", 3) == 0) script_screen_mode = 3;
            else script_screen_mode = 0;
            for (int i = 0; i < 3 && *p; i++) p++;
        }
        else if (std::strncmp(p, "value", 5) == 0) {
            p += 5;
            while (*p == ' ' || *p == '\t') p++;
            long border = 0;
            while (*p >= '0' && *p <= '9') {
                // Saturates: any border past the fixed table makes no
                // variable global.
                if (border < INT_MAX / 10) border = border * 10 + (*p - '0');
                else border = INT_MAX;
                p++;
            }
            global_border = static_cast<int>(std::min<long>(border, INT_MAX));
        }
        else {
            break;
        }
        if (*p != ',') break;
        p++;
    }
}

void ScriptHandler::freeLabels()
{
    for (LabelEntry& e : label_table) delete[] e.name;
    label_table.clear();
    label_index.clear();
}

// Walks the text line by line and adds one entry per label in text order, so start and start_line
// grow with the index, as the binary searches below require. Lines count from 0.
int ScriptHandler::labelScript()
{
    freeLabels();
    label_table.reserve(static_cast<size_t>(label_count) + 1);

    char* buf = script_text;
    char* end = script_text + script_length;
    int line = 0;
    int current = -1;
    while (buf < end) {
        while (buf < end && (*buf == ' ' || *buf == '\t')) buf++;
        if (buf >= end) break;
        if (*buf == '*') {
            // readLabel works from the reader's position, so the reader is moved here. It leaves
            // the name with its star in string_buffer and the place behind it in next_pos.
            setCurrent(buf);
            readLabel();
            LabelEntry entry;
            const char* name = string_buffer + 1;
            entry.name = new char[std::strlen(name) + 1];
            std::strcpy(entry.name, name);
            entry.header = buf;
            entry.start_line = line;
            entry.line_count = 1;
            current = static_cast<int>(label_table.size());
            // emplace keeps an existing key, so of two labels with the same name the lookup finds
            // the first. The number is the slot the entry gets when it is pushed below.
            label_index.emplace(entry.name, current);
            buf = next_pos;
            // With the name alone on its line, start lies on the next line, past its blanks.
            // Otherwise the text behind the name belongs to the label and start stays on the
            // header line.
            if (buf < end && *buf == '\n') {
                buf++;
                while (buf < end && (*buf == ' ' || *buf == '\t')) buf++;
                line++;
                entry.start = buf;
                label_table.push_back(entry);
                continue;
            }
            entry.start = buf;
            label_table.push_back(entry);
        }
        if (current >= 0) label_table[current].line_count++;
        while (buf < end && *buf != '\n') buf++;
        if (buf < end) buf++;
        line++;
    }

    // The count made while reading and the table agree; the table is what
    // every lookup trusts.
    label_count = static_cast<int>(label_table.size());
    // An extra entry behind the last label, not included in label_count; lookupLabelNext returns
    // it when there is no next label.
    LabelEntry end_entry;
    end_entry.name = new char[1]();
    label_table.push_back(end_entry);

    current_pos = next_pos = script_text;
    string_buffer[0] = '\0';
    string_length = 0;
    return 0;
}

// Takes the name without its star and lowers ASCII capitals before searching. An unknown name ends
// in errorAndExit.
int ScriptHandler::findLabel(const char* name)
{
    std::string wanted(name);
    for (char& c : wanted)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    auto it = label_index.find(wanted);
    if (it != label_index.end()) return it->second;

    std::string message = "Label \"";
    message += name;
    message += "\" is not found.";
    errorAndExit(message.c_str());
}

// The returned entry shares its name pointer with the table, so it is valid only until the next
// freeLabels. The name also goes to the label log, the one lchk searches.
LabelEntry ScriptHandler::lookupLabel(const char* name)
{
    int i = findLabel(name);
    findAndAddLog(log_info[LABEL_LOG], label_table[i].name, true);
    return label_table[i];
}

LabelEntry ScriptHandler::lookupLabelNext(const char* name)
{
    int i = findLabel(name);
    if (i + 1 < label_count) {
        findAndAddLog(log_info[LABEL_LOG], label_table[i + 1].name, true);
        return label_table[i + 1];
    }
    return label_table[label_count];
}

// Compares with start, not header: an address on the header line of the third label still belongs
// to the second. Addresses ahead of the first label get the first label.
LabelEntry ScriptHandler::getLabelByAddress(const char* pos)
{
    if (label_count < 2) return label_table.empty() ? LabelEntry() : label_table[0];
    // Starts grow with the index: the last start at or before pos.
    auto first = label_table.begin() + 1;
    auto last = label_table.begin() + label_count;
    auto it = std::upper_bound(first, last, pos, [](const char* p, const LabelEntry& e) {
        return std::less<const char*>()(p, e.start);
    });
    return *(it - 1);
}

LabelEntry ScriptHandler::getLabelByLine(int line)
{
    if (label_count < 2) return label_table.empty() ? LabelEntry() : label_table[0];
    auto first = label_table.begin() + 1;
    auto last = label_table.begin() + label_count;
    auto it = std::upper_bound(first, last, line,
                               [](int l, const LabelEntry& e) { return l < e.start_line; });
    return *(it - 1);
}

char* ScriptHandler::getAddressByLine(int line)
{
    LabelEntry label = getLabelByLine(line);
    char* p = label.header ? label.header : script_text;
    char* end = getScriptEnd();
    long long steps = static_cast<long long>(line) - label.start_line;
    while (steps > 0) {
        char* lf = static_cast<char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!lf) return end;
        p = lf + 1;
        steps--;
    }
    return p;
}

// The result is relative to the label, with 0 for its header line; skipCommand adds start_line to
// get the line in the script. An address outside the script counts up to the script's end.
int ScriptHandler::getLineByAddress(const char* pos)
{
    LabelEntry label = getLabelByAddress(pos);
    const char* p = label.header ? label.header : script_text;
    const char* end = isInScript(pos) ? pos : getScriptEnd();
    int line = 0;
    while (std::less<const char*>()(p, end)) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!lf) break;
        line++;
        p = lf + 1;
    }
    return line;
}

int ScriptHandler::getOffset(const char* pos) const { return static_cast<int>(pos - script_text); }

char* ScriptHandler::getAddress(int offset)
{
    if (offset < 0 || offset > script_length) return getScriptEnd();
    return script_text + offset;
}
