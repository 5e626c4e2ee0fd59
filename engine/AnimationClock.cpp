// The animation clock that the timed waits run on: every visible animated
// layer counts down to its next cell, and the engine timer is armed for the
// nearest step.
#include "engine/MorvaneLabel.h"

namespace {

// One layer's step; `minimum` is the running shortest time to the next
// step, -1 while there is none.
void stepLayer(AnimationInfo& anim, int& minimum)
{
    if (anim.time_to_next_cell != 0) {
        if (minimum == -1 || anim.time_to_next_cell < minimum) minimum = anim.time_to_next_cell;
        return;
    }
    int duration = 0;
    if (anim.cell_durations && anim.cell_index >= 0 && anim.cell_index < anim.cell_count)
        duration = anim.cell_durations[anim.cell_index];
    if (minimum == -1 || duration < minimum) minimum = duration;
    // The changed cell is put on the screen here (flushDirect of the
    // layer's rectangle) once compositing joins the engine.
    anim.proceedAnimation();
}

bool running(const AnimationInfo& anim) { return anim.visible && anim.animated; }

}  // namespace

int MorvaneLabel::proceedAnimation()
{
    int minimum = -1;
    for (AnimationInfo& s : standing)
        if (running(s)) stepLayer(s, minimum);
    for (int i = MAX_SPRITE_NUM - 1; i >= 0; i--)
        if (running(sprites[i])) stepLayer(sprites[i], minimum);
    if (!textgosub_label && (click_state == 1 || click_state == 2)) {
        AnimationInfo& cursor = click_cursors[click_state - 1];
        if (running(cursor)) stepLayer(cursor, minimum);
    }
    return minimum == -1 ? 0 : minimum;
}

void MorvaneLabel::resetRemainingTime(int ms)
{
    for (AnimationInfo& s : standing)
        if (running(s)) s.time_to_next_cell -= ms;
    for (int i = 0; i < MAX_SPRITE_NUM; i++)
        if (running(sprites[i])) sprites[i].time_to_next_cell -= ms;
    if (!textgosub_label && (click_state == 1 || click_state == 2)) {
        AnimationInfo& cursor = click_cursors[click_state - 1];
        if (running(cursor)) cursor.time_to_next_cell -= ms;
    }
}

void MorvaneLabel::stopAnimation(int)
{
    if (!(wait_mode & WAIT_TIMER)) return;
    wait_mode &= ~WAIT_TIMER;
    remaining_wait = -1;
    // The click cursor of the click state is erased here (its rectangle
    // flushed without the cursor) once compositing joins the engine.
}
