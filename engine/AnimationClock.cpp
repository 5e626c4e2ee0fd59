// The animation clock that the timed waits run on: every visible animated
// layer counts down to its next cell, and the engine timer is armed for the
// nearest step.
#include "engine/MorvaneLabel.h"

#include <algorithm>

namespace {

bool running(const AnimationInfo& anim) { return anim.visible && anim.animated; }

}  // namespace

int MorvaneLabel::proceedAnimation()
{
    int minimum = -1;
    for (AnimationInfo& s : standing)
        if (running(s)) minimum = estimateNextDuration(&s, s.rect, minimum);
    for (int i = MAX_SPRITE_NUM - 1; i >= 0; i--)
        if (running(sprites[i])) minimum = estimateNextDuration(&sprites[i], sprites[i].rect, minimum);
    if (!textgosub_label && (click_state == 1 || click_state == 2)) {
        AnimationInfo& cursor = click_cursors[click_state - 1];
        if (running(cursor)) {
            SDL_Rect r = absoluteRect(cursor);
            minimum = estimateNextDuration(&cursor, r, minimum);
        }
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

void MorvaneLabel::countWaitAgainstAnimations(bool ran_out)
{
    // A wait armed as one stretch (no cell change due inside it) has not
    // been counted down from the animations yet: its time counts now, up to
    // the cell changes that have come due. A wait that ran its course counts
    // the time it was armed for, not how late the machine reported it, so
    // that the cells a player sees are those of the script's own timing
    // (and those a replay shows); one cut short by input counts the time to
    // the input.
    if (!wait_uncounted) return;
    wait_uncounted = false;
    const int armed = std::max(0, wait_armed_ms);
    const int elapsed =
        ran_out ? armed : std::clamp(static_cast<int>(event_taken_at - wait_started_at), 0, armed);
    if (elapsed <= 0) return;
    auto count = [elapsed](AnimationInfo& a) {
        if (running(a) && a.time_to_next_cell > 0) a.time_to_next_cell = std::max(0, a.time_to_next_cell - elapsed);
    };
    for (AnimationInfo& s : standing) count(s);
    for (int i = 0; i < MAX_SPRITE_NUM; i++) count(sprites[i]);
    if (!textgosub_label && (click_state == 1 || click_state == 2)) count(click_cursors[click_state - 1]);
}

void MorvaneLabel::stopAnimation(int click)
{
    if (!(wait_mode & WAIT_TIMER)) return;
    countWaitAgainstAnimations(false);
    wait_mode &= ~WAIT_TIMER;
    remaining_wait = -1;
    // Redrawn in the current mode, which leaves the cursor out once the
    // click state no longer shows it.
    if (textgosub_label || (click != 1 && click != 2)) return;
    AnimationInfo& cursor = click_cursors[click - 1];
    if (!cursor.image) return;
    SDL_Rect r = absoluteRect(cursor);
    flushDirect(r, refreshMode());
}
