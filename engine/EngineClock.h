// The engine's one clock. Every reading of time (waits, effects, animations,
// automode, the script's timers) and the one engine timer go through it.
// The real clock is SDL's tick count; the virtual clock stands still until
// the engine moves it, so that a recorded route replays without sleeping and
// gives the same timings on any machine.
#pragma once

#include <SDL/SDL.h>

#include <cstdint>

class EngineClock {
public:
    // Milliseconds since the clock started (SDL_GetTicks on the real clock).
    Uint32 now() const { return virtual_ ? virtual_now_ : SDL_GetTicks(); }
    bool isVirtual() const { return virtual_; }

    // From here on time moves only when the engine moves it.
    void makeVirtual() { virtual_ = true; }

    // A recorded event is delivered at the time it was recorded: the
    // virtual clock moves on to it (never back).
    void advanceTo(Uint32 ms)
    {
        if (virtual_ && ms > virtual_now_) virtual_now_ = ms;
    }

    // One frame of an effect or an animation has been shown: the virtual
    // clock moves by a frame of a 60 Hz display; the real one moves itself.
    void frameShown()
    {
        if (virtual_) virtual_now_ += FRAME_MS;
    }

    // The engine timer: one pending one-shot at a time, held here with its
    // deadline and serial. On the real clock the event loop's wait sleeps
    // until the deadline and takes it with takeDueTimer(); on the virtual
    // clock it is held until the engine has nothing else to do and takes it
    // with fireVirtualTimer(). Either way it is reported as EV_TIMER
    // carrying the serial, once; a removed or replaced timer never reports.
    // Returns false when no timer could be armed.
    bool arm(Uint32 ms, uintptr_t serial);
    void cancel();
    bool realTimerPending() const { return !virtual_ && serial_ != 0; }
    // The pending timer's time on this clock (valid while one is pending).
    Uint32 deadline() const { return deadline_; }
    bool virtualTimerPending() const { return virtual_ && serial_ != 0; }
    // Moves the virtual clock to the pending timer's time and returns its
    // serial (0 when none was pending).
    uintptr_t fireVirtualTimer();
    // The real clock's pending timer once its deadline has come: its serial,
    // and it is no longer pending (0 when none was due).
    uintptr_t takeDueTimer();

    static const Uint32 FRAME_MS = 16;

private:
    bool virtual_ = false;
    Uint32 virtual_now_ = 0;
    Uint32 deadline_ = 0;
    uintptr_t serial_ = 0;
};
