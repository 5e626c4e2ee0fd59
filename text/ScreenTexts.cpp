/*
 * Holds the two constant tables of screen texts, Japanese and English, and finds one by its short
 * name. Both tables fill the fields of ScreenTexts by position, so a new field needs an entry at
 * the same place in each. The accessors hand out the tables themselves, which last as long as the
 * program, so select() can simply keep an address.
 */
#include "text/ScreenTexts.h"

namespace {

// Folds only a to lower case, so b must already be lower case: "EN" matches "en".
bool sameName(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        char x = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
        if (x != *b) return false;
    }
    // Equal only when both end together: "eng" against "en" stops at 'g' and fails.
    return *a == *b;
}

// Shift_JIS bytes: the engine's screens are drawn from these.
const ScreenTexts JAPANESE_TEXTS = {
    ScreenTexts::JAPANESE,
    false,
    "\x81\x83\x83\x5a\x81\x5b\x83\x75\x81\x84",  // <Save>
    "\x81\x83\x83\x8d\x81\x5b\x83\x68\x81\x84",  // <Load>
    "\x82\xb5\x82\xa8\x82\xe8",                  // bookmark
    "%s%s\x82\xc9\x83\x5a\x81\x5b\x83\x75\x82\xb5\x82\xdc\x82\xb7\x81\x42\x82\xe6\x82\xeb\x82\xb5\x82\xa2\x82\xc5"
    "\x82\xb7\x82\xa9\x81\x48",
    "%s%s\x82\xf0\x83\x8d\x81\x5b\x83\x68\x82\xb5\x82\xdc\x82\xb7\x81\x42\x82\xe6\x82\xeb\x82\xb5\x82\xa2\x82\xc5"
    "\x82\xb7\x82\xa9\x81\x48",
    "\x83\x8a\x83\x5a\x83\x62\x83\x67\x82\xb5\x82\xdc\x82\xb7\x81\x42\x82\xe6\x82\xeb\x82\xb5\x82\xa2\x82\xc5\x82"
    "\xb7\x82\xa9\x81\x48",
    "\x8f\x49\x97\xb9\x82\xb5\x82\xdc\x82\xb7\x81\x42\x82\xe6\x82\xeb\x82\xb5\x82\xa2\x82\xc5\x82\xb7\x82\xa9\x81"
    "\x48",
    "\x82\xcd\x82\xa2",
    "\x82\xa2\x82\xa2\x82\xa6",
    "%s%s\x81\x40%s\x8c\x8e%s\x93\xfa%s\x8e\x9e%s\x95\xaa",
    "%s%s\x81\x40\x81\x7c\x81\x7c\x81\x7c\x81\x7c\x81\x7c\x81\x7c\x81\x7c\x81\x7c\x81\x7c\x81\x7c\x81\x7c\x81\x7c",
    // "could not save", "click to go back"
    "\x83\x5a\x81\x5b\x83\x75\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd",
    "\x83\x4e\x83\x8a\x83\x62\x83\x4e\x82\xc5\x96\xdf\x82\xe8\x82\xdc\x82\xb7",
};

// The formats must take the same strings in the same order as the Japanese ones, such as six for
// slot_date.
const ScreenTexts ENGLISH_TEXTS = {
    ScreenTexts::ENGLISH,
    true,
    "<Save>",
    "<Load>",
    "Slot",
    "Save to %s %s?",
    "Load %s %s?",
    "Restart the game?",
    "Quit the game?",
    "Yes",
    "No",
    "%s %s  %s/%s %s:%s",
    "%s %s  ------------",
    "Could not save.",
    "Click to go back.",
};

}  // namespace

const ScreenTexts* ScreenTexts::current_texts = nullptr;

const ScreenTexts& ScreenTexts::japanese() { return JAPANESE_TEXTS; }
const ScreenTexts& ScreenTexts::english() { return ENGLISH_TEXTS; }

const ScreenTexts* ScreenTexts::byName(const char* name)
{
    if (!name) return nullptr;
    if (sameName(name, "ja")) return &JAPANESE_TEXTS;
    if (sameName(name, "en")) return &ENGLISH_TEXTS;
    return nullptr;
}
