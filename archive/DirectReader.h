// Loose files under the archive directory, the low-level readers shared by the
// archive formats (big-endian integers through the key table, the bit reader,
// the extension registry) and the three decoders.
#pragma once

#include "archive/BaseReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class DirectReader : public BaseReader {
public:
    // No resource ever decodes to more than this; a header that claims more is
    // treated as damaged rather than trusted with an allocation.
    static constexpr uint32_t MAX_DECODED_LENGTH = 256u << 20;

    // Either argument may be null: no prefix, resp. the identity table.
    explicit DirectReader(const char* archive_path = nullptr, const unsigned char* key_table = nullptr);
    ~DirectReader() override;
    DirectReader(const DirectReader&) = delete;
    DirectReader& operator=(const DirectReader&) = delete;

    int open(const char* name = nullptr, int archive_type = ARCHIVE_SAR) override;
    int close() override;
    const char* getArchiveName() const override;
    int getNumFiles() override;
    void registerCompressionType(const char* extension, int type) override;
    ArchiveEntry getFileByIndex(unsigned int index) override;
    int getFileLength(const char* name) override;
    int getFile(const char* name, unsigned char* buffer, int* location = nullptr) override;

    // Opens archive_path + name.
    FILE* fopen(const char* name, const char* mode);
    // Opens a loose file; `length` receives its decoded length (0 when the
    // file counts as absent), `compression_type` its registered type.
    FILE* getFileHandle(const char* name, int& compression_type, unsigned int* length);
    int getRegisteredCompressionType(const char* name);

    // Big-endian reads through the key table; bytes past the end read as 0.
    unsigned int readLong(FILE* handle);
    unsigned int readShort(FILE* handle);
    unsigned int readChar(FILE* handle);

    // Decoded size of SPB and NBZ data at `offset`; 0 for other types and for
    // data whose header claims more than it could possibly hold. Keeps the
    // handle's position.
    int getDecompressedFileLength(int type, FILE* handle, unsigned int offset);

    // The decoders write at most `capacity` bytes to `buffer`. LZSS and SPB
    // read no further than the entry's stored bytes (for SPB, `stored_length`;
    // a loose file is read to its end).
    int decodeNBZ(FILE* handle, unsigned int offset, unsigned char* buffer, size_t capacity);
    int decodeLZSS(ArchiveInfo* info, int index, unsigned char* buffer, size_t capacity);
    int decodeSPB(FILE* handle, unsigned int offset, unsigned char* buffer, size_t capacity,
                  uint64_t stored_length = UINT64_MAX);

    // The next n (0-8) bits, most significant first, or -1 once the data runs
    // out (the bits left over are dropped, and every later read is -1 too).
    int getbit(FILE* handle, int n)
    {
        while (getbit_count < n) {
            if (read_buffer_pos == read_buffer_length && !refillReadBuffer(handle)) {
                getbit_count = 0;
                return -1;
            }
            getbit_buf = ((getbit_buf << 8) | key_table[read_buffer[read_buffer_pos++]]) & 0xFFFFu;
            getbit_count += 8;
        }
        getbit_count -= n;
        return static_cast<int>((getbit_buf >> getbit_count) & ((1u << n) - 1));
    }

protected:
    // A loose file read into at most `capacity` bytes.
    int getLooseFile(const char* name, unsigned char* buffer, size_t capacity, int* location);
    // The decoded length of `type` data whose header is at `offset`, with
    // `available` bytes from there to the end of the file. `damaged` tells
    // that the header asked for more than the data can give.
    unsigned int decodedLengthAt(int type, FILE* handle, uint64_t offset, uint64_t available,
                                 bool* damaged);
    static uint64_t fileSize(FILE* handle);
    // Forgets buffered bits; at most `limit` more bytes are read from the file.
    void resetBitReader(uint64_t limit = UINT64_MAX);
    bool refillReadBuffer(FILE* handle);
    // Copies at most 256 bytes of `name` into name_buffer, upper-cased with
    // '/' turned into '\' (the archive form of a name).
    const char* normalizeArchiveName(const char* name);

    std::string archive_path;
    std::string full_path;
    char name_buffer[513];
    unsigned char key_table[256];
    bool key_table_enabled = false;

    unsigned char read_buffer[4096];
    size_t read_buffer_length = 0;
    size_t read_buffer_pos = 0;
    bool read_buffer_at_end = false;
    uint64_t read_limit = UINT64_MAX;
    uint32_t getbit_buf = 0;
    int getbit_count = 0;

    std::vector<unsigned char> decode_buffer;

    struct RegisteredCompressionType {
        std::string extension;  // upper-cased
        int type;
    };
    std::vector<RegisteredCompressionType> compression_registry;
};
