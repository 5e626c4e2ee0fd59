// The entry point's pieces: banner, usage and version texts, the options,
// and handing over to the engine. main() and the game-test harness share
// them so that both start the engine the same way.
#pragma once

class MorvaneLabel;

void printBanner();
[[noreturn]] void optionHelp();
[[noreturn]] void optionVersion();

// The default archive directory from the executable's path, the two
// settings that are always on, then the options from argv[1] on. May end
// the process (help, version, a word without a dash).
void readCommandLine(MorvaneLabel& engine, int argc, char** argv);

// init() and then the event loop; never returns.
[[noreturn]] void runEngine(MorvaneLabel& engine);
