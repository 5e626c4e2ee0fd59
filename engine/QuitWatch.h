// Whether the player asked to quit while the script is busy: a quit signal
// (platform/QuitSignals.h) or a window close waiting in SDL's queue. The
// line loop asks after every command, so a script that loops without
// waiting can still be left through the normal way out.
#pragma once

#include <SDL/SDL.h>

class QuitWatch {
public:
    // Every few milliseconds of script work at most, SDL's queue is pumped
    // and looked at; the signal flag is read on every call.
    static const Uint32 QUEUE_CHECK_MS = 5;
    // How many calls pass between two readings of the clock.
    static const unsigned CLOCK_EVERY = 16;

    bool requested();

    // While the engine waits for events nothing runs the line loop. On the
    // real clock the wait (platform/EventWait.h) is woken by the signal and
    // reports it as SDL_QUIT itself; a replay looks at SDL's queue between
    // short sleeps, and this 10 ms timer turns a signal into an SDL_QUIT
    // there.
    void startSignalTimer();
    void stopSignalTimer();

private:
    unsigned calls_ = 0;
    Uint32 last_queue_check_ = 0;
    SDL_TimerID signal_timer_ = nullptr;
};
