// The NBZ decoder: a length word and a bzip2 stream, both arbitrary.
#include "archive/DirectReader.h"

#include "MemoryFile.h"

#include <algorithm>

// Sizes the output from the length the input itself claims, then traps if the decoder's count is
// negative or exceeds the buffer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryFile file(data, size);
    if (!file.handle) return 0;
    DirectReader reader;
    int length = reader.getDecompressedFileLength(BaseReader::COMPRESSION_NBZ, file.handle, 0);
    if (length <= 0) return 0;
    // A claimed 1 MiB gets only 256 KiB, so the decoder must also respect a buffer shorter than
    // that length.
    std::vector<unsigned char> out(std::min<size_t>(static_cast<size_t>(length), FUZZ_MAX_OUTPUT));
    int n = reader.decodeNBZ(file.handle, 0, out.data(), out.size());
    if (n < 0 || static_cast<size_t>(n) > out.size()) __builtin_trap();
    return 0;
}
