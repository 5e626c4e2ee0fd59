#include "platform/FilePath.h"

#include "text/Encoding.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace platform {

namespace {

std::string foldCase(const std::string& s)
{
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

// One directory as last read. A listing is trusted while the directory's
// modification time and inode stay the same, so files created or removed by
// anyone are noticed without reading the directory on every lookup.
struct DirectoryListing {
    dev_t device = 0;
    ino_t inode = 0;
    struct timespec modified = {};
    // Case-folded name -> the first real name (in byte order) with that spelling.
    std::unordered_map<std::string, std::string> by_folded_name;
    // Every real name, as it is.
    std::unordered_set<std::string> names;
    // Read two seconds or more after the directory's last change. A change
    // within the same clock tick as the reading could leave the modification
    // time as it was, so only a settled listing may tell that a name is not
    // there at all.
    bool settled = false;
};

// What a directory's listing says of one name.
enum class ListingAnswer { Unknown, Absent, Present };

class DirectoryCache {
public:
    // The real name of `name` in `dir` ignoring ASCII case, or empty.
    std::string findIgnoringCase(const std::string& dir, const std::string& name)
    {
        struct stat st;
        if (!statDirectory(dir, &st)) return std::string();
        std::lock_guard<std::mutex> lock(mutex_);
        const DirectoryListing* listing = freshListing(dir, st);
        if (!listing) return std::string();
        auto found = listing->by_folded_name.find(foldCase(name));
        return found == listing->by_folded_name.end() ? std::string() : found->second;
    }

    // Whether `dir` (its stat in st) holds a name that is `name` in any case.
    // Present when the very name is there; Absent when no spelling of it is.
    ListingAnswer lookUp(const std::string& dir, const struct stat& st, const std::string& name)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const DirectoryListing* listing = freshListing(dir, st);
        if (!listing) return ListingAnswer::Unknown;
        if (listing->names.count(name)) return ListingAnswer::Present;
        if (!listing->settled || listing->by_folded_name.count(foldCase(name))) return ListingAnswer::Unknown;
        return ListingAnswer::Absent;
    }

    // Remembers that `path` is not there in any spelling, as the settled
    // listing of `dir` (the directory holding it) said.
    void rememberAbsent(const std::string& path, const std::string& dir)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (absent_.size() >= 4096) absent_.clear();
        absent_[path] = dir;
    }

    // True when `path` was found absent by a listing that is still its
    // directory's: one stat, of that directory.
    bool stillAbsent(const std::string& path)
    {
        std::string dir;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = absent_.find(path);
            if (it == absent_.end()) return false;
            dir = it->second;
        }
        struct stat st;
        if (!statDirectory(dir, &st)) return false;
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = listings_.find(dir);
        return it != listings_.end() && it->second.settled && sameState(it->second, st);
    }

    static bool statDirectory(const std::string& dir, struct stat* st)
    {
        return ::stat(dir.empty() ? "." : dir.c_str(), st) == 0 && S_ISDIR(st->st_mode);
    }

    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        listings_.clear();
        absent_.clear();
    }

private:
    static bool sameState(const DirectoryListing& l, const struct stat& st)
    {
        return l.device == st.st_dev && l.inode == st.st_ino && l.modified.tv_sec == st.st_mtim.tv_sec &&
               l.modified.tv_nsec == st.st_mtim.tv_nsec;
    }

    // The listing of dir, read again when the directory changed since (its
    // device, inode or modification time differ). Called with mutex_ held.
    const DirectoryListing* freshListing(const std::string& dir, const struct stat& st)
    {
        auto it = listings_.find(dir);
        const std::time_t now = std::time(nullptr);
        const bool can_settle = now >= st.st_mtim.tv_sec + 2;
        if (it == listings_.end() || !sameState(it->second, st) || (!it->second.settled && can_settle)) {
            DirectoryListing listing;
            if (!readListing(dir, &listing)) return nullptr;
            listing.device = st.st_dev;
            listing.inode = st.st_ino;
            listing.modified = st.st_mtim;
            listing.settled = can_settle;
            it = listings_.insert_or_assign(dir, std::move(listing)).first;
        }
        return &it->second;
    }

    static bool readListing(const std::string& dir, DirectoryListing* listing)
    {
        DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
        if (!d) return false;
        std::vector<std::string> names;
        while (struct dirent* e = ::readdir(d)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            names.emplace_back(e->d_name);
        }
        ::closedir(d);
        // Sorted first, so that of two names differing only in case the same
        // one is chosen whatever order the file system lists them in.
        std::sort(names.begin(), names.end());
        for (std::string& n : names) {
            listing->by_folded_name.emplace(foldCase(n), n);
            listing->names.insert(std::move(n));
        }
        return true;
    }

    std::mutex mutex_;
    std::unordered_map<std::string, DirectoryListing> listings_;
    // Path -> the directory whose settled listing had no spelling of it.
    std::unordered_map<std::string, std::string> absent_;
};

