// Engine command rows of this topic; ended by a row without handler.
#include "engine/MorvaneLabel.h"

const MorvaneLabel::FuncLUT MorvaneLabel::text_func_lut[] = {
    {"", nullptr},
};
