/*
 * Holds one timer, pending while its serial is nonzero; taking it clears the serial.
 */
#include "engine/EngineClock.h"

bool EngineClock::arm(Uint32 ms, uintptr_t serial)
{
    cancel();
    if (!serial) return false;
    deadline_ = now() + ms;
    serial_ = serial;
    return true;
}

void EngineClock::cancel() { serial_ = 0; }

uintptr_t EngineClock::fireVirtualTimer()
{
    uintptr_t serial = serial_;
    if (!virtual_ || !serial) return 0;
    serial_ = 0;
    // A clock already advanced past the deadline stays put.
    if (deadline_ > virtual_now_) virtual_now_ = deadline_;
    return serial;
}

uintptr_t EngineClock::takeDueTimer()
{
    uintptr_t serial = serial_;
    // The signed difference survives tick wraparound: now 0xFFFFFFF8, deadline 0x10 gives -24, not
    // due.
    if (virtual_ || !serial || static_cast<Sint32>(now() - deadline_) < 0) return 0;
    serial_ = 0;
    return serial;
}
