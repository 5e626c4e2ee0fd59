// The engine's wait for events, headless (the dummy video driver): what the
// queue holds comes without sleeping, a deadline ends the sleep no earlier
// than its time, and whatever pushes from another thread or asks to quit by
// a signal wakes a sleep that has no cap of its own.
#include "platform/EventWait.h"

#include "platform/QuitSignals.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

using platform::EventWait;
using platform::QuitSignals;

namespace {

const Uint8 PUSHED = SDL_USEREVENT + 3;
// Longer than any test may take: a wait that is not woken fails the test by
// its time limit instead of passing by its cap.
const int NO_CAP_MS = 600000;
// Far beyond what a loaded machine takes to answer a wake-up.
const Uint32 ANSWERED_WITHIN_MS = 20000;

class EventWaitTest : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER), 0) << SDL_GetError();
        ASSERT_NE(SDL_SetVideoMode(320, 240, 16, 0), nullptr);
        wait.start();
        // What opening the video left in the queue.
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
    }
    void TearDown() override
    {
        SDL_Quit();
        QuitSignals::clear();
    }

    static SDL_Event pushed(int code)
    {
        SDL_Event e = SDL_Event();
        e.type = PUSHED;
        e.user.code = code;
        return e;
    }

    EventWait wait;
};

}  // namespace

TEST_F(EventWaitTest, WhatTheQueueHoldsComesWithoutSleeping)
{
    for (int code = 1; code <= 3; code++) {
        SDL_Event e = pushed(code);
        ASSERT_EQ(SDL_PushEvent(&e), 0);
    }
    for (int code = 1; code <= 3; code++) {
        SDL_Event e;
        ASSERT_TRUE(wait.next(e, true, SDL_GetTicks() + 60000));
        EXPECT_EQ(e.type, PUSHED);
        EXPECT_EQ(e.user.code, code);
    }
    EXPECT_EQ(wait.sleeps(), 0u);
}

TEST_F(EventWaitTest, ADeadlineEndsTheSleepAtItsTimeAndComesBeforeTheQueue)
{
    wait.setCapMs(NO_CAP_MS);
    const Uint32 deadline = SDL_GetTicks() + 50;
    SDL_Event e;
    EXPECT_FALSE(wait.next(e, true, deadline));
    EXPECT_GE(static_cast<Sint32>(SDL_GetTicks() - deadline), 0) << "the wait ended before its deadline";
    EXPECT_LE(wait.sleeps(), 2u);

    // A deadline that has come is told before the queue's events.
    SDL_Event queued = pushed(7);
    ASSERT_EQ(SDL_PushEvent(&queued), 0);
    EXPECT_FALSE(wait.next(e, true, SDL_GetTicks() - 1));
    ASSERT_TRUE(wait.next(e, false, 0));
    EXPECT_EQ(e.user.code, 7);
}

namespace {

void pushAnEvent()
{
    SDL_Event e = SDL_Event();
    e.type = PUSHED;
    e.user.code = 42;
    EventWait::push(&e);
}

// raise() runs the handler on the thread that raises: the waiting thread's
// sleep is not cut short by the signal itself.
void raiseQuitSignal() { raise(SIGTERM); }

struct Waker {
    const char* name;
    void (*act)();
    Uint8 expected_type;
};

class WokenWait : public EventWaitTest, public testing::WithParamInterface<Waker> {};

}  // namespace

TEST_P(WokenWait, EndsASleepThatHasNoCap)
{
    QuitSignals::install();
    wait.setCapMs(NO_CAP_MS);
    const Uint32 start = SDL_GetTicks();
    void (*act)() = GetParam().act;
    std::thread other([act] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        act();
    });
    SDL_Event e;
    const bool woken = wait.next(e, true, start + ANSWERED_WITHIN_MS);
    const Uint32 waited = SDL_GetTicks() - start;
    other.join();
    ASSERT_TRUE(woken);
    EXPECT_LT(waited, ANSWERED_WITHIN_MS) << "not woken";
    EXPECT_EQ(e.type, GetParam().expected_type);
    EXPECT_LE(wait.sleeps(), 3u);

    // A request to quit is told once; what comes next is the next event.
    SDL_Event after = pushed(8);
    ASSERT_EQ(SDL_PushEvent(&after), 0);
    ASSERT_TRUE(wait.next(e, true, SDL_GetTicks() + ANSWERED_WITHIN_MS));
    EXPECT_EQ(e.type, PUSHED);
    EXPECT_EQ(e.user.code, 8);
}

INSTANTIATE_TEST_SUITE_P(Wakers, WokenWait,
                         testing::Values(Waker{"push_from_another_thread", pushAnEvent, PUSHED},
                                         Waker{"quit_signal_on_another_thread", raiseQuitSignal, SDL_QUIT}),
                         [](const testing::TestParamInfo<Waker>& param_info) { return std::string(param_info.param.name); });

TEST(EventWaitFork, AForkedProcessWakesOnlyItsOwnWait)
{
    // The parent's wake-up exists before the fork, as in a test process
    // that has waited before it forks a game run; SDL (and its threads)
    // starts only after.
    EventWait wait;
    wait.start();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        EventWait own;
        own.start();
        EventWait::wake();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));

    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_NE(SDL_SetVideoMode(320, 240, 16, 0), nullptr);
    wait.start();
    wait.setCapMs(NO_CAP_MS);
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    EXPECT_FALSE(wait.next(e, true, SDL_GetTicks() + 40));
    EXPECT_EQ(wait.sleeps(), 1u) << "woken by the child's wake-up";
    SDL_Quit();
}
