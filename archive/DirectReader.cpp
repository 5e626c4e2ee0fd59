/*
 * Reads loose files below a path prefix and supplies the byte, integer and bit readers that the
 * archive readers and decoders build on. A lookup goes through getFileHandle, which opens the
 * file, finds its type from the extension and works out the decoded length; getLooseFile then
 * opens it again and decodes or copies it. name_buffer, full_path and the bit reader's state are
 * shared by these calls, so one object serves one request at a time, and resetBitReader must come
 * before the first getbit of a new stream.
 */
#include "archive/DirectReader.h"

#include "platform/FilePath.h"
#include "platform/FolderBoundary.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {

unsigned char toUpperAscii(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }

}  // namespace

DirectReader::DirectReader(const char* archive_path_, const unsigned char* key_table_)
    : archive_path(archive_path_ ? archive_path_ : ""), decode_buffer(512)
{
    name_buffer[0] = '\0';
    if (key_table_) {
        std::memcpy(key_table, key_table_, sizeof key_table);
        key_table_enabled = true;
    } else {
        // The identity table lets the readers map their bytes without asking whether a key is in
        // use.
        for (int i = 0; i < 256; i++) key_table[i] = static_cast<unsigned char>(i);
    }
    registerCompressionType("SPB", COMPRESSION_SPB);
    registerCompressionType("JPG", COMPRESSION_NONE);
    registerCompressionType("GIF", COMPRESSION_NONE);
}

DirectReader::~DirectReader() = default;

int DirectReader::open(const char*, int) { return 0; }

int DirectReader::close() { return 0; }

const char* DirectReader::getArchiveName() const { return "direct"; }

int DirectReader::getNumFiles() { return 0; }

// Entries are only appended and the lookup stops at its first match, so registering an extension
// again doesn't change its type; SPB, JPG and GIF are settled by the constructor.
void DirectReader::registerCompressionType(const char* extension, int type)
{
    if (!extension) return;
    std::string ext(extension);
    for (char& c : ext) c = static_cast<char>(toUpperAscii(static_cast<unsigned char>(c)));
    compression_registry.push_back({ext, type});
}

BaseReader::ArchiveEntry DirectReader::getFileByIndex(unsigned int) { return ArchiveEntry(); }

// Overwrites name_buffer, so `name` must not point into it.
int DirectReader::getRegisteredCompressionType(const char* name)
{
    const char* dot = name ? std::strrchr(name, '.') : nullptr;
    // A name without an extension has nothing to look up.
    if (!dot) return COMPRESSION_NONE;
    size_t n = std::min(std::strlen(dot + 1), sizeof name_buffer - 1);
    for (size_t i = 0; i < n; i++) name_buffer[i] = static_cast<char>(toUpperAscii(static_cast<unsigned char>(dot[1 + i])));
    name_buffer[n] = '\0';
    for (const RegisteredCompressionType& r : compression_registry)
        if (r.extension == name_buffer) return r.type;
    return COMPRESSION_NONE;
}

// The result is name_buffer itself and holds until the next call that uses it; `name` must not be
// null.
const char* DirectReader::normalizeArchiveName(const char* name)
{
    size_t i = 0;
    for (; i < 256 && name[i]; i++) {
        unsigned char c = toUpperAscii(static_cast<unsigned char>(name[i]));
        name_buffer[i] = c == '/' ? '\\' : static_cast<char>(c);
    }
    name_buffer[i] = '\0';
    return name_buffer;
}

FILE* DirectReader::fopen(const char* name, const char* mode)
{
    if (!name || !mode) return nullptr;
    // Names come from the script: one that would leave the game folder is
    // treated as missing, or as a file that can't be created.
    if (!platform::staysInsideFolder(name, mode[0] == 'r' ? platform::NameUse::Reading : platform::NameUse::Writing)) {
        errno = EACCES;
        return nullptr;
    }
    full_path.assign(archive_path);
    full_path.append(name);
    return platform::openFile(full_path.c_str(), mode);
}

// Puts the position back so that the caller can go on reading; a handle that can't seek counts as
// empty.
uint64_t DirectReader::fileSize(FILE* handle)
{
    off_t pos = ftello(handle);
    if (pos < 0 || fseeko(handle, 0, SEEK_END) != 0) return 0;
    off_t end = ftello(handle);
    fseeko(handle, pos, SEEK_SET);
    return end < 0 ? 0 : static_cast<uint64_t>(end);
}

