// The main loop: engine events, the one engine timer, timed waits, the trap
// jump and the commands that wait for time or input.
#include "engine/MorvaneLabel.h"

#include <SDL/SDL_mixer.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {

// While SDL's event queue is full a timer report is retried this often, so
// that a flood of input can delay a wait but never lose its end.
const Uint32 PUSH_RETRY_MS = 10;
// The longest sleep over frames of an effect that repeat the one shown.
const int MAX_REPEATED_FRAMES_MS = 200;

bool pushUserEvent(int type, int code = 0, void* data = nullptr)
{
    SDL_Event event;
    event.type = static_cast<Uint8>(type);
    event.user.code = code;
    event.user.data1 = data;
    event.user.data2 = nullptr;
    return SDL_PushEvent(&event) == 0;
}

void makeTimerReport(SDL_Event& event, uintptr_t serial)
{
    event.type = static_cast<Uint8>(EV_TIMER);
    event.user.code = 0;
    event.user.data1 = reinterpret_cast<void*>(serial);
    event.user.data2 = nullptr;
}

}  // namespace

int MorvaneLabel::waitTimeoutResult(bool autoclick_counts) const
{
    if (auto_mode || (autoclick_counts && auto_click_time > 0)) return 0;
    return usewheel_flag ? -5 : -2;
}

void MorvaneLabel::removeEngineTimer()
{
    clock.cancel();
    timer_serial = 0;
}

void MorvaneLabel::advancePhase(int ms)
{
    removeEngineTimer();
    if (ms <= 0) {
        if (pushUserEvent(EV_TIMER)) return;
        // The queue is full: the timer delivers the report once there is room.
        ms = PUSH_RETRY_MS;
    }
    if (++timer_serials_issued == 0) timer_serials_issued = 1;
    if (clock.arm(static_cast<Uint32>(ms), timer_serials_issued)) {
        timer_serial = timer_serials_issued;
        return;
    }
    // Without a timer the wait ends early rather than never.
    pushUserEvent(EV_TIMER);
}

int MorvaneLabel::effectFrameDelay() const
{
    // The virtual clock moves a frame per frame shown by itself.
    if (clock.isVirtual()) return 0;
    const int spent = static_cast<int>(clock.now()) - effect_prev_tick;
    const int frame =
        std::clamp(static_cast<int>(EngineClock::FRAME_MS) - spent, 0, static_cast<int>(EngineClock::FRAME_MS));
    // A frame draws the counter reached at the frame before it. While the
    // frames repeat the picture on the screen, the wait lasts until the frame
    // a frame after the counter reaches the change (doEffect moves the
    // counter over the frames slept through), or until the counter reaches
    // the end.
    const int change = repeated_frames.nextChange();
    if (change > effect_counter) {
        const int frame_after = repeated_frames.changesOnlyAtTheEnd() ? 0 : static_cast<int>(EngineClock::FRAME_MS);
        return std::clamp(change - effect_counter - spent + frame_after, frame, MAX_REPEATED_FRAMES_MS);
    }
    return frame;
}

void MorvaneLabel::startTimer(int ms)
{
    int d = proceedAnimation();
    if (d > 0 && d < ms) {
        resetRemainingTime(d);
        advancePhase(d);
        remaining_wait = ms;
        wait_uncounted = false;
    }
    else {
        advancePhase(ms);
        remaining_wait = 0;
        wait_started_at = clock.now();
        wait_armed_ms = ms;
        wait_uncounted = true;
    }
    wait_mode |= WAIT_TIMER;
}

