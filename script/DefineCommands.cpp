// The settings a script makes in its define section: flags, speeds, menus and
// their sounds, effects, colours, aliases, arrays, logs and the archives.
#include "script/ScriptParser.h"

#include "archive/NsaReader.h"
#include "archive/SarReader.h"
#include "script/FatalError.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Both bounds are part of the range, and lower must not exceed upper.
inline int clampInt(int value, int lower, int upper)
{
    return value < lower ? lower : (value > upper ? upper : value);
}

// Sprite numbers run 0-999; anything else names no sprite.
inline bool isSpriteNumber(int no) { return no >= 0 && no <= 999; }

// An empty sound name is no sound: storing none spares the player a failed
// open of "".
inline void setVoiceName(char** dst, const char* name) { ScriptParser::setStr(dst, name[0] ? name : nullptr); }

// Looks ahead on its own copy of the pointer, so the script position does not move. Blanks are
// skipped, then a ':', a newline, a ';' or the final NUL counts as the end.
inline bool atLineEnd(const char* p)
{
    while (*p == ' ' || *p == '\t') p++;
    return *p == ':' || *p == '\n' || *p == ';' || *p == '\0';
}

}  // namespace

// ---- Flags ----

int ScriptParser::zenkakkoCommand()
{
    requireDefineMode("zenkakko", "not in the define section");
    zenkakko_flag = true;
    return RESULT_CONTINUE;
}

int ScriptParser::windowbackCommand()
{
    requireDefineMode("windowback", "not in the define section");
    windowback_flag = true;
    return RESULT_CONTINUE;
}

int ScriptParser::windowchipCommand()
{
    requireDefineMode("windowchip", "not in the define section");
    int no = script_handler.readInt();
    // The number has been read by now even when it is out of range; the sprite set before then
    // stays.
    if (isSpriteNumber(no)) windowchip_sprite = no;
    return RESULT_CONTINUE;
}

int ScriptParser::usewheelCommand()
{
    requireDefineMode("usewheel: not in the define section");
    usewheel_flag = true;
    return RESULT_CONTINUE;
}

int ScriptParser::useescspcCommand()
{
    requireDefineMode("useescspc: not in the define section");
    // With force_button_shortcut_flag set, the command is accepted but changes nothing.
    if (!force_button_shortcut_flag) useescspc_flag = true;
    return RESULT_CONTINUE;
}

int ScriptParser::roffCommand()
{
    requireDefineMode("roff: not in the define section");
    // Only the switch changes; the entries in rmenu_list stay as they are.
    rmenu_enabled = false;
    return RESULT_CONTINUE;
}

int ScriptParser::pagetagCommand()
{
    requireDefineMode("pagetag: not in the define section");
    pagetag_flag = true;
    return RESULT_CONTINUE;
}

int ScriptParser::mode_sayaCommand()
{
    requireDefineMode("mode_saya: not in the define section");
    mode_saya_flag = true;
    return RESULT_CONTINUE;
}

int ScriptParser::mode_extCommand()
{
    requireDefineMode("mode_ext: not in the define section");
    automode_flag = true;
    return RESULT_CONTINUE;
}

int ScriptParser::labellogCommand()
{
    requireDefineMode("labellog: not in the define section");
    labellog_flag = true;
    return RESULT_CONTINUE;
}

int ScriptParser::globalonCommand()
{
    requireDefineMode("globalon: not in the define section");
    globalon_flag = true;
    return RESULT_CONTINUE;
}

int ScriptParser::filelogCommand()
{
    requireDefineMode("filelog: not in the define section");
    filelog_flag = true;
    // The log is read right here, so its names are in place for the commands that follow, such as
    // lookbacksp, which adds to the same log.
    readLog(script_handler.log_info[ScriptHandler::FILE_LOG]);
    return RESULT_CONTINUE;
}

int ScriptParser::effectcutCommand()
{
    requireDefineMode("effectcut: not in the define section.");
    effect_cut_flag = true;
    return RESULT_CONTINUE;
}

