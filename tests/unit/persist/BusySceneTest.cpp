// A busy scene saved and loaded again: every field a save holds is read from
// the engine before and after, and compared one by one.
#include "EngineFixture.h"
#include "tests/support/BusyScene.h"
#include "text/TextPage.h"

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// Every value is turned into text and kept in call order, so fields of different types share one
// list. The test pairs two such lists by index, which works only if both are built by the same
// sequence of calls.
class FieldList {
public:
    template <typename T>
    void add(const std::string& name, const T& value)
    {
        std::ostringstream out;
        out << value;
        fields.emplace_back(name, out.str());
    }
    // A null pointer must not be streamed as text. It becomes "(none)", which also keeps a missing
    // name apart from an empty one.
    void add(const std::string& name, const char* value) { fields.emplace_back(name, value ? value : "(none)"); }
    // For a plain char* the template would be a closer match than the const char* overload, and a
    // null would reach the stream. This overload sends it to the null check.
    void add(const std::string& name, char* value) { add(name, static_cast<const char*>(value)); }
    // A stream prints an unsigned char as a character, so a colour part of 65 would show as "A".
    // The cast makes it "65".
    void add(const std::string& name, unsigned char value) { add(name, static_cast<int>(value)); }
    Fields fields;
};

// Records what sprites, bars and numbers have in common, under names that start with the caller's
// prefix.
void layer(FieldList& f, const std::string& name, const AnimationInfo& a)
{
    f.add(name + ".tag", a.tagged_name);
    f.add(name + ".x", a.rect.x);
    f.add(name + ".y", a.rect.y);
    f.add(name + ".visible", a.visible);
    f.add(name + ".alpha", a.alpha);
    f.add(name + ".mode", a.transparency_mode);
    f.add(name + ".source", a.source_name);
    // The picture is compared by its width and height, not by its pixels. A layer without one
    // gives "none".
    f.add(name + ".picture", a.image ? std::to_string(a.image->w) + "x" + std::to_string(a.image->h) : "none");
}

// Everything of the engine that a save holds, by name.
Fields saveVisibleState(MorvaneLabel& e)
{
    FieldList f;
    const FontInfo& font = e.sentence_font;
    f.add("font.bold", font.bold);
    f.add("font.shadow", font.shadow);
    for (int i = 0; i < 3; i++) {
        f.add("font.color" + std::to_string(i), font.color[i]);
        f.add("font.window_color" + std::to_string(i), font.window_color[i]);
    }
    for (int i = 0; i < 2; i++) {
        const std::string axis = std::to_string(i);
        f.add("font.top" + axis, font.top[i]);
        f.add("font.grid" + axis, font.grid[i]);
        f.add("font.size" + axis, font.font_size[i]);
        f.add("font.pitch" + axis, font.pitch[i]);
    }
    f.add("font.color_window", font.color_window);
    f.add("font.wait_time", font.wait_time);
    const SDL_Rect& w = e.window_background.rect;
    f.add("window", std::to_string(w.x) + "," + std::to_string(w.y) + "," + std::to_string(w.w) + "," +
                        std::to_string(w.h));
    f.add("erase_mode", e.erase_text_window_mode);
    f.add("rmenu", e.rmenu_enabled);
    f.add("background", e.background_name);
    for (int i = 0; i < MorvaneLabel::MAX_SPRITE_NUM; i++) {
        const std::string name = "sprite" + std::to_string(i);
        layer(f, name, e.sprites[i]);
        f.add(name + ".cell", e.sprites[i].cell_index);
    }
    for (int i = 0; i < MorvaneLabel::MAX_SPRITE2_NUM; i++) {
        const AnimationInfo& s = e.sprites2[i];
        const std::string name = "sprite2_" + std::to_string(i);
        layer(f, name, s);
        f.add(name + ".scale", std::to_string(s.scale_x) + "," + std::to_string(s.scale_y));
        f.add(name + ".rotation", s.rotation);
        f.add(name + ".saved_param", s.saved_param);
    }
    for (int i = 0; i < MorvaneLabel::MAX_PARAM_NUM; i++) {
        const std::string name = "bar" + std::to_string(i);
        const AnimationInfo* b = e.bars[i];
        // Presence is recorded before the skip, so a bar lost in the load shows as 1 against 0
        // under the same name. Its detail fields are then absent too, which changes the length of
        // the list.
        f.add(name, b != nullptr);
        if (!b) continue;
        layer(f, name, *b);
        f.add(name + ".value", std::to_string(b->bar_value) + "/" + std::to_string(b->bar_max_value));
        f.add(name + ".size", std::to_string(b->bar_max_width) + "x" + std::to_string(b->rect.h));
        for (int c = 0; c < 3; c++) f.add(name + ".color" + std::to_string(c), b->fill_color[c]);
    }
    for (int i = 0; i < MorvaneLabel::MAX_PARAM_NUM; i++) {
        const std::string name = "number" + std::to_string(i);
        const AnimationInfo* n = e.numbers[i];
        f.add(name, n != nullptr);
        if (!n) continue;
        layer(f, name, *n);
        f.add(name + ".value", n->bar_value);
        f.add(name + ".glyph", std::to_string(n->glyph_size[0]) + "x" + std::to_string(n->glyph_size[1]));
        // A number without a colour array gives -1 three times, so the list has the same shape
        // either way. Only the first three entries are read.
        for (int c = 0; c < 3; c++) f.add(name + ".color" + std::to_string(c), n->cell_colors ? n->cell_colors[c] : -1);
    }
    f.add("ruby", e.ruby_flag);
    f.add("ruby.size", std::to_string(e.ruby_size[0]) + "x" + std::to_string(e.ruby_size[1]));
    f.add("ruby.font", e.ruby_font_name);
    f.add("loop_bgm0", e.loop_bgm_name[0]);
    f.add("loop_bgm1", e.loop_bgm_name[1]);
    f.add("monochrome", e.monochrome_flag);
    for (int c = 0; c < 3; c++) f.add("monochrome" + std::to_string(c), e.monochrome_color[c]);
    f.add("negative", e.negative_mode);

    ScriptHandler& h = e.script_handler;
    // The loop ends below global_border; variables from the border on are not part of this
    // comparison.
    for (int i = 0; i < h.global_border; i++) {
        f.add("%" + std::to_string(i), h.getVariableData(i)->value);
        f.add("$" + std::to_string(i), h.getVariableData(i)->text);
    }
    // One counter runs on through all arrays. If the first array has six elements, the second
    // starts at "array6".
    int element = 0;
    for (ScriptHandler::ArrayVariable* a = h.array_list; a; a = a->next)
        for (int v : a->data) f.add("array" + std::to_string(element++), v);
    int depth = 0;
    // The walk starts behind nest_root, so the root itself is not listed as an entry.
    for (NestInfo* n = e.nest_root.next; n; n = n->next, depth++) {
        const std::string name = "nest" + std::to_string(depth);
        f.add(name + ".kind", n->kind);
        // The return position is a pointer into the script, so it is recorded as an offset, which
        // does not depend on where the text lies in memory.
        f.add(name + ".return", h.getOffset(n->return_pos));
        f.add(name + ".loop", std::to_string(n->var_no) + " to " + std::to_string(n->to) + " step " +
                                  std::to_string(n->step));
    }
    int page = 0;
    // The walk stops before current_page, so the page being written at the moment is neither
    // listed nor counted.
    for (TextPage* p = e.oldest_page; p && p != e.current_page; p = p->next, page++) {
        // The length is given explicitly, so exactly that many bytes are taken and a NUL among
        // them would not cut the page short.
        f.add("page" + std::to_string(page), std::string(p->text, static_cast<size_t>(p->length)));
        f.add("page" + std::to_string(page) + ".tag", p->tag);
    }
    f.add("pages", page);
    f.add("label", e.current_label.name);
    // The line within the label is added to the label's first line, which gives a line of the
    // whole script.
    f.add("line", e.current_label.start_line + e.current_line);
    return f.fields;
}

