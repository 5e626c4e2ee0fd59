// Engine command rows of this topic; ended by a row without handler.
#include "engine/MorvaneLabel.h"

const MorvaneLabel::FuncLUT MorvaneLabel::save_func_lut[] = {
    {"savetime", &MorvaneLabel::savetimeCommand},
    {"saveon", &MorvaneLabel::saveonCommand},
    {"saveoff", &MorvaneLabel::saveoffCommand},
    {"savegame2", &MorvaneLabel::savegameCommand},
    {"savegame", &MorvaneLabel::savegameCommand},
    {"savefileexist", &MorvaneLabel::savefileexistCommand},
    {"loadgame", &MorvaneLabel::loadgameCommand},
    {"", nullptr},
};
