// The engine object: the script interpreter of its ScriptParser base plus
// the display, the image layers, the waits and timers and the input state.
// There is one of it, built by the entry point and alive until exit.
#pragma once

#include "engine/EngineClock.h"
#include "engine/Playthrough.h"
#include "graphics/AnimationInfo.h"
#include "graphics/DirtyRect.h"
#include "graphics/EffectFrames.h"
#include "graphics/ImageLoader.h"
#include "platform/EventWait.h"
#include "platform/Presenter.h"
#include "engine/QuitWatch.h"
#include "script/ScriptParser.h"
#include "sound/SoundBudget.h"

#include <SDL/SDL.h>

#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Engine events, SDL user events; only the type byte is used, plus
// user.code for the channel of EV_CHANNEL_END.
enum {
    EV_TIMER = SDL_USEREVENT,  // 24
    EV_STREAM_END,             // 25
    EV_CD_TRACK_END,           // 26
    EV_MIDI_END,               // 27
    EV_CHANNEL_END,            // 28
    EV_MUSIC_END,              // 29
};
static_assert(EV_TIMER == 24 && EV_MUSIC_END == 29, "engine events are user events 24-29");

// What the engine is waiting for.
enum {
    WAIT_EFFECT = 0x001,
    WAIT_BUTTON = 0x002,
    WAIT_INPUT = 0x00C,  // two bits, always set and tested together
    WAIT_SLEEP = 0x010,
    WAIT_TIMER = 0x020,
    WAIT_TEXTBTN = 0x040,
    WAIT_VOICE = 0x080,
    WAIT_TEXT = 0x100,
};

enum {
    SKIP_ALL = 1,      // skip mode: click waits pass at once
    SKIP_TO_WAIT = 2,  // draw the rest of the current text at once
    SKIP_PAGE = 4,     // click points inside a page pass, new-page points wait
};

enum { DISPLAY_TEXT = 1 };

// A save snapshot as a plain record (persist/Snapshot.h).
struct Snapshot;

class MorvaneLabel : public ScriptParser {
public:
    struct FuncLUT {
        char command[40];
        int (MorvaneLabel::*method)();
    };
    // The engine's own command rows, searched after ScriptParser's; ended by
    // a row without handler. Each topic keeps its rows in a table of its own
    // (declared in its member fragment below); all of them together are the
    // engine's command table, listed in engine_command_tables.
    static const FuncLUT func_lut[];
    static const FuncLUT* const engine_command_tables[];

    static const int MAX_SPRITE_NUM = 1000;
    static const int MAX_SPRITE2_NUM = 256;
    static const int MAX_PARAM_NUM = 100;
    static const int STANDING_NUM = 3;
    static const int LOOKBACK_IMAGE_NUM = 4;
    static const int RESIZE_BUFFER_SIZE = 16;

    MorvaneLabel();
    ~MorvaneLabel() override;

    // ---- Command-line settings (CommandLine.cpp) ----
    void enableCDAudio() { cdaudio_flag = true; }
    void setCDNumber(int no) { cdrom_drive_number = no; }
    void setFontFile(const char* file) { setStr(&font_file, file); }
    void setRegistryFile(const char* file) { setStr(&registry_file, file); }
    void setDLLFile(const char* file) { setStr(&dll_file, file); }
    void setKeyEXE(const char* file) { setStr(&key_exe_file, file); }
    void setFullscreenMode() { fullscreen_mode = true; }
    void setScale(int scale) { presenter.setScale(scale); }
    void setSmooth() { presenter.setSmooth(true); }
    void setAudioRate(int rate) { audio_rate = rate; }
    void setPictureCacheBudget(size_t bytes) { image_loader.cache.setBudget(bytes); }
    void setWindowMode() { window_mode = true; }
    void enableWheelDownAdvance() { enable_wheeldown_advance_flag = true; }
    void disableRescale() { disable_rescale_flag = true; }
    // Recorded playthroughs (EventLoop.cpp); false with a message when the
    // file can't be used.
    bool setRecordFile(const char* path);
    bool setReplayFile(const char* path);
    void setShotsDir(const char* dir) { playthrough.setShotsDir(dir); }
    void setCompareDir(const char* dir) { playthrough.setCompareDir(dir); }

    // ---- Set-up, execution and the way out (MorvaneLabel.cpp) ----
    int init();
    void initSDL();
    // No window could be opened and no driver was chosen: says how to run
    // headless and ends with status 1.
    [[noreturn]] void exitWithoutDisplay(const char* reason);
    void executeLabel();
    int parseLine();
    void reset();
    void resetSub();
    void saveAll();
    // While the game runs, a script error saves globals, read marks and logs
    // (not slots) before the program ends.
    void armErrorSave();
    void disarmErrorSave();
    void quit();
    // The `end` command and every other way out: save, then exit(0).
    [[noreturn]] int endCommand();
    int refreshMode() const;
    void disableGetButtonFlag();