int ScriptParser::kidokuskipCommand()
{
    // Turns on both the mode and the saving of the read marks and loads them at once. kidokumode,
    // by contrast, changes the mode alone.
    kidokumode_flag = true;
    kidoku_save_flag = true;
    script_handler.loadKidokuData();
    return RESULT_CONTINUE;
}

int ScriptParser::kidokumodeCommand()
{
    // Exactly 1 turns the mode on; 0, 2 or another number turns it off.
    kidokumode_flag = script_handler.readInt() == 1;
    return RESULT_CONTINUE;
}

// ---- Numbers and texts ----

int ScriptParser::versionstrCommand()
{
    ScriptHandler& h = script_handler;
    // The first text is copied before the second is read, so it does not depend on the reader's
    // buffer. The texts A and B are stored as "A\nB\n", each with its own line end.
    std::string text = h.readStr();
    text += '\n';
    text += h.readStr();
    text += '\n';
    setStr(&version_text, text.c_str());
    return RESULT_CONTINUE;
}

int ScriptParser::underlineCommand()
{
    requireDefineMode("underline: not in the define section");
    // Multiplying first keeps the precision and the wide type keeps the product from overflowing:
    // at a scale of 3/2, 25 gives 75 / 2 = 37. The result is then held to the range of an int.
    long long value = static_cast<long long>(script_handler.readInt()) * screen_scale_num / screen_scale_den;
    underline_value = static_cast<int>(value < INT_MIN ? INT_MIN : (value > INT_MAX ? INT_MAX : value));
    return RESULT_CONTINUE;
}

int ScriptParser::transmodeCommand()
{
    requireDefineMode("transmode: not in the define section");
    ScriptHandler& h = script_handler;
    if (h.compareString("leftup")) trans_mode = AnimationInfo::TRANSPARENCY_TOP_LEFT;
    else if (h.compareString("copy")) trans_mode = AnimationInfo::TRANSPARENCY_COPY;
    else if (h.compareString("alpha")) trans_mode = AnimationInfo::TRANSPARENCY_ALPHA;
    else if (h.compareString("righttup")) trans_mode = AnimationInfo::TRANSPARENCY_TOP_RIGHT;
    // Runs whichever word matched, so the reader moves past it. An unknown word is passed over too
    // and leaves trans_mode as it was.
    h.readLabel();
    return RESULT_CONTINUE;
}

int ScriptParser::straliasCommand()
{
    requireDefineMode("stralias: not in the define section");
    ScriptHandler& h = script_handler;
    // Kept as a string of its own, because the value is read before the alias is added and that
    // read may reuse the buffer.
    std::string name = h.readLabel();
    h.addStrAlias(name.c_str(), h.readStr());
    return RESULT_CONTINUE;
}

int ScriptParser::numaliasCommand()
{
    requireDefineMode("numalias: numalias: not in the define section");
    ScriptHandler& h = script_handler;
    // Copied for the same reason as in stralias: another read follows before the name is used.
    std::string name = h.readLabel();
    h.addNumAlias(name.c_str(), h.readInt());
    return RESULT_CONTINUE;
}

int ScriptParser::shadedistanceCommand()
{
    requireDefineMode("shadedistance: not in the define section");
    for (int& d : shade_distance) {
        long long value = static_cast<long long>(script_handler.readInt()) * screen_scale_num / screen_scale_den;
        // A small distance can scale down to nothing: 1 at a scale of 1/2 gives 0, which would put
        // the shadow right under the glyph. It becomes 1, as does a 0 written in the script.
        if (value == 0) value = 1;
        d = static_cast<int>(value < INT_MIN ? INT_MIN : (value > INT_MAX ? INT_MAX : value));
    }
    return RESULT_CONTINUE;
}

