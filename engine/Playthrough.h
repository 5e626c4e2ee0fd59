// Recorded playthroughs: the player's input written down with the input wait
// it answered, and played back on the virtual clock.
//
// The file is text, one line per item:
//     morvane-playthrough 1
//     seed 1234567
//     17/4 *start:12 5310 button left down 125 130
//     17/4 *start:12 5402 button left up 125 130
//     18/0 *start:14 6120 key down return 0
//     31/12 *menu:3 9050 motion 40 200
//     40/3 *menu:9 12020+140 key up return 0
// that is the number of the input wait the event answered (counted from the
// start of the game: every time the script stops where input can end or cut
// short its wait) and, after the '/', how many of the engine's timer reports
// that wait had seen when the event came, the frames of effects left out (a
// route written by hand may leave it out: its events then come when the game
// has nothing else to do), the script position where that wait began as
// *label:line (events before the first wait: where the game began), the
// elapsed time in milliseconds, after a '+' how long the timed wait that was
// running then had lasted (only while one armed as a single stretch runs:
// the event cuts it short there, and the animations count that much), and
// the event with game coordinates (key events carry SDL's key name, spaces
// written as '_', and the modifier bits). Lines
//     timer 31 10240
// keep what the script read from the clock (`gettimer`, `waittimer`,
// `getbtntimer`) at an input wait, in order: a replay reads the same, so
// that a script that waits or branches on them takes the played way.
#pragma once

#include <SDL/SDL.h>

#include <cstdio>
#include <string>
#include <vector>

namespace playthrough {

struct Event {
    unsigned long wait = 0;
    int reports = -1;  // timer reports of the wait before it; -1: not told
    std::string position;  // *label:line
    Uint32 ms = 0;
    int into = -1;  // ms into the running timed wait; -1: none was running
    SDL_Event event;
    int line = 0;  // in the recording, for messages
};

// The event part of a line ("button left down 125 130"); empty for events
// that are not recorded.
std::string describe(const SDL_Event& event);
// Reads what describe() writes; false when the text is no such event.
bool parse(const std::string& text, SDL_Event* out);

}  // namespace playthrough

class Playthrough {
public:
    ~Playthrough();

    // --record: false (and a message in *error) when the file can't be made.
    bool startRecording(const char* path, unsigned seed, std::string* error);
    // --replay: reads the whole recording; false with a message when it can't
    // be read or a line is damaged.
    bool loadReplay(const char* path, std::string* error);
    // --shots, --compare: folders of numbered PNG pictures.
    void setShotsDir(const char* dir) { shots_dir_ = dir ? dir : ""; }
    void setCompareDir(const char* dir) { compare_dir_ = dir ? dir : ""; }

    bool recording() const { return record_file_ != nullptr; }
    bool replaying() const { return replay_loaded_; }
    bool takesShots() const { return !shots_dir_.empty() || !compare_dir_.empty(); }
    unsigned seed() const { return seed_; }

    void record(unsigned long wait, int reports, const std::string& position, Uint32 ms, int into,
                const SDL_Event& event);
    void recordTimer(unsigned long wait, int value);
    // The script's timer as it read at input wait `wait` when the game was
    // played, in order; false when the route holds no reading for it.
    bool replayTimer(unsigned long wait, int* value);

    // The next recorded event, nullptr when all have been delivered.
    const playthrough::Event* next() const
    {
        return next_ < events_.size() ? &events_[next_] : nullptr;
    }
    void delivered() { next_++; }
    size_t deliveredCount() const { return next_; }

    // The pointer as the route last left it (the game's own position).
    void pointer(int* x, int* y) const
    {
        *x = pointer_x_;
        *y = pointer_y_;
    }
    void movePointer(int x, int y)
    {
        pointer_x_ = x;
        pointer_y_ = y;
    }

    // The game picture at the next input wait: written to the shots folder
    // and compared with the picture of the same number in the compare
    // folder (a line for each that differs).
    void shot(SDL_Surface* picture);
    int differingShots() const { return differing_shots_; }

private:
    std::FILE* record_file_ = nullptr;
    bool replay_loaded_ = false;
    unsigned seed_ = 0;
    std::vector<playthrough::Event> events_;
    size_t next_ = 0;
    struct TimerReading {
        unsigned long wait;
        int value;
    };
    std::vector<TimerReading> timers_;
    size_t next_timer_ = 0;
    int pointer_x_ = 0, pointer_y_ = 0;
    std::string shots_dir_, compare_dir_;
    unsigned shots_taken_ = 0;
    int differing_shots_ = 0;
};
