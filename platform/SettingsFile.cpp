/*
 * Finds the player's settings file and reads it into sections of key and value pairs. load()
 * checks the file and hands its text to parse(), which collects the sections along with the lines
 * it had to skip; section() then gathers the entries under one name. Both load() and parse() empty
 * the lists first, so nothing of an earlier file stays behind. Values remain plain strings, and
 * parseSettingsBool() turns one into a flag.
 */
#include "platform/SettingsFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// A settings file is a handful of lines; anything bigger is not one.
const long MAX_SETTINGS_LENGTH = 1L << 20;

// Dropping '\r' as well lets files with CRLF line ends read the same. A line of blanks alone gives
// an empty string.
std::string trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) b++;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) e--;
    return s.substr(b, e - b);
}

bool validKey(const std::string& key)
{
    if (key.empty()) return false;
    for (char c : key) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

std::string environmentDirectory(const char* name)
{
    const char* v = std::getenv(name);
    // Relative values are to be ignored, so the file never depends on the
    // current directory.
    if (v && v[0] == '/') return v;
    return std::string();
}

}  // namespace

void SettingsFile::parse(const std::string& text)
{
    sections_.clear();
    problems_.clear();
    // Points into sections_, whose elements can move when it grows, so it is set again after each
    // push_back.
    Section* current = nullptr;
    int line_no = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // The last line may lack a newline; pos then ends up past the text and the loop stops.
        if (end == std::string::npos) end = text.size();
        std::string line = trim(text.substr(pos, end - pos));
        pos = end + 1;
        // Counted before blank lines and comments are skipped, so the numbers match those in an
        // editor.
        line_no++;

        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line.find('\0') != std::string::npos) {
            problems_.push_back({line_no, "a NUL byte in the line"});
            continue;
        }
        if (line[0] == '[') {
            // The shortest header is three characters, as in [a]; this refuses [] and a missing
            // bracket.
            if (line.back() != ']' || line.size() < 3) {
                problems_.push_back({line_no, "a section name is written [name]"});
                continue;
            }
            sections_.push_back({trim(line.substr(1, line.size() - 2)), {}});
            current = &sections_.back();
            continue;
        }
        // The first '=' splits the line, so a = b=c gives the value b=c. A '#' further along is
        // part of the value, since comments are recognised at the start of a line.
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            problems_.push_back({line_no, "expected name = value"});
            continue;
        }
        std::string key = trim(line.substr(0, eq));
        std::string value = trim(line.substr(eq + 1));
        if (!validKey(key)) {
            problems_.push_back({line_no, "expected name = value"});
            continue;
        }
        // One pair of quotes is taken off after trimming, which lets a value keep outer blanks.
        // The size test stops a single quote character from counting as both ends.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (!current) {
            problems_.push_back({line_no, "a setting before any [section]"});
            continue;
        }
        current->entries.push_back({key, value, line_no});
    }
}

bool SettingsFile::load(const std::string& path)
{
    sections_.clear();
    problems_.clear();
    FILE* fp = std::fopen(path.c_str(), "rb");
    if (!fp) {
        // No file (or no folder for it) is the usual case; one that is there
        // but cannot be read is told.
        if (errno == ENOENT || errno == ENOTDIR) return false;
        problems_.push_back({0, std::string("cannot be read: ") + std::strerror(errno)});
        return true;
    }
    struct stat st;
    // The open file is examined, not its path, so the size belongs to the file that is then read.
    if (fstat(fileno(fp), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MAX_SETTINGS_LENGTH) {
        std::fclose(fp);
        problems_.push_back({0, "not a settings file (a directory, or larger than 1 MB); not read"});
        return true;
    }
    std::string text(static_cast<size_t>(st.st_size), '\0');
    size_t got = text.empty() ? 0 : std::fread(&text[0], 1, text.size(), fp);
    std::fclose(fp);
    // Cuts off the NUL filling if fewer bytes arrived than the size promised; parse() would report
    // it as a bad line.
    text.resize(got);
    parse(text);
    return true;
}

std::vector<SettingsEntry> SettingsFile::section(const std::string& name) const
{
    std::vector<SettingsEntry> entries;
    // A key given twice is not merged: both entries come back, the later one last.
    for (const Section& s : sections_)
        if (s.name == name) entries.insert(entries.end(), s.entries.begin(), s.entries.end());
    return entries;
}

std::string settingsFilePath()
{
    std::string base = environmentDirectory("XDG_CONFIG_HOME");
    if (base.empty()) {
        std::string home = environmentDirectory("HOME");
        if (home.empty()) return std::string();
        base = home + "/.config";
    }
    return base + "/morvane/morvane.ini";
}

bool parseSettingsBool(const std::string& value, bool* ok)
{
    std::string v;
    // Lowers ASCII letters by hand, so the result does not depend on the locale.
    for (char c : value) v += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    *ok = true;
    if (v == "true" || v == "yes" || v == "on" || v == "1") return true;
    if (v == "false" || v == "no" || v == "off" || v == "0") return false;
    *ok = false;
    return false;
}

}  // namespace platform
