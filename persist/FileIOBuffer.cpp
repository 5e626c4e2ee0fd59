// The data-file buffer: little-endian integers and NUL-terminated strings
// written to and read from one growing byte buffer, and the buffer's trip to
// and from a file under the archive directory.
//
// Files are produced in two passes over the same writers: a counting pass
// (write = false) that only advances file_io_pos, allocFileIOBuf to grow the
// buffer and rewind, then the writing pass, then saveFileIOBuf.
#include "script/ScriptParser.h"

#include "platform/FilePath.h"
#include "platform/FolderBoundary.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// No file the engine writes comes near this size; a larger one is not
// something to hold in memory on the word of its length.
const long MAX_DATA_FILE_LENGTH = 64L << 20;

}  // namespace

void ScriptParser::writeChar(char c, bool write)
{
    // A writing pass that writes more than its counting pass counted must
    // not run past the buffer; saveFileIOBuf then refuses to save.
    if (write && file_io_pos >= 0 && file_io_pos < file_io_buf_len) file_io_buf[file_io_pos] = static_cast<unsigned char>(c);
    file_io_pos++;
}

char ScriptParser::readChar()
{
    if (file_io_pos < 0 || file_io_pos >= file_io_data_len) return 0;
    return static_cast<char>(file_io_buf[file_io_pos++]);
}

void ScriptParser::writeInt(int value, bool write)
{
    unsigned v = static_cast<unsigned>(value);
    for (int i = 0; i < 4; i++) writeChar(static_cast<char>((v >> (8 * i)) & 0xff), write);
}

int ScriptParser::readInt()
{
    if (file_io_pos < 0 || file_io_data_len - file_io_pos < 4) return 0;
    unsigned v = 0;
    for (int i = 0; i < 4; i++) v |= static_cast<unsigned>(file_io_buf[file_io_pos + i]) << (8 * i);
    file_io_pos += 4;
    return static_cast<int>(v);
}

void ScriptParser::writeStr(const char* s, bool write)
{
    if (s)
        for (; *s; s++) writeChar(*s, write);
    writeChar('\0', write);
}

void ScriptParser::readStr(char** dst)
{
    int start = file_io_pos < 0 ? file_io_data_len : file_io_pos;
    int end = start;
    while (end < file_io_data_len && file_io_buf[end] != '\0') end++;

    delete[] *dst;
    *dst = nullptr;
    if (end > start) {
        char* copy = new char[static_cast<size_t>(end - start) + 1];
        std::memcpy(copy, file_io_buf + start, static_cast<size_t>(end - start));
        copy[end - start] = '\0';
        *dst = copy;
    }
    file_io_pos = end < file_io_data_len ? end + 1 : end;
}

void ScriptParser::allocFileIOBuf()
{
    if (file_io_pos > file_io_buf_len) {
        const int length = file_io_pos;
        unsigned char* buffer = new unsigned char[static_cast<size_t>(length)]();
        if (save_data_buf) {
            // The saved game state outlives the growth: it is carried into
            // the new buffer and its own copy is sized to match.
            int keep = save_data_len < length ? save_data_len : length;
            if (keep > 0) std::memcpy(buffer, save_data_buf, static_cast<size_t>(keep));
            delete[] save_data_buf;
            save_data_buf = new unsigned char[static_cast<size_t>(length)];
            std::memcpy(save_data_buf, buffer, static_cast<size_t>(length));
        }
        delete[] file_io_buf;
        file_io_buf = buffer;
        file_io_buf_len = length;
    }
    file_io_data_len = file_io_buf_len;
    file_io_pos = 0;
}

int ScriptParser::saveFileIOBuf(const char* name, int offset, const char* trailer)
{
    file_io_failure = platform::WriteFailure{EINVAL, false};
    if (offset < 0 || offset > file_io_pos || file_io_pos > file_io_buf_len) return -2;
    // The engine's own names never leave the folder; a name that would is
    // refused before anything is written.
    if (!platform::staysInsideFolder(name, platform::NameUse::Writing)) {
        file_io_failure = platform::WriteFailure{EACCES, true};
        return -1;
    }

    std::vector<unsigned char> bytes(file_io_buf + offset, file_io_buf + file_io_pos);
    if (trailer) {
        bytes.push_back('"');
        bytes.insert(bytes.end(), trailer, trailer + std::strlen(trailer));
        bytes.push_back('"');
        bytes.push_back('*');
    }
    std::string path = script_handler.save_folder.writePath(archive_path, name);
    if (!platform::writeFileAtomically(path.c_str(), bytes.data(), bytes.size(), &file_io_failure)) return -1;
    return 0;
}

void ScriptParser::reportWriteFailure(const char* open_text, const char* write_text) const
{
    std::fprintf(stderr, "%s: %s\n", file_io_failure.opening ? open_text : write_text,
                 std::strerror(file_io_failure.error));
}

int ScriptParser::loadFileIOBuf(const char* name)
{
    // The player's own files are read as they are now, not as a listing of
    // a moment ago has them.
    FILE* fp = platform::openFile(script_handler.save_folder.readPath(archive_path, name).c_str(), "rb",
                                  platform::Freshness::Now);
    if (!fp) return -1;

    long length = -1;
    if (std::fseek(fp, 0, SEEK_END) == 0) length = std::ftell(fp);
    if (length < 0 || length > MAX_DATA_FILE_LENGTH || std::fseek(fp, 0, SEEK_SET) != 0) {
        std::fclose(fp);
        file_io_pos = 0;
        file_io_data_len = 0;
        return -2;
    }

    file_io_pos = static_cast<int>(length);
    allocFileIOBuf();
    size_t got = length > 0 ? std::fread(file_io_buf, 1, static_cast<size_t>(length), fp) : 0;
    std::fclose(fp);
    file_io_data_len = static_cast<int>(got);
    file_io_pos = 0;
    return got == static_cast<size_t>(length) ? 0 : -2;
}

void ScriptParser::writeVariables(int from, int to, bool write)
{
    for (int i = from; i < to; i++) {
        ScriptHandler::VariableData* v = script_handler.getVariableData(i);
        writeInt(v->value, write);
        writeStr(v->text, write);
    }
}

void ScriptParser::readVariables(int from, int to)
{
    for (int i = from; i < to; i++) {
        ScriptHandler::VariableData* v = script_handler.getVariableData(i);
        v->value = readInt();
        readStr(&v->text);
    }
}

void ScriptParser::writeArrayVariable(bool write)
{
    for (ScriptHandler::ArrayVariable* a = script_handler.array_list; a; a = a->next)
        for (int value : a->data) writeInt(value, write);
}

void ScriptParser::readArrayVariable()
{
    for (ScriptHandler::ArrayVariable* a = script_handler.array_list; a; a = a->next) {
        for (int& value : a->data) {
            if (file_io_data_len - file_io_pos < 4) return;
            value = readInt();
        }
    }
}