DirectoryCache& directoryCache()
{
    static DirectoryCache cache;
    return cache;
}

bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool hasHighBytes(const std::string& s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

std::string joinPath(const std::string& dir, const std::string& name)
{
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// The real spelling of one component inside an already resolved directory.
std::string resolveComponent(const std::string& dir, const std::string& component)
{
    if (component == "." || component == "..") return component;
    if (exists(joinPath(dir, component))) return component;
    std::string found = directoryCache().findIgnoringCase(dir, component);
    if (!found.empty()) return found;
    if (hasHighBytes(component)) {
        bool ok = false;
        std::string utf8 = Encoding::current().toUtf8(component.c_str(), &ok);
        if (ok && !utf8.empty()) {
            if (exists(joinPath(dir, utf8))) return utf8;
            return directoryCache().findIgnoringCase(dir, utf8);
        }
    }
    return std::string();
}

// Splits a host path into its directory part and last component.
void splitLast(const std::string& host, std::string* dir, std::string* base)
{
    size_t slash = host.rfind('/');
    if (slash == std::string::npos) {
        dir->clear();
        *base = host;
    } else {
        *dir = host.substr(0, slash == 0 ? 1 : slash);
        *base = host.substr(slash + 1);
    }
}

// Where a file that is to be written under `path` goes: an existing file of
// that name in any case, else the name as given inside the resolved directory.
std::string writeTarget(const char* path)
{
    std::string resolved = resolvePath(path);
    if (!resolved.empty()) return resolved;
    std::string host = toHostPath(path);
    std::string dir, base;
    splitLast(host, &dir, &base);
    if (dir.empty()) return base;
    std::string resolved_dir = resolvePath(dir.c_str());
    if (resolved_dir.empty()) return host;
    return joinPath(resolved_dir, base);
}

// The temporary file of a write to `base` is "." + base + "." and six
// characters that mkstemp chooses.
const char TEMP_SUFFIX[] = ".XXXXXX";
const size_t TEMP_RANDOM_LENGTH = 6;

std::string temporaryPattern(const std::string& dir, const std::string& base)
{
    return joinPath(dir, "." + base + TEMP_SUFFIX);
}

// The target name of a temporary file, or empty when `name` is not one.
std::string temporaryTarget(const std::string& name)
{
    const size_t tail = TEMP_RANDOM_LENGTH + 1;
    if (name.size() < tail + 2 || name[0] != '.' || name[name.size() - tail] != '.') return std::string();
    for (size_t i = name.size() - TEMP_RANDOM_LENGTH; i < name.size(); i++) {
        char c = name[i];
        bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum) return std::string();
    }
    return name.substr(1, name.size() - tail - 1);
}

}  // namespace

std::string toHostPath(const char* path)
{
    std::string out;
    if (!path) return out;
    size_t n = std::strlen(path);
    out.reserve(n);
    for (size_t i = 0; i < n; i++) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        if (Encoding::current().isLeadByte(c) && i + 1 < n) {
            out.push_back(path[i]);
            out.push_back(path[++i]);
        } else {
            out.push_back(c == '\\' ? '/' : path[i]);
        }
    }
    return out;
}

std::string resolvePath(const char* path)
{
    std::string host = toHostPath(path);
    if (host.empty()) return std::string();

    // Most lookups are a resource probed among the loose files before the
    // archive index. The nearest directory above it that exists as spelled
    // is found, and that directory's cached listing answers for the next
    // component: when no spelling of it is there, nothing below can be
    // found; when the very name is, the file is there as spelled. That takes
    // one or two stat calls where the walk below takes one per component.
    // Anything else (another case, Shift_JIS spellings, dots) takes the walk.
    // A path or folder found absent so before is known by one stat.
    std::string dir = host, base;
    for (int up = 0; up < 4 && !dir.empty(); up++) {
        if (directoryCache().stillAbsent(dir)) return std::string();
        std::string above;
        splitLast(dir, &above, &base);
        if (above == dir) break;
        dir = above;
    }
    dir = host;
    for (int up = 0; up < 4; up++) {
        std::string above;
        splitLast(dir, &above, &base);
        if (above == dir || base.empty() || base == "." || base == ".." || hasHighBytes(base)) break;
        struct stat dir_st;
        if (DirectoryCache::statDirectory(above, &dir_st)) {
            const ListingAnswer answer = directoryCache().lookUp(above, dir_st, base);
            if (answer == ListingAnswer::Absent) {
                directoryCache().rememberAbsent(dir, above);
                return std::string();
            }
            if (answer == ListingAnswer::Present && up == 0 && exists(host)) return host;
            break;
        }
        if (above.empty()) break;
        dir = above;
    }

    if (exists(host)) return host;

    std::string resolved = host[0] == '/' ? "/" : "";
    size_t pos = 0;
    while (pos < host.size()) {
        size_t slash = host.find('/', pos);
        size_t end = slash == std::string::npos ? host.size() : slash;
        std::string component = host.substr(pos, end - pos);
        pos = end + 1;
        if (component.empty()) continue;
        std::string real = resolveComponent(resolved, component);
        if (real.empty()) return std::string();
        resolved = joinPath(resolved, real);
    }
    if (!exists(resolved)) return std::string();
    return resolved;
}