class BusyScene : public persisttest::EngineTest {};

}  // namespace

TEST_F(BusyScene, RoundTripKeepsEveryField)
{
    gametest::writeBusyGame(game);
    load(gametest::busyScript());
    engine.executeLabel();
    ASSERT_EQ(token(), "click");
    gametest::buildBusyScene(engine);
    // Taken before the save, so a change that saving itself makes to a recorded field would show
    // up as a difference as well.
    const Fields before = saveVisibleState(engine);
    engine.save_point_pending = true;
    ASSERT_EQ(engine.saveSaveFile(1, nullptr), 0);

    // Everything dropped: a fresh reset, another place in the script.
    engine.resetSub();
    engine.setupTextPages();
    engine.setCurrentLabel("start");
    // Clears the numbers a save should bring back. Without the wipe above and here, a load that
    // restored nothing could still pass.
    for (int i = 0; i < 200; i++) engine.script_handler.setNumVariable(i, 0);
    testing::internal::CaptureStdout();
    ASSERT_EQ(engine.loadSaveFile(1), 0);
    testing::internal::GetCapturedStdout();

    const Fields after = saveVisibleState(engine);
    // The loop below indexes both lists with one counter, so unequal lengths have to stop the test
    // first.
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); i++) {
        // Differing names mean the lists have shifted against each other, and later pairs would
        // say nothing, so this stops the test. A differing value lets it go on, and one run
        // reports all the broken fields.
        ASSERT_EQ(before[i].first, after[i].first);
        EXPECT_EQ(before[i].second, after[i].second) << before[i].first;
    }
    // The scene really is busy: a hundred pages, four stack entries.
    EXPECT_EQ(engine.nest_depth, 4);
    // The value is -487. The wipe left this variable at 0, so it can only have come back through
    // the load.
    EXPECT_EQ(engine.script_handler.getVariableData(1)->value, 13 - 500);
    // Reading on from the restored position has to give "click" again, the token the script stood
    // at when it was saved, although the wipe had moved it to "start".
    engine.readToken();
    EXPECT_EQ(token(), "click");
}