int ScriptParser::selectvoiceCommand()
{
    requireDefineMode("selectvoice: not in the define section");
    // The length of the array sets how many names are read. An unused sound still needs its empty
    // string in the script, or the names after it would land in the wrong slots.
    for (char*& name : selectvoice_file_name) setVoiceName(&name, script_handler.readStr());
    return RESULT_CONTINUE;
}

int ScriptParser::menuselectvoiceCommand()
{
    requireDefineMode("menuselectvoice: not in the define section");
    for (char*& name : menuselectvoice_file_name) setVoiceName(&name, script_handler.readStr());
    return RESULT_CONTINUE;
}

int ScriptParser::clickvoiceCommand()
{
    requireDefineMode("clickvoice: not in the define section");
    for (char*& name : clickvoice_file_name) setVoiceName(&name, script_handler.readStr());
    return RESULT_CONTINUE;
}

int ScriptParser::savenumberCommand()
{
    num_save_file = script_handler.readInt();
    return RESULT_CONTINUE;
}

int ScriptParser::savenameCommand()
{
    ScriptHandler& h = script_handler;
    // The order is fixed: the save menu's name, the load menu's name, then the item name. Each is
    // stored before the next read.
    setStr(&save_menu_name, h.readStr());
    setStr(&load_menu_name, h.readStr());
    setStr(&save_item_name, h.readStr());
    return RESULT_CONTINUE;
}

int ScriptParser::humanzCommand()
{
    // Values outside the range are pulled to its ends, so 1200 becomes 999 and -5 becomes -1.
    humanz_level = clampInt(script_handler.readInt(), -1, 999);
    return RESULT_CONTINUE;
}

int ScriptParser::maxkaisoupageCommand()
{
    requireDefineMode("maxkaisoupage: not in the define section");
    // One page more than the script asks for: 0 gives 1 and 10 gives 11. The sum is made in a wide
    // type because INT_MAX + 1 would overflow an int.
    long long pages = static_cast<long long>(script_handler.readInt()) + 1;
    // The lookback ring always has a page to write into.
    if (pages < 1) pages = 1;
    // Caps the ring, whatever number the script names.
    if (pages > MAX_LOOKBACK_PAGES) pages = MAX_LOOKBACK_PAGES;
    max_lookback_pages = static_cast<int>(pages);
    return RESULT_CONTINUE;
}

int ScriptParser::lookbackspCommand()
{
    requireDefineMode("lookbacksp: not in the define section");
    for (int& sp : lookback_sp) {
        // A number outside the sprite range is read and dropped, and that slot keeps its earlier
        // sprite.
        int no = script_handler.readInt();
        if (isSpriteNumber(no)) sp = no;
    }
    // These names enter the log only if filelog ran earlier in the script, since the flag is
    // tested at this moment.
    if (filelog_flag) {
        ScriptHandler::LogInfo& log = script_handler.log_info[ScriptHandler::FILE_LOG];
        for (const char* name : {"uoncur.bmp", "uoffcur.bmp", "doncur.bmp", "doffcur.bmp"})
            script_handler.findAndAddLog(log, name, true);
    }
    return RESULT_CONTINUE;
}

int ScriptParser::linepageCommand()
{
    requireDefineMode("linepage: not in the define section");
    // linepage and linepage2 share this method and are told apart by the command's name. linepage2
    // takes a line limit as well; plain linepage reads nothing and leaves the limit untouched.
    if (script_handler.isName("linepage2")) {
        linepage_mode = 2;
        clickstr_line_limit = script_handler.readInt();
    }
    else {
        linepage_mode = 1;
    }
    script_handler.setLinepage(true);
    return RESULT_CONTINUE;
}

int ScriptParser::clickstrCommand()
{
    ScriptHandler& h = script_handler;
    h.readStr();
    // The string is handed over before the next read, so readInt() cannot disturb it.
    h.setClickstr(h.saveStringBuffer());
    // The same field is set by linepage2, so whichever of the two commands runs last decides the
    // limit.
    clickstr_line_limit = h.readInt();
    return RESULT_CONTINUE;
}

