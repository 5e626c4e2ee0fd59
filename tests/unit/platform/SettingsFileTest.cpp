// The settings file parser: sections, values, and every line it cannot read
// reported with its number while the rest is kept.
#include "platform/SettingsFile.h"
#include "tests/support/TempFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

std::string entries(const platform::SettingsFile& f, const std::string& section)
{
    std::string s;
    for (const platform::SettingsEntry& e : f.section(section))
        s += e.key + "=" + e.value + "@" + std::to_string(e.line) + ";";
    return s;
}

std::string problemLines(const platform::SettingsFile& f)
{
    std::string s;
    for (const platform::SettingsProblem& p : f.problems()) s += std::to_string(p.line) + ";";
    return s;
}

}  // namespace

TEST(SettingsFile, SectionsValuesAndProblems)
{
    struct Case {
        std::string text;
        const char* section;
        const char* expected;
        const char* problem_lines;
    };
    const Case cases[] = {
        {"[default]\nscale = 3\nfont=/a b/c.ttf\n", "default", "scale=3@2;font=/a b/c.ttf@3;", ""},
        // Comments, blank lines, CR LF line ends, blanks around everything.
        {"# note\n\n ; other\r\n  [ default ]  \r\n\tfullscreen =  true \r\n", "default", "fullscreen=true@5;", ""},
        // Quotes keep blanks at the ends of a value.
        {"[g]\nfont = \" x.ttf \"\n", "g", "font= x.ttf @2;", ""},
        // A value may hold '=' and '#'.
        {"[g]\nregistry = a=b#c\n", "g", "registry=a=b#c@2;", ""},
        // A section seen twice gives both parts; other sections stay apart.
        {"[g]\na = 1\n[h]\nb = 2\n[g]\nc = 3\n", "g", "a=1@2;c=3@6;", ""},
        {"[g]\na = 1\n", "G", "", ""},
        // Lines that cannot be read are reported and skipped.
        {"[default]\njust words\nedit = true\n", "default", "edit=true@3;", "2;"},
        {"scale = 2\n[default]\n", "default", "", "1;"},
        {"[default\n[]\n[default]\n = 3\nsp ace = 1\nok = 1", "default", "ok=1@6;", "1;2;4;5;"},
        {"[default]\nx = 1\0\ny = 2\n"s, "default", "y=2@3;", "2;"},
        {"", "default", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        platform::SettingsFile f;
        f.parse(c.text);
        EXPECT_EQ(entries(f, c.section), c.expected);
        EXPECT_EQ(problemLines(f), c.problem_lines);
    }
}

TEST(SettingsFile, Booleans)
{
    const struct {
        const char* text;
        bool value, ok;
    } cases[] = {{"true", true, true}, {"Yes", true, true}, {"ON", true, true}, {"1", true, true},
                 {"false", false, true}, {"no", false, true}, {"Off", false, true}, {"0", false, true},
                 {"", false, false}, {"2", false, false}, {"truee", false, false}};
    for (const auto& c : cases) {
        bool ok = !c.ok;
        EXPECT_EQ(platform::parseSettingsBool(c.text, &ok), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
}

TEST(SettingsFile, PlaceFollowsXdgConfigHomeThenHome)
{
    gametest::ScopedEnv home("HOME", "/home/player");
    {
        gametest::ScopedEnv config("XDG_CONFIG_HOME", "/etc/xdg-player");
        EXPECT_EQ(platform::settingsFilePath(), "/etc/xdg-player/morvane/morvane.ini");
    }
    // Relative, empty and missing values are not used.
    for (const char* value : {"relative", "", static_cast<const char*>(nullptr)}) {
        gametest::ScopedEnv config("XDG_CONFIG_HOME", value);
        EXPECT_EQ(platform::settingsFilePath(), "/home/player/.config/morvane/morvane.ini");
    }
    gametest::ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    gametest::ScopedEnv no_home("HOME", nullptr);
    EXPECT_EQ(platform::settingsFilePath(), "");
}

TEST(SettingsFile, MissingFileAndNotAFile)
{
    platform::SettingsFile f;
    EXPECT_FALSE(f.load("/dev/null/none.ini"));
    EXPECT_TRUE(f.problems().empty());
    // A directory in the file's place is reported once, as a whole.
    ASSERT_TRUE(f.load("/tmp"));
    ASSERT_EQ(f.problems().size(), 1u);
    EXPECT_EQ(f.problems()[0].line, 0);
}
