// The SAR/NSA header parser on arbitrary bytes, then every entry read back.
// The first byte picks the archive type; the rest is the archive file.
#include "archive/SarReader.h"

#include "MemoryFile.h"

#include <cstring>

namespace {

struct FuzzReader : SarReader {
    using SarReader::entryLength;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    int archive_type = 1 + data[0] % 4;
    MemoryFile file(data + 1, size - 1);
    if (!file.handle) return 0;

    FuzzReader reader;
    reader.registerCompressionType("NBZ", BaseReader::COMPRESSION_NBZ);
    BaseReader::ArchiveInfo info;
    info.file_name = "fuzz";
    info.file_handle = file.release();
    if (reader.readArchive(&info, archive_type) != 0) return 0;

    std::vector<unsigned char> buffer;
    for (int i = 0; i < info.num_of_files && i < 64; i++) {
        const char* name = info.entries[i].name;
        int index = reader.getIndexFromFile(&info, name);
        // Every entry is found by its own name (the first of that name wins),
        // except names holding '/', which queries turn into '\'.
        if (index < 0 || (index > i && !std::strchr(name, '/'))) __builtin_trap();
        if (index >= info.num_of_files) continue;
        int length = reader.entryLength(&info, index, name);
        if (length <= 0 || static_cast<size_t>(length) > FUZZ_MAX_OUTPUT) continue;
        buffer.assign(static_cast<size_t>(length), 0);
        int got = reader.getFileSub(&info, name, buffer.data(), buffer.size());
        if (got < 0 || got > length) __builtin_trap();
    }
    return 0;
}
