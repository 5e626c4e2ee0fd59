#include "platform/EventWait.h"

#include "platform/QuitSignals.h"
#include "platform/Sdl2.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/eventfd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace platform {

namespace {

// The wake-up descriptors: one eventfd, or the two ends of a pipe. Read by
// signal handlers, so plain lock-free atomics.
std::atomic<int> wake_read_fd{-1};
std::atomic<int> wake_write_fd{-1};
pid_t wake_owner = 0;
static_assert(std::atomic<int>::is_always_lock_free, "signal handlers read the descriptor");

void closeWakeFds()
{
    const int r = wake_read_fd.exchange(-1);
    const int w = wake_write_fd.exchange(-1);
    if (r >= 0) close(r);
    if (w >= 0 && w != r) close(w);
}

bool openWakeFds()
{
#ifdef __linux__
    const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd >= 0) {
        wake_read_fd = fd;
        wake_write_fd = fd;
        return true;
    }
#endif
    int ends[2];
    if (pipe(ends) != 0) return false;
    for (int end : ends) {
        fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
        fcntl(end, F_SETFD, FD_CLOEXEC);
    }
    wake_read_fd = ends[0];
    wake_write_fd = ends[1];
    return true;
}

void drainWakeFd(int fd)
{
    uint64_t buffer[8];
    // An eventfd is emptied by one read; a pipe may hold more.
    while (read(fd, buffer, sizeof(buffer)) > 0) {
    }
}

// The X connection of sdl12-compat's SDL 2 window, asked through SDL 2's
// SDL_GetWindowWMInfo in the library sdl12-compat has loaded, with libX11's
// functions the wait calls on it; fd -1 when video does not run on X11.
EventWait::Display displayConnection()
{
    EventWait::Display found;
    char driver[32] = "";
    if (!SDL_VideoDriverName(driver, sizeof(driver)) || std::strcmp(driver, "x11") != 0) return found;
    auto get_window = reinterpret_cast<void* (*)()>(dlsym(RTLD_DEFAULT, "SDL12COMPAT_GetWindow"));
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (get_window && x11) {
        // SDL 2's SDL_version and SDL_SysWMinfo, of which the X11 member
        // (the Display first) is read.
        struct Version {
            Uint8 major, minor, patch;
        };
        struct WmInfo {
            Version version;
            int subsystem;
            union {
                struct {
                    void* display;
                    unsigned long window;
                } x11;
                Uint8 dummy[64];
            } info;
        };
        const int SYSWM_X11 = 2;
        auto get_version = reinterpret_cast<void (*)(Version*)>(sdl2::function("SDL_GetVersion"));
        auto get_wm_info = reinterpret_cast<int (*)(void*, WmInfo*)>(sdl2::function("SDL_GetWindowWMInfo"));
        auto connection_number = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XConnectionNumber"));
        auto events_queued = reinterpret_cast<int (*)(void*, int)>(dlsym(x11, "XEventsQueued"));
        auto flush = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XFlush"));
        auto next_request = reinterpret_cast<unsigned long (*)(void*)>(dlsym(x11, "XNextRequest"));
        auto last_processed =
            reinterpret_cast<unsigned long (*)(void*)>(dlsym(x11, "XLastKnownRequestProcessed"));
        void* window = get_window();
        if (get_version && get_wm_info && connection_number && events_queued && flush && next_request &&
            last_processed && window) {
            WmInfo info;
            std::memset(&info, 0, sizeof(info));
            get_version(&info.version);
            if (info.version.major == 2 && get_wm_info(window, &info) && info.subsystem == SYSWM_X11 &&
                info.info.x11.display) {
                found.fd = connection_number(info.info.x11.display);
                found.display = info.info.x11.display;
                found.events_queued = events_queued;
                found.flush = flush;
                found.next_request = next_request;
                found.last_processed = last_processed;
            }
        }
    }
    // libX11 stays loaded for SDL; this only drops the reference taken here.
    if (x11) dlclose(x11);
    if (found.fd < 0) found = EventWait::Display();
    return found;
}

bool isInput(Uint8 type)
{
    switch (type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return true;
    default:
        return false;
    }
}

// After this many wake-ups in a row by an X connection that brought no
// event, the connection is left out of one sleep: a descriptor that stays
// readable costs a wake-up every POLL_CAP_MS at most.
const int IDLE_DISPLAY_WAKES = 20;

}  // namespace

void EventWait::wake()
{
    const int fd = wake_write_fd.load(std::memory_order_relaxed);
    if (fd < 0) return;
    const int saved_errno = errno;
    const uint64_t one = 1;
    // A full pipe or a counter already set wakes the wait all the same.
    ssize_t written = write(fd, &one, sizeof(one));
    (void)written;
    errno = saved_errno;
}

int EventWait::push(SDL_Event* event)
{
    const int result = SDL_PushEvent(event);
    wake();
    return result;
}