int ScriptParser::intlimitCommand()
{
    requireDefineMode("intlimit: not in the define section");
    ScriptHandler& h = script_handler;
    int no = h.readInt();
    int lower = h.readInt();
    int upper = h.readInt();
    // Looked up after all three numbers are read, so the pointer is not held across another read.
    ScriptHandler::VariableData* v = h.getVariableData(no);
    v->limited = true;
    v->lower = lower;
    v->upper = upper;
    return RESULT_CONTINUE;
}

int ScriptParser::dimCommand()
{
    requireDefineMode("dim: not in the define section");
    script_handler.declareDim();
    return RESULT_CONTINUE;
}

int ScriptParser::defaultspeedCommand()
{
    requireDefineMode("defaultspeed: not in the define section");
    // Takes one speed for each slot of the array, in array order.
    for (int& speed : default_text_speed) speed = script_handler.readInt();
    return RESULT_CONTINUE;
}

int ScriptParser::defaultfontCommand()
{
    requireDefineMode("defaultfont: not in the define section");
    setStr(&default_font_name, script_handler.readStr());
    return RESULT_CONTINUE;
}

int ScriptParser::effectblankCommand()
{
    requireDefineMode("effectblank: not in the define section");
    effect_blank = script_handler.readInt();
    return RESULT_CONTINUE;
}

int ScriptParser::defmp3volCommand()
{
    // The volume commands share the range 0 to 100: 150 is stored as 100 and -1 as 0.
    mp3_volume = clampInt(script_handler.readInt(), 0, 100);
    return RESULT_CONTINUE;
}

int ScriptParser::defsevolCommand()
{
    se_volume = clampInt(script_handler.readInt(), 0, 100);
    return RESULT_CONTINUE;
}

int ScriptParser::defvoicevolCommand()
{
    voice_volume = clampInt(script_handler.readInt(), 0, 100);
    return RESULT_CONTINUE;
}

// ---- Fonts and colours ----

int ScriptParser::convHexToDec(char c)
{
    // Both cases are accepted, so 'f' and 'F' give 15. Other characters, NUL among them, end in
    // errorAndExit().
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    errorAndExit("convHexToDec: not valid character for color.");
}

// Expects '#' and six hex digits, two per channel: #ff8000 gives 255, 128, 0. Text after the sixth
// digit is not looked at. Passing a pointer to the whole array lets the compiler check that it has
// three elements.
void ScriptParser::readColor(unsigned char (*rgb)[3], const char* text)
{
    if (text[0] != '#') errorAndExit("readColor: no preceeding #.");
    // A NUL is not a digit, so a short colour stops before the end of text.
    for (int i = 0; i < 3; i++) {
        int high = convHexToDec(text[1 + i * 2]);
        int low = convHexToDec(text[2 + i * 2]);
        (*rgb)[i] = static_cast<unsigned char>(high << 4 | low);
    }
}

int ScriptParser::selectcolorCommand()
{
    // The colour under the cursor comes first, the plain one second; swapping the two reads would
    // swap them on screen.
    readColor(&sentence_font.hover_color, script_handler.readStr());
    readColor(&sentence_font.plain_color, script_handler.readStr());
    return RESULT_CONTINUE;
}

int ScriptParser::menuselectcolorCommand()
{
    // Same order as in selectcolor, with the colour of disabled entries as a third.
    readColor(&menu_font.hover_color, script_handler.readStr());
    readColor(&menu_font.plain_color, script_handler.readStr());
    readColor(&menu_font.disabled_color, script_handler.readStr());
    return RESULT_CONTINUE;
}

int ScriptParser::lookbackcolorCommand()
{
    readColor(&lookback_color, script_handler.readStr());
    return RESULT_CONTINUE;
}

