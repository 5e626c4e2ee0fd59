#include "platform/FolderBoundary.h"

#include "text/Encoding.h"

#include <cstddef>

namespace platform {

// Walks the name as toHostPath would turn it into a host path, without
// making one: every resource lookup passes here.
bool staysInsideFolder(const char* name, NameUse use)
{
    if (!name) return false;
    // A leading separator; '\' and '/' are never lead bytes.
    if (name[0] == '/' || name[0] == '\\') return false;
    if (name[0] != '\0' && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return false;

    const Encoding& encoding = Encoding::current();
    int depth = 0;
    const char* p = name;
    for (;;) {
        // One component: up to a '/' anywhere, or a '\' that is not the
        // second byte of a two-byte character.
        const char* start = p;
        while (*p) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (encoding.isLeadByte(c) && p[1]) {
                if (p[1] == '/') {
                    p++;
                    break;
                }
                p += 2;
            } else if (c == '/' || c == '\\') {
                break;
            } else {
                p++;
            }
        }
        const ptrdiff_t length = p - start;
        if (length == 2 && start[0] == '.' && start[1] == '.') {
            if (use == NameUse::Writing || --depth < 0) return false;
        } else if (length > 0 && !(length == 1 && start[0] == '.')) {
            depth++;
        }
        if (!*p) return true;
        p++;
    }
}

}  // namespace platform
