// Construction, initialisation, the two reset levels, the line loop with the
// engine's command dispatch, and the way out of the program.
#include "engine/MorvaneLabel.h"

#include "persist/OwnFiles.h"
#include "platform/QuitSignals.h"
#include "script/FatalError.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// atexit wants a plain function; SDL_Quit's linkage is not guaranteed to fit.
void SDL_Quit_Wrapper() { SDL_Quit(); }

const char* const DEFAULT_FONT_NAME = "default.ttf";
const char* const WINDOW_CAPTION = "Morvane";

}  // namespace

MorvaneLabel::MorvaneLabel()
{
    // A name stands in one table only; should it stand twice, the first row wins.
    for (int t = 0; engine_command_tables[t]; t++)
        for (const FuncLUT* row = engine_command_tables[t]; row->method; row++)
            engine_func_index.emplace(row->command, row);

    setStr(&registry_file, "registry.txt");
    setStr(&dll_file, "dll.txt");

    sprites = new AnimationInfo[MAX_SPRITE_NUM];
    sprites2 = new AnimationInfo[MAX_SPRITE2_NUM];
    for (int i = 0; i < MAX_SPRITE2_NUM; i++) sprites2[i].transformed = true;
    // The glyph cache builds its free list of 30 entries itself; it joins
    // this object with the text renderer.
    button_down = false;
}

MorvaneLabel::~MorvaneLabel()
{
    disarmErrorSave();
    // The engine timer is held by the clock, not by SDL's timer thread:
    // forgotten with the engine, it reports nowhere.
    clock.cancel();
    reset();
    delete[] sprites;
    delete[] sprites2;
    for (int i = 0; i < MAX_PARAM_NUM; i++) {
        delete bars[i];
        delete numbers[i];
    }
    for (SDL_Surface* s : {scene_surface, windowless_surface, effect_before_surface, effect_after_surface,
                           format_template_surface, screenshot_surface})
        if (s) SDL_FreeSurface(s);
    delete[] font_file;
    delete[] registry_file;
    delete[] dll_file;
    delete[] key_exe_file;
    delete[] trap_label;
    delete[] wm_title_string;
    delete[] wm_icon_string;
    delete[] default_font_path;
    delete[] background_name;
}

int MorvaneLabel::init()
{
    if (!archive_path) setStr(&archive_path, "");
    // Left by a run that was killed while it saved; the files they were
    // meant to replace are whole.
    persist::removeStaleTemporaryFiles(archive_path);
    if (script_handler.save_folder.separate())
        persist::removeStaleTemporaryFiles(script_handler.save_folder.directory().c_str());

    if (key_exe_file) {
        createKeyTable(key_exe_file);
        script_handler.setKeyTable(key_table_data);
    }

    if (open() != 0) return -1;

    initSDL();
    // After SDL, whose own handlers would only queue a quit event that a
    // busy script never reads.
    platform::QuitSignals::install();

    format_template_surface =
        SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 32, 0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000);
    SDL_Surface** work[] = {&scene_surface, &windowless_surface, &effect_after_surface, &effect_before_surface};
    for (SDL_Surface** s : work) {
        *s = AnimationInfo::allocSurface(screen_width, screen_height);
        if (!*s || !format_template_surface) {
            std::fprintf(stderr, "can't allocate the work surfaces: %s\n", SDL_GetError());
            return -1;
        }
        SDL_SetAlpha(*s, 0, SDL_ALPHA_OPAQUE);
    }

    text_layer.cell_count = 1;
    text_layer.allocImage(screen_width, screen_height);
    text_layer.fill(0, 0, 0, 0);
    screenshot_surface = nullptr;

    if (font_file) {
        setStr(&default_font_path, font_file);
    }
    else {
        std::string path = archive_path;
        path += DEFAULT_FONT_NAME;
        setStr(&default_font_path, path.c_str());
    }

    if (cdaudio_flag) {
        if (cdrom_drive_number >= 0 && cdrom_drive_number < SDL_CDNumDrives())
            cdrom_info = SDL_CDOpen(cdrom_drive_number);
        else
            // Otherwise the message would show whatever SDL failed at last.
            SDL_SetError("no CD-ROM drive number %d among %d", cdrom_drive_number, SDL_CDNumDrives());
        if (!cdrom_info) {
            std::fprintf(stderr, "Couldn't open default CD-ROM: %s\n", SDL_GetError());
        }
        else if (SDL_CDStatus(cdrom_info) < CD_TRAYEMPTY + 1) {
            std::fprintf(stderr, "no CD-ROM in the drive\n");
            SDL_CDClose(cdrom_info);
            cdrom_info = nullptr;
        }
    }

    // The music, MIDI and stream handles and the 54 channel samples start
    // cleared (their initialisers).

    setStr(&trap_label, nullptr);
    timer_base = clock.now();
    resize_buffer.assign(RESIZE_BUFFER_SIZE, 0);
    for (int i = 0; i < MAX_PARAM_NUM; i++) {
        delete bars[i];
        bars[i] = nullptr;
        delete numbers[i];
        numbers[i] = nullptr;
    }

    defineresetCommand();
    readToken();

    if (!sentence_font.openFont(default_font_path, screen_scale_num, screen_scale_den)) {
        std::fprintf(stderr, "can't open font file: %s\n", default_font_path);
        return -1;
    }

    loadEnvData();
    return 0;
}

