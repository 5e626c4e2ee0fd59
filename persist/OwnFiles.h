// The files the engine keeps for the player, by name: the ones it rewrites
// through a temporary file (saves, globals, read marks, logs, settings).
#pragma once

namespace persist {

// True for "save%d.dat", "gloval.sav", "kidoku.dat", "NScrllog.dat",
// "NScrflog.dat" and "envdata", in any case.
bool isOwnFile(const char* name);

// A kill between writing a temporary file and renaming it leaves the
// temporary file behind; this removes those of the engine's own files from
// the game folder `archive_path` and its "sav" folder. Returns how many.
int removeStaleTemporaryFiles(const char* archive_path);

}  // namespace persist
