/*
 * Finds the running program's full path, asking the kernel first and then working from argv[0].
 */
#include "platform/Startup.h"

#include <climits>
#include <unistd.h>

namespace platform {

std::string executablePath(const char* argv0)
{
    char buf[PATH_MAX + 1];
    // readlink adds no NUL, so the returned length sizes the string.
    ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
    if (n > 0) return std::string(buf, static_cast<size_t>(n));

    if (argv0 == nullptr || *argv0 == '\0') return std::string();
    if (argv0[0] == '/') return argv0;
    if (getcwd(buf, sizeof(buf)) == nullptr) return std::string();
    std::string path(buf);
    if (path.empty() || path.back() != '/') path += '/';
    return path + argv0;
}

}  // namespace platform
