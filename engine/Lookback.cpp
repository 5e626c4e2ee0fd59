// The lookback: paging back through the text already read, with two arrow
// buttons (images or the lookback_sp sprites) on the text window, and the
// commands that set its images and empty the text log.
#include "engine/MorvaneLabel.h"

#include "text/TextPage.h"

namespace {

// The four lookback images, in the order lookbackbutton gives them.
enum { UP_ON = 0, UP_OFF = 1, DOWN_ON = 2, DOWN_OFF = 3 };

}  // namespace

// Only the visible flag is cleared, so the sprites keep their images. An entry of lookback_sp
// outside 0 to 999 stands for no sprite and is passed over.
void MorvaneLabel::hideLookbackSprites()
{
    for (int no : lookback_sp)
        if (no >= 0 && no < MAX_SPRITE_NUM) sprites[no].visible = false;
}

// Runs once to open the lookback and again for each button result. The WAIT_BUTTON bit tells the
// two apart: without it the call steps back one page and starts waiting, with it the call acts on
// button_result.
void MorvaneLabel::executeSystemLookback()
{
    if (!current_page) {
        // No page ring before `game`: nothing was read yet.
        hideLookbackSprites();
        leaveSystemCall(true);
        return;
    }

    if (wait_mode & WAIT_BUTTON) {
        int result = button_result;
        // Zero means no choice yet, so the page stays up and the wait goes on.
        if (result == 0) return;
        // A step back from the oldest page is ignored rather than closing the lookback.
        if (result == -2 && current_page == oldest_page) return;
        // -1 and anything below -3 close from any page, while -3 closes only on the last page
        // before lookback_end_page. Elsewhere -3 falls through and pages forward, as button 2
        // does.
        bool close = result == -1 || result < -3 || (result == -3 && current_page->next == lookback_end_page);
        if (close) {
            wait_mode = 0;
            deleteButtonLink();
            hideLookbackSprites();
            leaveSystemCall(true);
            return;
        }
        if (result == -2 || result == 1)
            current_page = current_page->previous;
        else
            current_page = current_page->next;
        showLookbackPage();
        return;
    }

    current_page = current_page->previous;
    if (!current_page || current_page->length == 0) {
        hideLookbackSprites();
        leaveSystemCall(true);
        return;
    }
    pending_system_call = SYSTEM_LOOKBACK;
    wait_mode = WAIT_BUTTON;
    showLookbackPage();
}

void MorvaneLabel::showLookbackPage()
{
    // The arrows depend on which neighbours current_page has, so they are rebuilt for each page
    // shown, and the hover state is refreshed against the new buttons.
    setupLookbackButton();
    refreshMouseOverButton();

    unsigned char color[3];
    for (int i = 0; i < 3; i++) {
        // sentence_font carries lookback_color only while restoreTextBuffer runs. The saved colour
        // goes back afterwards, or later text would take the lookback's colour.
        color[i] = sentence_font.color[i];
        sentence_font.color[i] = lookback_color[i];
    }
    restoreTextBuffer();
    for (int i = 0; i < 3; i++) sentence_font.color[i] = color[i];

    dirty_rect.fill(screen_width, screen_height);
    flush(refreshMode(), nullptr, true, false);
}

