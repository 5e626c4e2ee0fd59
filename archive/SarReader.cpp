/*
 * Reads archives whose header lists the entries and hands out their contents, decoded where
 * needed. SarReader::open appends an ArchiveInfo to a list that starts behind archive_info, and
 * lookups walk it in opening order after trying the loose file. readArchive goes over the header
 * twice through readArchiveSub, first to count and then to fill, cutting offsets and lengths to
 * what the file holds, so that entryLength and getFileSub can use the entries as they stand.
 * NsaReader uses the same parsing and lookup methods for its own archives.
 */
#include "archive/SarReader.h"

#include "archive/Decoders.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace {

// Reads header bytes through the key table in blocks, noticing where the file
// ends instead of making up bytes past it.
class HeaderCursor {
public:
    HeaderCursor(FILE* file, const unsigned char* key_table) : file_(file), key_table_(key_table)
    {
        off_t pos = ftello(file);
        start_ = pos < 0 ? 0 : pos;
    }

    bool get(unsigned char* c)
    {
        // Reading ahead puts the file position up to 4096 bytes past the cursor, so position()
        // counts the bytes taken instead of asking the file. Code that seeks on the same handle
        // between two calls must put the position back.
        if (pos_ == length_) {
            length_ = std::fread(buffer_, 1, sizeof buffer_, file_);
            pos_ = 0;
            if (length_ == 0) return false;
        }
        *c = key_table_[buffer_[pos_++]];
        consumed_++;
        return true;
    }

    bool getLong(uint32_t* v)
    {
        uint32_t r = 0;
        for (int i = 0; i < 4; i++) {
            unsigned char c;
            if (!get(&c)) return false;
            r = (r << 8) | c;
        }
        *v = r;
        return true;
    }

    // The file position just past the last byte taken.
    off_t position() const { return start_ + static_cast<off_t>(consumed_); }

private:
    FILE* file_;
    const unsigned char* key_table_;
    unsigned char buffer_[4096];
    size_t length_ = 0;
    size_t pos_ = 0;
    off_t start_ = 0;
    uint64_t consumed_ = 0;
};

constexpr size_t MAX_ENTRY_NAME = 255;

unsigned char toUpperAscii(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }

}  // namespace

// Pointing the tail at the head record lets open append the first archive like any later one.
SarReader::SarReader(const char* archive_path_, const unsigned char* key_table_)
    : DirectReader(archive_path_, key_table_), last_archive_info(&archive_info)
{
}

SarReader::~SarReader() { SarReader::close(); }

int SarReader::open(const char* name, int)
{
    if (!name) return -1;
    // Until release() below, the unique_ptr owns the record, so a failed open closes the file,
    // frees the memory and leaves the list as it was.
    auto info = std::make_unique<ArchiveInfo>();
    info->file_handle = fopen(name, "rb");
    if (!info->file_handle) return -1;
    info->file_name = name;
    if (readArchive(info.get(), ARCHIVE_SAR) != 0) return -1;

    last_archive_info->next = info.release();
    last_archive_info = last_archive_info->next;
    num_of_sar_archives++;
    return 0;
}

int SarReader::close()
{
    ArchiveInfo* info = archive_info.next;
    while (info) {
        ArchiveInfo* next = info->next;
        delete info;
        info = next;
    }
    archive_info.next = nullptr;
    last_archive_info = &archive_info;
    num_of_sar_archives = 0;
    return 0;
}

const char* SarReader::getArchiveName() const { return "sar"; }

int SarReader::getNumFiles()
{
    int total = 0;
    for (ArchiveInfo* info = archive_info.next; info; info = info->next) total += info->num_of_files;
    return total;
}

BaseReader::ArchiveEntry SarReader::getFileByIndex(unsigned int index)
{
    for (ArchiveInfo* info = archive_info.next; info; info = info->next) {
        if (index < static_cast<unsigned int>(info->num_of_files)) return info->entries[index];
        index -= info->num_of_files;
    }
    std::fprintf(stderr, "SarReader::getFileByIndex  Index %d is out of range\n", static_cast<int>(index));
    return ArchiveEntry();
}

