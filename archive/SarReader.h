// Any number of .sar archives, searched in the order they were opened; a
// loose file of the same name always wins. Also holds the header parser of
// the whole .sar/.nsa family.
#pragma once

#include "archive/DirectReader.h"

class SarReader : public DirectReader {
public:
    explicit SarReader(const char* archive_path = nullptr, const unsigned char* key_table = nullptr);
    ~SarReader() override;

    // Always reads the SAR layout, whatever `archive_type` says.
    int open(const char* name = nullptr, int archive_type = ARCHIVE_SAR) override;
    int close() override;
    const char* getArchiveName() const override;
    int getNumFiles() override;
    ArchiveEntry getFileByIndex(unsigned int index) override;
    int getFileLength(const char* name) override;
    int getFile(const char* name, unsigned char* buffer, int* location = nullptr) override;

    // Reads the header of the archive open in info->file_handle. Returns 0, or
    // -1 when the file is too short to hold even the entry count.
    int readArchive(ArchiveInfo* info, int archive_type);
    // One pass over the entries from the current file position. The counting
    // pass also cuts num_of_files down to the entries the file really holds.
    // Returns the bytes the names take with their terminators.
    int readArchiveSub(ArchiveInfo* info, int archive_type, bool count_only);
    // The first entry of that name, or num_of_files when there is none.
    int getIndexFromFile(ArchiveInfo* info, const char* name);
    // The entry's decoded data, at most `capacity` bytes of it.
    int getFileSub(ArchiveInfo* info, const char* name, unsigned char* buffer, size_t capacity);

protected:
    // What getFileLength reports for entry `index` looked up as `name`.
    int entryLength(ArchiveInfo* info, int index, const char* name);

    // Its `next` heads the list of open archives.
    ArchiveInfo archive_info;
    ArchiveInfo* last_archive_info;
    int num_of_sar_archives = 0;
};
