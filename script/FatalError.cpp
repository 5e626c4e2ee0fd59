#include "script/FatalError.h"

#include <cstdarg>
#include <cstdlib>

namespace fatal {

namespace {

void exitProcess(int status) { std::exit(status); }

// Replaceable so that a harness can survive a fatal error; SDL-free and set
// only by test and fuzz code.
Handler current_handler = exitProcess;

}  // namespace

Handler setHandler(Handler handler)
{
    Handler previous = current_handler;
    current_handler = handler ? handler : exitProcess;
    return previous;
}

void terminate(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    current_handler(status);
    std::exit(status);
}

void fail(FILE* stream, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stream, format, args);
    va_end(args);
    terminate(-1);
}

}  // namespace fatal
