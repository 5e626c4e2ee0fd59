// Fuzz input seen as an open archive file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

struct MemoryFile {
    std::vector<unsigned char> bytes;
    FILE* handle = nullptr;

    MemoryFile(const uint8_t* data, size_t size) : bytes(data, data + size)
    {
        // fmemopen refuses an empty buffer; one extra byte past the input
        // is hidden by opening only `size` bytes of it.
        bytes.push_back(0);
        if (size) handle = fmemopen(bytes.data(), size, "rb");
    }
    ~MemoryFile()
    {
        if (handle) std::fclose(handle);
    }
    // Hands the handle over to an owner that closes it.
    FILE* release()
    {
        FILE* h = handle;
        handle = nullptr;
        return h;
    }
};

// Decoded outputs above this are measured but not allocated, to keep runs fast.
constexpr size_t FUZZ_MAX_OUTPUT = 256u << 10;
