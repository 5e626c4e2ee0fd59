// The one way out for fatal script errors.
//
// Every message that ends the program goes through fatal::fail, which prints
// it and hands the exit status to the installed handler. The default handler
// ends the process; a fuzz target or a unit test installs one that returns
// to its harness (by throwing or jumping) so that one bad input does not end
// the whole run.
#pragma once

#include <cstdio>
#include <string>

namespace fatal {

// Must not return; if it does anyway, the process exits with the status.
using Handler = void (*)(int status);

// Installs `handler` (null restores the default) and returns the previous one.
Handler setHandler(Handler handler);

// What a script error saves before the program ends (the player's
// persistent files: never save slots). Installed by the engine once the game
// has started; null removes it. Returns the previous one.
using Saver = void (*)();
Saver setSaver(Saver saver);

// While a sink is set, fail() writes its message there instead of to its
// stream, for a caller that reports the message in a form of its own.
// Returns the previous sink.
std::string* setMessageSink(std::string* sink);

// Ends the program with `status` through the installed handler.
[[noreturn]] void terminate(int status);

// Prints the message to `stream`, flushes it, runs the saver (once) and ends
// the program with status -1.
[[noreturn]] void fail(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace fatal
