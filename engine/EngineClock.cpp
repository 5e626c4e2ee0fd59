#include "engine/EngineClock.h"

#include "engine/MorvaneLabel.h"

namespace {

// While SDL's event queue is full a timer report is retried this often, so
// that a flood of input can delay a wait but never lose its end.
const Uint32 PUSH_RETRY_MS = 10;

// Runs on SDL's timer thread. It only reports, with the serial of the timer
// it belongs to; returning 0 makes SDL drop the one-shot timer. The timer id
// is the main thread's alone, so no arming there can race with this.
Uint32 timerCallback(Uint32, void* serial)
{
    SDL_Event event;
    event.type = static_cast<Uint8>(EV_TIMER);
    event.user.code = 0;
    event.user.data1 = serial;
    event.user.data2 = nullptr;
    return SDL_PushEvent(&event) == 0 ? 0 : PUSH_RETRY_MS;
}

}  // namespace

bool EngineClock::arm(Uint32 ms, uintptr_t serial)
{
    cancel();
    if (virtual_) {
        virtual_deadline_ = virtual_now_ + ms;
        virtual_serial_ = serial;
        return true;
    }
    timer_id_ = SDL_AddTimer(ms, timerCallback, reinterpret_cast<void*>(serial));
    return timer_id_ != nullptr;
}

void EngineClock::cancel()
{
    if (timer_id_) SDL_RemoveTimer(timer_id_);
    timer_id_ = nullptr;
    virtual_serial_ = 0;
}

uintptr_t EngineClock::fireVirtualTimer()
{
    uintptr_t serial = virtual_serial_;
    if (!serial) return 0;
    virtual_serial_ = 0;
    if (virtual_deadline_ > virtual_now_) virtual_now_ = virtual_deadline_;
    return serial;
}
