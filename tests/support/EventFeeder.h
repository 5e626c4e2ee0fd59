// Input for a running engine: SDL events pushed from a thread of the same
// process, each after an optional message has appeared in the engine's
// output and a delay has passed. Waiting for a message keeps a test
// independent of how fast the machine is.
#pragma once

#include <SDL/SDL.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace gametest {

struct FeedStep {
    std::string wait_for;  // text to appear in stdout or stderr first ("" = none)
    int delay_ms = 0;      // then this long
    SDL_Event event;       // then this is pushed
    int signal_number = 0; // or, when set, this signal is sent to the process
};

// Steps for the usual inputs.
FeedStep leftClick(int delay_ms = 0, const std::string& wait_for = std::string(), int x = 10, int y = 10);
FeedStep mouseButton(Uint8 button, bool down, int delay_ms = 0, const std::string& wait_for = std::string());
FeedStep keyUp(SDLKey key, int delay_ms = 0, const std::string& wait_for = std::string());
FeedStep keyDown(SDLKey key, int delay_ms = 0, const std::string& wait_for = std::string());
FeedStep quitRequest(int delay_ms = 0, const std::string& wait_for = std::string());
// A signal sent to the engine's process (kill, Ctrl-C, a closed terminal...).
FeedStep processSignal(int signal_number, int delay_ms = 0, const std::string& wait_for = std::string());
// Appends the steps of `more` to `steps`.
void append(std::vector<FeedStep>& steps, const std::vector<FeedStep>& more);

class EventFeeder {
public:
    // `out_file` and `err_file` are where the engine's output goes; they
    // are read to find the awaited messages.
    EventFeeder(std::vector<FeedStep> steps, std::string out_file, std::string err_file);
    ~EventFeeder();
    EventFeeder(const EventFeeder&) = delete;
    EventFeeder& operator=(const EventFeeder&) = delete;

    void start();
    // Ends the thread (also when steps are left) and waits for it.
    void stop();

private:
    void run();
    bool outputContains(const std::string& text) const;
    // Sleeps up to `ms`; false when stopped meanwhile.
    bool pause(int ms);

    std::vector<FeedStep> steps_;
    std::string out_file_, err_file_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace gametest
