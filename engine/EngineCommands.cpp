// The engine's command table, searched after ScriptParser's. Commands not
// listed here are reported as not supported and skipped.
#include "engine/MorvaneLabel.h"

// Both trap and lr_trap lead to trapCommand, which reads the command word again to tell them
// apart: lr_trap sets the trap flags to 3, trap to 1. A row with a null handler closes the table,
// so new commands go above it.
const MorvaneLabel::FuncLUT MorvaneLabel::func_lut[] = {
    {"waittimer", &MorvaneLabel::waittimerCommand},
    {"wait", &MorvaneLabel::waitCommand},
    {"trap", &MorvaneLabel::trapCommand},
    {"skipoff", &MorvaneLabel::skipoffCommand},
    {"resettimer", &MorvaneLabel::resettimerCommand},
    {"reset", &MorvaneLabel::resetCommand},
    {"lr_trap", &MorvaneLabel::trapCommand},
    {"isskip", &MorvaneLabel::isskipCommand},
    {"gettimer", &MorvaneLabel::gettimerCommand},
    {"game", &MorvaneLabel::gameCommand},
    {"end", &MorvaneLabel::endCommand},
    {"delay", &MorvaneLabel::delayCommand},
    {"definereset", &MorvaneLabel::defineresetCommand},
    {"click", &MorvaneLabel::clickCommand},
    {"automode_time", &MorvaneLabel::automode_timeCommand},
    {"autoclick", &MorvaneLabel::autoclickCommand},
    {"", nullptr},
};

// The entries are bare pointers and carry no table lengths, so each table needs its own closing
// row, and the null pointer here closes the list itself.
const MorvaneLabel::FuncLUT* const MorvaneLabel::engine_command_tables[] = {
    func_lut,
    image_func_lut,
    sprite_func_lut,
    text_func_lut,
    input_func_lut,
    sound_func_lut,
    save_func_lut,
    system_func_lut,
    nullptr,
};
