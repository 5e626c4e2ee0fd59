#include "engine/QuitWatch.h"

#include "platform/QuitSignals.h"

#include <atomic>

namespace {

const Uint32 SIGNAL_TIMER_MS = 10;

std::atomic<bool> quit_event_pushed{false};

// Runs on SDL's timer thread; one SDL_QUIT per request is enough.
Uint32 signalTimerCallback(Uint32 interval, void*)
{
    if (platform::QuitSignals::pending() && !quit_event_pushed.load()) {
        SDL_Event event;
        SDL_memset(&event, 0, sizeof(event));
        event.type = SDL_QUIT;
        if (SDL_PushEvent(&event) == 0) quit_event_pushed = true;
    }
    return interval;
}

}  // namespace

bool QuitWatch::requested()
{
    if (platform::QuitSignals::pending()) return true;
    if (++calls_ % CLOCK_EVERY != 0) return false;
    // Without video there is no window and no queue to look at.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    // Host time, not the engine clock: this is about how soon the player is
    // answered, and a virtual clock may stand still while the script runs.
    Uint32 now = SDL_GetTicks();
    if (now - last_queue_check_ < QUEUE_CHECK_MS) return false;
    last_queue_check_ = now;
    SDL_PumpEvents();
    SDL_Event event;
    return SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_QUITMASK) > 0;
}

void QuitWatch::startSignalTimer()
{
    if (!signal_timer_ && SDL_WasInit(SDL_INIT_TIMER))
        signal_timer_ = SDL_AddTimer(SIGNAL_TIMER_MS, signalTimerCallback, nullptr);
}

void QuitWatch::stopSignalTimer()
{
    if (signal_timer_) SDL_RemoveTimer(signal_timer_);
    signal_timer_ = nullptr;
}
