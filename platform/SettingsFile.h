// The player's settings file: $XDG_CONFIG_HOME/morvane/morvane.ini.
//
//   # comment (also ';')
//   [default]
//   scale = 3
//   [higurashi]
//   fullscreen = true
//
// A [default] section and one section per game (the game directory's name),
// each holding long options without their dashes. The parser is our own:
// it is a few dozen lines, reports every line it cannot read with its
// number (and goes on), and adds no library that playing would need.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct SettingsEntry {
    std::string key;
    std::string value;
    int line = 0;
};

struct SettingsProblem {
    int line = 0;  // 0: the file as a whole
    std::string what;
};

class SettingsFile {
public:
    // Reads the text of a settings file. Lines that cannot be read are
    // skipped and listed in problems().
    void parse(const std::string& text);
    // Reads the file; false (and no problem listed) when there is none. A
    // file that is there but cannot be read is one problem of line 0.
    bool load(const std::string& path);

    // The entries of one section in file order; a section that appears
    // twice gives the entries of both.
    std::vector<SettingsEntry> section(const std::string& name) const;
    const std::vector<SettingsProblem>& problems() const { return problems_; }

private:
    struct Section {
        std::string name;
        std::vector<SettingsEntry> entries;
    };
    std::vector<Section> sections_;
    std::vector<SettingsProblem> problems_;
};

// Where the settings file lives: $XDG_CONFIG_HOME/morvane/morvane.ini, or
// ~/.config/morvane/morvane.ini when XDG_CONFIG_HOME is unset, empty or not
// absolute. Empty when neither that nor $HOME is known.
std::string settingsFilePath();

// "true", "yes", "on", "1" give true; "false", "no", "off", "0" false (any
// case). Anything else: false is returned and *ok cleared.
bool parseSettingsBool(const std::string& value, bool* ok);

}  // namespace platform
