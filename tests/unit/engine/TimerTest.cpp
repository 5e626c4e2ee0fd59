// The engine timer and its reports as the event loop takes them.
#include "engine/MorvaneLabel.h"
#include "platform/EventWait.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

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

    // The engine timer events that the event loop's nextEvent takes: the
    // first `expected` however late a loaded machine lets them come (up to
    // a limit no test comes near), then whatever else comes within
    // `quiet_ms`. The ends are marked by events that SDL's timer thread
    // pushes (through the engine's wait, which they wake).
    std::vector<SDL_Event> collect(size_t expected, int quiet_ms)
    {
        const Uint32 LATE_MS = 20000;
        std::vector<SDL_Event> got;
        SDL_TimerID late = SDL_AddTimer(LATE_MS, pushEnd, nullptr);
        SDL_TimerID quiet = nullptr;
        for (;;) {
            if (!quiet && got.size() >= expected) quiet = SDL_AddTimer(static_cast<Uint32>(quiet_ms), pushEnd, nullptr);
            SDL_Event e;
            if (!engine.nextEvent(e) || e.type == END_EVENT) break;
            if (e.type == EV_TIMER) got.push_back(e);
        }
        SDL_RemoveTimer(late);
        if (quiet) SDL_RemoveTimer(quiet);
        return got;
    }
    static const Uint8 END_EVENT = SDL_USEREVENT + 9;
    static Uint32 pushEnd(Uint32, void*)
    {
        SDL_Event e = SDL_Event();
        e.type = END_EVENT;
        // A full queue is tried again, as the engine's own reports are.
        return platform::EventWait::push(&e) == 0 ? 0 : 10;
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

TEST_F(EngineTimer, TheRealTimerReportsAtItsDeadlineAfterOneSleep)
{
    // What opening the video left in the queue is taken first.
    collect(0, 30);
    const unsigned long sleeps_before = engine.event_wait.sleeps();
    const Uint32 armed_at = SDL_GetTicks();
    engine.advancePhase(40);
    const unsigned serial = engine.timer_serial;
    SDL_Event e;
    ASSERT_TRUE(engine.nextEvent(e));
    const Uint32 reported_at = SDL_GetTicks();
    ASSERT_EQ(e.type, EV_TIMER);
    EXPECT_EQ(e.user.data1, serialOf(serial));
    EXPECT_GE(reported_at - armed_at, 40u) << "reported before its deadline";
    // One sleep to the deadline, not a look every few milliseconds.
    EXPECT_LE(engine.event_wait.sleeps() - sleeps_before, 2u);
    EXPECT_FALSE(engine.clock.realTimerPending());
}

TEST_F(EngineTimer, ADueTimerComesBeforeWhatTheQueueHolds)
{
    engine.advancePhase(20);
    const unsigned serial = engine.timer_serial;
    SDL_Delay(40);
    SDL_Event queued = SDL_Event();
    queued.type = SDL_USEREVENT + 5;
    ASSERT_EQ(SDL_PushEvent(&queued), 0);
    SDL_Event e;
    ASSERT_TRUE(engine.nextEvent(e));
    EXPECT_EQ(e.type, EV_TIMER);
    EXPECT_EQ(e.user.data1, serialOf(serial));
    // The queue's events follow, the pushed one among them.
    bool found = false;
    while (!found && SDL_PollEvent(&e)) found = e.type == SDL_USEREVENT + 5;
    EXPECT_TRUE(found);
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

    // The filler is drained; the report comes however full the queue was.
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