int ScriptParser::menusetwindowCommand()
{
    ScriptHandler& h = script_handler;
    // The six numbers are read in script order: size, then spacing, then the bold and shadow
    // switches. The colour text follows last.
    int w = h.readInt();
    int height = h.readInt();
    int px = h.readInt();
    int py = h.readInt();
    menu_font.font_size[0] = w;
    menu_font.font_size[1] = height;
    // The pitch is the glyph size plus the spacing, so 24 and 2 give 26. The sum is made unsigned
    // because overflow of a signed int is undefined.
    menu_font.pitch[0] = static_cast<int>(static_cast<unsigned>(w) + static_cast<unsigned>(px));
    menu_font.pitch[1] = static_cast<int>(static_cast<unsigned>(height) + static_cast<unsigned>(py));
    menu_font.bold = h.readInt() != 0;
    menu_font.shadow = h.readInt() != 0;
    const char* color = h.readStr();
    if (color[0]) {
        readColor(&menu_font.window_color, color);
    }
    else {
        // An empty colour text stands for a mid grey, the same as #999999.
        menu_font.window_color[0] = menu_font.window_color[1] = menu_font.window_color[2] = 153;
    }
    // Opened again at the new size when the menu is next drawn.
    menu_font.font = nullptr;
    return RESULT_CONTINUE;
}

int ScriptParser::rubyonCommand()
{
    ScriptHandler& h = script_handler;
    ruby_flag = true;
    // The sizes are optional, so the script is looked at before anything is read. Without them
    // both sizes become -1 and the font name is cleared, which also undoes what an earlier rubyon
    // set.
    if (atLineEnd(h.getNext())) {
        ruby_size[0] = ruby_size[1] = -1;
        setStr(&ruby_font_name, nullptr);
    }
    else {
        ruby_size[0] = h.readInt();
        ruby_size[1] = h.readInt();
        // A comma after the second size means a font name follows. Otherwise the name of an
        // earlier rubyon is dropped, so it does not carry over.
        if (h.getEndStatus() & ScriptHandler::END_COMMA) setStr(&ruby_font_name, h.readStr());
        else setStr(&ruby_font_name, nullptr);
    }
    sentence_font.setRubyOnFlag(true);
    return RESULT_CONTINUE;
}

int ScriptParser::rubyoffCommand()
{
    // Sizes and font name are kept; just the two switches go off, and they have to change
    // together.
    ruby_flag = false;
    sentence_font.setRubyOnFlag(false);
    return RESULT_CONTINUE;
}

// ---- Effects ----

int ScriptParser::readEffect(EffectLink* effect)
{
    ScriptHandler& h = script_handler;
    effect->effect = h.readInt();
    // The comma after an argument tells whether another follows, and the return value is the
    // number read: 10 gives 1; 10,500 gives 2; 10,500 and an image name give 3.
    if (h.getEndStatus() & ScriptHandler::END_COMMA) {
        effect->duration = h.readInt();
        if (h.getEndStatus() & ScriptHandler::END_COMMA) {
            effect->anim.setImageName(h.readStr());
            return 3;
        }
        // The same link can be filled more than once, as tmp_effect and window_effect are, so an
        // image from an earlier use has to go.
        effect->anim.remove();
        return 2;
    }
    // A number alone refers to a defined effect, so it has to lie within 0 to 255; others are
    // reported and replaced by 0. Duration and image are left as they were in this form.
    if (effect->effect < 0 || effect->effect > 255) {
        std::fprintf(stderr, "Effect %d is out of range and is switched to 0.\n", effect->effect);
        effect->effect = 0;
    }
    return 1;
}

// Returns either tmp_effect, which the next call overwrites, or a link owned by the effect list.
// The caller must not delete the result, nor count on it after another call.
ScriptParser::EffectLink* ScriptParser::parseEffect(bool clear_image)
{
    // Needed for the one-argument form, where readEffect() does not touch the image.
    if (clear_image) tmp_effect.anim.remove();
    int num = readEffect(&tmp_effect);
    // With a duration given, the effect is complete in itself: 10,500 is used directly, while 10
    // alone is looked up among the defined effects below.
    if (num > 1) return &tmp_effect;
    // 0 and 1 are the built-in cut and fill, used as they are.
    if (tmp_effect.effect == 0 || tmp_effect.effect == 1) return &tmp_effect;

    // The search runs from the front and new effects are added at the back, so when a number is
    // defined twice the first definition is found.
    for (EffectLink* link = &effect_list; link; link = link->next)
        if (link->no == tmp_effect.effect) return link;
    fatal::fail(stderr, "Effect No. %d is not found.\n", tmp_effect.effect);
}