    // ---- The event loop, timers and waits (EventLoop.cpp) ----
    int eventLoop();
    void timerEvent();
    void advancePhase(int ms = 0);
    // Until the next frame of an effect is due: effects are shown at about
    // 60 frames a second instead of as fast as they can be drawn.
    int effectFrameDelay() const;
    void startTimer(int ms);
    void removeEngineTimer();
    void flushEvent();
    void flushEventSub(SDL_Event& event);
    void trapHandler();
    // The next event to handle: SDL's queue, or on a replay the recorded
    // route and the virtual clock. False when there will be none.
    bool nextEvent(SDL_Event& event);
    // The script has stopped where input can end or cut short its wait.
    void noteInputWait();
    std::string scriptPosition() const;
    // The milliseconds since `since` as the script is to see them (its
    // timer, the length of a button wait): recorded, and on a replay the
    // recorded reading.
    int clockReading(Uint32 since);
    int scriptTimer();
    [[noreturn]] void replayMismatch(const playthrough::Event& expected, const char* why);

    // ---- The animation clock (AnimationClock.cpp) ----
    int proceedAnimation();
    void stopAnimation(int click);
    void resetRemainingTime(int ms);
    // Counts the time of a wait armed as one stretch against the running
    // animations (once, when the wait ends: by its timer, or cut short).
    void countWaitAgainstAnimations(bool ran_out);
    // A timed wait armed as one stretch is running (its time not yet counted).
    bool timedWaitRunning() const { return wait_uncounted && (wait_mode & WAIT_TIMER); }
    // The timer reports are an effect's frames (no timed wait beside it):
    // paced by the machine, so a replay shows another number of them.
    bool showingEffectFrames() const { return (wait_mode & WAIT_EFFECT) && !(wait_mode & WAIT_TIMER); }
    Uint32 wait_started_at = 0;
    int wait_armed_ms = 0;
    bool wait_uncounted = false;
    // When the event being handled was taken: a wait cut short by it counts
    // the time up to then.
    Uint32 event_taken_at = 0;

    // ---- Input (Input.cpp) ----
    static SDLKey transKey(SDLKey key);
    // The stick as cursor keys: false when the direction did not change.
    bool transJoystickAxis(const SDL_JoyAxisEvent& event, SDL_KeyboardEvent& out);
    void keyPressEvent(SDL_KeyboardEvent* event);
    void mousePressEvent(SDL_MouseButtonEvent* event);
    void mouseMoveEvent(SDL_MouseMotionEvent* event);
    void keyDownEvent(SDL_KeyboardEvent* event);
    // The screenshot key: the game picture (or the window's) as a PNG file.
    void takeScreenshot(bool window_picture);
    void keyUpEvent(SDL_KeyboardEvent* event);

    // ---- Commands (one file per topic) ----
    int autoclickCommand();
    int automode_timeCommand();
    int clickCommand();
    int defineresetCommand();
    int delayCommand();
    int gameCommand();
    int gettimerCommand();
    int isskipCommand();
    int resetCommand();
    int resettimerCommand();
    int skipoffCommand();
    int trapCommand();
    int waitCommand();
    int waittimerCommand();

    // ---- Fields ----

    // Settings from the command line.
    bool cdaudio_flag = false;
    int cdrom_drive_number = 0;
    char* font_file = nullptr;
    char* registry_file = nullptr;
    char* dll_file = nullptr;
    char* key_exe_file = nullptr;
    bool fullscreen_mode = false;
    bool window_mode = false;
    bool enable_wheeldown_advance_flag = false;
    bool disable_rescale_flag = false;

    // Display surfaces. display_surface belongs to SDL; the presenter opened
    // it and puts it on the screen.
    platform::Presenter presenter;
    SDL_Surface* display_surface = nullptr;
    SDL_Surface* scene_surface = nullptr;
    SDL_Surface* windowless_surface = nullptr;
    SDL_Surface* effect_before_surface = nullptr;
    SDL_Surface* effect_after_surface = nullptr;
    SDL_Surface* format_template_surface = nullptr;
    SDL_Surface* screenshot_surface = nullptr;
    int screen_bpp = 16;

