// The SPB decoder on arbitrary data, with the buffer its header asks for.
#include "archive/DirectReader.h"

#include "MemoryFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryFile file(data, size);
    if (!file.handle) return 0;
    DirectReader reader;
    int length = reader.getDecompressedFileLength(BaseReader::COMPRESSION_SPB, file.handle, 0);
    if (length <= 0 || static_cast<size_t>(length) > FUZZ_MAX_OUTPUT) return 0;
    std::vector<unsigned char> out(static_cast<size_t>(length));
    int n = reader.decodeSPB(file.handle, 0, out.data(), out.size(), size);
    if (n != length) __builtin_trap();  // a picture always comes out whole
    return 0;
}
