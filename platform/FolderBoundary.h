// The game folder (and the folder saves go to) is the boundary of what the
// engine reads and writes: games and save files come from anywhere, and a
// name in a script must not reach the player's other files.
#pragma once

namespace platform {

enum class NameUse { Reading, Writing };

// True when `name`, an engine path relative to its folder ('\' or '/'
// separators, Shift_JIS), stays inside that folder. An absolute name (a
// leading separator or a drive letter) never does. A name to be written may
// hold no ".." component at all; a name to be read may step back with ".."
// only into a folder it has entered ("cg\..\bg.bmp").
bool staysInsideFolder(const char* name, NameUse use);

}  // namespace platform