    // Image layers.
    AnimationInfo background;
    AnimationInfo standing[STANDING_NUM];
    AnimationInfo btndef_info;
    AnimationInfo* sprites = nullptr;   // MAX_SPRITE_NUM, owned
    AnimationInfo* sprites2 = nullptr;  // MAX_SPRITE2_NUM, owned, transformed
    AnimationInfo click_cursors[2];
    AnimationInfo lookback_info[LOOKBACK_IMAGE_NUM];
    AnimationInfo text_layer;
    AnimationInfo window_background;
    AnimationInfo* bars[MAX_PARAM_NUM] = {};
    AnimationInfo* numbers[MAX_PARAM_NUM] = {};
    bool hide_all_sprites = false;
    bool hide_all_sprites2 = false;

    DirtyRect dirty_rect;

    // Text window state read by the loop.
    int display_mode = 0;
    int text_refresh_mode = DRAW_SCENE | DRAW_WINDOW | DRAW_TEXT;
    bool text_on = true;
    bool line_joined = false;
    bool show_click_cursor = false;
    int click_state = 0;
    int line_state = 0;
    int erase_text_window_mode = 1;

    // CD audio.
    SDL_CD* cdrom_info = nullptr;

    // A quit asked for while the script runs (engine/QuitWatch.h).
    QuitWatch quit_watch;
    // The wait for the next event on the real clock.
    platform::EventWait event_wait;

    // Waits, timers, skip and auto modes.
    int wait_mode = 0;
    int remaining_wait = -1;
    int skip_flags = 0;
    bool auto_mode = false;
    int auto_mode_time = 3000;
    int auto_click_time = 0;
    Uint32 timer_base = 0;
    int button_result = 0;
    int pending_button = 0;
    int pending_system_call = 0;
    bool in_system_call = false;
    int btntime_value = 0;
    bool btntime2_flag = false;
    Uint32 last_btnwait_time = 0;
    char* last_tilde_pos = nullptr;

    // The engine's clock and its one timer. Only the main thread arms,
    // removes and forgets the timer; its report is an event carrying the
    // timer's serial, so that a report from a timer removed meanwhile is
    // told apart.
    EngineClock clock;
    // The recorded route being written or played, and the input waits so far.
    Playthrough playthrough;
    // The random shake's own numbers: it draws for every frame it shows,
    // and a played session shows another number of frames than a replay,
    // so that drawing from rnd's numbers would change those of the script.
    std::minstd_rand shake_random;
    unsigned long input_wait_number = 0;
    std::string input_wait_position;  // where the script stood when it began
    // Timer reports handled since the current input wait began: a recorded
    // event says after how many of them it came.
    int timer_reports_at_wait = 0;
    // Virtual timer reports since the last input wait began, and its time:
    // a replay that runs the clock on and on without a new wait is stuck.
    int timer_reports_since_wait = 0;
    Uint32 last_wait_time = 0;
    unsigned timer_serial = 0;  // of the armed timer, 0 when none
    unsigned timer_serials_issued = 0;

    // Keyboard and mouse.
    int shift_keys = 0;
    int ctrl_keys = 0;
    int mouse_x = 0;
    int mouse_y = 0;
    bool key_consumed = false;
    int trap_flags = 0;
    char* trap_label = nullptr;
    bool button_down = false;
    bool button_down_enabled = false;
    bool exbtn_in_use = false;
    int hover_button = 0;
    int edit_mode = 0;
    bool get_zxc = false;
    bool get_tab = false;
    bool get_pageup = false;
    bool get_pagedown = false;
    bool get_insert = false;
    bool get_function = false;
    bool get_enter = false;
    bool get_cursor = false;
    bool space_click = false;
    int old_axis = -1;  // direction the stick last reported, -1 centred

    // Window caption.
    char* wm_title_string = nullptr;
    char* wm_icon_string = nullptr;

    char* default_font_path = nullptr;
    std::vector<unsigned char> resize_buffer;

    // ---- The parts of the engine object that live with their topic ----
    // Each fragment declares its topic's methods, fields and command rows;
    // the definitions are in the topic's folder.
#include "graphics/ImageMembers.inc"
#include "graphics/SpriteMembers.inc"
#include "text/TextMembers.inc"
#include "engine/InputMembers.inc"
#include "sound/SoundMembers.inc"
#include "persist/SaveMembers.inc"
#include "engine/SystemMembers.inc"

private:
    // The token's character at the text offset: what tells the line loop
    // that the token ended a line.
    char charAtTextOffset() const;
    // The result of a wait that ran out: 0 in automode, else -2.
    int waitTimeoutResult(bool autoclick_counts) const;
    // Variables below global_border: number 0, no text.
    void clearLocalVariables();

    // Command name -> row of the engine's tables, built once by the constructor.
    std::unordered_map<std::string_view, const FuncLUT*> engine_func_index;
};
