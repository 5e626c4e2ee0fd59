// The engine timer and its reports through SDL's event queue.
#include "engine/MorvaneLabel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Each test gets its own engine and a freshly started SDL. The engine is a member, so it is
// constructed before SetUp() starts SDL and destroyed after TearDown() has shut it down.
class EngineTimer : public testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before SDL_Init(), which picks the video driver; the dummy driver lets the
        // tests run without a display.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER), 0) << SDL_GetError();
        ASSERT_NE(SDL_SetVideoMode(320, 240, 16, 0), nullptr);
    }
    void TearDown() override { SDL_Quit(); }

    // The engine timer events that arrive: the first `expected` however late
    // a loaded machine lets SDL's timer thread report them (up to a limit no
    // test comes near), then whatever else comes within `quiet_ms`.
    std::vector<SDL_Event> collect(size_t expected, int quiet_ms)
    {
        const Uint32 LATE_MS = 20000;
        std::vector<SDL_Event> got;
        const Uint32 start = SDL_GetTicks();
        Uint32 quiet_from = start;
        // Until enough events have arrived the long limit applies, afterwards the quiet time. The
        // unsigned differences stay right even if the tick counter wraps.
        while (got.size() < expected ? SDL_GetTicks() - start < LATE_MS
                                     : SDL_GetTicks() - quiet_from < static_cast<Uint32>(quiet_ms)) {
            SDL_Event e;
            while (SDL_PollEvent(&e))
                if (e.type == EV_TIMER) {
                    got.push_back(e);
                    // Set only when the expected number is reached exactly, so surplus events are
                    // collected but don't prolong the quiet time.
                    if (got.size() == expected) quiet_from = SDL_GetTicks();
                }
            SDL_Delay(1);
        }
        return got;
    }
    static void* serialOf(unsigned serial) { return reinterpret_cast<void*>(static_cast<uintptr_t>(serial)); }

    MorvaneLabel engine;
};

}  // namespace

// Without a delay the event is pushed at once: no timer is armed, the serial stays 0 and the event
// carries a null pointer.
TEST_F(EngineTimer, ImmediateAdvanceIsOneEvent)
{
    engine.advancePhase();
    std::vector<SDL_Event> got = collect(1, 60);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].user.data1, nullptr);
    EXPECT_EQ(engine.timer_serial, 0u);
}

TEST_F(EngineTimer, ArmedTimerReportsWithItsSerialOnce)
{
    engine.advancePhase(20);
    ASSERT_NE(engine.timer_serial, 0u);
    unsigned serial = engine.timer_serial;
    EXPECT_NE(serial, 0u);
    std::vector<SDL_Event> got = collect(1, 120);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].user.data1, serialOf(serial));
}

TEST_F(EngineTimer, RearmingRemovesThePreviousTimer)
{
    engine.advancePhase(30);
    unsigned first = engine.timer_serial;
    engine.advancePhase(60);
    unsigned second = engine.timer_serial;
    EXPECT_NE(first, second);
    engine.advancePhase();
    EXPECT_EQ(engine.timer_serial, 0u);
    // The quiet time of 150 ms is longer than both replaced delays, so a timer that survived would
    // show up as a second event.
    std::vector<SDL_Event> got = collect(1, 150);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].user.data1, nullptr);
}

TEST_F(EngineTimer, AFullQueueDelaysTheReportButKeepsIt)
{
    SDL_Event filler = SDL_Event();
    filler.type = SDL_USEREVENT + 7;
    // The bound keeps a queue that never fills from looping forever.
    int pushed = 0;
    while (SDL_PushEvent(&filler) == 0 && pushed < 10000) pushed++;
    ASSERT_LT(pushed, 10000) << "the queue never filled";

    engine.advancePhase();
    // An immediate advance normally leaves 0 here; a serial means that the report was handed to a
    // timer.
    unsigned serial = engine.timer_serial;
    ASSERT_NE(serial, 0u) << "a full queue must leave a retrying timer";

    // Drain the filler; the report arrives once there is room.
    std::vector<SDL_Event> got = collect(1, 100);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].user.data1, serialOf(serial));
}

TEST_F(EngineTimer, TheVirtualClockHoldsTheTimerUntilItIsTaken)
{
    engine.clock.makeVirtual();
    // collect() measures real SDL ticks, so its 40 ms pass while this clock must stand still.
    const Uint32 start = engine.clock.now();
    engine.advancePhase(250);
    unsigned serial = engine.timer_serial;
    ASSERT_NE(serial, 0u);
    // Nothing reaches the queue and no time passes on its own.
    EXPECT_TRUE(collect(0, 40).empty());
    EXPECT_EQ(engine.clock.now(), start);

    ASSERT_TRUE(engine.clock.virtualTimerPending());
    // Firing returns the timer's serial and moves the clock on by its delay of 250; with nothing
    // pending it returns 0.
    EXPECT_EQ(engine.clock.fireVirtualTimer(), serial);
    EXPECT_EQ(engine.clock.now(), start + 250);
    EXPECT_FALSE(engine.clock.virtualTimerPending());
    EXPECT_EQ(engine.clock.fireVirtualTimer(), 0u);
}

TEST_F(EngineTimer, TheVirtualTimerRemovedOrReplacedNeverFires)
{
    engine.clock.makeVirtual();
    engine.advancePhase(100);
    engine.removeEngineTimer();
    EXPECT_FALSE(engine.clock.virtualTimerPending());

    engine.advancePhase(100);
    engine.advancePhase(30);
    EXPECT_EQ(engine.clock.fireVirtualTimer(), engine.timer_serial);
    // Only the delay of the last timer was added; the removed and the replaced 100 left no trace.
    EXPECT_EQ(engine.clock.now(), 30u);
}
