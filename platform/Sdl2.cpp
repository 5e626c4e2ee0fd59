/*
 * Looks up SDL 2 functions by name in already loaded libraries.
 */
#include "platform/Sdl2.h"

#include <dlfcn.h>

namespace platform::sdl2 {

void* function(const char* name)
{
    if (void* f = dlsym(RTLD_DEFAULT, name)) return f;
    // Runs once; NOLOAD never loads the library, and a null result stays.
    static void* const lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    return lib ? dlsym(lib, name) : nullptr;
}

}  // namespace platform::sdl2