int ScriptParser::effectCommand()
{
    // Handled ahead of the define check, which therefore applies to effect alone. It fills the one
    // window_effect and adds nothing to the list.
    if (script_handler.isName("windoweffect")) {
        readEffect(&window_effect);
        return RESULT_CONTINUE;
    }
    requireDefineMode("effect: not in the define section");
    int no = script_handler.readInt();
    // 0 and 1 are refused because parseEffect() answers them before it searches the list.
    if (no < 2 || no > 255) errorAndExit("Effect No. is out of range");

    EffectLink* link = new EffectLink();
    link->no = no;
    // The link joins the list before its arguments are read, so the list owns it from here and
    // deleteEffectLink() will free it.
    last_effect_link->next = link;
    last_effect_link = link;
    readEffect(link);
    return RESULT_CONTINUE;
}

void ScriptParser::deleteEffectLink()
{
    // The head is a member and not allocated, so deleting starts at the link after it.
    EffectLink* link = effect_list.next;
    while (link) {
        // Fetched before the delete, since the link cannot be read afterwards.
        EffectLink* next = link->next;
        delete link;
        link = next;
    }
    effect_list.next = nullptr;
    effect_list.no = 0;
    effect_list.effect = 0;
    effect_list.duration = 0;
    // The tail must point at the head again, or the next effect command would write through a
    // deleted link.
    last_effect_link = &effect_list;
}

// ---- The right-click menu ----

int ScriptParser::getSystemCallNo(const char* name)
{
    // Names are matched exactly, case included. An unknown one is reported and gives -1, which
    // rmenuCommand() stores like another number, so the entry still appears in the list.
    static const struct {
        const char* name;
        int no;
    } calls[] = {
        {"skip", SYSTEM_SKIP},         {"reset", SYSTEM_RESET},
        {"save", SYSTEM_SAVE},         {"load", SYSTEM_LOAD},
        {"lookback", SYSTEM_LOOKBACK}, {"windowerase", SYSTEM_WINDOWERASE},
        {"rmenu", SYSTEM_MENU},        {"automode", SYSTEM_AUTOMODE},
        {"end", SYSTEM_END},
    };
    for (const auto& call : calls)
        if (std::strcmp(name, call.name) == 0) return call.no;
    std::printf("Unsupported system call %s\n", name);
    return -1;
}

void ScriptParser::deleteRMenuLink()
{
    // Begins after the head, which is a member. Each label is an array of its own and is freed
    // before its link.
    RMenuLink* link = rmenu_list.next;
    while (link) {
        RMenuLink* next = link->next;
        delete[] link->label;
        delete link;
        link = next;
    }
    rmenu_list.next = nullptr;
    // Tail, count and width go back to their starting values, so that rmenuCommand() can build a
    // new list straight away.
    last_rmenu_link = &rmenu_list;
    rmenu_count = 0;
    rmenu_width = 0;
}

int ScriptParser::rmenuCommand()
{
    ScriptHandler& h = script_handler;
    // A new rmenu replaces the whole menu and does not add to the old one.
    deleteRMenuLink();
    bool more;
    do {
        RMenuLink* link = new RMenuLink();
        setStr(&link->label, h.readStr());
        // Counts the label's bytes in pairs and adds one: 8 bytes give 5, 7 bytes give 4. The
        // widest label decides rmenu_width.
        int width = static_cast<int>(std::strlen(link->label) / 2 + 1);
        if (width > rmenu_width) rmenu_width = width;

        // Clears the status left by reading the text, so the comma between text and call name
        // cannot be mistaken for one that announces another entry.
        h.end_flags = ScriptHandler::END_NONE;
        link->system_call_no = getSystemCallNo(h.readLabel());
        // Taken right after the call name, as a later read would change the status. A comma here
        // means another pair of text and name follows.
        more = (h.getEndStatus() & ScriptHandler::END_COMMA) != 0;

        last_rmenu_link->next = link;
        last_rmenu_link = link;
        rmenu_count++;
    } while (more);
    return RESULT_CONTINUE;
}

