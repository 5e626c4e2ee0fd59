#include "platform/PathCache.h"

#include "text/Encoding.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace platform {

namespace {

std::string foldCase(const std::string& s)
{
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

bool hasHighBytes(const std::string& s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

bool statPath(const std::string& path, struct stat* st) { return ::stat(path.empty() ? "." : path.c_str(), st) == 0; }

bool statDirectory(const std::string& dir, struct stat* st) { return statPath(dir, st) && S_ISDIR(st->st_mode); }

bool exists(const std::string& path)
{
    struct stat st;
    return statPath(path, &st);
}

// How many bytes of an engine path are its directory part, up to and with
// the last separator as toHostPath sees them: '/' anywhere, '\\' unless it
// is the second byte of a two-byte character.
size_t directoryLength(const char* path, size_t length)
{
    size_t i = 0;
    bool high = false;
    for (; i + 8 <= length && !high; i += 8) {
        uint64_t word;
        std::memcpy(&word, path + i, 8);
        high = (word & 0x8080808080808080ULL) != 0;
    }
    for (; i < length && !high; i++) high = (static_cast<unsigned char>(path[i]) & 0x80) != 0;
    if (!high) {
        for (size_t j = length; j > 0; j--)
            if (path[j - 1] == '/' || path[j - 1] == '\\') return j;
        return 0;
    }
    const Encoding& encoding = Encoding::current();
    size_t cut = 0;
    for (size_t j = 0; j < length;) {
        const unsigned char c = static_cast<unsigned char>(path[j]);
        if (encoding.isLeadByte(c) && j + 1 < length) {
            if (path[j + 1] == '/') cut = j + 2;
            j += 2;
        } else {
            if (c == '/' || c == '\\') cut = j + 1;
            j++;
        }
    }
    return cut;
}

bool sameTime(const struct timespec& a, const struct timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

class SystemClock : public LookupClock {
public:
    long long milliseconds() const override
    {
        struct timespec ts;
#ifdef CLOCK_MONOTONIC_COARSE
        // A few milliseconds' resolution is plenty for a second's trust, and
        // it costs no system call.
        ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
#else
        ::clock_gettime(CLOCK_MONOTONIC, &ts);
#endif
        return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }
};

const SystemClock system_clock;

}  // namespace

std::string joinHostPath(const std::string& dir, const std::string& name)
{
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

void splitHostPath(const std::string& host, std::string* dir, std::string* base)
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

PathCache::PathCache() : clock_(&system_clock) {}

void PathCache::setClock(const LookupClock* clock)
{
    std::lock_guard<std::mutex> lock(mutex_);
    clock_ = clock ? clock : &system_clock;
}

void PathCache::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    directories_.clear();
    listings_.clear();
}

std::string PathCache::resolve(const char* engine_path, bool exact)
{
    const size_t length = std::strlen(engine_path);
    const size_t cut = directoryLength(engine_path, length);
    const char* name = engine_path + cut;
    const size_t name_length = length - cut;

    std::lock_guard<std::mutex> lock(mutex_);
    // Directory answers hold the host spelling, which depends on the
    // encoding's lead bytes, and pointers to listings.
    const Encoding* encoding = &Encoding::current();
    if (encoding != encoding_ || directories_.size() >= MAX_DIRECTORIES || listings_.size() >= MAX_LISTINGS) {
        directories_.clear();
        listings_.clear();
        encoding_ = encoding;
    }
    const long long now = clock_->milliseconds();

    if (name_length == 0 || (name[0] == '.' && (name_length == 1 || (name_length == 2 && name[1] == '.')))) {
        // A directory named with a separator at its end, or a last "." or
        // "..": rare enough to be walked each time.
        const std::string host = toHostPath(engine_path);
        Walk walked;
        walk(host, now, exact, &walked);
        if (!walked.found || !exists(walked.resolved)) return std::string();
        return walked.as_spelled ? host : walked.resolved;
    }

    key_.assign(engine_path, cut);
    auto it = directories_.find(key_);
    if (it != directories_.end() && stillTrue(it->second, now, exact)) return fileIn(it->second, engine_path, name_length);
    Directory dir;
    if (!directoryOf(toHostPath(key_.c_str()), now, exact, &dir)) {
        if (it != directories_.end()) directories_.erase(it);
        return fileIn(dir, engine_path, name_length);
    }
    if (it == directories_.end()) it = directories_.emplace(key_, std::move(dir)).first;
    else it->second = std::move(dir);
    return fileIn(it->second, engine_path, name_length);
}

std::string PathCache::fileIn(const Directory& dir, const char* engine_path, size_t name_length)
{
    if (!dir.found) return std::string();
    name_.assign(engine_path + key_.size(), name_length);
    std::string real;
    if (dir.listing && dir.listing->readable) real = spellingIn(*dir.listing, name_);
    else real = spellingByAsking(dir.host, name_);
    if (real.empty()) return std::string();
    if (dir.as_spelled && real == name_) return toHostPath(engine_path);
    return joinHostPath(dir.host, real);
}

bool PathCache::stillTrue(const Directory& dir, long long now, bool exact)
{
    for (const Use& use : dir.uses) {
        refresh(*use.listing, now, exact);
        if (use.listing->version != use.version) return false;
    }
    if (!dir.found) return true;
    // A directory found is also decided by its being there (one found as
    // spelled by nothing else): once it is gone, another spelling may answer.
    refresh(*dir.listing, now, exact);
    return dir.listing->readable;
}

bool PathCache::readNames(Listing* listing)
{
    DIR* d = ::opendir(listing->path.empty() ? "." : listing->path.c_str());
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
    listing->names.clear();
    listing->by_folded_name.clear();
    for (std::string& n : names) {
        listing->by_folded_name.emplace(foldCase(n), n);
        listing->names.insert(std::move(n));
    }
    return true;
}

// The directory can no longer be listed (gone, or no longer readable).
void PathCache::markGone(Listing& listing)
{
    if (!listing.readable) return;
    listing.readable = false;
    listing.names.clear();
    listing.by_folded_name.clear();
    listing.version++;
}

// The directory's state as stat gave it just before its names were read.
void PathCache::takeState(Listing* listing, const struct stat& st)
{
    listing->readable = true;
    listing->device = st.st_dev;
    listing->inode = st.st_ino;
    listing->modified = st.st_mtim;
    listing->changed = st.st_ctim;
    listing->settled = std::time(nullptr) >= st.st_mtim.tv_sec + 2;
}

void PathCache::refresh(Listing& listing, long long now, bool exact)
{
    if (!exact && !listing.reread && now - listing.checked_ms < TRUST_MS) return;
    listing.checked_ms = now;
    const bool forced = listing.reread;
    listing.reread = false;

    struct stat st;
    if (!statDirectory(listing.path, &st)) {
        markGone(listing);
        return;
    }
    const bool same = listing.readable && listing.device == st.st_dev && listing.inode == st.st_ino &&
                      sameTime(listing.modified, st.st_mtim) && sameTime(listing.changed, st.st_ctim);
    if (same && listing.settled && !forced) return;

    Listing fresh;
    fresh.path = listing.path;
    if (!readNames(&fresh)) {
        markGone(listing);
        return;
    }
    // An unsettled or written-to directory read again with the same names
    // leaves every answer as it was.
    if (!same || fresh.names != listing.names) listing.version++;
    listing.names.swap(fresh.names);
    listing.by_folded_name.swap(fresh.by_folded_name);
    takeState(&listing, st);
}

PathCache::Kind PathCache::listingOf(const std::string& dir, long long now, bool exact, Listing** out)
{
    *out = nullptr;
    auto it = listings_.find(dir);
    if (it == listings_.end()) {
        struct stat st;
        if (!statDirectory(dir, &st)) return Kind::NotDirectory;
        Listing listing;
        listing.path = dir;
        if (!readNames(&listing)) return Kind::Unreadable;
        takeState(&listing, st);
        listing.checked_ms = now;
        it = listings_.emplace(dir, std::move(listing)).first;
    } else {
        refresh(it->second, now, exact);
        if (!it->second.readable) {
            struct stat st;
            return statDirectory(dir, &st) ? Kind::Unreadable : Kind::NotDirectory;
        }
    }
    *out = &it->second;
    return Kind::Directory;
}

std::string PathCache::spellingIn(const Listing& listing, const std::string& component) const
{
    if (listing.names.count(component)) return component;
    auto found = listing.by_folded_name.find(foldCase(component));
    if (found != listing.by_folded_name.end()) return found->second;
    if (hasHighBytes(component)) {
        bool ok = false;
        std::string utf8 = Encoding::current().toUtf8(component.c_str(), &ok);
        if (ok && !utf8.empty()) {
            if (listing.names.count(utf8)) return utf8;
            found = listing.by_folded_name.find(foldCase(utf8));
            if (found != listing.by_folded_name.end()) return found->second;
        }
    }
    return std::string();
}

std::string PathCache::spellingByAsking(const std::string& dir, const std::string& component) const
{
    if (exists(joinHostPath(dir, component))) return component;
    if (hasHighBytes(component)) {
        bool ok = false;
        std::string utf8 = Encoding::current().toUtf8(component.c_str(), &ok);
        if (ok && !utf8.empty() && exists(joinHostPath(dir, utf8))) return utf8;
    }
    return std::string();
}

// The exact name first, each component without regard to ASCII case next,
// Shift_JIS components in their UTF-8 spelling last.
void PathCache::walk(const std::string& host, long long now, bool exact, Walk* out)
{
    const bool absolute = !host.empty() && host[0] == '/';
    std::vector<std::string> components;
    for (size_t pos = 0; pos < host.size();) {
        size_t slash = host.find('/', pos);
        size_t end = slash == std::string::npos ? host.size() : slash;
        if (end > pos) components.push_back(host.substr(pos, end - pos));
        pos = end + 1;
    }
    out->resolved = absolute ? "/" : "";
    if (components.empty()) {
        out->found = exists(out->resolved);
        return;
    }

    // The nearest directory at or above the path that exists as spelled:
    // the exact spelling of everything up to it wins, and its listing
    // decides the next component. A path that is there as spelled needs no
    // listing at all.
    size_t first = components.size();
    for (;;) {
        out->resolved = absolute ? "/" : "";
        for (size_t i = 0; i < first; i++) out->resolved = joinHostPath(out->resolved, components[i]);
        struct stat st;
        if (statDirectory(out->resolved, &st)) break;
        if (first == 0) {
            out->keep = false;
            return;
        }
        first--;
    }

    for (size_t i = first; i < components.size(); i++) {
        const std::string& component = components[i];
        if (component == "." || component == "..") {
            out->resolved = joinHostPath(out->resolved, component);
            continue;
        }
        Listing* listing = nullptr;
        std::string real;
        switch (listingOf(out->resolved, now, exact, &listing)) {
        case Kind::Directory:
            out->uses.push_back({listing, listing->version});
            real = spellingIn(*listing, component);
            break;
        case Kind::NotDirectory:
            // A file where a folder should be: the listing that named it
            // holds the answer (the first one was just seen to be a folder).
            if (i == first) out->keep = false;
            return;
        case Kind::Unreadable:
            // A folder that may be entered but not read: only exact
            // spellings can be found, by asking for them.
            out->keep = false;
            real = spellingByAsking(out->resolved, component);
            break;
        }
        if (real.empty()) return;
        if (real != component) out->as_spelled = false;
        out->resolved = joinHostPath(out->resolved, real);
    }
    out->found = true;
}

// Returns whether the answer may be kept.
bool PathCache::directoryOf(const std::string& host_dir, long long now, bool exact, Directory* out)
{
    Walk walked;
    walk(host_dir, now, exact, &walked);
    out->uses = std::move(walked.uses);
    if (!walked.found) return walked.keep;
    Listing* own = nullptr;
    switch (listingOf(walked.resolved, now, exact, &own)) {
    case Kind::Directory:
        break;
    case Kind::NotDirectory:
        return walked.keep;
    case Kind::Unreadable:
        // Its names are asked for one by one, until it can be read.
        walked.keep = false;
        break;
    }
    out->found = true;
    out->as_spelled = walked.as_spelled;
    out->host = std::move(walked.resolved);
    out->listing = own;
    return walked.keep;
}

void PathCache::noteWritten(const std::string& host_path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The folder written in and every folder above it, by name and by
    // identity (listings may spell them otherwise: "./save", an absolute
    // path): a folder made on the way changed its parent's listing.
    std::vector<std::string> paths;
    std::vector<std::pair<dev_t, ino_t>> ids;
    std::string path = host_path;
    for (;;) {
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        paths.push_back(path);
        struct stat st;
        if (statDirectory(path, &st)) ids.emplace_back(st.st_dev, st.st_ino);
        if (path.empty() || path == "/") break;
        std::string dir, base;
        splitHostPath(path, &dir, &base);
        path = dir;
    }
    for (auto& entry : listings_) {
        Listing& listing = entry.second;
        bool match = std::find(paths.begin(), paths.end(), listing.path) != paths.end();
        for (size_t i = 0; !match && i < ids.size(); i++)
            match = listing.readable && listing.device == ids[i].first && listing.inode == ids[i].second;
        if (match) listing.reread = true;
    }
}

}  // namespace platform