void MorvaneLabel::exitWithoutDisplay(const char* reason)
{
    std::fprintf(stderr,
                 "no display: can't open a window (SDL: %s); to run without one, set SDL_VIDEODRIVER=dummy\n",
                 reason);
    fatal::terminate(1);
}

void MorvaneLabel::initSDL()
{
    // Audio is started by openAudio, where a missing device only silences the game.
    const char* chosen_driver = std::getenv("SDL_VIDEODRIVER");
    const bool driver_chosen = chosen_driver && chosen_driver[0];
    presenter.prepare();
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO) < 0) {
        if (!driver_chosen) exitWithoutDisplay(SDL_GetError());
        std::fprintf(stderr, "Couldn't initialize SDL: %s\n", SDL_GetError());
        fatal::terminate(-1);
    }
    std::atexit(SDL_Quit_Wrapper);
    char driver[64] = "";
    // Left to itself, SDL would play in no window, or as characters in the terminal.
    if (!driver_chosen && platform::Presenter::unseenDriver(SDL_VideoDriverName(driver, sizeof(driver))))
        exitWithoutDisplay((std::string("only the '") + driver + "' video driver is available").c_str());

    if (cdaudio_flag && SDL_InitSubSystem(SDL_INIT_CDROM) < 0) {
        std::fprintf(stderr, "Couldn't initialize CD-ROM: %s\n", SDL_GetError());
        fatal::terminate(-1);
    }

    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0 && SDL_JoystickOpen(0) != nullptr)
        std::printf("Initialize JOYSTICK\n");

    SDL_ShowCursor(SDL_DISABLE);

    if (TTF_Init() < 0) {
        std::fprintf(stderr, "can't initialize SDL TTF\n");
        fatal::terminate(-1);
    }

    screen_bpp = 16;
    display_surface = presenter.open(screen_width, screen_height, screen_bpp, fullscreen_mode);
    if (!display_surface) {
        std::fprintf(stderr, "Couldn't set %dx%dx%d video mode: %s\n", screen_width, screen_height, screen_bpp,
                     SDL_GetError());
        fatal::terminate(-1);
    }
    underline_value = screen_height - 1;
    std::printf("Display: %d x %d (%d bpp)\n", screen_width, screen_height, screen_bpp);

    // The Shift_JIS to UTF-16 table is compiled in (text/Sjis.h); nothing to
    // build at run time.

    setStr(&wm_title_string, WINDOW_CAPTION);
    setStr(&wm_icon_string, WINDOW_CAPTION);
    SDL_WM_SetCaption(wm_title_string, wm_icon_string);

    openAudio();
}

void MorvaneLabel::reset()
{
    auto_mode_time = 3000;
    remaining_wait = -1;
    auto_mode = false;
    auto_click_time = 0;
    in_system_call = false;
    pending_system_call = 0;
    hide_all_sprites = false;
    hide_all_sprites2 = false;

    btntime_value = 0;
    btntime2_flag = false;
    last_btnwait_time = 0;
    button_down_enabled = false;
    exbtn_in_use = false;
    get_zxc = get_tab = get_pageup = get_pagedown = false;
    get_insert = get_function = get_enter = get_cursor = false;
    space_click = false;
    key_consumed = false;
    shift_keys = 0;
    ctrl_keys = 0;
    display_mode = 0;
    wait_mode = 0;
    hover_button = 0;
    edit_mode = 0;

    if (resize_buffer.size() != static_cast<size_t>(RESIZE_BUFFER_SIZE)) resize_buffer.assign(RESIZE_BUFFER_SIZE, 0);

    text_on = true;
    line_joined = false;
    show_click_cursor = false;

    sentence_font.reset();
    sentence_font.top[0] = 21;
    sentence_font.top[1] = 16;
    sentence_font.grid[0] = 23;
    sentence_font.grid[1] = 16;
    sentence_font.font_size[0] = sentence_font.font_size[1] = 26;
    sentence_font.pitch[0] = 26;
    sentence_font.pitch[1] = 28;
    sentence_font.wait_time = 20;
    sentence_font.window_color[0] = sentence_font.window_color[1] = sentence_font.window_color[2] = 153;
    window_background.rect = {0, 0, static_cast<Uint16>(screen_width + 1), static_cast<Uint16>(screen_height + 1)};

    current_cd_track = -1;
    cd_play_loop_flag = false;
    music_play_loop_flag = false;
    midi_play_loop_flag = false;
    wave_play_loop_flag = false;
    music_save_flag = false;
    setStr(&dll_string_result, nullptr);
    dll_int_result = 0;

    resetSub();

    // From "gloval.sav", else "global.sav"; without either they stay.
    loadGlovalData();
}

