// The engine's wait for its next event on the real clock. SDL 1.2's own
// SDL_WaitEvent (sdl12-compat) looks at the queue every 10 ms: a paced frame
// comes up to 10 ms late and every look costs the process a wake-up. This
// wait takes what SDL's queue holds, and otherwise sleeps in poll() until the
// earliest of:
//  - the deadline the caller gives (the engine timer's);
//  - input on the X connection of SDL's window (video on X11);
//  - a wake-up written by whatever pushes an event from another thread or
//    a signal handler (push(), wake());
//  - a cap, for events SDL makes on its own from its threads, for input
//    sources no descriptor is known of (a joystick, other video drivers),
//    and shortly after input, for input methods that answer key presses on
//    another connection.
#pragma once

#include <SDL/SDL.h>

namespace platform {

class EventWait {
public:
    // The longest sleep on an X connection (the window's input wakes it).
    static constexpr int DISPLAY_CAP_MS = 100;
    // The longest sleep where input comes in ways the wait can't see: no X
    // connection, or a joystick open; and for a while after X input.
    static constexpr int POLL_CAP_MS = 10;
    static constexpr int AFTER_INPUT_MS = 250;
    // The dummy video driver has no input but the events pushed by the
    // engine's threads, which all wake the wait.
    static constexpr int HEADLESS_CAP_MS = 100;
    // On an X connection SDL is pumped when the connection has something
    // to read or Xlib holds events, and for its own timed work at least
    // this often: while input may still be answered (an input method, a
    // focus change SDL settles later) or a joystick is open, which only a
    // pump reads; else at the longer interval. Between pumps the wait only
    // takes what was pushed. A pump costs about a wake-up of the process.
    static constexpr int PUMP_EVERY_MS = 50;
    static constexpr int PUMP_QUIET_MS = 250;

    // Wakes a wait from any thread or a signal handler: one write() on a
    // descriptor (async-signal-safe). Before the first start() it does nothing.
    static void wake();
    // SDL_PushEvent and then wake(): for events pushed from other threads.
    static int push(SDL_Event* event);

    // Finds what can be waited on; once SDL's video runs. Later calls look
    // again (a process forked from one that waited gets its own wake-up).
    void start();
    bool started() const { return started_; }
    // The X connection's descriptor, or -1.
    int displayFd() const { return display_fd_; }
    // The longest sleep now; tests may set another.
    int capMs() const { return cap_ms_; }
    void setCapMs(int ms) { cap_ms_ = ms; }

    // The next event from SDL's queue into `event` (true), or false as soon
    // as `deadline` (SDL ticks) has come when `timed`. A deadline that has
    // come is reported before what the queue holds, as a timer thread that
    // pushed its report at the deadline would have it. A quit signal
    // (platform/QuitSignals.h) not yet reported comes as one SDL_QUIT.
    bool next(SDL_Event& event, bool timed, Uint32 deadline);

    // How many times the wait has slept in poll() and pumped SDL (for tests
    // and measuring).
    unsigned long sleeps() const { return sleeps_; }
    unsigned long pumps() const { return pumps_; }

    // The X connection and the libX11 functions called on it.
    struct Display {
        int fd = -1;
        void* display = nullptr;
        int (*events_queued)(void*, int) = nullptr;
        int (*flush)(void*) = nullptr;
        unsigned long (*next_request)(void*) = nullptr;
        unsigned long (*last_processed)(void*) = nullptr;
    };

private:
    // Whether pumping SDL may bring an event (`display_quiet`: the last
    // sleep saw nothing on the X connection).
    bool pumpNeeded(bool display_quiet);
    // The next event, pumped or only taken from the queue.
    bool take(SDL_Event& event, bool display_quiet);
    // The longest time between pumps now.
    Uint32 pumpInterval() const;

    Display display_;
    Uint32 last_pump_ = 0;
    bool started_ = false;
    int display_fd_ = -1;
    int cap_ms_ = POLL_CAP_MS;
    // The cap while input may still be on its way through an input method.
    bool short_cap_after_input_ = false;
    bool joystick_ = false;
    Uint32 input_seen_at_ = 0;
    bool input_seen_ = false;
    int reported_signal_ = 0;
    unsigned long sleeps_ = 0;
    unsigned long pumps_ = 0;
};

}  // namespace platform
