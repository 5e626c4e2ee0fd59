// Set-up of the parser: owned strings, the archive directory, the key table
// and opening the script.
#include "script/ScriptParser.h"

#include "archive/DirectReader.h"
#include "platform/FilePath.h"
#include "platform/FolderBoundary.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

void ScriptParser::setStr(char** dst, const char* src, int num)
{
    delete[] *dst;
    *dst = nullptr;
    if (!src) return;
    size_t n = num < 0 ? std::strlen(src) : static_cast<size_t>(num);
    char* copy = new char[n + 1];
    std::memcpy(copy, src, n);
    copy[n] = '\0';
    *dst = copy;
}

void ScriptParser::setArchivePath(const char* path)
{
    size_t n = std::strlen(path);
    char* copy = new char[n + 2];
    std::memcpy(copy, path, n);
    copy[n] = '\\';
    copy[n + 1] = '\0';
    delete[] archive_path;
    archive_path = copy;
}

FILE* ScriptParser::fopen(const char* name, const char* mode)
{
    if (!name || !mode) return nullptr;
    // Names come from the script: one that would leave the game folder is
    // treated as missing, or as a file that can't be created.
    if (!platform::staysInsideFolder(name, mode[0] == 'r' ? platform::NameUse::Reading : platform::NameUse::Writing)) {
        errno = EACCES;
        return nullptr;
    }
    std::string path = archive_path ? archive_path : "";
    path += name;
    return platform::openFile(path.c_str(), mode);
}

void ScriptParser::createKeyTable(const char* file)
{
    if (!file) return;
    FILE* fp = platform::openFile(file, "rb");
    if (!fp) {
        std::fprintf(stderr, "createKeyTable: can't open EXE file %s\n", file);
        return;
    }

    delete[] key_table_data;
    key_table_data = new unsigned char[256];
    for (int i = 0; i < 256; i++) key_table_data[i] = static_cast<unsigned char>(i);

    // The window of bytes without a repeated value is [window_start, index);
    // last_seen tells at once whether and where a value occurs in it.
    long long last_seen[256];
    for (long long& s : last_seen) s = -1;
    long long window_start = 0;
    long long index = 0;
    unsigned char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), fp)) > 0) {
        for (size_t i = 0; i < got; i++, index++) {
            unsigned char b = chunk[i];
            if (last_seen[b] >= window_start) {
                window_start = last_seen[b] + 1;
            }
            else if (index - window_start == 255) {
                // The 255 bytes of the window and this one hold every value once.
                for (int v = 0; v < 256; v++) {
                    if (v == b) key_table_data[v] = 255;
                    else key_table_data[v] = static_cast<unsigned char>(last_seen[v] - window_start);
                }
                std::fclose(fp);
                return;
            }
            last_seen[b] = index;
        }
    }
    std::fclose(fp);
    errorAndExit("createKeyTable: can't find a key table.");
}

int ScriptParser::open()
{
    delete script_handler.archive_reader;
    script_handler.archive_reader = new DirectReader(archive_path, key_table_data);
    script_handler.archive_reader->open();

    if (script_handler.readScript(archive_path ? archive_path : "") < 0) return -1;

    switch (script_handler.getScriptScreenMode()) {
    case 1:
        screen_scale_num = 2;
        screen_scale_den = 5;
        break;
    case 2:
        screen_scale_num = 4;
        screen_scale_den = 5;
        break;
    case 3:
        screen_scale_num = 1;
        screen_scale_den = 1;
        break;
    default:
        screen_scale_num = 1;
        screen_scale_den = 2;
        break;
    }
    screen_width = 320;
    screen_height = 240;
    return 0;
}