void MorvaneLabel::resetSub()
{
    clearLocalVariables();

    standing_order[0] = 2;
    standing_order[1] = 1;
    standing_order[2] = 0;
    monochrome_flag = false;
    monochrome_color[0] = monochrome_color[1] = monochrome_color[2] = 0;
    negative_mode = 0;
    text_refresh_mode = DRAW_SCENE | DRAW_WINDOW | DRAW_TEXT;
    erase_text_window_mode = 1;
    skip_flags = 0;
    click_state = 0;
    trap_flags = 0;
    setStr(&trap_label, nullptr);
    resetTextState();
    saveon_flag = true;
    save_point_pending = true;

    sentence_font.reset();

    deleteNestInfo();

    deleteButtonLink();
    deleteSelectLink();

    stopCommand();
    loopbgmstopCommand();
    stopAllDWAVE();
    setStr(&loop_bgm_name[1], nullptr);

    btndef_info.reset();
    background.reset();
    setStr(&background_name, "black");
    createBackground();
    for (AnimationInfo& s : standing) s.reset();
    for (int i = 0; i < MAX_SPRITE_NUM; i++) sprites[i].reset();
    for (int i = 0; i < MAX_SPRITE2_NUM; i++) sprites2[i].reset();
    for (int i = 0; i < MAX_PARAM_NUM; i++) {
        delete bars[i];
        bars[i] = nullptr;
        delete numbers[i];
        numbers[i] = nullptr;
    }
    for (AnimationInfo& c : click_cursors) c.reset();
    for (AnimationInfo& l : lookback_info) l.reset();
    window_background.reset();

    dirty_rect.fill(screen_width, screen_height);
}

void MorvaneLabel::clearLocalVariables()
{
    // Limits set by intlimit stay. The side table is walked rather than
    // indexed so that a huge border costs nothing.
    auto clear = [](ScriptHandler::VariableData& v) {
        v.value = 0;
        delete[] v.text;
        v.text = nullptr;
    };
    ScriptHandler& h = script_handler;
    for (int i = 0; i < h.global_border && i < ScriptHandler::VARIABLE_RANGE; i++) clear(h.variable_table[i]);
    for (auto& entry : h.extra_variables)
        if (entry.first < h.global_border) clear(entry.second);
}

char MorvaneLabel::charAtTextOffset() const
{
    // Only text moves the offset; for any other token the offset left by an
    // earlier text token must not reach past what this token wrote.
    const ScriptHandler& h = script_handler;
    int offset = h.isText() ? text_offset : 0;
    if (offset < 0 || offset >= h.string_length) return '\0';
    return h.string_buffer[offset];
}

void MorvaneLabel::executeLabel()
{
    ScriptHandler& h = script_handler;
    while (true) {
        while (current_line < current_label.line_count) {
            // A script that never waits still leaves when asked to.
            if (quit_watch.requested()) endCommand();
            if (debug_level > 0)
                std::printf("*****  executeLabel %s:%d/%d:%d:%d *****\n", current_label.name, current_line,
                            current_label.line_count, text_offset, display_mode);

            const char* token = h.getStringBuffer();
            // Only the end of the buffer gives an empty token: nothing follows.
            if (token[0] == '\0' && !h.isText() && h.getCurrent() == h.getScriptEnd()) break;
            if (token[0] == '~') {
                last_tilde_pos = h.getNext();
                readToken();
                continue;
            }
            if (break_flag && std::strcmp(token, "next") != 0) {
                char c = charAtTextOffset();
                if (c == '\n') current_line++;
                if (c != ':' && c != ';' && c != '\n') h.skipToken();
                readToken();
                continue;
            }
            // Skipping only read text stops where the text was not read before.
            if (kidoku_save_flag && (skip_flags & SKIP_ALL) && kidokumode_flag && !h.isKidoku())
                skip_flags &= ~SKIP_ALL;

            char* command_pos = h.getCurrent();
            int ret = ScriptParser::parseLine();
            if (ret == RESULT_NO_MATCH) ret = parseLine();

            if (ret & RESULT_SKIP_LINE) {
                h.skipLine();
                if (++current_line >= current_label.line_count) break;
            }
            if (ret & RESULT_REREAD) h.setCurrent(command_pos);
            if (!(ret & RESULT_NO_READ)) {
                if (charAtTextOffset() == '\n') {
                    text_offset = 0;
                    if (++current_line >= current_label.line_count) break;
                }
                readToken();
            }
            if (ret & RESULT_WAIT) return;
        }

        current_label = h.lookupLabelNext(current_label.name);
        current_line = 0;
        if (!current_label.start) {
            std::fprintf(stderr, " ***** End *****\n");
            endCommand();
        }
        h.setCurrent(current_label.header);
        readToken();
    }
}

