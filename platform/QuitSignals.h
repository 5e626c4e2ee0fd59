// SIGTERM, SIGINT, SIGHUP and SIGQUIT (a kill, Ctrl-C, a closed terminal, a
// logout) ask the engine to quit the way a closed window does: through the
// normal way out, which saves the settings, globals, read marks and logs.
// The handler only records the request and wakes the engine's wait for
// events (platform/EventWait.h); the engine looks at it between script
// steps and in that wait.
#pragma once

namespace platform {

class QuitSignals {
public:
    // Installs the handler for the four signals (again after SDL has put in
    // its own). A second signal of a kind already pending ends the process
    // at once, so that a stuck way out can still be left.
    static void install();
    // The signal that asked to quit, or 0.
    static int pending();
    // Forgets a request (for tests that raise signals themselves).
    static void clear();
};

}  // namespace platform
