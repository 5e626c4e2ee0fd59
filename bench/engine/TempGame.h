// A game directory for the length of one benchmark.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace benchgame {

// Writes the script as 0.txt into a new, uniquely named temporary directory and deletes the
// directory at the end. Copying is disabled, since the first copy destroyed would remove the
// directory the other still uses.
struct TempGame {
    explicit TempGame(const std::string& script)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvane-bench-XXXXXX").string();
        // mkdtemp overwrites the XXXXXX in place, so it needs a writable, null-terminated buffer.
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data())) path = buf.data();
        std::ofstream(path + "/0.txt", std::ios::binary) << script;
    }
    ~TempGame()
    {
        // With an error code, a failed removal does not throw out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempGame(const TempGame&) = delete;
    TempGame& operator=(const TempGame&) = delete;
    std::string path;
};

}  // namespace benchgame
