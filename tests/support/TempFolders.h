// Small helpers for tests that touch the player's folders: a temporary
// directory removed with the object, and an environment variable set for
// one scope (restored afterwards). Header-only, so that tests of the
// platform layer need not link the engine.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace gametest {

namespace detail {

struct LiveDir {
    pid_t owner;
    std::string path;
};

// The directories not yet removed, with the process that made them.
inline std::vector<LiveDir>& liveDirs()
{
    static std::vector<LiveDir> dirs;
    return dirs;
}

inline void removeDir(const std::string& path)
{
    // A test may have made it read-only; its files go all the same.
    std::error_code ec;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path, ec);
}

// A process that ends through exit() (a death test's child, say) runs no
// destructors: the directories it made itself go then. Those its parent
// made before the fork stay for the parent.
inline void removeDirsLeftAtExit()
{
    for (const LiveDir& d : liveDirs())
        if (d.owner == getpid()) removeDir(d.path);
}

}  // namespace detail

class TempDir {
public:
    explicit TempDir(const char* stem = "morvane-test")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
        if (!mkdtemp(&pattern[0])) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
        // The list is made first, so that it is still there when the exit
        // handler runs.
        std::vector<detail::LiveDir>& live = detail::liveDirs();
        static const bool registered = std::atexit(detail::removeDirsLeftAtExit) == 0;
        (void)registered;
        live.push_back({getpid(), path_});
    }
    ~TempDir()
    {
        detail::removeDir(path_);
        std::vector<detail::LiveDir>& live = detail::liveDirs();
        live.erase(std::remove_if(live.begin(), live.end(),
                                  [this](const detail::LiveDir& d) { return d.path == path_; }),
                   live.end());
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // The engine's spelling: '\' separators and a trailing '\'.
    std::string engine() const
    {
        std::string e = path_ + "\\";
        for (char& c : e)
            if (c == '/') c = '\\';
        return e;
    }
    // Writes `bytes` to `name` below the directory (folders made as needed).
    void write(const std::string& name, const std::string& bytes) const
    {
        std::filesystem::path target = std::filesystem::path(path_) / name;
        std::filesystem::create_directories(target.parent_path());
        std::ofstream out(target, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

private:
    std::string path_;
};

class ScopedEnv {
public:
    // A null value unsets the variable for the scope.
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (had_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    bool had_ = false;
    std::string old_;
};

}  // namespace gametest
