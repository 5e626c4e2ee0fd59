/*
 * Answers what a lint walk asks about a command from constant tables: the kind of each argument,
 * where the command may stand, and whether the next line can follow it. Each question is a linear
 * search by exact name. For arguments, findArguments gives the row and kindAt is then asked once
 * per argument position. The tables are independent, so one name may stand in several, as select
 * does in three. Nothing is modified, so calls may come in any order.
 */
#include "engine/LintCommandTable.h"

#include <cstring>

namespace lint {

namespace {

// Effects take `effect[, duration[, mask image]]` behind the command's own
// arguments, so a display command ends in "--P".
const CommandArguments ARGUMENTS[] = {
    {"goto", "L", "", false},
    {"gosub", "L", "", false},
    {"return", "L", "", false},
    {"break", "L", "", false},
    {"trap", "L", "", false},
    {"lr_trap", "L", "", false},
    {"textgosub", "L", "", false},
    {"pretextgosub", "L", "", false},
    {"loadgosub", "L", "", false},
    {"select", "", "-L", true},
    {"selgosub", "", "-L", true},
    {"csel", "", "-L", true},
    {"selnum", "", "-", true},
    {"tablegoto", "-", "L", false},

    {"bg", "B--P", "", false},
    {"ld", "-T--P", "", false},
    {"cl", "---P", "", false},
    {"print", "--P", "", false},
    {"effect", "---P", "", false},
    {"windoweffect", "--P", "", false},
    {"lsp", "-T", "", false},
    {"lsph", "-T", "", false},
    {"lsp2", "-T", "", false},
    {"lsph2", "-T", "", false},
    {"btndef", "T", "", false},
    {"setcursor", "-T", "", false},
    {"abssetcursor", "-T", "", false},
    {"lookbackbutton", "TTTT", "", false},

    {"wave", "S", "", false},
    {"waveloop", "S", "", false},
    {"dwave", "-S", "", false},
    {"dwaveloop", "-S", "", false},
    {"dwaveload", "-S", "", false},
    {"bgm", "S", "", false},
    {"bgmonce", "S", "", false},
    {"mp3", "S", "", false},
    {"mp3loop", "S", "", false},
    {"mp3save", "S", "", false},
    {"loopbgm", "SS", "", false},
    {"play", "S", "", false},
    {"playonce", "S", "", false},
    {"clickvoice", "SS", "", false},
    {"selectvoice", "SSS", "", false},
    {"menuselectvoice", "SSSSSSS", "", false},
};

const char* const DEFINE_ONLY[] = {
    "clickvoice", "defaultfont", "defaultspeed", "dim",        "effect",       "effectblank",  "effectcut",
    "filelog",    "globalon",    "intlimit",     "labellog",   "linepage",     "linepage2",    "lookbacksp",
    "maxkaisoupage", "menuselectvoice", "mode_ext", "automode", "mode_saya",   "nsadir",       "numalias",
    "pagetag",    "roff",        "selectvoice",  "shadedistance", "soundpressplgin", "spi",    "stralias",
    "transmode",  "underline",   "useescspc",    "usewheel",   "windowback",   "windowchip",   "zenkakko",
    "textgosub",  "pretextgosub", "loadgosub",
};

// No name stands both here and in DEFINE_ONLY; a name in neither list gets false from both
// queries.
const char* const GAME_ONLY[] = {
    "click",     "btnwait",  "btnwait2", "textbtnwait", "selectbtnwait", "select", "selgosub",
    "selnum",    "csel",      "savegame", "savegame2", "loadgame",
};

// gosub and selgosub are absent, so endsFlow gives false for them.
const char* const FLOW_ENDS[] = {
    "goto", "return", "end", "reset", "definereset", "game", "select", "csel", "tablegoto", "jumpb",
};

// Taking the array by reference lets N follow the list's length, so adding a name needs no count
// or end marker.
template <size_t N>
bool listed(const char* const (&list)[N], const char* name)
{
    for (const char* entry : list)
        if (std::strcmp(entry, name) == 0) return true;
    return false;
}

}  // namespace

// Positions count from 0 and must not be negative. For select (fixed empty, repeated "-L"), index
// 3 gives 3 % 2 = 1, a label; for bg ("B--P"), index 4 lies past both strings and gives ANY.
ArgumentKind CommandArguments::kindAt(int index) const
{
    const int n = static_cast<int>(std::strlen(fixed));
    if (index < n) return static_cast<ArgumentKind>(fixed[index]);
    const int m = static_cast<int>(std::strlen(repeated));
    // Also keeps the modulo below from dividing by zero.
    if (m == 0) return ANY;
    return static_cast<ArgumentKind>(repeated[(index - n) % m]);
}

// The result points into the constant table: it stays valid for the whole run and must not be
// freed.
const CommandArguments* findArguments(const char* name)
{
    for (const CommandArguments& row : ARGUMENTS)
        if (std::strcmp(row.name, name) == 0) return &row;
    return nullptr;
}

bool isDefineOnly(const char* name) { return listed(DEFINE_ONLY, name); }
bool isGameOnly(const char* name) { return listed(GAME_ONLY, name); }
bool endsFlow(const char* name) { return listed(FLOW_ENDS, name); }

}  // namespace lint
