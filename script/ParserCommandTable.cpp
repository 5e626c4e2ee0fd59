// ScriptParser's command table, in the order in which names are searched.
#include "script/ScriptParser.h"

// Pairs each command word with the ScriptParser method that runs it. The words stand in reverse
// alphabetical order. Both if and notif lead to ifCommand, so the pointer alone does not tell them
// apart. A null handler fills the last row.
const ScriptParser::FuncLUT ScriptParser::func_lut[] = {
    {"textgosub", &ScriptParser::textgosubCommand},
    {"skip", &ScriptParser::skipCommand},
    {"return", &ScriptParser::returnCommand},
    {"pretextgosub", &ScriptParser::pretextgosubCommand},
    {"notif", &ScriptParser::ifCommand},
    {"next", &ScriptParser::nextCommand},
    {"loadgosub", &ScriptParser::loadgosubCommand},
    {"if", &ScriptParser::ifCommand},
    {"goto", &ScriptParser::gotoCommand},
    {"gosub", &ScriptParser::gosubCommand},
    {"getparam", &ScriptParser::getparamCommand},
    {"for", &ScriptParser::forCommand},
    {"defsub", &ScriptParser::defsubCommand},
    {"cmp", &ScriptParser::cmpCommand},
    {"break", &ScriptParser::breakCommand},
    {"", nullptr},
};
