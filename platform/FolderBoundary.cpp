#include "platform/FolderBoundary.h"

#include "platform/FilePath.h"

#include <string>

namespace platform {

bool staysInsideFolder(const char* name, NameUse use)
{
    if (!name) return false;
    const std::string host = toHostPath(name);
    if (!host.empty() && host[0] == '/') return false;
    if (host.size() >= 2 && host[1] == ':' &&
        ((host[0] >= 'A' && host[0] <= 'Z') || (host[0] >= 'a' && host[0] <= 'z')))
        return false;

    int depth = 0;
    size_t pos = 0;
    while (pos <= host.size()) {
        size_t slash = host.find('/', pos);
        if (slash == std::string::npos) slash = host.size();
        const std::string component = host.substr(pos, slash - pos);
        pos = slash + 1;
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            if (use == NameUse::Writing || --depth < 0) return false;
        }
        else {
            depth++;
        }
    }
    return true;
}

}  // namespace platform