int MorvaneLabel::parseLine()
{
    ScriptHandler& h = script_handler;
    const char* token = h.getStringBuffer();
    const char* name = token[0] == '_' ? token + 1 : token;

    if (h.isText()) {
        if (current_mode == DEFINE_MODE) errorAndExit("text cannot be displayed in define section.");
        int r = textCommand();
        if (charAtTextOffset() == '\n') {
            processEOL();
            line_state = 0;
            return RESULT_CONTINUE;
        }
        return r;
    }

    auto it = engine_func_index.find(name);
    if (it != engine_func_index.end()) return (this->*(it->second->method))();

    if (token[0] == '\n') return RESULT_CONTINUE;
    if (token[0] == 'v' && token[1] >= '0' && token[1] <= '9') return vCommand();
    if (token[0] == 'd' && token[1] == 'v' && token[2] >= '0' && token[2] <= '9') return dvCommand();
    std::fprintf(stderr, " command [%s] is not supported yet!!\n", token);
    h.skipToken();
    return RESULT_CONTINUE;
}

int MorvaneLabel::refreshMode() const
{
    return (display_mode & DISPLAY_TEXT) ? text_refresh_mode : DRAW_SCENE;
}

void MorvaneLabel::disableGetButtonFlag()
{
    button_down_enabled = false;
    exbtn_in_use = false;
    get_zxc = get_tab = get_pageup = get_pagedown = false;
    get_insert = get_function = get_enter = get_cursor = false;
    space_click = false;
}

// ---- Saving on a script error ----

namespace {

// The engine whose persistent data a script error saves; set while its game
// runs (the files it read are then complete and its gains are in memory).
MorvaneLabel* error_save_engine = nullptr;

void saveOnScriptError()
{
    if (error_save_engine) error_save_engine->savePersistentData();
}

}  // namespace

void MorvaneLabel::armErrorSave()
{
    error_save_engine = this;
    fatal::setSaver(saveOnScriptError);
}

void MorvaneLabel::disarmErrorSave()
{
    if (error_save_engine != this) return;
    error_save_engine = nullptr;
    fatal::setSaver(nullptr);
}

void MorvaneLabel::saveAll()
{
    saveEnvData();
    savePersistentData();
}

void MorvaneLabel::quit()
{
    saveAll();
    if (cdrom_info) {
        SDL_CDStop(cdrom_info);
        SDL_CDClose(cdrom_info);
        cdrom_info = nullptr;
    }
    stopBGM(false);
}

int MorvaneLabel::endCommand()
{
    if (playthrough.replaying()) {
        // The played game went on after this: the script changed under the route.
        if (const playthrough::Event* left = playthrough.next()) replayMismatch(*left, "the game ended");
        std::printf("replay: %lu events, ended at %s\n", static_cast<unsigned long>(playthrough.deliveredCount()),
                    scriptPosition().c_str());
    }
    quit();
    std::fflush(stdout);
    // A replay whose pictures differ from the ones it was compared with
    // tells so by its status.
    std::exit(playthrough.differingShots() > 0 ? 4 : 0);
}

// ---- Commands that restart the script ----

int MorvaneLabel::defineresetCommand()
{
    // The reset reads globals, read marks and logs back from their files:
    // what this run gained goes there first. Until the game starts again a
    // script error has nothing new to save.
    savePersistentData();
    disarmErrorSave();
    script_handler.reset();
    ScriptParser::reset();
    reset();
    setCurrentLabel("define");
    return RESULT_CONTINUE;
}

int MorvaneLabel::gameCommand()
{
    current_mode = NORMAL_MODE;
    setupDefaultLookbackImages();
    loadCursor(0, ":l/3,160,2;cursor0.bmp", 0, 0, false);
    loadCursor(1, ":l/3,160,2;cursor1.bmp", 0, 0, false);
    setupTextPages();
    clearCurrentPage();
    clearLocalVariables();
    setCurrentLabel("start");
    saveSaveFile(-1, nullptr);
    armErrorSave();
    return RESULT_CONTINUE;
}

int MorvaneLabel::resetCommand()
{
    resetSub();
    clearCurrentPage();
    setCurrentLabel("start");
    saveSaveFile(-1, nullptr);
    armErrorSave();
    return RESULT_CONTINUE;
}
