// Start-up pieces that the handheld's launcher used to provide.
#pragma once

#include <string>

namespace platform {

// The full path of the running executable, as the launcher put it in argv[0]:
// /proc/self/exe when it can be read, else argv0 made absolute against the
// current directory. Empty when neither works.
std::string executablePath(const char* argv0);

}  // namespace platform