// The caller must close the returned handle, even when `length` is 0 for a damaged or too large
// file. Both outputs are set before the first return, so they can be read when nothing was opened.
FILE* DirectReader::getFileHandle(const char* name, int& compression_type, unsigned int* length)
{
    compression_type = COMPRESSION_NONE;
    *length = 0;
    if (!name) return nullptr;

    size_t n = 0;
    for (; n < 256 && name[n]; n++) name_buffer[n] = name[n] == '/' ? '\\' : name[n];
    name_buffer[n] = '\0';
    // The registry lookup below reuses name_buffer.
    std::string normalized(name_buffer, n);

    FILE* handle = fopen(normalized.c_str(), "rb");
    if (!handle) return nullptr;
    // Names of one or two bytes are never resources.
    if (n <= 2) return handle;

    int type = getRegisteredCompressionType(normalized.c_str());
    uint64_t size = fileSize(handle);
    if (type == COMPRESSION_SPB || type == COMPRESSION_NBZ) {
        bool damaged = false;
        *length = decodedLengthAt(type, handle, 0, size, &damaged);
        if (damaged) std::fprintf(stderr, "%s: damaged header, file ignored\n", normalized.c_str());
    } else if (size <= INT_MAX) {
        *length = static_cast<unsigned int>(size);
    } else {
        std::fprintf(stderr, "%s: too large, file ignored\n", normalized.c_str());
    }
    compression_type = type;
    return handle;
}

int DirectReader::getFileLength(const char* name)
{
    int type;
    unsigned int length;
    FILE* handle = getFileHandle(name, type, &length);
    if (handle) std::fclose(handle);
    return static_cast<int>(length);
}

int DirectReader::getFile(const char* name, unsigned char* buffer, int* location)
{
    // The qualified call asks about the loose file alone; the virtual one would, in a derived
    // reader, take archive entries into account too.
    return getLooseFile(name, buffer, static_cast<size_t>(DirectReader::getFileLength(name)), location);
}

int DirectReader::getLooseFile(const char* name, unsigned char* buffer, size_t capacity, int* location)
{
    int type;
    unsigned int length;
    FILE* handle = getFileHandle(name, type, &length);
    if (!handle) return 0;

    int result = 0;
    if (type == COMPRESSION_NBZ) {
        // The length was worked out afresh at this opening, so taking the smaller value keeps to
        // the caller's buffer even if the file has changed in between.
        result = decodeNBZ(handle, 0, buffer, std::min<size_t>(capacity, length));
    } else if (type == COMPRESSION_SPB) {
        result = decodeSPB(handle, 0, buffer, std::min<size_t>(capacity, length));
    } else {
        size_t want = std::min<size_t>(capacity, length);
        size_t got = 0;
        while (got < want) {
            size_t n = std::fread(buffer + got, 1, std::min<size_t>(want - got, 4096), handle);
            if (n == 0) break;
            got += n;
        }
        result = static_cast<int>(got);
        if (location) *location = LOCATION_LOOSE;
    }
    std::fclose(handle);
    return result;
}

unsigned int DirectReader::readChar(FILE* handle)
{
    int c = std::fgetc(handle);
    return c == EOF ? 0 : key_table[c];
}

unsigned int DirectReader::readShort(FILE* handle)
{
    // Read in its own statement, as C++ doesn't fix the order in which the operands of | are
    // evaluated. Bytes 1 and 64 give 256 + 64 = 320.
    unsigned int hi = readChar(handle);
    return (hi << 8) | readChar(handle);
}

unsigned int DirectReader::readLong(FILE* handle)
{
    unsigned int hi = readShort(handle);
    return (hi << 16) | readShort(handle);
}

// Must run before each new stream: up to 4096 bytes and some bits of the last one may still be
// buffered and would be decoded first.
void DirectReader::resetBitReader(uint64_t limit)
{
    read_limit = limit;
    read_buffer_length = 0;
    read_buffer_pos = 0;
    read_buffer_at_end = false;
    getbit_buf = 0;
    getbit_count = 0;
}

bool DirectReader::refillReadBuffer(FILE* handle)
{
    // Once the data has run out, stay out: a damaged stream may ask for
    // millions more bits, and each must not cost a read from the file.
    if (read_buffer_at_end) return false;
    // The limit keeps the read inside one entry: 5000 stored bytes come as 4096, then 904, and
    // then want is 0, which ends the data just as the end of the file does.
    size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof read_buffer, read_limit));
    read_buffer_length = want ? std::fread(read_buffer, 1, want, handle) : 0;
    read_limit -= read_buffer_length;
    read_buffer_pos = 0;
    if (read_buffer_length == 0) read_buffer_at_end = true;
    return read_buffer_length != 0;
}
