// The lookback: paging back through the text already read, with two arrow
// buttons (images or the lookback_sp sprites) on the text window, and the
// commands that set its images and empty the text log.
#include "engine/MorvaneLabel.h"

void MorvaneLabel::hideLookbackSprites()
{
    for (int no : lookback_sp)
        if (no >= 0 && no < MAX_SPRITE_NUM) sprites[no].visible = false;
}

void MorvaneLabel::executeSystemLookback()
{
    // The pages come from the text display's page ring (current_page,
    // oldest_page, lookback_end_page); until it exists there is no page to
    // go back to, and the lookback closes at once as on an empty page.
    hideLookbackSprites();
    leaveSystemCall(true);
}

void MorvaneLabel::setupLookbackButton()
{
    // The up and down buttons over the thirds of window_background.rect are
    // made here with the button list.
}

void MorvaneLabel::showLookbackPage()
{
    setupLookbackButton();
    dirty_rect.fill(screen_width, screen_height);
}

int MorvaneLabel::lookbackbuttonCommand()
{
    ScriptHandler& h = script_handler;
    for (AnimationInfo& image : lookback_info) {
        image.setImageName(h.readStr());
        // parseTaggedString and setupAnimationInfo here with the image loader.
    }
    return RESULT_CONTINUE;
}

int MorvaneLabel::lookbackflushCommand()
{
    // Every page of the ring but the current one is emptied, then
    // clearCurrentPage() and oldest_page := current_page, here with the page
    // ring of the text display.
    return RESULT_CONTINUE;
}
