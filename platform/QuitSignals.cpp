#include "platform/QuitSignals.h"

#include "platform/EventWait.h"

#include <csignal>

#include <signal.h>

namespace platform {

namespace {

volatile std::sig_atomic_t pending_signal = 0;

const int QUIT_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

void onQuitSignal(int signo)
{
    if (pending_signal == signo) {
        // Asked twice: the way out did not get there; the default action
        // ends the process now.
        struct sigaction dfl = {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        sigaction(signo, &dfl, nullptr);
        raise(signo);
        return;
    }
    pending_signal = signo;
    // A wait for events sleeps until it is told.
    EventWait::wake();
}

}  // namespace

void QuitSignals::install()
{
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    // System calls go on after the handler; the request is looked at later.
    action.sa_flags = SA_RESTART;
    for (int signo : QUIT_SIGNALS) sigaction(signo, &action, nullptr);
}

int QuitSignals::pending() { return pending_signal; }

void QuitSignals::clear() { pending_signal = 0; }

}  // namespace platform
