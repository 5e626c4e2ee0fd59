/*
 * Serves resources from a numbered family of archives, or from a lone arc.sar, in which case
 * lookups are handed on to SarReader while sar_flag is true. open settles the mode and fills
 * archive_info, then extra_archives. In the family mode a lookup tries the loose file first, then
 * the main archive, then the extras in number order, until one gives a nonzero length or some
 * bytes.
 */
#include "archive/NsaReader.h"

#include <string>

NsaReader::NsaReader(const char* archive_path_, const unsigned char* key_table_)
    : SarReader(archive_path_, key_table_), nsa_archive_ext(key_table_ ? "___" : "nsa")
{
}

NsaReader::~NsaReader() { NsaReader::close(); }

int NsaReader::open(const char* nsa_path, int archive_type)
{
    // Opening again starts afresh rather than leaking the archives held.
    NsaReader::close();
    // close has just set sar_flag to true, so returning here leaves the lookups with SarReader.
    // The nsa_path prefix isn't applied to arc.sar.
    if (SarReader::open("arc.sar", ARCHIVE_SAR) == 0) return 0;

    sar_flag = false;
    std::string prefix = nsa_path ? nsa_path : "";
    std::string name = prefix + "arc." + nsa_archive_ext;
    // With arc.sar this record is just the head of SarReader's list; here it holds the main
    // archive itself.
    archive_info.file_handle = fopen(name.c_str(), "rb");
    if (!archive_info.file_handle) {
        std::fprintf(stderr, "can't open file %s\n", name.c_str());
        return -1;
    }
    archive_info.file_name = name;
    if (readArchive(&archive_info, archive_type) != 0) {
        archive_info.reset();
        return -1;
    }

    for (int i = 1; i <= MAX_EXTRA_ARCHIVES; i++) {
        std::string short_name = "arc" + std::to_string(i);
        std::string extra_name = prefix + short_name + "." + nsa_archive_ext;
        FILE* handle = fopen(extra_name.c_str(), "rb");
        // The first gap ends the family: with arc1 and arc3 present but no arc2, arc3 isn't
        // opened.
        if (!handle) break;
        ArchiveInfo& extra = extra_archives[i - 1];
        extra.file_handle = handle;
        extra.file_name = short_name;
        num_of_extra_archives = i;
        // A damaged extra archive contributes nothing, but the ones after it
        // are still read.
        if (readArchive(&extra, archive_type) != 0) {
            // With a count of 0, getIndexFromFile finds no name in it, yet it keeps its slot, so
            // extra_archives[i - 1] still matches the archive's number.
            extra.entries.clear();
            extra.num_of_files = 0;
        }
    }
    return 0;
}

int NsaReader::close()
{
    for (ArchiveInfo& extra : extra_archives) extra.reset();
    num_of_extra_archives = 0;
    // reset leaves `next` alone, so SarReader::close can still reach and free the archives listed
    // behind this record.
    archive_info.reset();
    sar_flag = true;
    return SarReader::close();
}

const char* NsaReader::getArchiveName() const { return "nsa"; }

int NsaReader::getNumFiles()
{
    if (sar_flag) return SarReader::getNumFiles();
    int total = archive_info.num_of_files;
    for (int i = 0; i < num_of_extra_archives; i++) total += extra_archives[i].num_of_files;
    return total;
}

BaseReader::ArchiveEntry NsaReader::getFileByIndex(unsigned int index)
{
    if (sar_flag) return SarReader::getFileByIndex(index);
    if (index < static_cast<unsigned int>(archive_info.num_of_files)) return archive_info.entries[index];
    // Indexes run on across the archives: with 10 entries in the main one, 12 becomes entry 2 of
    // the first extra.
    index -= archive_info.num_of_files;
    for (int i = 0; i < num_of_extra_archives; i++) {
        if (index < static_cast<unsigned int>(extra_archives[i].num_of_files)) return extra_archives[i].entries[index];
        index -= extra_archives[i].num_of_files;
    }
    std::fprintf(stderr, "NsaReader::getFileByIndex  Index %d is out of range\n", static_cast<int>(index));
    return archive_info.num_of_files > 0 ? archive_info.entries[0] : ArchiveEntry();
}

int NsaReader::getFileLength(const char* name)
{
    if (sar_flag) return SarReader::getFileLength(name);
    int n = DirectReader::getFileLength(name);
    if (n != 0) return n;
    for (int i = -1; i < num_of_extra_archives; i++) {
        ArchiveInfo* info = i < 0 ? &archive_info : &extra_archives[i];
        int index = getIndexFromFile(info, name);
        if (index < info->num_of_files) {
            // An entry of length 0 lets a later archive supply the name.
            n = entryLength(info, index, name);
            if (n != 0) return n;
        }
    }
    return 0;
}

int NsaReader::getFile(const char* name, unsigned char* buffer, int* location)
{
    if (sar_flag) return SarReader::getFile(name, buffer, location);
    // Held to the length the caller was told, whichever archive supplies it.
    size_t capacity = static_cast<size_t>(NsaReader::getFileLength(name));
    if (capacity == 0) return 0;
    int n = getLooseFile(name, buffer, capacity, location);
    if (n != 0) return n;
    for (int i = -1; i < num_of_extra_archives && n == 0; i++)
        n = getFileSub(i < 0 ? &archive_info : &extra_archives[i], name, buffer, capacity);
    if (n == 0) return 0;
    if (location) *location = LOCATION_NSA;
    return n;
}
