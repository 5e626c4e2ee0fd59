// The screenshot key's files: PNG pictures with time-stamped names in the
// "screenshots" folder of wherever the game's files are written.
#pragma once

#include <SDL/SDL.h>

#include <ctime>
#include <string>

namespace screenshots {

// "morvane-YYYYMMDD-HHMMSS.png" for `when`, or with "_2", "_3", ... before
// the extension while that name is taken in `dir` (a host path).
std::string freeName(const std::string& dir, const std::tm& when);

// The picture as a window of w x h shows it: scaled to the largest size
// that keeps its shape, centred between black bars, nearest pixel or (with
// `smooth`) bilinear. A new 32-bit surface the caller frees; null on failure.
SDL_Surface* fitPicture(SDL_Surface* picture, int w, int h, bool smooth);

// Makes `dir` (a host path) when it is missing and writes the picture into
// it under a free name for the present local time. The path written, or
// empty (after a message on standard error) when that failed.
std::string save(SDL_Surface* picture, const std::string& dir);

}  // namespace screenshots
