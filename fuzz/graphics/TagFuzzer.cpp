// Arbitrary bytes as a tagged image string: parsed into a layer (twice, so
// that a second parse must drop the first one's tag), with the script's
// readers pointed into it for text sizes and string variables. Bad colours
// and expressions end through the fatal-error handler, which returns here.
#include "engine/MorvaneLabel.h"
#include "script/FatalError.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct FatalStop {};

void throwingHandler(int) { throw FatalStop(); }

MorvaneLabel& engine()
{
    static std::unique_ptr<MorvaneLabel> e = [] {
        fatal::setHandler(throwingHandler);
        auto made = std::make_unique<MorvaneLabel>();
        made->script_handler.setStrVariable(1, "text of a string variable");
        return made;
    }();
    return *e;
}

void parse(MorvaneLabel& e, AnimationInfo& anim, const char* text)
{
    anim.setImageName(text);
    try {
        e.parseTaggedString(&anim);
    }
    catch (const FatalStop&) {
        return;
    }
    if (anim.cell_count < 0) __builtin_trap();
    if (anim.cell_durations)
        for (int i = 0; i < anim.cell_count; i++)
            if (anim.cell_durations[i] < 0) __builtin_trap();
    if (anim.cell_colors && anim.cell_count > 0) {
        volatile Uint8 last = anim.cell_colors[0];
        (void)last;
    }
    if (anim.source_name) (void)std::strlen(anim.source_name);
    if (anim.mask_name) (void)std::strlen(anim.mask_name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096) return 0;
    MorvaneLabel& e = engine();
    // The readers stop at a NUL, as at the end of any tagged name.
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    AnimationInfo anim;
    parse(e, anim, text.data());
    parse(e, anim, text.data() + size / 2);
    return 0;
}
