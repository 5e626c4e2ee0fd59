// The engine and its snapshot record: capturing the state for the next
// save, sizing a record for reading, checking a record read from a file
// against the script, and applying it.
//
// Loading is three steps: the whole file is read into a Snapshot (the
// engine is not touched), the Snapshot is checked (every script position,
// count and size), and only then applied. A damaged file changes nothing.
#include "engine/MorvaneLabel.h"
#include "graphics/ColorFilters.h"
#include "persist/Snapshot.h"
#include "text/TextPage.h"
#include "text/TextSpriteTag.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>

namespace {

// A null name is saved as an empty string, and orNull turns an empty one back into null, so the
// two cannot be told apart after a load. The pointer orNull returns belongs to the string and
// lasts no longer than it.
std::string text(const char* s) { return s ? s : ""; }
const char* orNull(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

// SDL_Rect holds 16-bit numbers; a stored 40000 becomes 32767 here instead of wrapping round to
// -25536.
Sint16 toPosition(int v) { return static_cast<Sint16>(std::clamp(v, -32768, 32767)); }
// A negative size becomes 0 rather than a huge unsigned one.
Uint16 toSize(int v) { return static_cast<Uint16>(std::clamp(v, 0, 65535)); }
int clampAlpha(int a) { return std::clamp(a, 0, 256); }

// Coordinates go through this scale on both writing and reading, so a slot can be loaded at
// another screen scale than it was saved at.
SaveSerializer::Scale scaleOf(const MorvaneLabel& e) { return {e.screen_scale_num, e.screen_scale_den}; }

// The loops below index the record's arrays with the engine's own limits, so a limit changed on
// one side alone must stop the build.
static_assert(Snapshot::SPRITES == MorvaneLabel::MAX_SPRITE_NUM, "a snapshot holds every sprite");
static_assert(Snapshot::SPRITES2 == MorvaneLabel::MAX_SPRITE2_NUM, "a snapshot holds every second-layer sprite");
static_assert(Snapshot::BARS == MorvaneLabel::MAX_PARAM_NUM && Snapshot::NUMBERS == MorvaneLabel::MAX_PARAM_NUM,
              "a snapshot holds every bar and drawn number");
static_assert(MorvaneLabel::STANDING_NUM == 3, "a snapshot holds three standing figures");

const int SNAPSHOT_VERSION = MorvaneLabel::SAVE_MAJOR_VERSION * 100 + MorvaneLabel::SAVE_MINOR_VERSION;

}  // namespace

// ---- Capturing and writing ----

void MorvaneLabel::shapeSnapshot(Snapshot& snap)
{
    // The sizes come from the running script, not from a file: one entry for each variable below
    // global_border, and one for each element of all its arrays together. Two arrays of 10 and 5
    // elements give 15. A negative border counts as 0, as it would otherwise turn into an enormous
    // size.
    ScriptHandler& h = script_handler;
    snap.variables.assign(static_cast<size_t>(std::max(h.global_border, 0)), Snapshot::Variable());
    size_t elements = 0;
    for (ScriptHandler::ArrayVariable* a = h.array_list; a; a = a->next) elements += a->data.size();
    snap.arrays.assign(elements, 0);
}

// Copies the state into the record by value, with script pointers turned into offsets and line
// numbers, so the record stays usable while the engine runs on. Whatever is added here needs its
// counterpart in syncSnapshot and in the apply methods.
void MorvaneLabel::captureSnapshot(Snapshot& snap)
{
    ScriptHandler& h = script_handler;
    snap.bold = sentence_font.bold;
    snap.shadow = sentence_font.shadow;
    snap.rmenu_enabled = rmenu_enabled;
    for (int i = 0; i < 3; i++) snap.text_color[i] = sentence_font.color[i];
    for (int i = 0; i < 2; i++) {
        snap.cursor_tag[i] = text(click_cursors[i].tagged_name);
        snap.cursor_absolute[i] = click_cursors[i].absolute;
        snap.cursor_x[i] = click_cursors[i].rect.x;
        snap.cursor_y[i] = click_cursors[i].rect.y;
    }
    snap.window_effect = window_effect.effect;
    snap.window_effect_duration = window_effect.duration;
    snap.window_effect_tag = text(window_effect.anim.tagged_name);
    for (int i = 0; i < 2; i++) {
        snap.top[i] = sentence_font.top[i];
        snap.grid[i] = sentence_font.grid[i];
        snap.font_size[i] = sentence_font.font_size[i];
        snap.pitch[i] = sentence_font.pitch[i];
    }
    for (int i = 0; i < 3; i++) snap.window_color[i] = sentence_font.window_color[i];
    snap.color_window = sentence_font.color_window;
    snap.wait_time = sentence_font.wait_time;
    const SDL_Rect& w = window_background.rect;
    snap.window_rect[0] = w.x;
    snap.window_rect[1] = w.y;
    snap.window_rect[2] = w.w;
    snap.window_rect[3] = w.h;
    snap.window_tag = text(window_background.tagged_name);
    snap.erase_mode = erase_text_window_mode;

    snap.background_name = text(background_name);
    for (int k = 0; k < STANDING_NUM; k++) {
        snap.standing[k].tag = text(standing[k].tagged_name);
        snap.standing[k].x = standing[k].rect.x;
        snap.standing[k].y = standing[k].rect.y;
    }
    for (int i = 0; i < MAX_SPRITE_NUM; i++) {
        const AnimationInfo& s = sprites[i];
        Snapshot::Sprite& out = snap.sprites[static_cast<size_t>(i)];
        out.tag = text(s.tagged_name);
        out.x = s.rect.x;
        out.y = s.rect.y;
        out.visible = s.visible;
        out.cell_index = s.cell_index;
        out.alpha = clampAlpha(s.alpha);
    }
    for (int i = 0; i < MAX_SPRITE2_NUM; i++) {
        const AnimationInfo& s = sprites2[i];
        Snapshot::Sprite2& out = snap.sprites2[static_cast<size_t>(i)];
        out.tag = text(s.tagged_name);
        out.x = s.rect.x;
        out.y = s.rect.y;
        out.scale_x = s.scale_x;
        out.scale_y = s.scale_y;
        out.rotation = s.rotation;
        out.visible = s.visible;
        out.alpha = s.alpha;
        out.saved_param = s.saved_param;
    }
    for (int i = 0; i < MAX_PARAM_NUM; i++) {
        Snapshot::Bar& out = snap.bars[i];
        // Reset first, so that a missing bar or one with value 0 leaves default values behind even
        // in a record used before. A value of 0 stands for no bar when the record is applied.
        out = Snapshot::Bar();
        const AnimationInfo* b = bars[i];
        if (!b || b->bar_value == 0) continue;
        out.value = b->bar_value;
        out.x = b->rect.x;
        out.y = b->rect.y;
        out.max_width = b->bar_max_width;
        out.h = b->rect.h;
        out.max_value = b->bar_max_value;
        for (int c = 0; c < 3; c++) out.color[c] = b->fill_color[c];
    }
    for (int i = 0; i < MAX_PARAM_NUM; i++) {
        Snapshot::Number& out = snap.numbers[i];
        out = Snapshot::Number();
        const AnimationInfo* p = numbers[i];
        if (!p || p->bar_value == 0) continue;
        out.value = p->bar_value;
        out.x = p->rect.x;
        out.y = p->rect.y;
        out.glyph_size[0] = p->glyph_size[0];
        out.glyph_size[1] = p->glyph_size[1];
        // A number without colours of its own is stored as black.
        for (int c = 0; c < 3; c++) out.color[c] = p->cell_colors ? p->cell_colors[c] : 0;
    }
    snap.btndef_tag = text(btndef_info.tagged_name);
    snap.monochrome = monochrome_flag;
    for (int i = 0; i < 3; i++) snap.monochrome_color[i] = monochrome_color[i];
    snap.negative_mode = negative_mode;

    // Has to come before the two loops below, which index the variables and arrays it sizes.
    shapeSnapshot(snap);
    for (size_t i = 0; i < snap.variables.size(); i++) {
        const ScriptHandler::VariableData* v = h.getVariableData(static_cast<int>(i));
        snap.variables[i].value = v->value;
        snap.variables[i].text = text(v->text);
    }
    // One index runs on through all arrays in list order. applyVariablesAndStack walks the same
    // list in the same way, so each element returns to its place only while the script defines the
    // same arrays in the same order.
    size_t element = 0;
    for (ScriptHandler::ArrayVariable* a = h.array_list; a; a = a->next)
        for (int value : a->data) snap.arrays[element++] = value;
    // The walk starts behind nest_root, which is only the head of the list. Return positions are
    // stored as offsets because the script text may lie at another address in the next run.
    snap.nests.clear();
    for (NestInfo* n = nest_root.next; n; n = n->next)
        snap.nests.push_back({n->kind, h.getOffset(n->return_pos), n->var_no, n->to, n->step});

    snap.midi_name = text(midi_file_name);
    snap.wave_name = text(wave_file_name);
    snap.cd_track = current_cd_track;
    snap.midi_loop = midi_play_loop_flag;
    snap.wave_loop = wave_play_loop_flag;
    snap.cd_loop = cd_play_loop_flag;
    snap.music_loop = music_play_loop_flag;
    snap.music_save = music_save_flag;
    // Music played once is not brought back by a load.
    snap.music_name = music_save_flag ? text(music_file_name) : std::string();
    snap.loop_bgm[0] = text(loop_bgm_name[0]);
    snap.loop_bgm[1] = text(loop_bgm_name[1]);

    snap.ruby_flag = ruby_flag;
    snap.ruby_size[0] = ruby_size[0];
    snap.ruby_size[1] = ruby_size[1];
    snap.ruby_font = text(ruby_font_name);

    // The finished pages, oldest first. The current page is empty at a
    // save point.
    snap.pages.clear();
    snap.page_tags.clear();
    for (TextPage* p = oldest_page; p && p != current_page; p = p->next) {
        // The length is passed along, so the text is not cut at a NUL; a page without text is
        // stored as an empty string. Each page adds exactly one tag, null or not, because
        // fillTextLog pairs the two lists by index.
        snap.pages.emplace_back(p->text ? p->text : "", static_cast<size_t>(p->text ? p->length : 0));
        snap.page_tags.push_back(text(p->tag));
    }

    snap.line = current_label.start_line + current_line;
    snap.colons = 0;
    // The place within the line is kept as the number of colons before it. In "a:b:c" with the
    // read position at c the count is 2, and applyPosition skips two colons to arrive at c. While
    // text is being read the count stays 0, so a load begins at the start of the line.
    if (!h.isText()) {
        const char* p = h.getAddressByLine(snap.line);
        const char* end = h.getCurrent();
        // The two pointers may be compared only when the read position lies in the script text
        // itself; otherwise the count stays 0.
        if (h.isInScript(end))
            for (; p < end; p++)
                if (*p == ':') snap.colons++;
    }
}

// Works from file_io_pos on and moves it by the bytes the record takes. saveSaveFile calls it
// twice with the same record, first to count, then, after allocating the buffer, to write. Both
// passes must see identical content, or the size counted would not match the bytes written.
void MorvaneLabel::writeSnapshot(Snapshot& snap, bool write)
{
    SaveSerializer s = write ? SaveSerializer::writer(file_io_buf + file_io_pos, file_io_buf_len - file_io_pos,
                                                      SNAPSHOT_VERSION, scaleOf(*this))
                             : SaveSerializer::counter(SNAPSHOT_VERSION, scaleOf(*this));
    syncSnapshot(s, snap);
    // The serializer counts from 0, so its position is added to what already stands before the
    // snapshot, such as the header.
    file_io_pos += s.position();
}

void MorvaneLabel::saveSaveFile2(bool write)
{
    // The state is captured anew on each call, so nothing may change in the engine between a
    // counting call and the writing call that follows it.
    Snapshot snap;
    captureSnapshot(snap);
    writeSnapshot(snap, write);
}

// ---- Reading ----

int MorvaneLabel::loadSaveFile2(int version)
{
    Snapshot snap;
    // Gives the record the running script's sizes before the walk fills it.
    shapeSnapshot(snap);
    snap.layout = Snapshot::LAYOUT_2;
    snap.version = version;
    // Starts where the caller left file_io_pos: behind the header, or at 0 for a copy that has
    // none.
    SaveSerializer s = SaveSerializer::reader(file_io_buf + file_io_pos, file_io_data_len - file_io_pos, version,
                                              scaleOf(*this));
    syncSnapshot(s, snap);
    const char* why = s.problem();
    // Checked only after a complete read; when the data ran short, the serializer's first reason
    // is the one reported.
    if (!why) validateSnapshot(snap, &why);
    if (why) {
        std::fprintf(stderr, "can't load the save file: %s\n", why);
        return -1;
    }
    applySnapshot(snap);
    return 0;
}

int MorvaneLabel::loadSaveFile1(int version)
{
    Snapshot snap;
    const char* why = nullptr;
    // The reader sets the reason itself when it returns false, and the check is then skipped, so
    // the first fault found is the one printed.
    if (readOldSnapshot(version, snap, &why)) validateSnapshot(snap, &why);
    if (why) {
        std::fprintf(stderr, "can't load the save file: %s\n", why);
        return -1;
    }
    applySnapshot(snap);
    return 0;
}

// Stops at the first fault and hands back its reason. The apply methods return nothing and cannot
// back out, so a stored value that they use as an index, an offset or a picture size has to be
// bounded here or clamped there.
bool MorvaneLabel::validateSnapshot(const Snapshot& snap, const char** why)
{
    const ScriptHandler& h = script_handler;
    auto refuse = [why](const char* reason) {
        *why = reason;
        return false;
    };
    // The line check below takes the first and the last entry of the label table, which needs at
    // least one label.
    if (h.label_count < 1) return refuse("no script is loaded");

    if (static_cast<long long>(snap.nests.size()) > MAX_NEST_DEPTH)
        return refuse("the subroutine stack is deeper than any script can nest");
    // An offset equal to the script's length is accepted: it is the position just behind the last
    // character.
    for (const Snapshot::Nest& n : snap.nests)
        if (n.offset < 0 || n.offset > h.script_length) return refuse("a return position lies beyond the script");

    if (snap.layout == Snapshot::LAYOUT_2) {
        const LabelEntry& first = h.label_table[0];
        const LabelEntry& last = h.label_table[static_cast<size_t>(h.label_count) - 1];
        if (snap.line < first.start_line || snap.line >= last.start_line + last.line_count)
            return refuse("the saved line lies outside the script");
    }
    else {
        if (snap.old.label_index < 0 || snap.old.label_index >= h.label_count)
            return refuse("a saved label is not in the script");
        if (snap.old.position < 0 || snap.old.position > h.script_length)
            return refuse("a saved position lies beyond the script");
    }

    for (const std::string& page : snap.pages)
        if (page.size() > static_cast<size_t>(TextPage::MAX_CAPACITY))
            return refuse("a text log page is longer than any page");

    // Widened before abs, because the smallest int has no positive counterpart. Numbers with value
    // 0 are not looked at, as none is made from them.
    for (const Snapshot::Number& n : snap.numbers)
        for (int g : n.glyph_size)
            if (n.value != 0 && std::abs(static_cast<long long>(g)) > AnimationInfo::MAX_PICTURE_SIDE)
                return refuse("a drawn number is larger than any picture");
    // Only the upper limits are tested; a negative width or height is brought to 0 by toSize when
    // the bar is made.
    for (const Snapshot::Bar& b : snap.bars)
        if (b.value != 0 && (b.max_width > AnimationInfo::MAX_PICTURE_SIDE || b.h > AnimationInfo::MAX_PICTURE_SIDE))
            return refuse("a bar is larger than any picture");

    // A picture's tag that the script could never have written (a colour
    // that is no colour...) would stop the program halfway through applying.
    std::vector<const std::string*> tags = {&snap.cursor_tag[0], &snap.cursor_tag[1], &snap.window_effect_tag,
                                            &snap.window_tag, &snap.btndef_tag};
    for (const Snapshot::Figure& f : snap.standing) tags.push_back(&f.tag);
    for (const Snapshot::Sprite& s : snap.sprites) tags.push_back(&s.tag);
    for (const Snapshot::Sprite2& s : snap.sprites2) tags.push_back(&s.tag);
    // An empty tag stands for no picture and needs no check.
    for (const std::string* tag : tags)
        if (!tag->empty() && !tagParses(tag->c_str())) return refuse("a picture's tag string is damaged");
    if (!backgroundNameParses(snap.background_name.c_str())) return refuse("the background colour is damaged");
    return true;
}

// ---- Applying ----

void MorvaneLabel::applySnapshot(const Snapshot& snap)
{
    // The order matters. The old nest entries go before the saved ones are pushed. The text window
    // sets a 1.x cursor, which applyTextLog then has to preserve, and applyPosition comes last
    // because for a 1.x file it calls restoreTextBuffer with the page and cursor already in place.
    deleteNestInfo();
    applyTextWindow(snap);
    applyLayers(snap);
    applyVariablesAndStack(snap);
    if (snap.layout == Snapshot::LAYOUT_2)
        applySound(snap);
    else
        applyOldSound(snap);
    applyBarsAndNumbers(snap);
    applyTextLog(snap);
    applyPosition(snap);
}

void MorvaneLabel::applyTextWindow(const Snapshot& snap)
{
    // A 1.x record has no text colour, click cursors, window effect or ruby settings, so those
    // keep what the engine holds at the time of the load.
    const bool old = snap.layout == Snapshot::LAYOUT_1;
    if (old) sentence_font.setTateyokoMode(snap.old.tateyoko);
    sentence_font.bold = snap.bold;
    sentence_font.shadow = snap.shadow;
    if (!old) {
        for (int i = 0; i < 3; i++) sentence_font.color[i] = snap.text_color[i];
        for (int i = 0; i < 2; i++) {
            AnimationInfo& c = click_cursors[i];
            c.remove();
            // The cursor was emptied just before, so an empty tag leaves it without a picture.
            if (snap.cursor_tag[i].empty()) continue;
            c.setImageName(snap.cursor_tag[i].c_str());
            parseTaggedString(&c);
            setupAnimationInfo(&c);
            c.visible = c.image != nullptr;
        }
        window_effect.effect = snap.window_effect;
        window_effect.duration = snap.window_effect_duration;
        window_effect.anim.setImageName(orNull(snap.window_effect_tag));
        sentence_font.clear();
    }
    // The font is opened again when next used.
    sentence_font.font = nullptr;

    for (int i = 0; i < 2; i++) {
        sentence_font.top[i] = snap.top[i];
        sentence_font.grid[i] = snap.grid[i];
        sentence_font.font_size[i] = snap.font_size[i];
        sentence_font.pitch[i] = snap.pitch[i];
        // Only a 1.x file stores a cursor, as its last page may be half read; for 2.x the clear()
        // above has dealt with it.
        if (old) sentence_font.cursor[i] = snap.old.cursor[i];
    }
    for (int i = 0; i < 3; i++) sentence_font.window_color[i] = snap.window_color[i];
    sentence_font.color_window = snap.color_window;
    sentence_font.wait_time = snap.wait_time;

    if (old) window_background.remove();
    SDL_Rect& w = window_background.rect;
    w.x = toPosition(snap.window_rect[0]);
    w.y = toPosition(snap.window_rect[1]);
    w.w = toSize(snap.window_rect[2]);
    w.h = toSize(snap.window_rect[3]);
    // With a plain colour window the stored tag is not loaded, even if there is one.
    if (!snap.color_window && !snap.window_tag.empty()) {
        window_background.setImageName(snap.window_tag.c_str());
        parseTaggedString(&window_background);
        setupAnimationInfo(&window_background);
    }

    if (!old) {
        // A second pass, after the pictures are set up, so that the stored placement has the last
        // word.
        for (int i = 0; i < 2; i++) {
            click_cursors[i].absolute = snap.cursor_absolute[i];
            click_cursors[i].rect.x = toPosition(snap.cursor_x[i]);
            click_cursors[i].rect.y = toPosition(snap.cursor_y[i]);
        }
    }
    rmenu_enabled = snap.rmenu_enabled;
    erase_text_window_mode = snap.erase_mode;
    // When the record holds no ruby settings, the present ones stay.
    if (snap.has_ruby) {
        ruby_flag = snap.ruby_flag;
        ruby_size[0] = snap.ruby_size[0];
        ruby_size[1] = snap.ruby_size[1];
        setStr(&ruby_font_name, orNull(snap.ruby_font));
        sentence_font.setRubyOnFlag(ruby_flag);
    }
}

void MorvaneLabel::applyLayers(const Snapshot& snap)
{
    const bool old = snap.layout == Snapshot::LAYOUT_1;
    // Here and for the layers below, the old picture is removed before the stored one is set up,
    // so an empty tag leaves the layer empty instead of showing the scene before the load.
    background.remove();
    setStr(&background_name, orNull(snap.background_name));
    createBackground();
    // Painted after createBackground, so the separately stored colour wins over whatever the name
    // produced.
    if (old && snap.old.plain_background)
        makeColorBackground(background, screen_width, screen_height, snap.old.background_color[0],
                            snap.old.background_color[1], snap.old.background_color[2]);

    for (int k = 0; k < STANDING_NUM; k++) {
        AnimationInfo& figure = standing[k];
        figure.remove();
        if (!snap.standing[k].tag.empty()) {
            figure.setImageName(snap.standing[k].tag.c_str());
            parseTaggedString(&figure);
            setupAnimationInfo(&figure);
        }
        if (!old) {
            figure.rect.x = toPosition(snap.standing[k].x);
            figure.rect.y = toPosition(snap.standing[k].y);
        }
        else if (figure.tagged_name) {
            // Standing on the underline, centred on its quarter of the screen.
            figure.rect.x = toPosition(screen_width * (k + 1) / 4 - figure.rect.w / 2);
            // The added 1 puts the bottom row on the underline itself: with an underline of 479
            // and a height of 400, y is 80 and the rows run from 80 to 479.
            figure.rect.y = toPosition(underline_value - figure.rect.h + 1);
            figure.visible = figure.image != nullptr;
        }
    }

    for (int i = 0; i < MAX_SPRITE_NUM; i++) {
        AnimationInfo& s = sprites[i];
        const Snapshot::Sprite& stored = snap.sprites[static_cast<size_t>(i)];
        s.remove();
        // Placed first: a text sprite lays its text out from its position.
        s.rect.x = toPosition(stored.x);
        s.rect.y = toPosition(stored.y);
        s.alpha = clampAlpha(stored.alpha);
        if (!stored.tag.empty()) setUpSavedSprite(s, stored.tag);
        // A sprite without an image stays out of sight whatever was stored.
        s.visible = stored.visible && !stored.tag.empty();
        // Taken as stored: drawing holds it to the last cell.
        if (!old) s.cell_index = stored.cell_index;
    }

    // A record without the second layer leaves those sprites as they are; otherwise each one is
    // replaced, including those with an empty tag.
    if (snap.has_sprites2) {
        for (int i = 0; i < MAX_SPRITE2_NUM; i++) {
            AnimationInfo& s = sprites2[i];
            const Snapshot::Sprite2& stored = snap.sprites2[static_cast<size_t>(i)];
            s.remove();
            s.rect.x = toPosition(stored.x);
            s.rect.y = toPosition(stored.y);
            if (!stored.tag.empty()) {
                s.setImageName(stored.tag.c_str());
                parseTaggedString(&s);
                setupAnimationInfo(&s);
            }
            s.scale_x = stored.scale_x;
            s.scale_y = stored.scale_y;
            s.rotation = stored.rotation;
            s.visible = stored.visible;
            s.alpha = stored.alpha;
            s.saved_param = stored.saved_param;
            // Called last, once the picture, the scales and the rotation are all in place.
            s.calcAffineMatrix();
        }
    }

    if (!old) {
        btndef_info.remove();
        if (!snap.btndef_tag.empty()) {
            // Made as the btndef command makes it: buttons are cut from it
            // by plain copies.
            btndef_info.setImageName(snap.btndef_tag.c_str());
            parseTaggedString(&btndef_info);
            // Set between parsing and setup: it replaces whatever mode the tag gave and is in
            // force when the picture is made.
            btndef_info.transparency_mode = AnimationInfo::TRANSPARENCY_COPY;
            setupAnimationInfo(&btndef_info);
            // Without the source alpha flag, SDL copies the pixels as they are, alpha included,
            // instead of blending them.
            if (btndef_info.image) SDL_SetAlpha(btndef_info.image, 0, SDL_ALPHA_OPAQUE);
        }
    }

    monochrome_flag = snap.monochrome;
    for (int i = 0; i < 3; i++) monochrome_color[i] = snap.monochrome_color[i];
    // Rebuilt from the colour just restored, whether or not the filter is on, so table and colour
    // stay in step.
    buildMonochromeTable(monochrome_table, monochrome_color[0], monochrome_color[1], monochrome_color[2]);
    negative_mode = snap.negative_mode;
}

// Sets up a sprite from its tag. A tag that readTextSpriteLayout does not accept is handled as an
// ordinary picture; a text sprite is drawn again in the font its tag describes. The caller must
// have set the position already.
void MorvaneLabel::setUpSavedSprite(AnimationInfo& s, const std::string& tag)
{
    s.setImageName(tag.c_str());
    parseTaggedString(&s);
    TextSpriteLayout layout;
    if (!readTextSpriteLayout(tag.c_str(), &layout)) {
        setupAnimationInfo(&s);
        return;
    }
    // Laid out as strsp lays it out: its whole grid in its font.
    s.glyph_size[0] = s.glyph_size[1] = -1;
    // These fields are put back before setup, so that nothing from the sprite's earlier use shapes
    // the new text.
    s.glyph_pitch = -1;
    s.tight_fit = false;
    s.single_line = false;
    FontInfo f = layout.font();
    setupAnimationInfo(&s, &f);
}

void MorvaneLabel::applyVariablesAndStack(const Snapshot& snap)
{
    ScriptHandler& h = script_handler;
    // Runs over the record's own count: global_border entries for a 2.x file, but always 200 for a
    // 1.x one.
    for (size_t i = 0; i < snap.variables.size(); i++) {
        ScriptHandler::VariableData* v = h.getVariableData(static_cast<int>(i));
        v->value = snap.variables[i].value;
        setStr(&v->text, orNull(snap.variables[i].text));
    }
    if (snap.has_arrays) {
        size_t element = 0;
        // Same walk as in captureSnapshot. Should the record hold fewer elements than the script's
        // arrays, the rest keep their present values.
        for (ScriptHandler::ArrayVariable* a = h.array_list; a; a = a->next)
            for (int& value : a->data)
                if (element < snap.arrays.size()) value = snap.arrays[element++];
    }
    // The stack was emptied at the start of applySnapshot. Entries are pushed in the order stored,
    // and their offsets, already checked against the script's length, become pointers again.
    for (const Snapshot::Nest& n : snap.nests) {
        NestInfo* info = pushNest(n.kind);
        info->return_pos = h.getAddress(n.offset);
        info->var_no = n.var_no;
        info->to = n.to;
        info->step = n.step;
    }
}

void MorvaneLabel::applySound(const Snapshot& snap)
{
    // What played before the load stops; what played at the save point
    // starts again.
    stopCommand();
    loopbgmstopCommand();
    stopAllDWAVE();
    setStr(&midi_file_name, orNull(snap.midi_name));
    setStr(&wave_file_name, orNull(snap.wave_name));
    // A negative track is not taken over; the stored MIDI loop below sets -2 itself.
    if (snap.cd_track >= 0) current_cd_track = snap.cd_track;
    if (snap.midi_loop) {
        // Being negative, this also keeps the CD from starting further down, so MIDI and CD do not
        // play together.
        current_cd_track = -2;
        midi_play_loop_flag = true;
        if (midi_file_name) playSound(midi_file_name, SOUND_MIDI, true, VOICE_CHANNEL);
    }
    wave_play_loop_flag = snap.wave_loop;
    // A sound that was played once is not started again, though its name is restored.
    if (wave_play_loop_flag && wave_file_name)
        playSound(wave_file_name, SOUND_WAVE | SOUND_OGG, true, MIX_WAVE_CHANNEL);
    cd_play_loop_flag = snap.cd_loop;
    if (current_cd_track >= 0) playCDAudio();
    // Set before the music starts, because the flag is passed on as its loop setting. The name is
    // empty when the music was not to be saved, and then nothing is played.
    music_play_loop_flag = snap.music_loop;
    music_save_flag = snap.music_save;
    setStr(&music_file_name, orNull(snap.music_name));
    if (music_file_name)
        playSound(music_file_name, SOUND_WAVE | SOUND_OGG_STREAMING | SOUND_MP3 | SOUND_MIDI, music_play_loop_flag,
                  MIX_BGM_CHANNEL);

    setStr(&loop_bgm_name[0], orNull(snap.loop_bgm[0]));
    setStr(&loop_bgm_name[1], orNull(snap.loop_bgm[1]));
    if (loop_bgm_name[0]) {
        // The loop part waits on its channel until the first part has ended.
        if (loop_bgm_name[1])
            playSound(loop_bgm_name[1], SOUND_PRELOAD | SOUND_WAVE | SOUND_OGG, false, MIX_LOOPBGM_CHANNEL1);
        playSound(loop_bgm_name[0], SOUND_WAVE | SOUND_OGG, false, MIX_LOOPBGM_CHANNEL0);
    }

}

void MorvaneLabel::applyBarsAndNumbers(const Snapshot& snap)
{
    // A 1.x file stores neither bars nor numbers, so the present ones are left alone.
    if (snap.layout != Snapshot::LAYOUT_2) return;
    for (int i = 0; i < MAX_PARAM_NUM; i++) {
        delete bars[i];
        // Cleared before the value is looked at, so a slot that is skipped does not keep a pointer
        // to the deleted bar.
        bars[i] = nullptr;
        const Snapshot::Bar& stored = snap.bars[i];
        if (stored.value == 0) continue;
        AnimationInfo* b = new AnimationInfo();
        bars[i] = b;
        b->cell_count = 1;
        b->transparency_mode = AnimationInfo::TRANSPARENCY_COPY;
        b->bar_value = stored.value;
        b->rect.x = toPosition(stored.x);
        b->rect.y = toPosition(stored.y);
        b->bar_max_width = toSize(stored.max_width);
        b->rect.h = toSize(stored.h);
        b->bar_max_value = stored.max_value;
        for (int c = 0; c < 3; c++) b->fill_color[c] = stored.color[c];
        // A maximum of 0 would divide by zero; such a bar has no length.
        long long width = b->bar_max_value != 0
                              ? static_cast<long long>(b->bar_max_width) * b->bar_value / b->bar_max_value
                              : 0;
        // A full width of 200 with value 30 of 120 gives 200 x 30 / 120 = 50 pixels. With no
        // length there is no image, but the bar itself remains and goes into the next save.
        if (b->bar_max_width > 0 && width > 0) {
            // A value above the maximum makes the bar wider than its full width, so the result is
            // limited before it is narrowed to an int.
            b->allocImage(static_cast<int>(std::min<long long>(width, AnimationInfo::MAX_PICTURE_SIDE)), b->rect.h);
            b->fill(b->fill_color[0], b->fill_color[1], b->fill_color[2], 255);
        }
    }
    for (int i = 0; i < MAX_PARAM_NUM; i++) {
        delete numbers[i];
        numbers[i] = nullptr;
        const Snapshot::Number& stored = snap.numbers[i];
        if (stored.value == 0) continue;
        AnimationInfo* p = new AnimationInfo();
        numbers[i] = p;
        p->cell_count = 1;
        p->transparency_mode = AnimationInfo::TRANSPARENCY_TEXT;
        p->bar_value = stored.value;
        p->rect.x = toPosition(stored.x);
        p->rect.y = toPosition(stored.y);
        p->glyph_size[0] = stored.glyph_size[0];
        p->glyph_size[1] = stored.glyph_size[1];
        p->cell_colors = new Uint8[3];
        for (int c = 0; c < 3; c++) p->cell_colors[c] = stored.color[c];
        // The file holds only the value; its picture is drawn anew from the digits.
        char digits[ScriptHandler::INTEGER_TEXT_SIZE];
        ScriptHandler::getStringFromInteger(digits, stored.value, 3, false);
        setStr(&p->source_name, digits);
        setupAnimationInfo(p);
    }
}

void MorvaneLabel::applyTextLog(const Snapshot& snap)
{
    // The stored pages go into the ring from the current page on. A ring
    // keeps one page fewer than it has (the current one), so of more pages
    // than that the oldest are passed over. A 1.x log ends with the page
    // being read, which becomes the current page.
    const bool old = snap.layout == Snapshot::LAYOUT_1;
    // Clearing pages moves the text cursor home; a 1.x file has its own.
    const int cursor[2] = {sentence_font.cursor[0], sentence_font.cursor[1]};
    clearCurrentPage();
    // With the oldest page equal to the current one the ring counts as empty, which is also where
    // captureSnapshot stops collecting pages.
    oldest_page = current_page;
    if (current_page) fillTextLog(snap, old);
    // Put back only after filling, since the page clearing in there moves the cursor each time.
    if (old) {
        sentence_font.cursor[0] = cursor[0];
        sentence_font.cursor[1] = cursor[1];
    }
    // The lookback starts from the page being read.
    lookback_end_page = current_page;
}

void MorvaneLabel::fillTextLog(const Snapshot& snap, bool old)
{
    const int ring_pages = text_pages ? text_pages->size() : 1;
    // The number of completed pages; a 1.x log's last page is still being read and is not among
    // them.
    const int finished = static_cast<int>(snap.pages.size()) - (old && !snap.pages.empty() ? 1 : 0);
    // With a ring of 10 and 12 finished pages, 12 - 9 = 3 are skipped: pages 3 to 11 fill nine
    // places and the tenth is the current page.
    const int skipped = std::max(finished - std::max(ring_pages - 1, 0), 0);
    for (int i = skipped; i < static_cast<int>(snap.pages.size()); i++) {
        const std::string& page = snap.pages[static_cast<size_t>(i)];
        clearCurrentPage();
        current_page->add(page.data(), static_cast<int>(page.size()));
        if (snap.has_page_tags && static_cast<size_t>(i) < snap.page_tags.size())
            current_page->setTag(orNull(snap.page_tags[static_cast<size_t>(i)]),
                                 static_cast<int>(snap.page_tags[static_cast<size_t>(i)].size()));
        // Moves on only behind a finished page, so the last page of a 1.x log stays the current
        // one.
        if (i < finished) current_page = current_page->next;
    }
    // Here the current page is the one behind the last finished page and may hold text from before
    // the load. After a 1.x log it is the page just filled, which must not be cleared.
    if (!old || snap.pages.empty()) clearCurrentPage();
}

void MorvaneLabel::applyPosition(const Snapshot& snap)
{
    ScriptHandler& h = script_handler;
    if (snap.layout == Snapshot::LAYOUT_2) {
        current_label = h.getLabelByLine(snap.line);
        // Makes the line relative to its label again, undoing the sum made in captureSnapshot.
        current_line = snap.line - current_label.start_line;
        char* p = h.getAddressByLine(snap.line);
        char* end = h.getScriptEnd();
        // The colons counted on the saved line; none beyond it.
        for (int colons = snap.colons; colons > 0 && p < end && *p != '\n'; p++)
            if (*p == ':') colons--;
        h.setCurrent(p);

        // A 2.x snapshot belongs to a save point, so the script starts from there with the text
        // shown and no wait pending.
        show_click_cursor = false;
        shelter_display_mode = DISPLAY_TEXT;
        display_mode = DISPLAY_TEXT;
        click_state = 0;
        wait_mode = 0;
        return;
    }

    // The 1.x reader has already turned the label name, line and offset into an index, a line
    // within the label and a script position, so nothing is searched for here.
    current_label = h.label_table[static_cast<size_t>(snap.old.label_index)];
    current_line = snap.old.current_line;
    h.setCurrent(h.getAddress(snap.old.position));
    click_state = snap.old.click_state;
    text_on = snap.old.text_on;

    // Comes after applyTextLog, which made the page being read the current one and kept its
    // cursor.
    restoreTextBuffer();
    lookback_end_page = current_page;
    sentence_char_count = 0;
    shelter_display_mode = DISPLAY_TEXT;
    display_mode = DISPLAY_TEXT;
    // The order of the tests counts: 18 contains both 2 and 16 and becomes 0, while 17 loses its
    // 16 and becomes 1. A byte with neither bit gets WAIT_TIMER added. loadgameCommand looks at
    // the resulting wait_mode to decide whether to wait.
    int mode = snap.old.wait_byte;
    if (mode & 2)
        mode = 0;
    else if (mode & 16)
        mode &= ~16;
    else
        mode |= WAIT_TIMER;
    if (mode & WAIT_INPUT) mode |= WAIT_TEXT;
    wait_mode = mode;
    show_click_cursor = click_state != 0;
}

void MorvaneLabel::applyOldSound(const Snapshot& snap)
{
    // A track of -2 means the name is a MIDI file's; otherwise it is the
    // music's, and the loop setting is the music's when there is one, else
    // the CD's.
    stopCommand();
    loopbgmstopCommand();
    stopAllDWAVE();
    // The reader gave all three loop settings the same stored value; only the one for the source
    // the file names is taken over here.
    if (snap.cd_track == -2) {
        setStr(&midi_file_name, orNull(snap.midi_name));
        midi_play_loop_flag = snap.midi_loop;
    }
    else {
        current_cd_track = snap.cd_track;
        if (!snap.music_name.empty()) {
            setStr(&music_file_name, snap.music_name.c_str());
            music_play_loop_flag = snap.music_loop;
        }
        else {
            cd_play_loop_flag = snap.cd_loop;
        }
    }
    // At most one source is started: looping MIDI first, then looping music, then the CD. Music
    // that does not loop is not started, only its name is kept.
    if (midi_play_loop_flag && midi_file_name)
        playSound(midi_file_name, SOUND_MIDI, true, VOICE_CHANNEL);
    else if (music_play_loop_flag && music_file_name)
        playSound(music_file_name, SOUND_WAVE | SOUND_OGG_STREAMING | SOUND_MP3 | SOUND_MIDI, true, MIX_BGM_CHANNEL);
    else if (current_cd_track >= 0)
        playCDAudio();
}
