#include "script/FatalError.h"

#include <cstdarg>
#include <cstdlib>

namespace fatal {

namespace {

void exitProcess(int status) { std::exit(status); }

// Replaceable so that a harness can survive a fatal error; SDL-free and set
// only by test and fuzz code.
Handler current_handler = exitProcess;
Saver current_saver = nullptr;
std::string* message_sink = nullptr;

}  // namespace

Handler setHandler(Handler handler)
{
    Handler previous = current_handler;
    current_handler = handler ? handler : exitProcess;
    return previous;
}

Saver setSaver(Saver saver)
{
    Saver previous = current_saver;
    current_saver = saver;
    return previous;
}

std::string* setMessageSink(std::string* sink)
{
    std::string* previous = message_sink;
    message_sink = sink;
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
    if (message_sink) {
        char text[4096];
        std::vsnprintf(text, sizeof text, format, args);
        *message_sink = text;
    }
    else {
        std::vfprintf(stream, format, args);
    }
    va_end(args);
    std::fflush(stream);
    // Taken off first: an error while saving must not save again.
    if (Saver saver = current_saver) {
        current_saver = nullptr;
        saver();
    }
    terminate(-1);
}

}  // namespace fatal