int MorvaneLabel::eventLoop()
{
    SDL_Event event, next;

    // The first timer event runs the define section.
    advancePhase();
    // On the real clock the wait for events looks at quit signals itself.
    if (playthrough.replaying()) quit_watch.startSignalTimer();

    if (playthrough.recording() || playthrough.replaying()) {
        std::srand(playthrough.seed());
        shake_random.seed(playthrough.seed());
    }
    input_wait_position = scriptPosition();

    while (nextEvent(event)) {
        // Only the newest of a run of motions matters for the hover check.
        while (event.type == SDL_MOUSEMOTION && SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_ALLEVENTS) > 0 &&
               next.type == SDL_MOUSEMOTION) {
            if (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_MOUSEMOTIONMASK) <= 0) break;
        }

        event_taken_at = clock.now();
        if (playthrough.recording())
            playthrough.record(input_wait_number, timer_reports_at_wait, input_wait_position, event_taken_at,
                               timedWaitRunning() ? std::max(0, static_cast<int>(event_taken_at - wait_started_at)) : -1,
                               event);

        switch (event.type) {
        case SDL_ACTIVEEVENT:
            if (event.active.gain) presenter.presentAll();
            break;
        case SDL_VIDEOEXPOSE:
            presenter.presentAll();
            break;
        case SDL_KEYDOWN:
            event.key.keysym.sym = transKey(event.key.keysym.sym);
            keyDownEvent(&event.key);
            if (button_down_enabled) keyPressEvent(&event.key);
            break;
        case SDL_KEYUP:
            event.key.keysym.sym = transKey(event.key.keysym.sym);
            keyUpEvent(&event.key);
            keyPressEvent(&event.key);
            break;
        case SDL_MOUSEMOTION:
            mouseMoveEvent(&event.motion);
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (button_down_enabled) mousePressEvent(&event.button);
            break;
        case SDL_MOUSEBUTTONUP:
            mousePressEvent(&event.button);
            break;
        case SDL_JOYAXISMOTION: {
            SDL_KeyboardEvent key;
            if (transJoystickAxis(event.jaxis, key) && (key.type == SDL_KEYUP || button_down_enabled))
                keyPressEvent(&key);
            break;
        }
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
            // Joystick buttons map to no key on this device.
            break;
        case SDL_QUIT:
            endCommand();
            break;
        case EV_TIMER:
            if (event.user.data1) {
                // From a timer that was removed after it had fired: the wait
                // it belonged to is over or was replaced, and running it
                // would end the next wait early.
                if (timer_serial == 0 ||
                    event.user.data1 != reinterpret_cast<void*>(static_cast<uintptr_t>(timer_serial)))
                    break;
                // The armed timer has dropped itself.
                timer_serial = 0;
            }
            // The frames of an effect are paced by the machine (a played
            // session draws fewer of them than a replay): they are not
            // counted, so that a recorded event comes after the same steps
            // of the script in a replay.
            if (!showingEffectFrames()) timer_reports_at_wait++;
            timerEvent();
            break;
        case EV_STREAM_END:
        case EV_CD_TRACK_END:
        case EV_MIDI_END:
        case EV_MUSIC_END:
            flushEventSub(event);
            break;
        case EV_CHANNEL_END:
            flushEventSub(event);
            if (event.user.code == 0 && (wait_mode & WAIT_VOICE) && remaining_wait <= 0) {
                wait_mode &= ~WAIT_VOICE;
                button_result = waitTimeoutResult(false);
                stopAnimation(click_state);
                advancePhase();
            }
            break;
        default:
            break;
        }
    }
    return -1;
}