void EventWait::start()
{
    const pid_t self = getpid();
    if (wake_read_fd.load() < 0 || wake_owner != self) {
        // Descriptors inherited over a fork would wake the parent's wait too.
        closeWakeFds();
        if (openWakeFds()) wake_owner = self;
    }
    display_ = displayConnection();
    display_fd_ = display_.fd;
    last_pump_ = SDL_GetTicks();
    char driver[32] = "";
    SDL_VideoDriverName(driver, sizeof(driver));
    const bool headless = std::strcmp(driver, "dummy") == 0;
    cap_ms_ = display_fd_ >= 0 ? DISPLAY_CAP_MS : headless ? HEADLESS_CAP_MS : POLL_CAP_MS;
    short_cap_after_input_ = display_fd_ >= 0;
    // A joystick is read by pumping SDL, which no descriptor here wakes.
    joystick_ = SDL_WasInit(SDL_INIT_JOYSTICK) && SDL_NumJoysticks() > 0 && SDL_JoystickOpened(0);
    if (joystick_) cap_ms_ = POLL_CAP_MS;
    if (wake_read_fd.load() < 0) cap_ms_ = POLL_CAP_MS;
    started_ = true;
}

Uint32 EventWait::pumpInterval() const
{
    const bool answering = input_seen_ && SDL_GetTicks() - input_seen_at_ < static_cast<Uint32>(AFTER_INPUT_MS);
    return static_cast<Uint32>(joystick_ || answering ? PUMP_EVERY_MS : PUMP_QUIET_MS);
}

bool EventWait::pumpNeeded(bool display_quiet)
{
    // Without the X connection nothing tells what SDL would find.
    if (display_fd_ < 0 || !display_.events_queued) return true;
    if (SDL_GetTicks() - last_pump_ >= pumpInterval()) return true;
    // Read into Xlib's queue already (by a reply SDL waited for).
    const int QUEUED_ALREADY = 0;
    if (display_.events_queued(display_.display, QUEUED_ALREADY) > 0) return true;
    if (display_quiet) return false;
    pollfd fd = {display_fd_, POLLIN, 0};
    return poll(&fd, 1, 0) != 0;
}

bool EventWait::take(SDL_Event& event, bool display_quiet)
{
    if (pumpNeeded(display_quiet)) {
        last_pump_ = SDL_GetTicks();
        pumps_++;
        return SDL_PollEvent(&event) == 1;
    }
    // What the engine and the other threads pushed.
    return SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_ALLEVENTS) > 0;
}

bool EventWait::next(SDL_Event& event, bool timed, Uint32 deadline)
{
    // Whether the last sleep ended with nothing on the X connection.
    bool display_quiet = false;
    int idle_display_wakes = 0;
    for (;;) {
        const int signal_number = QuitSignals::pending();
        if (signal_number != reported_signal_) {
            reported_signal_ = signal_number;
            if (signal_number) {
                SDL_memset(&event, 0, sizeof(event));
                event.type = SDL_QUIT;
                return true;
            }
        }
        Uint32 now = SDL_GetTicks();
        if (timed && static_cast<Sint32>(now - deadline) >= 0) {
            // What came meanwhile is queued behind the report.
            if (pumpNeeded(display_quiet)) {
                last_pump_ = now;
                pumps_++;
                SDL_PumpEvents();
            }
            return false;
        }
        if (take(event, display_quiet)) {
            if (isInput(event.type)) {
                input_seen_ = true;
                input_seen_at_ = SDL_GetTicks();
            }
            return true;
        }

        int ms = cap_ms_;
        now = SDL_GetTicks();
        if (timed) ms = std::min<Sint64>(ms, std::max<Sint64>(0, static_cast<Sint32>(deadline - now)));
        if (short_cap_after_input_ && input_seen_ && now - input_seen_at_ < static_cast<Uint32>(AFTER_INPUT_MS))
            ms = std::min(ms, static_cast<int>(POLL_CAP_MS));

        pollfd fds[2];
        int count = 0;
        const int wake_fd = wake_read_fd.load();
        if (wake_fd >= 0) fds[count++] = {wake_fd, POLLIN, 0};
        const bool watch_display = display_fd_ >= 0 && idle_display_wakes < IDLE_DISPLAY_WAKES;
        if (watch_display) {
            fds[count++] = {display_fd_, POLLIN, 0};
            // Requests SDL may have left in Xlib's buffer go out before the
            // sleep; after SDL's present, which waits until the server has
            // done every request, there are none.
            if (display_.next_request(display_.display) - 1 != display_.last_processed(display_.display))
                display_.flush(display_.display);
        }
        else if (display_fd_ >= 0) {
            ms = std::min(ms, static_cast<int>(POLL_CAP_MS));
            idle_display_wakes = 0;
        }
        sleeps_++;
        const int ready = poll(fds, static_cast<nfds_t>(count), ms);
        display_quiet = watch_display && ready == 0;
        if (ready <= 0) continue;
        for (int i = 0; i < count; i++) {
            if (!fds[i].revents) continue;
            if (fds[i].fd == wake_fd) {
                drainWakeFd(wake_fd);
            }
            else if (fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) {
                // The X server has gone: SDL tells the rest when it pumps.
                display_fd_ = -1;
                cap_ms_ = std::min(cap_ms_, static_cast<int>(POLL_CAP_MS));
            }
            else {
                // Input: an input method may answer it on a way of its own.
                input_seen_ = true;
                input_seen_at_ = SDL_GetTicks();
                idle_display_wakes++;
            }
        }
        // Woken by the other threads only: the X connection is as it was.
        if (watch_display && !(fds[count - 1].revents)) display_quiet = true;
    }
}

}  // namespace platform
