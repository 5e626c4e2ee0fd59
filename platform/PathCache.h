// The answers of resolvePath, kept with the directory listings they were
// read from.
//
// A lookup splits its name at the last separator. What the directory part
// resolves to (a real directory, or nothing) is kept per spelling, with the
// listings it was decided by: the nearest directory above it that exists as
// spelled, and each directory walked below that one. The last component is
// then looked up in the listing of the directory found. Each listing is
// stat()ed again at most once per trust interval; when its directory changed
// it is read again, and every directory answer that used it is worked out
// anew. So a lookup made again within the interval costs two hash lookups and
// no system call, whether the file is there or not.
#pragma once

#include "platform/FilePath.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class Encoding;

namespace platform {

// `dir` + "/" + `name` (just `name` in the current directory).
std::string joinHostPath(const std::string& dir, const std::string& name);

// A host path cut before its last '/': the directory part (empty for the
// current directory, "/" for the root) and the last component.
void splitHostPath(const std::string& host, std::string* dir, std::string* base);

class PathCache {
public:
    // How long a listing is believed without asking the file system.
    static constexpr long long TRUST_MS = 1000;
    // Past these sizes everything is dropped and read again when needed.
    static constexpr size_t MAX_DIRECTORIES = 4096;
    static constexpr size_t MAX_LISTINGS = 4096;

    PathCache();

    // The host path of `engine_path` (exact spelling first, then ASCII case
    // folded, then Shift_JIS components in UTF-8), empty when none. With
    // `now`, every listing used is checked against the file system now.
    std::string resolve(const char* engine_path, bool now);

    // See noteFileWritten.
    void noteWritten(const std::string& host_path);

    void setClock(const LookupClock* clock);
    void clear();

private:
    struct Listing {
        std::string path;  // host spelling; empty for the current directory
        bool readable = false;
        dev_t device = 0;
        ino_t inode = 0;
        struct timespec modified = {};
        struct timespec changed = {};
        // Case-folded name -> the first real name (in byte order) with that spelling.
        std::unordered_map<std::string, std::string> by_folded_name;
        std::unordered_set<std::string> names;
        // Read two seconds or more after the directory's last change. A
        // change within the same clock tick as the reading could leave the
        // modification time as it was, so an unsettled listing is read again
        // whenever it is checked.
        bool settled = false;
        // The engine wrote here: read again before the next answer.
        bool reread = false;
        long long checked_ms = 0;
        // Changes whenever what the listing says may have changed.
        uint64_t version = 0;
    };
    struct Use {
        Listing* listing;
        uint64_t version;
    };
    // What a directory part resolved to.
    struct Directory {
        bool found = false;
        bool as_spelled = false;  // every component has the very spelling asked for
        std::string host;         // the real spelling
        Listing* listing = nullptr;  // its own listing; null when it can't be read
        std::vector<Use> uses;    // the listings that decided it
    };
    // A path walked component by component.
    struct Walk {
        bool found = false;
        bool as_spelled = true;
        bool keep = true;  // every directory that decided it could be listed
        std::string resolved;
        std::vector<Use> uses;
    };
    enum class Kind { Directory, NotDirectory, Unreadable };

    bool stillTrue(const Directory& dir, long long now, bool exact);
    void refresh(Listing& listing, long long now, bool exact);
    Kind listingOf(const std::string& dir, long long now, bool exact, Listing** out);
    void walk(const std::string& host, long long now, bool exact, Walk* out);
    bool directoryOf(const std::string& host_dir, long long now, bool exact, Directory* out);
    std::string spellingIn(const Listing& listing, const std::string& component) const;
    // The last component (name_length bytes after the directory part in
    // key_) looked up in the directory found.
    std::string fileIn(const Directory& dir, const char* engine_path, size_t name_length);
    std::string spellingByAsking(const std::string& dir, const std::string& component) const;
    static bool readNames(Listing* listing);
    static void markGone(Listing& listing);
    static void takeState(Listing* listing, const struct stat& st);

    std::mutex mutex_;
    const LookupClock* clock_;
    const Encoding* encoding_ = nullptr;
    std::unordered_map<std::string, Listing> listings_;
    // Keyed by the engine's spelling of the directory part, separator included.
    std::unordered_map<std::string, Directory> directories_;
    std::string key_, name_;
};

}  // namespace platform