void MorvaneLabel::setupLookbackButton()
{
    deleteButtonLink();
    // Must come before the layout below, which reads the width and height of the images.
    loadPendingLookbackImages();
    const SDL_Rect r = window_background.rect;

    auto sprite = [this](int which) -> AnimationInfo* {
        // Index 0 is the up arrow and 1 the down arrow. A null result selects the lookback_info
        // images instead.
        int no = lookback_sp[which];
        return (no >= 0 && no < MAX_SPRITE_NUM) ? &sprites[no] : nullptr;
    };

    // Up: back to older pages.
    if (current_page->previous->length == 0 || current_page == oldest_page) {
        if (AnimationInfo* up = sprite(0)) up->visible = false;
    }
    else {
        auto* button = new ButtonLink();
        button->no = 1;
        // The click area is the top third of the window, not just the arrow: with r.h 480 it is
        // 160 high, and the down area starts at 320, leaving the middle third to neither.
        button->select_rect = {r.x, r.y, r.w, static_cast<Uint16>(r.h / 3)};
        if (AnimationInfo* up = sprite(0)) {
            up->visible = true;
            button->button_type = ButtonLink::SPRITE_BUTTON;
            button->sprite_no = lookback_sp[0];
            button->image_rect = up->rect;
        }
        else {
            button->button_type = ButtonLink::LOOKBACK_BUTTON;
            button->show_flag = 2;
            button->anim[0] = &lookback_info[UP_ON];
            button->anim[1] = &lookback_info[UP_OFF];
            int w = lookback_info[UP_ON].rect.w, h = lookback_info[UP_ON].rect.h;
            // Flush with the right edge: r.x 0, r.w 640 and an image 20 wide give 620.
            Sint16 x = static_cast<Sint16>(r.x + r.w - w);
            button->image_rect = {x, r.y, static_cast<Uint16>(w), static_cast<Uint16>(h)};
            // Both states share one position, taken from the UP_ON size, so the arrow doesn't jump
            // when they swap.
            for (int i : {UP_ON, UP_OFF}) {
                lookback_info[i].rect.x = x;
                lookback_info[i].rect.y = r.y;
            }
        }
        button_list.insert(button);
    }

    // Down: on towards the page being read.
    if (current_page->next == lookback_end_page) {
        if (AnimationInfo* down = sprite(1)) down->visible = false;
    }
    else {
        auto* button = new ButtonLink();
        button->no = 2;
        button->select_rect = {r.x, static_cast<Sint16>(r.y + r.h * 2 / 3), r.w, static_cast<Uint16>(r.h / 3)};
        if (AnimationInfo* down = sprite(1)) {
            down->visible = true;
            button->button_type = ButtonLink::SPRITE_BUTTON;
            button->sprite_no = lookback_sp[1];
            button->image_rect = down->rect;
        }
        else {
            button->button_type = ButtonLink::LOOKBACK_BUTTON;
            button->show_flag = 2;
            button->anim[0] = &lookback_info[DOWN_ON];
            button->anim[1] = &lookback_info[DOWN_OFF];
            int w = lookback_info[DOWN_ON].rect.w, h = lookback_info[DOWN_ON].rect.h;
            Sint16 x = static_cast<Sint16>(r.x + r.w - w);
            // The down arrow sits in the bottom right corner: r.y 0, r.h 480 and a height of 20
            // give 460.
            Sint16 y = static_cast<Sint16>(r.y + r.h - h);
            button->image_rect = {x, y, static_cast<Uint16>(w), static_cast<Uint16>(h)};
            for (int i : {DOWN_ON, DOWN_OFF}) {
                lookback_info[i].rect.x = x;
                lookback_info[i].rect.y = y;
            }
        }
        button_list.insert(button);
    }
}

void MorvaneLabel::setupDefaultLookbackImages()
{
    static const char* const defaults[LOOKBACK_IMAGE_NUM] = {"uoncur.bmp", "uoffcur.bmp", "doncur.bmp", "doffcur.bmp"};
    for (int i = 0; i < LOOKBACK_IMAGE_NUM; i++) {
        AnimationInfo& image = lookback_info[i];
        // lookbackbutton in the define section has the last word.
        if (image.tagged_name) continue;
        image.setImageName(defaults[i]);
        parseTaggedString(&image);
        // Most games ship none of these files; they are looked for when a
        // lookback first shows its arrows, not at every start.
        lookback_images_pending = true;
    }
}

void MorvaneLabel::loadPendingLookbackImages()
{
    if (!lookback_images_pending) return;
    // Cleared before loading, so a missing file is tried once and not again on every page turned.
    lookback_images_pending = false;
    for (AnimationInfo& image : lookback_info)
        if (image.tagged_name && !image.image) setupAnimationInfo(&image);
}

// Reads four names in the order of the enum above and loads them at once, unlike the defaults,
// which wait for the first lookback.
int MorvaneLabel::lookbackbuttonCommand()
{
    ScriptHandler& h = script_handler;
    for (AnimationInfo& image : lookback_info) {
        image.setImageName(h.readStr());
        parseTaggedString(&image);
        setupAnimationInfo(&image);
    }
    return RESULT_CONTINUE;
}

int MorvaneLabel::lookbackflushCommand()
{
    if (!current_page) return RESULT_CONTINUE;
    // Walks the ring once from the page after the current one, emptying the others. The null test
    // also ends the walk if the pages are not linked into a ring.
    for (TextPage* page = current_page->next; page && page != current_page; page = page->next) page->length = 0;
    clearCurrentPage();
    // With the current page as the oldest, paging back has nowhere to go until more text is read.
    oldest_page = current_page;
    return RESULT_CONTINUE;
}
