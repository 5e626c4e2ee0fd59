/*
 * Decides by name alone, ignoring letter case, which files are the program's own, and passes that
 * test to the temporary-file cleanup of two folders.
 */
#include "persist/OwnFiles.h"

#include "platform/FilePath.h"

#include <cstring>
#include <string>
#include <strings.h>

namespace persist {

bool isOwnFile(const char* name)
{
    if (!name) return false;
    static const char* const FIXED[] = {"gloval.sav", "kidoku.dat", "NScrllog.dat", "NScrflog.dat", "envdata"};
    for (const char* fixed : FIXED)
        if (::strcasecmp(name, fixed) == 0) return true;
    // "save" digits ".dat"
    const size_t n = std::strlen(name);
    // Nine is the length of "save1.dat", so "save.dat" is refused and name + n - 4 stays inside
    // the string.
    if (n < 9 || ::strncasecmp(name, "save", 4) != 0 || ::strcasecmp(name + n - 4, ".dat") != 0) return false;
    for (size_t i = 4; i < n - 4; i++)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

int removeStaleTemporaryFiles(const char* archive_path)
{
    std::string dir = archive_path ? archive_path : "";
    int removed = platform::removeStaleTemporaryFiles(dir.c_str(), isOwnFile);
    // Joined without a separator: "game/" gives "game/sav", a null or empty path "sav".
    removed += platform::removeStaleTemporaryFiles((dir + "sav").c_str(), isOwnFile);
    return removed;
}

}  // namespace persist
