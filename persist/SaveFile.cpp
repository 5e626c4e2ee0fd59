// Save slots: the in-memory snapshot taken at each save point, its trip to
// "save%d.dat" (and the headerless copy in "sav\"), loading by version, and
// the slot dates the save and load screens show.
#include "engine/MorvaneLabel.h"

#include "persist/Snapshot.h"
#include "platform/FilePath.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

const char SAVE_MAGIC[3] = {'M', 'R', 'V'};

std::string slotFileName(int no)
{
    char name[32];
    std::snprintf(name, sizeof(name), "save%d.dat", no);
    return name;
}

}  // namespace

void MorvaneLabel::saveMagicNumber(bool write)
{
    for (char c : SAVE_MAGIC) writeChar(c, write);
    writeChar(SAVE_MAJOR_VERSION, write);
    writeChar(SAVE_MINOR_VERSION, write);
}

int MorvaneLabel::saveSaveFile(int no, const char* description)
{
    if (no < 0 || (saveon_flag && save_point_pending)) {
        Snapshot snap;
        captureSnapshot(snap);
        file_io_pos = 0;
        saveMagicNumber(false);
        writeSnapshot(snap, false);
        allocFileIOBuf();
        saveMagicNumber(true);
        writeSnapshot(snap, true);

        delete[] save_data_buf;
        save_data_len = file_io_pos;
        save_data_buf = new unsigned char[static_cast<size_t>(save_data_len)];
        std::memcpy(save_data_buf, file_io_buf, static_cast<size_t>(save_data_len));
        if (no < 0) return 0;
    }

    saveAll();

    // Without any snapshot (none taken since start) there is nothing a
    // slot could be restored from; an empty file would only lie about it.
    std::string name = slotFileName(no);
    if (!save_data_buf || save_data_len <= SAVE_HEADER_LENGTH) {
        std::fprintf(stderr, "can't open save file %s for writing\n", name.c_str());
        return -1;
    }
    file_io_pos = save_data_len;
    allocFileIOBuf();
    std::memcpy(file_io_buf, save_data_buf, static_cast<size_t>(save_data_len));
    file_io_pos = save_data_len;
    if (saveFileIOBuf(name.c_str(), 0, description) != 0) {
        reportWriteFailure(("can't open save file " + name + " for writing").c_str(),
                           ("can't write save file " + name).c_str());
        return -1;
    }

    char copy_name[40];
    std::snprintf(copy_name, sizeof(copy_name), "sav%csave%d.dat", '\\', no);
    if (saveFileIOBuf(copy_name, SAVE_HEADER_LENGTH, description) != 0)
        std::fprintf(stderr, "can't open save file %s for writing (not an error)\n", copy_name);
    return 0;
}

int MorvaneLabel::loadSaveFile(int no)
{
    std::string name = slotFileName(no);
    if (loadFileIOBuf(name.c_str()) != 0) {
        std::fprintf(stderr, "can't open save file %s\n", name.c_str());
        return -1;
    }

    if (file_io_data_len >= SAVE_HEADER_LENGTH && std::memcmp(file_io_buf, SAVE_MAGIC, 3) == 0) {
        file_io_pos = 3;
        int major = static_cast<unsigned char>(readChar());
        int minor = static_cast<unsigned char>(readChar());
        int version = major * 100 + minor;
        std::printf("Save file version is %d.%d\n", version / 100, version % 100);
        if (version > SAVE_MAJOR_VERSION * 100 + SAVE_MINOR_VERSION) {
            std::fprintf(stderr, "Save file is newer than %d.%d, please use the latest Morvane.\n",
                         SAVE_MAJOR_VERSION, SAVE_MINOR_VERSION);
            return -1;
        }
        if (version >= 200) return loadSaveFile2(version);
        return loadSaveFile1(version);
    }

    // The copy in "sav\" has no header; it is told from an old file by
    // what a 2.06 snapshot begins with when the text colour is white.
    file_io_pos = 0;
    int head[8];
    for (int& v : head) v = readInt();
    file_io_pos = 0;
    if (head[0] == 1 && head[3] == 0 && head[5] == 255 && head[6] == 255 && head[7] == 255) {
        std::printf("Save file version is unknown\n");
        return loadSaveFile2(SAVE_MAJOR_VERSION * 100 + SAVE_MINOR_VERSION);
    }
    std::printf("Save file version is %d.%d\n", 0, 0);
    return loadSaveFile1(0);
}

void MorvaneLabel::searchSaveFile(SaveFileInfo& info, int no)
{
    ScriptHandler::getStringFromInteger(info.no_text, no, num_save_file >= 10 ? 2 : 1);

    std::string path = script_handler.save_folder.readPath(archive_path, slotFileName(no).c_str());
    std::tm when{};
    // A save may have been copied in by hand since the menu was last shown.
    if (!platform::fileExists(path.c_str(), platform::Freshness::Now) ||
        !platform::fileModificationTime(path.c_str(), &when, platform::Freshness::Now)) {
        info.exists = false;
        return;
    }
    info.month = when.tm_mon + 1;
    info.day = when.tm_mday;
    info.hour = when.tm_hour;
    info.minute = when.tm_min;
    ScriptHandler::getStringFromInteger(info.month_text, info.month, 2);
    ScriptHandler::getStringFromInteger(info.day_text, info.day, 2);
    ScriptHandler::getStringFromInteger(info.hour_text, info.hour, 2);
    ScriptHandler::getStringFromInteger(info.minute_text, info.minute, 2, true);
    info.exists = true;
}
