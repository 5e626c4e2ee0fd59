// Host file access for engine paths.
//
// The engine spells paths with '\' as the separator and in Shift_JIS, as the
// games were made on a case-insensitive file system. Everything that hands a
// name to the C library goes through here.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>

namespace platform {

// Turns the engine's '\' separators into '/', leaving alone the second byte of
// a Shift_JIS two-byte character (it may be 0x5C).
std::string toHostPath(const char* path);

// How old a cached listing may be for a lookup: up to a second (resources),
// or not at all, the directories being asked now (the player's own files,
// which may have been copied in by hand a moment ago).
enum class Freshness { Cached, Now };

// The host path of an existing file or directory named by an engine path:
// the exact name when it exists, else each component looked up without
// regard to ASCII case, else with Shift_JIS components tried in their UTF-8
// spelling. Empty when nothing matches.
std::string resolvePath(const char* path, Freshness freshness = Freshness::Cached);

// fopen for an engine path. Reading modes open what resolvePath finds.
// Writing modes reuse an existing file of the same name in any case, else
// create the file under its own name in the resolved directory.
FILE* openFile(const char* path, const char* mode, Freshness freshness = Freshness::Cached);

// True when the engine path names an existing regular file.
bool fileExists(const char* path, Freshness freshness = Freshness::Cached);

// Local time of the last modification of the file; false when it can't be read.
bool fileModificationTime(const char* path, std::tm* out, Freshness freshness = Freshness::Cached);

// Writes a file so that a crash or a full disk never leaves a half-written
// file in place of a good one: the bytes go to a temporary file in the same
// directory, are flushed, and the temporary file is renamed over `path`.
// Returns false (and leaves any old file untouched) when any step fails;
// then `failure`, when given, tells why.
struct WriteFailure {
    int error = 0;         // errno of the step that failed: ENOSPC, EACCES, EROFS...
    bool opening = false;  // the file could not even be created
};
bool writeFileAtomically(const char* path, const void* data, size_t length, WriteFailure* failure = nullptr);

// A process killed between creating its temporary file and renaming it
// leaves the temporary file behind. Removes from the folder `dir` (an engine
// path; empty for the current directory) every temporary file of
// writeFileAtomically's naming whose target name `is_own_file` accepts, and
// returns how many were removed.
int removeStaleTemporaryFiles(const char* dir, bool (*is_own_file)(const char* name));

// Lookups are answered from cached directory listings. A listing is asked
// again of the file system (one stat of its directory) at most once a
// second, so a file that someone else adds, changes or removes is seen
// within a second. What the engine writes itself is seen at once: the
// writers here (openFile, writeFileAtomically, removeStaleTemporaryFiles,
// makeDirectories) tell the cache, and so must any other code that writes
// beside them.
//
// A file or folder at the host path `host_path` was created, replaced or
// removed: every cached listing of its folder and of the folders above it is
// read again before it answers.
void noteFileWritten(const char* host_path);

// The time the cache goes by: a monotonic count of milliseconds.
class LookupClock {
public:
    virtual ~LookupClock() = default;
    virtual long long milliseconds() const = 0;
};

// Null for the system's monotonic clock (the default).
void setLookupClock(const LookupClock* clock);

// Drops every cached listing and answer.
void forgetDirectoryCache();

}  // namespace platform
