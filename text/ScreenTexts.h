// The engine's own texts on its built-in screens (save and load screens,
// the yes/no questions, the default screen titles and slot word), one table
// per language. Texts that a game sets itself (savename, rmenu, ...) replace
// the defaults and are shown as the game wrote them.
#pragma once

struct ScreenTexts {
    enum Language { JAPANESE, ENGLISH };

    static const ScreenTexts& japanese();
    static const ScreenTexts& english();
    // "ja" or "en" (any case); null for any other name.
    static const ScreenTexts* byName(const char* name);

    // The language of the running engine: Japanese until one is selected.
    static const ScreenTexts& current() { return current_texts ? *current_texts : japanese(); }
    static void select(const ScreenTexts& texts) { current_texts = &texts; }

    Language language;
    // The numbers in the formats below are plain ASCII digits rather than
    // the full-width digit texts of the save-slot search.
    bool plain_digits;

    const char* save_menu_name;  // title of the save screen
    const char* load_menu_name;  // title of the load screen
    const char* save_item_name;  // the word before a slot number
    // printf formats: the slot word and the slot number.
    const char* save_question;
    const char* load_question;
    const char* reset_question;
    const char* end_question;
    const char* yes;
    const char* no;
    // printf formats: slot word, number, month, day, hour, minute.
    const char* slot_date;
    // printf format: slot word, number.
    const char* slot_empty;
    // The notice of a save that failed, and how to leave it.
    const char* save_failed;
    const char* click_to_go_on;

private:
    static const ScreenTexts* current_texts;
};
