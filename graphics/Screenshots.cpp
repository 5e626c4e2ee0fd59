#include "graphics/Screenshots.h"

#include "graphics/PngWriter.h"
#include "platform/SaveFolder.h"

#include <sys/stat.h>

#include <cstdio>

namespace screenshots {

namespace {

bool taken(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string freeName(const std::string& dir, const std::tm& when)
{
    char stamp[96];
    std::snprintf(stamp, sizeof(stamp), "morvane-%04d%02d%02d-%02d%02d%02d", when.tm_year + 1900, when.tm_mon + 1,
                  when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
    std::string base = dir;
    if (!base.empty() && base.back() != '/') base += '/';
    std::string name = std::string(stamp) + ".png";
    // Several shots in one second each get a name of their own, which sorts
    // after the first ('_' comes after '.').
    for (int n = 2; taken(base + name) && n < 10000; n++) name = std::string(stamp) + "_" + std::to_string(n) + ".png";
    return name;
}

std::string save(SDL_Surface* picture, const std::string& dir)
{
    if (!picture) return std::string();
    if (!platform::makeDirectories(dir)) {
        std::fprintf(stderr, "screenshot: can't make the folder %s\n", dir.c_str());
        return std::string();
    }
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::string path = dir;
    if (path.back() != '/') path += '/';
    path += freeName(dir, local);
    if (!png::writeFile(picture, path.c_str())) {
        std::fprintf(stderr, "screenshot: can't write %s\n", path.c_str());
        return std::string();
    }
    return path;
}

}  // namespace screenshots
