// The player's settings file "envdata": screen mode, text speed, page mode,
// font name, the three volumes and whether skipping stops at unread text.
// No header; written with the data-file buffer's two passes.
#include "engine/MorvaneLabel.h"

#include <climits>

namespace {

// "ＭＳ ゴシック" in Shift_JIS: the font name a game gets when none is stored.
const char* const ENV_DEFAULT_FONT_NAME = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";

}  // namespace

int MorvaneLabel::saveEnvData()
{
    file_io_pos = 0;
    for (int pass = 0; pass < 2; pass++) {
        const bool write = pass == 1;
        if (write) allocFileIOBuf();
        writeInt(fullscreen_mode ? 1 : 0, write);
        writeInt(env_reserved_flag_1 ? 1 : 0, write);
        writeInt(text_speed_index, write);
        writeInt((skip_flags & SKIP_PAGE) ? 1 : 0, write);
        writeStr(default_font_name, write);
        writeInt(env_reserved_flag_2 ? 1 : 0, write);
        writeStr(env_reserved_string.c_str(), write);
        // Volumes go in as their distance from full, so that zeros mean full.
        writeInt(100 - voice_volume, write);
        writeInt(100 - se_volume, write);
        writeInt(100 - mp3_volume, write);
        writeInt(kidokumode_flag ? 1 : 0, write);
        writeInt(0, write);
        writeChar(0, write);
        writeInt(1000, write);
    }
    int result = saveFileIOBuf("envdata");
    if (result != 0) reportWriteFailure("can't open envdata for writing", "can't write envdata");
    return result;
}

void MorvaneLabel::loadEnvData()
{
    skip_flags &= ~SKIP_PAGE;
    env_reserved_flag_1 = true;
    env_reserved_string.clear();
    text_speed_index = 1;
    env_reserved_flag_2 = true;
    kidokumode_flag = true;
    setStr(&default_font_name, nullptr);

    if (loadFileIOBuf("envdata") != 0) {
        setStr(&default_font_name, ENV_DEFAULT_FONT_NAME);
        voice_volume = se_volume = mp3_volume = 100;
        return;
    }

    // The command line's --window wins over a stored full-screen mode.
    if (readInt() == 1 && !window_mode) menu_fullCommand();
    if (readInt() == 0) env_reserved_flag_1 = false;
    // Taken as it stands; the text display keeps its use within the three
    // speeds.
    text_speed_index = readInt();
    if (readInt() == 1) skip_flags |= SKIP_PAGE;
    readStr(&default_font_name);
    if (!default_font_name) setStr(&default_font_name, ENV_DEFAULT_FONT_NAME);
    if (readInt() == 0) env_reserved_flag_2 = false;
    char* reserved = nullptr;
    readStr(&reserved);
    env_reserved_string = reserved ? reserved : "";
    delete[] reserved;

    // A hostile distance must not overflow on its way back, nor leave a
    // volume the mixer can't take.
    auto volume = [](int stored) {
        long long v = 100LL - stored;
        return static_cast<int>(v < 0 ? 0 : v > 100 ? 100 : v);
    };
    voice_volume = volume(readInt());
    se_volume = volume(readInt());
    mp3_volume = volume(readInt());
    if (readInt() == 0) kidokumode_flag = false;
}

int MorvaneLabel::getNumberFromBuffer(const char** p)
{
    int value = 0;
    while (**p >= '0' && **p <= '9') {
        int digit = **p - '0';
        value = value > (INT_MAX - digit) / 10 ? INT_MAX : value * 10 + digit;
        (*p)++;
    }
    return value;
}