int SarReader::readArchive(ArchiveInfo* info, int archive_type)
{
    FILE* handle = info->file_handle;
    info->file_size = fileSize(handle);
    if (fseeko(handle, 0, SEEK_SET) != 0) return -1;

    unsigned int prefix = archive_type == ARCHIVE_NS2 ? 1 : archive_type == ARCHIVE_NS3 ? 2 : 0;
    // The 6 bytes are the 16-bit count and the 32-bit base that follow the prefix.
    if (info->file_size < prefix + 6) {
        std::fprintf(stderr, "archive %s: too short for its header, ignored\n", info->file_name.c_str());
        return -1;
    }
    for (unsigned int i = 0; i < prefix; i++) readChar(handle);
    info->num_of_files = static_cast<int>(readShort(handle));
    // The stored base doesn't count the prefix, so it is added to get a file position, in 64 bits
    // so that the sum can't wrap.
    uint64_t base = uint64_t(readLong(handle)) + prefix;
    // A base beyond 4 GiB is beyond any file: every entry then counts as damaged.
    info->base_offset = static_cast<uint32_t>(std::min<uint64_t>(base, UINT32_MAX));

    off_t entries_start = ftello(handle);
    int declared = info->num_of_files;
    // This pass lowers num_of_files to the entries that are complete and returns the room their
    // names need, terminators included.
    int name_total = readArchiveSub(info, archive_type, true);
    if (info->num_of_files < declared)
        std::fprintf(stderr, "archive %s: header ends after %d of its %d entries\n", info->file_name.c_str(),
                     info->num_of_files, declared);
    // Sized by what the file really holds, never by the count alone.
    info->entries.assign(static_cast<size_t>(info->num_of_files), ArchiveEntry());
    // The pool must have its full size before the filling pass: entry names and the keys of
    // name_index point into it, and a later reallocation would leave them dangling.
    info->name_pool.assign(static_cast<size_t>(name_total), '\0');
    info->name_index.clear();
    info->name_index.reserve(static_cast<size_t>(info->num_of_files));

    if (fseeko(handle, entries_start, SEEK_SET) != 0) return -1;
    readArchiveSub(info, archive_type, false);
    return 0;
}

int SarReader::readArchiveSub(ArchiveInfo* info, int archive_type, bool count_only)
{
    FILE* handle = info->file_handle;
    HeaderCursor cursor(handle, key_table);
    // SAR entries hold a name, an offset and a length; the other layouts add a type byte before
    // the offset and a decoded length at the end.
    bool nsa_layout = archive_type > ARCHIVE_SAR;
    int name_total = 0;
    int damaged = 0;
    char name[MAX_ENTRY_NAME + 1];

    int i = 0;
    for (; i < info->num_of_files; i++) {
        // Names longer than the limit keep their first bytes; the rest is
        // skipped so that the following fields are still read in step.
        size_t len = 0;
        unsigned char c;
        bool complete = false;
        while (cursor.get(&c)) {
            if (c == 0) {
                complete = true;
                break;
            }
            if (len < MAX_ENTRY_NAME) name[len++] = static_cast<char>(toUpperAscii(c));
        }
        name[len] = '\0';

        unsigned char type_byte = COMPRESSION_NONE;
        uint32_t rel_offset = 0, length = 0, decoded_length = 0;
        // The && chain reads the fields in file order and stops at the first missing byte; an
        // entry cut off in this way is dropped.
        complete = complete && (!nsa_layout || cursor.get(&type_byte)) && cursor.getLong(&rel_offset) &&
                   cursor.getLong(&length) && (!nsa_layout || cursor.getLong(&decoded_length));
        if (!complete) break;

        if (!count_only) {
            ArchiveEntry& e = info->entries[i];
            e.name = info->name_pool.data() + name_total;
            std::memcpy(e.name, name, len + 1);
            info->name_index.emplace(std::string_view(e.name, len), i);

            // Added in 64 bits: 0xFFFFFFF0 + 0x20 is 0x100000010 and is caught below, where 32
            // bits would wrap to a plausible 0x10.
            uint64_t offset = uint64_t(rel_offset) + info->base_offset;
            bool bad = false;
            if (offset > info->file_size || offset > UINT32_MAX) {
                bad = true;
                // An offset no greater than the file size keeps the subtraction below from
                // wrapping.
                offset = std::min<uint64_t>(info->file_size, UINT32_MAX);
                length = 0;
            }
            uint64_t available = info->file_size - offset;
            // In a file of 1000 bytes, an entry at 900 with length 200 is cut to 100.
            if (length > available) {
                bad = true;
                length = static_cast<uint32_t>(available);
            }
            e.offset = static_cast<uint32_t>(offset);
            e.length = length;
            e.compression_type = nsa_layout ? int(type_byte) : int(COMPRESSION_NONE);
            if (!nsa_layout) decoded_length = length;
            // An entry without a type of its own takes it from its extension, so a .SPB entry in a
            // SAR archive is decoded.
            if (e.compression_type == COMPRESSION_NONE) e.compression_type = getRegisteredCompressionType(name);

            if (e.compression_type == COMPRESSION_SPB || e.compression_type == COMPRESSION_NBZ) {
                bool header_bad = false;
                // The size given by the data's own header replaces the one listed in the archive,
                // as the decoders go by that header.
                decoded_length = decodedLengthAt(e.compression_type, handle, offset, length, &header_bad);
                bad = bad || header_bad;
            } else if (e.compression_type == COMPRESSION_LZSS) {
                // 13 stored bytes are 104 bits, room for 8 copy tokens; with the one added, the
                // limit is 9 * 17 = 153 bytes.
                uint64_t limit = std::min<uint64_t>(decoders::lzssMaximumOutput(length), MAX_DECODED_LENGTH);
                if (decoded_length > limit) {
                    bad = true;
                    decoded_length = static_cast<uint32_t>(limit);
                }
            } else if (decoded_length > length) {
                // Stored data gives exactly its stored bytes.
                bad = true;
                decoded_length = length;
            }
            // Lengths are returned as int, where a larger value would turn negative.
            if (decoded_length > INT_MAX) {
                bad = true;
                decoded_length = 0;
            }
            e.decoded_length = decoded_length;
            if (bad) damaged++;
        }
        // Both passes must advance this alike, as the first one's total is the size of the pool
        // that the second fills.
        name_total += static_cast<int>(len) + 1;
    }
    if (count_only) info->num_of_files = i;
    if (damaged)
        std::fprintf(stderr, "archive %s: %d entries with impossible offsets or lengths, cut to what the file holds\n",
                     info->file_name.c_str(), damaged);
    fseeko(handle, cursor.position(), SEEK_SET);
    return name_total;
}

