// The .nsa family: arc.nsa and arc1.nsa ... arc9.nsa (arc.___ and so on with a
// key table), or a lone arc.sar when the game has one.
#pragma once

#include "archive/SarReader.h"

class NsaReader : public SarReader {
public:
    static constexpr int MAX_EXTRA_ARCHIVES = 9;

    explicit NsaReader(const char* archive_path = nullptr, const unsigned char* key_table = nullptr);
    ~NsaReader() override;

    // `nsa_path` is the nsadir prefix (ending in '\'), or null for none.
    int open(const char* nsa_path = nullptr, int archive_type = ARCHIVE_NSA) override;
    int close() override;
    const char* getArchiveName() const override;
    int getNumFiles() override;
    ArchiveEntry getFileByIndex(unsigned int index) override;
    int getFileLength(const char* name) override;
    int getFile(const char* name, unsigned char* buffer, int* location = nullptr) override;

protected:
    bool sar_flag = true;
    ArchiveInfo extra_archives[MAX_EXTRA_ARCHIVES];
    int num_of_extra_archives = 0;
    const char* nsa_archive_ext;
};
