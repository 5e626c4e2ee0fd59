// A directory of a fuzz target's own under the temporary directory, removed
// with everything in it when the object goes. Targets make one per input,
// or one per process as a function-local static (removed at exit), so that
// a campaign leaves nothing behind.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

class ScratchDir {
public:
    explicit ScratchDir(const char* tag)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string("morvane-fuzz-") + tag + "-XXXXXX")).string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) std::abort();
        path_ = buf.data();
    }
    ~ScratchDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};
