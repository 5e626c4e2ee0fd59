/*
 * Writes a small game to disk, then fills an engine that has it open by setting its members
 * directly instead of running commands. The script text serves twice: writeBusyGame stores it, and
 * lineOf searches the same text, so the hand-made call stack gets return addresses that match the
 * loaded script. writeBusyGame has to come first, since the sprites name a picture it writes.
 * Values are computed from loop indices, so a wrong one can be traced to its slot.
 */
#include "tests/support/BusyScene.h"

#include "engine/MorvaneLabel.h"
#include "tests/support/GameHarness.h"
#include "tests/support/ImageFixtures.h"
#include "text/TextPage.h"

#include <string>

namespace gametest {

namespace {

// Line order matters here: lineOf takes the first match, so `next` means the one closing the loop
// of *outer. Moving *inner above *outer would shift the return addresses set in buildBusyScene.
const char BUSY_SCRIPT[] =
    "*define\n"
    "dim ?0[10][10]\n"
    "dim ?1[50]\n"
    "game\n"
    "*start\n"
    "gosub *outer\n"
    "end\n"
    "*outer\n"
    "for %20 = 1 to 9\n"
    "gosub *inner\n"
    "next\n"
    "return\n"
    "*inner\n"
    "for %21 = 5 to 1 step -1\n"
    "click\n"
    "next\n"
    "return\n";

// The first line of the script (counted from 0) that starts with `what`.
int lineOf(const std::string& what)
{
    const std::string script = BUSY_SCRIPT;
    // The leading newline ties the match to a line start, and + 1 steps past it. For "end", six
    // newlines come before the match, so the result is 6. Absent text gives npos + 1, which wraps
    // to 0.
    size_t at = script.find("\n" + what) + 1;
    int line = 0;
    for (size_t i = 0; i < at; i++)
        if (script[i] == '\n') line++;
    return line;
}

// The caller owns the new record; buildBusyScene hands it on to a slot of bars or numbers.
AnimationInfo* layerRecord(int kind, int value, int x, int y)
{
    AnimationInfo* a = new AnimationInfo();
    a->bar_value = value;
    a->rect.x = static_cast<Sint16>(x);
    a->rect.y = static_cast<Sint16>(y);
    a->transparency_mode = kind;
    return a;
}

}  // namespace

const char* busyScript() { return BUSY_SCRIPT; }

void writeBusyGame(const GameDir& game)
{
    game.script(BUSY_SCRIPT);
    game.write("spr.bmp", bmpBytes(Image(40, 20, {200, 100, 0})));
    writeClickCursors(game);
}

void buildBusyScene(MorvaneLabel& e)
{
    ScriptHandler& h = e.script_handler;
    for (int i = 0; i < MorvaneLabel::MAX_SPRITE_NUM; i += 7) {
        AnimationInfo& s = e.sprites[i];
        // Every third filled sprite is text: 0, 21 and 42 are, 7 and 14 are pictures.
        s.setImageName(i % 21 == 0 ? ":s/16,16,0;#ffffff#ff0000Busy" : ":c;spr.bmp");
        e.parseTaggedString(&s);
        e.setupAnimationInfo(&s);
        s.rect.x = static_cast<Sint16>(i % 300);
        s.rect.y = static_cast<Sint16>(i % 200 - 20);
        // The step of 7 is odd, so parity alternates: even sprites are visible at cell 0, odd ones
        // hidden at cell 1.
        s.visible = i % 2 == 0;
        s.alpha = i % 257;
        s.cell_index = i % 2;
    }
    for (int i = 0; i < MorvaneLabel::MAX_SPRITE2_NUM; i += 5) {
        AnimationInfo& s = e.sprites2[i];
        s.setImageName(":c;spr.bmp");
        e.parseTaggedString(&s);
        e.setupAnimationInfo(&s);
        s.rect.x = static_cast<Sint16>(i);
        s.rect.y = static_cast<Sint16>(100 - i);
        s.scale_x = 50 + i;
        s.scale_y = 150 - i / 2;
        s.rotation = i * 3 - 90;
        s.visible = i % 3 != 0;
        s.alpha = i % 2 ? 256 : i;
        s.saved_param = i * 11;
        // Comes after the scales and the rotation are set, so that the matrix is computed from
        // them.
        s.calcAffineMatrix();
    }
    for (int i = 0; i < 10; i++) {
        AnimationInfo* b = layerRecord(AnimationInfo::TRANSPARENCY_COPY, 10 + i, 4 * i, 6 * i);
        b->bar_max_value = 40;
        b->bar_max_width = 80;
        b->rect.h = 6;
        b->fill_color[0] = static_cast<Uint8>(20 * i);
        b->fill_color[2] = 200;
        b->cell_count = 1;
        // Multiplying before dividing keeps the integer result exact: a value of 10 gives 80 * 10
        // / 40 = 20 pixels.
        b->allocImage(b->bar_max_width * b->bar_value / b->bar_max_value, b->rect.h);
        b->fill(b->fill_color[0], b->fill_color[1], b->fill_color[2], 255);
        // The slot owns its record, so the old one is freed before being replaced.
        delete e.bars[i * 3];
        e.bars[i * 3] = b;
        AnimationInfo* n = layerRecord(AnimationInfo::TRANSPARENCY_TEXT, 100 + i, 8 * i, 100);
        n->glyph_size[0] = 12;
        n->glyph_size[1] = 14;
        n->cell_colors = new Uint8[3]{static_cast<Uint8>(i), 128, 255};
        n->cell_count = 1;
        char digits[ScriptHandler::INTEGER_TEXT_SIZE];
        ScriptHandler::getStringFromInteger(digits, n->bar_value, 3, false);
        e.setStr(&n->source_name, digits);
        e.setupAnimationInfo(n);
        delete e.numbers[i * 2 + 1];
        e.numbers[i * 2 + 1] = n;
    }
    e.ruby_flag = true;
    e.ruby_size[0] = 9;
    e.ruby_size[1] = 10;
    e.setStr(&e.ruby_font_name, "ruby.ttf");
    e.setStr(&e.loop_bgm_name[0], "intro.wav");
    e.setStr(&e.loop_bgm_name[1], "loop.wav");

    // Outermost first: the call from *start, the loop of *outer, its call,
    // and the loop of *inner the click stands in.
    e.deleteNestInfo();
    NestInfo* n = e.pushNest(NestInfo::LABEL);
    // A call returns to the line after its gosub, while a loop entry below holds the first line of
    // its body.
    n->return_pos = h.getAddressByLine(lineOf("end"));
    n = e.pushNest(NestInfo::FOR);
    n->return_pos = h.getAddressByLine(lineOf("gosub *inner"));
    // These fields repeat `for %20 = 1 to 9` of the script and have to change with it.
    n->var_no = 20;
    n->to = 9;
    n->step = 1;
    n = e.pushNest(NestInfo::LABEL);
    n->return_pos = h.getAddressByLine(lineOf("next"));
    n = e.pushNest(NestInfo::FOR);
    n->return_pos = h.getAddressByLine(lineOf("click"));
    n->var_no = 21;
    n->to = 1;
    n->step = -1;

    for (int i = 0; i < 200; i++) {
        // This covers the loop counters too: %20 becomes -240 and %21 becomes -227.
        h.setNumVariable(i, i * 13 - 500);
        if (i % 4 == 0) h.setStrVariable(i, ("text of variable " + std::to_string(i)).c_str());
    }
    int k = 0;
    // k runs on across the arrays, so no two elements share a value.
    for (ScriptHandler::ArrayVariable* a = h.array_list; a; a = a->next)
        for (int& v : a->data) v = k++ * 7;

    // 100 finished pages in a ring that holds them all.
    e.max_lookback_pages = 120;
    e.setupTextPages();
    for (int page = 0; page < 100; page++) {
        std::string text = "Page " + std::to_string(page) + ", the first line of it\n" +
                           "\x82\xa0\x82\xa2\x82\xa4 and a second line\n";
        TextPage* p = e.current_page;
        p->prepare(400);
        p->add(text.data(), static_cast<int>(text.size()));
        const std::string tag = page % 3 ? "speaker " + std::to_string(page) : "";
        p->setTag(tag.empty() ? nullptr : tag.c_str(), static_cast<int>(tag.size()));
        e.current_page = p->next;
    }
    // The loop has moved on to the 101st page, which becomes the empty current one.
    e.current_page->prepare(400);

    e.sentence_font.bold = true;
    e.sentence_font.color[1] = 99;
    e.window_background.rect = {10, 20, 300, 60};
    e.monochrome_flag = true;
    e.monochrome_color[0] = 30;
    e.negative_mode = 1;
    e.erase_text_window_mode = 2;
}

}  // namespace gametest
