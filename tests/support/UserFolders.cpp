// Linked into every test program: the player's own settings file and save
// folder (~/.config/morvane, ~/.local/share/morvane) never reach a test.
// Both point below /dev/null, where nothing can be read or made, not even
// by root; a test that needs them sets its own.
#include <cstdlib>

namespace {

const int isolated = (setenv("XDG_CONFIG_HOME", "/dev/null/morvane-test-config", 1),
                      setenv("XDG_DATA_HOME", "/dev/null/morvane-test-data", 1), 0);

}  // namespace
