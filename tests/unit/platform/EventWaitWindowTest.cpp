// The engine's wait for events in a real X window (the test runs under
// Xvfb): it sleeps on the window's X connection, so that the pointer moved
// by another client wakes a wait that has no cap of its own, and takes what
// was pushed without waiting for the connection.
#include "platform/EventWait.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

using platform::EventWait;

namespace {

const char CAPTION[] = "EventWaitWindowTest";

class EventWaitWindow : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"SDL_VIDEODRIVER", "SDL_RENDER_DRIVER"}) unsetenv(name);
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        if (std::system("command -v xdotool > /dev/null") != 0) GTEST_SKIP() << "needs xdotool";
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        char driver[32] = "";
        SDL_VideoDriverName(driver, sizeof(driver));
        // A loaded X server now and then turns a connection away, and SDL
        // then starts another driver.
        if (std::strcmp(driver, "x11") != 0) GTEST_SKIP() << "video runs on " << driver;
        ASSERT_NE(SDL_SetVideoMode(320, 240, 16, 0), nullptr) << SDL_GetError();
        SDL_WM_SetCaption(CAPTION, CAPTION);
    }
    void TearDown() override { SDL_Quit(); }
};

// Runs `command` in a shell beside the test; returns its process id.
pid_t spawnShell(const char* command)
{
    pid_t pid = -1;
    const char* argv[] = {"sh", "-c", command, nullptr};
    if (posix_spawnp(&pid, "sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
    return pid;
}

}  // namespace

TEST_F(EventWaitWindow, SleepsOnTheWindowsConnection)
{
    EventWait wait;
    wait.start();
    ASSERT_GE(wait.displayFd(), 0) << "no X connection found";
    EXPECT_EQ(wait.capMs(), EventWait::DISPLAY_CAP_MS);
    wait.setCapMs(600000);

    // What opening the window brought, until the X server has been quiet
    // for a while.
    SDL_Event e;
    while (wait.next(e, true, SDL_GetTicks() + 300)) {
    }

    // What the engine pushes itself is taken while the connection is quiet.
    SDL_Event own = SDL_Event();
    own.type = SDL_USEREVENT + 4;
    ASSERT_EQ(SDL_PushEvent(&own), 0);
    const unsigned long sleeps_before = wait.sleeps();
    ASSERT_TRUE(wait.next(e, true, SDL_GetTicks() + 20000));
    EXPECT_EQ(e.type, SDL_USEREVENT + 4);
    EXPECT_EQ(wait.sleeps(), sleeps_before);

    // Another client moves the pointer into the window, twice (the first
    // may only enter it).
    const pid_t mover = spawnShell("sleep 0.2; xdotool search --sync --name '^EventWaitWindowTest$' "
                                   "mousemove --window %1 40 50 sleep 0.1 mousemove --window %1 60 70");
    ASSERT_GT(mover, 0);
    const Uint32 start = SDL_GetTicks();
    const Uint32 limit = start + 20000;
    bool moved = false;
    while (!moved && wait.next(e, true, limit)) moved = e.type == SDL_MOUSEMOTION;
    int status = 0;
    waitpid(mover, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "xdotool failed";
    EXPECT_TRUE(moved) << "the pointer's motion did not wake the wait";
    EXPECT_LT(SDL_GetTicks() - start, 20000u);
}

// Pumping SDL costs about a wake-up: on a quiet connection the wait pumps
// only at the long interval, and at the short one while input may still be
// answered.
TEST_F(EventWaitWindow, PumpsSeldomWhileTheConnectionIsQuiet)
{
    EventWait wait;
    wait.start();
    ASSERT_GE(wait.displayFd(), 0) << "no X connection found";
    SDL_Event e;
    while (wait.next(e, true, SDL_GetTicks() + 300)) {
    }

    // Woken every 20 ms for a second, with nothing on the connection.
    wait.setCapMs(20);
    unsigned long sleeps = wait.sleeps(), pumps = wait.pumps();
    Uint32 end = SDL_GetTicks() + 1000;
    while (wait.next(e, true, end)) {
    }
    EXPECT_GE(wait.sleeps() - sleeps, 30u);
    EXPECT_GE(wait.pumps() - pumps, 3u);
    EXPECT_LE(wait.pumps() - pumps, 1000u / EventWait::PUMP_QUIET_MS + 2);

    // Input taken: for a while SDL is pumped at the short interval.
    SDL_Event key = SDL_Event();
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_a;
    ASSERT_EQ(SDL_PushEvent(&key), 0);
    ASSERT_TRUE(wait.next(e, true, SDL_GetTicks() + 1000));
    EXPECT_EQ(e.type, SDL_KEYDOWN);
    pumps = wait.pumps();
    end = SDL_GetTicks() + EventWait::AFTER_INPUT_MS - 20;
    while (wait.next(e, true, end)) {
    }
    EXPECT_GE(wait.pumps() - pumps, 3u);
}
