/*
 * Builds input steps and plays them back in order from a background thread, so that a running
 * engine receives them as if from outside. For each step the thread polls the two output files
 * until the awaited text shows up, sits out the delay, then either pushes the SDL event or signals
 * its own process. The only state both threads change or watch during a run is the atomic stop
 * flag, which ends the playback early.
 */
#include "tests/support/EventFeeder.h"

#include "platform/EventWait.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <utility>

namespace gametest {

namespace {

FeedStep makeStep(int delay_ms, const std::string& wait_for)
{
    FeedStep step;
    step.wait_for = wait_for;
    step.delay_ms = delay_ms;
    // The event member has no default initialiser, so this zeroes the fields that the builders
    // leave unset.
    step.event = SDL_Event();
    return step;
}

std::string readAll(const std::string& path)
{
    // A file that cannot be opened reads as empty, so the feeder simply keeps waiting for it.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

FeedStep mouseButton(Uint8 button, bool down, int delay_ms, const std::string& wait_for)
{
    FeedStep step = makeStep(delay_ms, wait_for);
    step.event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    step.event.button.type = step.event.type;
    step.event.button.button = button;
    step.event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    return step;
}

FeedStep leftClick(int delay_ms, const std::string& wait_for, int x, int y)
{
    // Only the button release is sent, with no press before it.
    FeedStep step = mouseButton(SDL_BUTTON_LEFT, false, delay_ms, wait_for);
    step.event.button.x = static_cast<Uint16>(x);
    step.event.button.y = static_cast<Uint16>(y);
    return step;
}

static FeedStep keyStep(SDLKey key, bool down, int delay_ms, const std::string& wait_for)
{
    FeedStep step = makeStep(delay_ms, wait_for);
    step.event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    step.event.key.type = step.event.type;
    step.event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    step.event.key.keysym.sym = key;
    return step;
}

FeedStep keyUp(SDLKey key, int delay_ms, const std::string& wait_for) { return keyStep(key, false, delay_ms, wait_for); }

FeedStep keyDown(SDLKey key, int delay_ms, const std::string& wait_for) { return keyStep(key, true, delay_ms, wait_for); }

FeedStep quitRequest(int delay_ms, const std::string& wait_for)
{
    FeedStep step = makeStep(delay_ms, wait_for);
    step.event.type = SDL_QUIT;
    return step;
}

FeedStep processSignal(int signal_number, int delay_ms, const std::string& wait_for)
{
    FeedStep step = makeStep(delay_ms, wait_for);
    step.signal_number = signal_number;
    return step;
}

void append(std::vector<FeedStep>& steps, const std::vector<FeedStep>& more)
{
    steps.insert(steps.end(), more.begin(), more.end());
}

EventFeeder::EventFeeder(std::vector<FeedStep> steps, std::string out_file, std::string err_file)
    : steps_(std::move(steps)), out_file_(std::move(out_file)), err_file_(std::move(err_file))
{
}

EventFeeder::~EventFeeder() { stop(); }

void EventFeeder::start()
{
    if (!steps_.empty()) thread_ = std::thread([this] { run(); });
}

void EventFeeder::stop()
{
    // Set before the join, since a step whose text never appears would otherwise keep the thread,
    // and this call, waiting forever. The flag is not reset, so a later start() would feed
    // nothing.
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
}

bool EventFeeder::outputContains(const std::string& text) const
{
    // The whole output is searched each time, so text printed before the step began also counts,
    // and two steps awaiting the same text do not need it twice.
    return readAll(out_file_).find(text) != std::string::npos || readAll(err_file_).find(text) != std::string::npos;
}

bool EventFeeder::pause(int ms)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        if (stopping_) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // With 0 ms the loop is skipped, yet a stop is still reported.
    return !stopping_;
}

void EventFeeder::run()
{
    for (FeedStep& step : steps_) {
        while (!step.wait_for.empty() && !outputContains(step.wait_for))
            if (!pause(2)) return;
        // The delay runs from the moment the text is seen, or from the previous step when none is
        // awaited: delays of 500 and 20 fire at about 500 and 520 ms.
        if (!pause(step.delay_ms)) return;
        if (step.signal_number) {
            ::kill(::getpid(), step.signal_number);
            continue;
        }
        // SDL_PushEvent is safe from any thread; the engine's wait is woken
        // as by the engine's own threads.
        platform::EventWait::push(&step.event);
    }
}

}  // namespace gametest
