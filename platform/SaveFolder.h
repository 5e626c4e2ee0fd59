// Where the engine's own files go: save slots, gloval.sav, kidoku.dat, the
// logs, envdata, screenshots, tmp.mid.
//
// By default that is the game directory. When the game directory cannot be
// written (a game installed system-wide), or when the player names a folder
// (--save-dir), they go to a folder of the player's instead, by default
// $XDG_DATA_HOME/morvane/<name>-<hash of the game's absolute path>. Reading
// looks there first and then in the game directory, so the saves a game
// brought with it still load.
#pragma once

#include <string>

namespace platform {

class SaveFolder {
public:
    // Decides where files go for the game directory `game_dir` (the
    // engine's spelling, ending in '\'). `chosen` is the folder the player
    // named (a host path) or empty. Makes the folder when it is needed.
    // Returns the line to tell the player: empty when files stay in the
    // game directory.
    std::string choose(const std::string& game_dir, const std::string& chosen);

    // Files go elsewhere than the game directory.
    bool separate() const { return !dir_.empty(); }
    // The folder in the engine's spelling ending in '\'; empty when it is
    // the game directory.
    const std::string& directory() const { return dir_; }

    // The engine path to write `name` to.
    std::string writePath(const char* game_dir, const char* name) const;
    // The engine path to read `name` from: the save folder's file when it
    // exists, else the game directory's.
    std::string readPath(const char* game_dir, const char* name) const;

private:
    std::string dir_;
};

// $XDG_DATA_HOME/morvane/<name>-<hash> (~/.local/share when XDG_DATA_HOME
// is unset or relative) for a game directory given as a host path; empty
// when no home is known.
std::string defaultSaveDirectory(const std::string& game_host_dir);

// True when a file can really be created in the directory (a read-only
// mount, missing permissions and a missing directory all say no).
bool directoryWritable(const std::string& host_dir);

// mkdir -p; true when the directory exists afterwards.
bool makeDirectories(const std::string& host_dir);

}  // namespace platform
