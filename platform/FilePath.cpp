#include "platform/FilePath.h"

#include "platform/PathCache.h"
#include "text/Encoding.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {

namespace {

PathCache& pathCache()
{
    static PathCache cache;
    return cache;
}

// Where a file that is to be written under `path` goes: an existing file of
// that name in any case, else the name as given inside the resolved directory.
std::string writeTarget(const char* path)
{
    std::string resolved = resolvePath(path);
    if (!resolved.empty()) return resolved;
    std::string host = toHostPath(path);
    std::string dir, base;
    splitHostPath(host, &dir, &base);
    if (dir.empty()) return base;
    std::string resolved_dir = resolvePath(dir.c_str());
    if (resolved_dir.empty()) return host;
    return joinHostPath(resolved_dir, base);
}

// The temporary file of a write to `base` is "." + base + "." and six
// characters that mkstemp chooses.
const char TEMP_SUFFIX[] = ".XXXXXX";
const size_t TEMP_RANDOM_LENGTH = 6;

std::string temporaryPattern(const std::string& dir, const std::string& base)
{
    return joinHostPath(dir, "." + base + TEMP_SUFFIX);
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

std::string resolvePath(const char* path, Freshness freshness)
{
    if (!path || !path[0]) return std::string();
    return pathCache().resolve(path, freshness == Freshness::Now);
}

FILE* openFile(const char* path, const char* mode, Freshness freshness)
{
    if (!path || !mode) return nullptr;
    if (mode[0] == 'r') {
        std::string resolved = resolvePath(path, freshness);
        if (resolved.empty()) return nullptr;
        struct stat st;
        // A directory is no resource, though fopen would give a handle on it.
        if (::stat(resolved.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return nullptr;
        return std::fopen(resolved.c_str(), mode);
    }
    const std::string target = writeTarget(path);
    FILE* fp = std::fopen(target.c_str(), mode);
    if (fp) noteFileWritten(target.c_str());
    return fp;
}

bool fileExists(const char* path, Freshness freshness)
{
    std::string resolved = resolvePath(path, freshness);
    struct stat st;
    return !resolved.empty() && ::stat(resolved.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool fileModificationTime(const char* path, std::tm* out, Freshness freshness)
{
    std::string resolved = resolvePath(path, freshness);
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
    splitHostPath(target, &dir, &base);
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
    noteFileWritten(target.c_str());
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
        std::string path = joinHostPath(host, name);
        struct stat st;
        // Only files: a folder or a link of that spelling is not ours.
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0) {
            noteFileWritten(path.c_str());
            removed++;
        }
    }
    return removed;
}

void noteFileWritten(const char* host_path)
{
    if (host_path) pathCache().noteWritten(host_path);
}

void setLookupClock(const LookupClock* clock) { pathCache().setClock(clock); }

void forgetDirectoryCache() { pathCache().clear(); }

}  // namespace platform
