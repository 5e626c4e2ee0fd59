/*
 * Settles whether the engine's files stay in the game directory or go to a folder of the player's,
 * and builds read and write paths from that. The decision lives in dir_ alone, where empty means
 * the game directory, so choose() has to run before writePath() and readPath() can redirect
 * anything. System calls work on host paths with '/'; the chosen folder is turned to the engine's
 * spelling when it is stored.
 */
#include "platform/SaveFolder.h"

#include "platform/FilePath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// The root "/" keeps its slash, because the loop stops at one character; an empty path stays
// empty.
std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string engineSpelling(std::string path)
{
    for (char& c : path)
        if (c == '/') c = '\\';
    if (path.empty() || path.back() != '\\') path += '\\';
    return path;
}

// FNV-1a: a short, stable name part that tells two games of the same name
// in different places apart.
unsigned pathHash(const std::string& s)
{
    // Both constants and the unsigned wrap-around are part of the folder name: changing them would
    // give a game a new folder and leave its saves behind.
    unsigned h = 2166136261u;
    for (unsigned char c : s) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

}  // namespace

std::string defaultSaveDirectory(const std::string& game_host_dir)
{
    std::string base;
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') {
        base = data;
    }
    else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') return std::string();
        base = std::string(home) + "/.local/share";
    }

    std::string absolute = withoutTrailingSlashes(game_host_dir);
    char real[PATH_MAX];
    // Links and relative spellings of one directory resolve to the same path and so share a hash.
    // If that fails, the path is hashed as given.
    if (::realpath(absolute.c_str(), real)) absolute = real;
    // Without a '/', rfind gives npos and npos + 1 wraps to 0, so the whole string is the name.
    std::string name = absolute.substr(absolute.rfind('/') + 1);
    if (name.empty() || name == "." || name == "..") name = "game";
    char hash[16];
    std::snprintf(hash, sizeof(hash), "%08x", pathHash(absolute));
    return withoutTrailingSlashes(base) + "/morvane/" + name + "-" + hash;
}

bool directoryWritable(const std::string& host_dir)
{
    // mkstemp replaces the X's in place, so probe then holds the name to unlink.
    std::string probe = withoutTrailingSlashes(host_dir.empty() ? "." : host_dir) + "/.morvane-write-XXXXXX";
    int fd = ::mkstemp(&probe[0]);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

bool makeDirectories(const std::string& host_dir)
{
    std::string dir = withoutTrailingSlashes(host_dir);
    if (dir.empty()) return false;
    // For /a/b this makes /a and then /a/b; starting at 1 steps over the leading slash. EEXIST is
    // accepted even for a plain file, and the stat at the end decides.
    for (size_t i = 1; i <= dir.size(); i++) {
        if (i == dir.size() || dir[i] == '/') {
            std::string part = dir.substr(0, i);
            if (::mkdir(part.c_str(), 0755) == 0) noteFileWritten(part.c_str());
            else if (errno != EEXIST) return false;
        }
    }
    struct stat st;
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string SaveFolder::choose(const std::string& game_dir, const std::string& chosen)
{
    // Cleared first, so the early returns below leave the files in the game directory.
    dir_.clear();
    std::string game_host = toHostPath(game_dir.c_str());
    std::string resolved = resolvePath(game_dir.c_str());
    // A game directory that is not there is reported by the script loader;
    // there is nothing to save for it.
    if (resolved.empty()) return std::string();
    game_host = resolved;

    std::string target = chosen;
    if (target.empty()) {
        if (directoryWritable(game_host)) return std::string();
        target = defaultSaveDirectory(game_host);
        if (target.empty()) return "the game directory cannot be written and no home folder is known; nothing will be saved";
    }
    if (!makeDirectories(target)) {
        // Set on failure too, so writes still aim at the named folder and not at the game
        // directory.
        dir_ = engineSpelling(target);
        return "saves go to " + withoutTrailingSlashes(target) + ", which cannot be made: " + std::strerror(errno);
    }
    dir_ = engineSpelling(target);
    return "saves go to " + withoutTrailingSlashes(target);
}

std::string SaveFolder::writePath(const char* game_dir, const char* name) const
{
    return (separate() ? dir_ : std::string(game_dir ? game_dir : "")) + name;
}

std::string SaveFolder::readPath(const char* game_dir, const char* name) const
{
    if (separate()) {
        std::string own = dir_ + name;
        // The player may have put a save of their own here a moment ago.
        if (fileExists(own.c_str(), Freshness::Now)) return own;
    }
    return std::string(game_dir ? game_dir : "") + name;
}

}  // namespace platform
