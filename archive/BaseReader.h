// The one interface through which every resource is read: loose files under
// the archive directory, entries of .sar archives and of .nsa families.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class BaseReader {
public:
    enum {
        COMPRESSION_NONE = 0,
        COMPRESSION_SPB = 1,
        COMPRESSION_LZSS = 2,
        COMPRESSION_NBZ = 4,
    };

    enum {
        ARCHIVE_SAR = 1,
        ARCHIVE_NSA = 2,
        ARCHIVE_NS2 = 3,
        ARCHIVE_NS3 = 4,
    };

    enum {
        LOCATION_LOOSE = 0,
        LOCATION_SAR = 1,
        LOCATION_NSA = 2,
    };

    struct ArchiveEntry {
        char* name = nullptr;  // upper-cased, points into the archive's name_pool
        int compression_type = COMPRESSION_NONE;
        uint32_t offset = 0;  // absolute position of the stored data in the file
        uint32_t length = 0;  // stored bytes
        uint32_t decoded_length = 0;
    };

    struct ArchiveInfo {
        ArchiveInfo* next = nullptr;
        FILE* file_handle = nullptr;
        std::string file_name;
        std::vector<ArchiveEntry> entries;
        int num_of_files = 0;
        uint32_t base_offset = 0;
        std::vector<char> name_pool;
        uint64_t file_size = 0;
        // Entry name -> index of its first occurrence in header order, so that
        // lookups in archives of many thousand entries stay constant-time while
        // the first entry of a name still wins.
        std::unordered_map<std::string_view, int> name_index;

        ArchiveInfo() = default;
        ArchiveInfo(const ArchiveInfo&) = delete;
        ArchiveInfo& operator=(const ArchiveInfo&) = delete;
        ~ArchiveInfo() { reset(); }

        // Closes the file and forgets every entry; the record can be reused.
        void reset()
        {
            if (file_handle) std::fclose(file_handle);
            file_handle = nullptr;
            file_name.clear();
            entries.clear();
            num_of_files = 0;
            base_offset = 0;
            name_pool.clear();
            name_index.clear();
            file_size = 0;
        }
    };

    virtual ~BaseReader() = default;

    virtual int open(const char* name = nullptr, int archive_type = ARCHIVE_SAR) = 0;
    virtual int close() = 0;
    virtual const char* getArchiveName() const = 0;
    virtual int getNumFiles() = 0;
    virtual void registerCompressionType(const char* extension, int type) = 0;
    virtual ArchiveEntry getFileByIndex(unsigned int index) = 0;
    // Length of the decoded data; 0 means the resource is absent.
    virtual int getFileLength(const char* name) = 0;
    // Writes the decoded data to `buffer`, which must hold getFileLength(name)
    // bytes; never writes more than that. Returns the bytes written, 0 when absent.
    virtual int getFile(const char* name, unsigned char* buffer, int* location = nullptr) = 0;
};