void MorvaneLabel::timerEvent()
{
    ScriptHandler& h = script_handler;
    bool again;
    do {
        again = false;
        if (wait_mode & WAIT_TIMER) {
            int d = proceedAnimation();
            if (d > 0 && (remaining_wait < 0 || remaining_wait - d > 0)) {
                if (remaining_wait > 0) remaining_wait -= d;
                resetRemainingTime(d);
                advancePhase(d);
                break;
            }
            bool wait_over = false;
            if (remaining_wait >= 0) {
                remaining_wait = -1;
                countWaitAgainstAnimations(true);
                // A voice still playing keeps the wait going until its end
                // event finishes it.
                if ((wait_mode & WAIT_VOICE) && channel_samples[VOICE_CHANNEL]) {
                    if (d > 0) {
                        resetRemainingTime(d);
                        advancePhase(d);
                    }
                    else {
                        wait_mode &= ~WAIT_TIMER;
                    }
                    break;
                }
                button_result = waitTimeoutResult(true);
                wait_over = true;
            }
            if ((wait_mode & (WAIT_BUTTON | WAIT_INPUT)) && (click_state == 1 || click_state == 2)) {
                playClickVoice();
                stopAnimation(click_state);
            }
            wait_mode &= ~WAIT_TIMER;
            again = wait_over;
        }
        else if (wait_mode & WAIT_EFFECT) {
            char* pos = h.getCurrent();
            int ret = parseLine();
            if (ret & RESULT_CONTINUE) {
                if (ret == RESULT_CONTINUE) readToken();
                // An instant effect leaves the counter at 0: no pause after it.
                if (effect_blank == 0 || effect_counter == 0) {
                    again = true;
                }
                else {
                    startTimer(effect_blank);
                    return;
                }
            }
            else {
                h.setCurrent(pos);
                readToken();
                advancePhase(effectFrameDelay());
                return;
            }
        }
        else if (pending_system_call != 0 || ((wait_mode & WAIT_INPUT) && pending_button == -1)) {
            // The timer bit keeps the script's wait from running again as
            // soon as the system call hands it back.
            if (!in_system_call) wait_mode |= WAIT_TIMER;
            executeSystemCall();
            noteInputWait();
        }
        else {
            executeLabel();
            noteInputWait();
        }
    } while (again);
    pending_button = 0;
}

void MorvaneLabel::flushEvent()
{
    SDL_Event event;
    bool quit_asked = false;
    while (SDL_PollEvent(&event)) {
        // A window close is no event to drop: it is put back for the loop.
        if (event.type == SDL_QUIT) quit_asked = true;
        else flushEventSub(event);
    }
    if (quit_asked) {
        SDL_memset(&event, 0, sizeof(event));
        event.type = SDL_QUIT;
        SDL_PushEvent(&event);
    }
}

void MorvaneLabel::flushEventSub(SDL_Event& event)
{
    flushSoundEvent(event);
}

void MorvaneLabel::trapHandler()
{
    trap_flags = 0;
    if (!trap_label) return;
    setCurrentLabel(trap_label);
    readToken();
    stopAnimation(click_state);
    wait_mode = 0;
    advancePhase();
}

// ---- Recorded playthroughs ----

bool MorvaneLabel::setRecordFile(const char* path)
{
    std::string error;
    // Any seed will do; the recording keeps it for the replay.
    unsigned seed = static_cast<unsigned>(std::time(nullptr)) ^ (static_cast<unsigned>(getpid()) << 16);
    if (playthrough.startRecording(path, seed, &error)) return true;
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
}

