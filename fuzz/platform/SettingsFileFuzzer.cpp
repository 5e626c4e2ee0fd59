// The settings file parser over any bytes: every entry it keeps lies inside
// the text, and every problem names a line that exists.
#include "platform/SettingsFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    platform::SettingsFile file;
    file.parse(text);
    int lines = 1;
    for (char c : text)
        if (c == '\n') lines++;
    for (const char* name : {"default", "game"}) {
        for (const platform::SettingsEntry& e : file.section(name)) {
            if (e.line < 1 || e.line > lines || e.key.empty() || text.find(e.key) == std::string::npos) std::abort();
            bool ok = false;
            platform::parseSettingsBool(e.value, &ok);
        }
    }
    for (const platform::SettingsProblem& p : file.problems())
        if (p.line < 1 || p.line > lines) std::abort();
    return 0;
}