FILE* openFile(const char* path, const char* mode)
{
    if (!path || !mode) return nullptr;
    if (mode[0] == 'r') {
        std::string resolved = resolvePath(path);
        if (resolved.empty()) return nullptr;
        struct stat st;
        // A directory is no resource, though fopen would give a handle on it.
        if (::stat(resolved.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return nullptr;
        return std::fopen(resolved.c_str(), mode);
    }
    return std::fopen(writeTarget(path).c_str(), mode);
}

bool fileExists(const char* path)
{
    std::string resolved = resolvePath(path);
    struct stat st;
    return !resolved.empty() && ::stat(resolved.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool fileModificationTime(const char* path, std::tm* out)
{
    std::string resolved = resolvePath(path);
    struct stat st;
    if (resolved.empty() || !out || ::stat(resolved.c_str(), &st) != 0) return false;
    time_t t = st.st_mtime;
    return localtime_r(&t, out) != nullptr;
}

bool writeFileAtomically(const char* path, const void* data, size_t length, WriteFailure* failure)
{
    WriteFailure ignored;
    WriteFailure& report = failure ? *failure : ignored;
    report.opening = false;
    int& error = report.error;
    error = EINVAL;
    if (!path || (!data && length)) return false;
    std::string target = writeTarget(path);
    std::string dir, base;
    splitLast(target, &dir, &base);
    if (base.empty()) return false;

    std::string temp = temporaryPattern(dir, base);
    std::vector<char> temp_name(temp.begin(), temp.end());
    temp_name.push_back('\0');
    int fd = ::mkstemp(temp_name.data());
    if (fd < 0) {
        error = errno;
        report.opening = true;
        return false;
    }

    struct stat old;
    mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    ::fchmod(fd, mode);

    // Plain write(2) rather than stdio, so that the errno of the step that
    // failed is the one reported.
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    bool ok = true;
    while (ok && done < length) {
        ssize_t n = ::write(fd, bytes + done, length - done);
        if (n > 0) done += static_cast<size_t>(n);
        else if (n < 0 && errno == EINTR) continue;
        else {
            error = n < 0 ? errno : ENOSPC;
            ok = false;
        }
    }
    if (ok && ::fsync(fd) != 0) {
        error = errno;
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        error = errno;
        ok = false;
    }
    if (ok && ::rename(temp_name.data(), target.c_str()) != 0) {
        // The bytes are written; it is the file's own place that can't be
        // taken (a folder of its name, say): as good as not opening it.
        error = errno;
        report.opening = true;
        ok = false;
    }
    if (!ok) {
        ::unlink(temp_name.data());
        return false;
    }
    error = 0;
    // The rename itself must reach the disk too, or a crash may bring the
    // old file back.
    int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

int removeStaleTemporaryFiles(const char* dir, bool (*is_own_file)(const char* name))
{
    if (!is_own_file) return 0;
    std::string host = dir && dir[0] ? resolvePath(dir) : std::string(".");
    if (host.empty()) return 0;
    DIR* d = ::opendir(host.c_str());
    if (!d) return 0;
    std::vector<std::string> stale;
    while (struct dirent* e = ::readdir(d)) {
        std::string target = temporaryTarget(e->d_name);
        if (!target.empty() && is_own_file(target.c_str())) stale.emplace_back(e->d_name);
    }
    ::closedir(d);
    int removed = 0;
    for (const std::string& name : stale) {
        std::string path = joinPath(host, name);
        struct stat st;
        // Only files: a folder or a link of that spelling is not ours.
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0) removed++;
    }
    return removed;
}

void forgetDirectoryCache() { directoryCache().clear(); }

}  // namespace platform