bool MorvaneLabel::setReplayFile(const char* path)
{
    std::string error;
    if (!playthrough.loadReplay(path, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    clock.makeVirtual();
    return true;
}

std::string MorvaneLabel::scriptPosition() const
{
    return std::string("*") + (current_label.name ? current_label.name : "") + ":" + std::to_string(current_line);
}

void MorvaneLabel::noteInputWait()
{
    if (!(wait_mode & (WAIT_INPUT | WAIT_BUTTON | WAIT_TEXTBTN))) return;
    input_wait_number++;
    input_wait_position = scriptPosition();
    timer_reports_at_wait = 0;
    timer_reports_since_wait = 0;
    // The pictures are of the places where the player is asked: click
    // points, buttons and choices, the menus and the plain click wait (not
    // every character of a page, which input only cuts short).
    if ((wait_mode & (WAIT_TEXT | WAIT_BUTTON)) || wait_mode == WAIT_INPUT) playthrough.shot(display_surface);
}

void MorvaneLabel::replayMismatch(const playthrough::Event& expected, const char* why)
{
    std::fprintf(stderr, "replay: the route no longer fits the game (%s): line %d of the recording expects input wait %lu at %s, "
                 "the game is at input wait %lu at %s\n",
                 why, expected.line, expected.wait, expected.position.c_str(), input_wait_number, input_wait_position.c_str());
    std::fflush(stdout);
    std::exit(3);
}

bool MorvaneLabel::nextEvent(SDL_Event& event)
{
    if (!playthrough.replaying()) {
        // SDL's queue, or a sleep until the engine timer's deadline or until
        // something comes.
        if (!event_wait.started()) event_wait.start();
        if (event_wait.next(event, clock.realTimerPending(), clock.deadline())) return true;
        makeTimerReport(event, clock.takeDueTimer());
        return true;
    }

    // After this much virtual time and as many timer reports without a new
    // input wait, the game is standing at a wait that only input ends.
    const Uint32 STUCK_MS = 10 * 60 * 1000;
    const int STUCK_TIMERS = 10000;
    auto deliver = [this, &event](const playthrough::Event& due) {
        if (due.position != input_wait_position) replayMismatch(due, "another script position");
        event = due.event;
        // Timers due before it still report after it: the wait the event
        // answered had not ended by time when it came. A timed wait it cuts
        // short has lasted as long as it had when the game was played. An
        // event during an effect comes before the effect's frames that
        // followed it (they are not counted), and the clock stays with the
        // frames still to be shown instead of running ahead of them.
        if (due.into >= 0 && timedWaitRunning())
            clock.advanceTo(wait_started_at + static_cast<Uint32>(due.into));
        else if (!showingEffectFrames())
            clock.advanceTo(due.ms);
        // The pointer follows the motions, as SDL's own does.
        if (event.type == SDL_MOUSEMOTION) playthrough.movePointer(event.motion.x, event.motion.y);
        playthrough.delivered();
    };
    auto fireTimer = [this, &event]() {
        if (timer_reports_since_wait++ == 0) last_wait_time = clock.now();
        makeTimerReport(event, clock.fireVirtualTimer());
    };
    for (;;) {
        // A recorded event that came after as many timer reports of its wait
        // as have been handled now comes before what the queue holds: the
        // queue's reports were made after it while the game was played.
        const playthrough::Event* due = playthrough.next();
        if (due && due->reports >= 0 && due->wait == input_wait_number && timer_reports_at_wait >= due->reports) {
            deliver(*due);
            return true;
        }

        while (SDL_PollEvent(&event)) {
            // The route's input only: the player's own is left out.
            switch (event.type) {
            case SDL_KEYDOWN:
            case SDL_KEYUP:
            case SDL_MOUSEMOTION:
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
            case SDL_JOYAXISMOTION:
            case SDL_JOYBUTTONDOWN:
            case SDL_JOYBUTTONUP:
                continue;
            default:
                return true;
            }
        }

        if (due && due->wait == input_wait_number) {
            if (due->reports >= 0) {
                // The reports it came after are still to come.
                if (clock.virtualTimerPending()) {
                    fireTimer();
                    return true;
                }
            }
            else if (clock.virtualTimerPending() && clock.deadline() <= due->ms &&
                     (wait_mode & WAIT_TIMER) && remaining_wait < 0) {
                // A route written without its report counts: animation steps
                // that came before the event by time come first; a timer that
                // may end the wait is left for after the event.
                fireTimer();
                return true;
            }
            deliver(*due);
            return true;
        }
        if (due && due->wait < input_wait_number) replayMismatch(*due, "the wait has passed");

        const bool stuck = timer_reports_since_wait >= STUCK_TIMERS && clock.now() - last_wait_time >= STUCK_MS;
        if (clock.virtualTimerPending() && !stuck) {
            fireTimer();
            return true;
        }
        // A voice the wait depends on ends in real time.
        if ((wait_mode & WAIT_VOICE) && Mix_Playing(-1)) {
            SDL_Delay(1);
            continue;
        }
        // Reports from the sound thread may still be on their way.
        SDL_Delay(20);
        if (SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_ALLEVENTS) > 0) continue;

        if (due) replayMismatch(*due, "the game waits for input");
        endCommand();
    }
}

// ---- Commands ----

int MorvaneLabel::clickCommand()
{
    if (wait_mode & WAIT_INPUT) {
        wait_mode = 0;
        return RESULT_CONTINUE;
    }
    key_consumed = false;
    skip_flags &= ~SKIP_ALL;
    wait_mode = WAIT_INPUT;
    return RESULT_WAIT | RESULT_REREAD;
}

int MorvaneLabel::delayCommand()
{
    int ms = script_handler.readInt();
    if (wait_mode & WAIT_INPUT) {
        wait_mode = 0;
        return RESULT_CONTINUE;
    }
    wait_mode = WAIT_INPUT;
    key_consumed = false;
    startTimer(ms);
    return RESULT_WAIT | RESULT_REREAD;
}

int MorvaneLabel::waitCommand()
{
    startTimer(script_handler.readInt());
    return RESULT_WAIT;
}

int MorvaneLabel::clockReading(Uint32 since)
{
    int value = static_cast<int>(clock.now() - since);
    if (playthrough.replaying()) {
        if (playthrough.replayTimer(input_wait_number, &value) && value >= 0)
            clock.advanceTo(since + static_cast<Uint32>(value));
    }
    else {
        playthrough.recordTimer(input_wait_number, value);
    }
    return value;
}

int MorvaneLabel::scriptTimer() { return clockReading(timer_base); }

int MorvaneLabel::waittimerCommand()
{
    long long target = static_cast<long long>(script_handler.readInt()) - scriptTimer();
    if (target > INT_MAX) target = INT_MAX;
    if (target < INT_MIN) target = INT_MIN;
    startTimer(static_cast<int>(target));
    return RESULT_WAIT;
}

int MorvaneLabel::resettimerCommand()
{
    timer_base = clock.now();
    return RESULT_CONTINUE;
}

int MorvaneLabel::gettimerCommand()
{
    ScriptHandler& h = script_handler;
    h.readInt();
    h.setInt(&h.current_variable, scriptTimer());
    return RESULT_CONTINUE;
}

int MorvaneLabel::autoclickCommand()
{
    auto_click_time = script_handler.readInt();
    return RESULT_CONTINUE;
}

int MorvaneLabel::automode_timeCommand()
{
    auto_mode_time = script_handler.readInt();
    return RESULT_CONTINUE;
}

int MorvaneLabel::skipoffCommand()
{
    skip_flags &= ~SKIP_ALL;
    return RESULT_CONTINUE;
}

int MorvaneLabel::isskipCommand()
{
    ScriptHandler& h = script_handler;
    h.readInt();
    int value = auto_mode ? 2 : ((skip_flags & SKIP_ALL) ? 1 : 0);
    h.setInt(&h.current_variable, value);
    return RESULT_CONTINUE;
}

int MorvaneLabel::trapCommand()
{
    ScriptHandler& h = script_handler;
    const char* name = h.getStringBuffer();
    if (name[0] == '_') name++;
    const int flags = std::strncmp(name, "lr_trap", 7) == 0 ? 3 : 1;

    if (h.compareString("off")) {
        h.readLabel();
        trap_flags = 0;
        return RESULT_CONTINUE;
    }

    const char* label = h.readStr();
    if (label[0] == '*') {
        setStr(&trap_label, label + 1);
    }
    else {
        std::printf("trapCommand: [%s] is not supported\n", label);
        // With no label ever given there is nowhere to jump: the trap stays
        // off rather than jumping to nothing.
        if (!trap_label) return RESULT_CONTINUE;
    }
    trap_flags = flags;
    return RESULT_CONTINUE;
}