// ---- Archives ----

int ScriptParser::arcCommand()
{
    std::string name = script_handler.readStr();
    size_t bar = name.find('|');
    // What follows the '|' is not used: a.sar|b.dll opens a.sar.
    if (bar != std::string::npos) name.resize(bar);

    // A reference to the handler's own pointer, so a new reader assigned here is the one the
    // handler uses.
    BaseReader*& reader = script_handler.archive_reader;
    if (!reader) return RESULT_CONTINUE;
    // The first arc swaps the plain file reader for a SarReader; later ones find "sar" and open
    // their archive on that same reader. With another kind of reader in place the command does
    // nothing.
    if (std::strcmp(reader->getArchiveName(), "direct") == 0) {
        delete reader;
        reader = new SarReader(archive_path, key_table_data);
    }
    else if (std::strcmp(reader->getArchiveName(), "sar") != 0) {
        return RESULT_CONTINUE;
    }
    if (reader->open(name.c_str()) != 0)
        std::fprintf(stderr, " *** failed to open archive %s, ignored.  ***\n", name.c_str());
    return RESULT_CONTINUE;
}

int ScriptParser::nsaCommand()
{
    // nsa, ns2 and ns3 share this method and differ just in the type passed to open().
    int type = BaseReader::ARCHIVE_NSA;
    if (script_handler.isName("ns2")) type = BaseReader::ARCHIVE_NS2;
    else if (script_handler.isName("ns3")) type = BaseReader::ARCHIVE_NS3;

    BaseReader*& reader = script_handler.archive_reader;
    // The present reader goes whatever its kind, and with it the archives that earlier arc
    // commands opened on it. Deleting a null pointer is allowed.
    delete reader;
    reader = new NsaReader(archive_path, key_table_data);
    // Uses the folder as it stands now, so nsadir has to come earlier in the script to have an
    // effect. A failed open is reported and the script goes on.
    if (reader->open(nsa_dir, type) != 0) std::fprintf(stderr, " *** failed to open Nsa archive, ignored.  ***\n");
    return RESULT_CONTINUE;
}

int ScriptParser::nsadirCommand()
{
    requireDefineMode("nsadir: not in the define section");
    std::string dir = script_handler.readStr();
    dir += '\\';
    setStr(&nsa_dir, dir.c_str());
    return RESULT_CONTINUE;
}

int ScriptParser::soundpressplginCommand()
{
    requireDefineMode("soundpressplgin: not in the define section");
    std::string argument = script_handler.readStr();

    static const char PLUGIN[] = "nbzplgin.dll";
    const size_t n = sizeof(PLUGIN) - 1;
    // substr() stops at the end of a shorter argument, which then fails the comparison below.
    // Lowering this copy alone leaves the rest of the argument in the case the script wrote.
    std::string head = argument.substr(0, n);
    for (char& c : head)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (head != PLUGIN) {
        std::fprintf(stderr, " *** plugin %s is not available, ignored. ***\n", argument.c_str());
        return RESULT_CONTINUE;
    }
    // The part after the '|' names the file type to treat as NBZ: nbzplgin.dll|wav registers wav.
    // Without a '|', or without a reader to register it on, nothing happens.
    size_t bar = argument.find('|', n);
    if (bar != std::string::npos && script_handler.archive_reader)
        script_handler.archive_reader->registerCompressionType(argument.c_str() + bar + 1,
                                                               BaseReader::COMPRESSION_NBZ);
    return RESULT_CONTINUE;
}
