// A busy scene for save tests and benchmarks: sprites of both layers (text
// sprites among them), bars, drawn numbers, ruby, the loop BGM, a stack of
// calls and loops, and a text log of 100 pages, set on an engine that runs
// the busy game's script up to its click.
#pragma once

#include <string>

class MorvaneLabel;

namespace gametest {

class GameDir;

// The script and the picture the scene uses.
const char* busyScript();
void writeBusyGame(const GameDir& game);
// The engine stands at the script's click (opened over a busy game);
// everything a save holds is set to something other than its default.
void buildBusyScene(MorvaneLabel& e);

}  // namespace gametest