int SarReader::getIndexFromFile(ArchiveInfo* info, const char* name)
{
    // num_of_files is the answer for a name not found, so callers test index < num_of_files; in an
    // archive without entries that answer is 0 and fails the test too.
    if (!name || info->num_of_files == 0) return info->num_of_files;
    auto it = info->name_index.find(std::string_view(normalizeArchiveName(name)));
    return it == info->name_index.end() ? info->num_of_files : it->second;
}

int SarReader::entryLength(ArchiveInfo* info, int index, const char* name)
{
    const ArchiveEntry& e = info->entries[index];
    // For a type known when the archive was opened, decoded_length was already worked out and
    // limited by readArchiveSub.
    if (e.compression_type != COMPRESSION_NONE) return static_cast<int>(e.decoded_length);
    // A registration made after the archive was opened applies from now on.
    int type = getRegisteredCompressionType(name);
    if (type == COMPRESSION_SPB || type == COMPRESSION_NBZ) {
        bool damaged = false;
        unsigned int n = decodedLengthAt(type, info->file_handle, e.offset, e.length, &damaged);
        if (damaged) std::fprintf(stderr, "archive %s: entry %s has a damaged header\n", info->file_name.c_str(), e.name);
        return static_cast<int>(n);
    }
    return static_cast<int>(e.decoded_length);
}

int SarReader::getFileSub(ArchiveInfo* info, const char* name, unsigned char* buffer, size_t capacity)
{
    int index = getIndexFromFile(info, name);
    if (index >= info->num_of_files) return 0;
    const ArchiveEntry& e = info->entries[index];
    int type = e.compression_type;
    // Falls back on the extension as entryLength does; the two must agree, or the buffer would be
    // sized for one form and filled with the other.
    if (type == COMPRESSION_NONE) type = getRegisteredCompressionType(name);

    if (type == COMPRESSION_NBZ) return decodeNBZ(info->file_handle, e.offset, buffer, capacity);
    if (type == COMPRESSION_LZSS) return decodeLZSS(info, index, buffer, capacity);
    if (type == COMPRESSION_SPB) return decodeSPB(info->file_handle, e.offset, buffer, capacity, e.length);

    if (fseeko(info->file_handle, e.offset, SEEK_SET) != 0) return 0;
    size_t want = std::min<size_t>(e.length, capacity);
    size_t got = 0;
    while (got < want) {
        size_t n = std::fread(buffer + got, 1, std::min<size_t>(want - got, 4096), info->file_handle);
        if (n == 0) break;
        got += n;
    }
    // fread took these bytes raw, so they are mapped here; getbit already maps what the LZSS and
    // SPB decoders read.
    if (key_table_enabled)
        for (size_t i = 0; i < got; i++) buffer[i] = key_table[buffer[i]];
    return static_cast<int>(got);
}

int SarReader::getFileLength(const char* name)
{
    int n = DirectReader::getFileLength(name);
    if (n != 0) return n;
    for (ArchiveInfo* info = archive_info.next; info; info = info->next) {
        int index = getIndexFromFile(info, name);
        // The first archive that lists the name settles the length, even at 0, where NsaReader
        // would go on to the next archive.
        if (index < info->num_of_files) return entryLength(info, index, name);
    }
    return 0;
}

int SarReader::getFile(const char* name, unsigned char* buffer, int* location)
{
    // Every source is held to the length the caller was told, even when the
    // first archive that lists the name yields nothing and a later one is used.
    size_t capacity = static_cast<size_t>(SarReader::getFileLength(name));
    int n = capacity ? getLooseFile(name, buffer, capacity, location) : 0;
    if (n != 0) return n;
    for (ArchiveInfo* info = archive_info.next; info && n == 0 && capacity; info = info->next)
        n = getFileSub(info, name, buffer, capacity);
    if (location) *location = LOCATION_SAR;
    return n;
}
