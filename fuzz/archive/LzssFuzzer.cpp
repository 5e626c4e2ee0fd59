// The LZSS decoder: two bytes of decoded length, then the stream.
#include "archive/DirectReader.h"

#include "MemoryFile.h"

// Builds a one-entry archive in memory around the input, decodes that entry, and traps if the
// returned count is negative or above the declared length.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) return 0;
    // High byte first: 0x01 0x02 asks for 258 bytes. Two bytes cap the output buffer at 65535.
    uint32_t decoded_length = uint32_t(data[0]) << 8 | data[1];
    MemoryFile file(data + 2, size - 2);

    BaseReader::ArchiveInfo info;
    info.file_handle = file.release();
    info.file_size = size - 2;
    BaseReader::ArchiveEntry entry;
    entry.compression_type = BaseReader::COMPRESSION_LZSS;
    entry.length = static_cast<uint32_t>(size - 2);
    entry.decoded_length = decoded_length;
    info.entries.push_back(entry);
    info.num_of_files = 1;

    DirectReader reader;
    std::vector<unsigned char> out(decoded_length);
    int n = reader.decodeLZSS(&info, 0, out.data(), out.size());
    if (n < 0 || static_cast<uint32_t>(n) > decoded_length) __builtin_trap();
    return 0;
}
