// Engine command rows of this topic; ended by a row without handler.
#include "engine/MorvaneLabel.h"

const MorvaneLabel::FuncLUT MorvaneLabel::sound_func_lut[] = {
    {"", nullptr},
};
