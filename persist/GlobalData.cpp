// What the interpreter keeps across runs besides save slots: the global
// variables ("gloval.sav"), the name logs ("NScrllog.dat", "NScrflog.dat")
// and the read marks ("kidoku.dat").
#include "script/ScriptParser.h"

#include "platform/FilePath.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Names in logs are read back up to this length; the rest of a longer name
// is passed over to its closing quote.
const int MAX_LOG_NAME_READ = 99;

const char GLOVAL_FILE[] = "gloval.sav";

}  // namespace

// ---- Global variables ----

bool ScriptParser::saveGlovalDataSub()
{
    if (!globalon_flag) return true;
    const int from = script_handler.global_border;
    const int to = ScriptHandler::VARIABLE_RANGE;
    file_io_pos = 0;
    writeVariables(from, to, false);
    allocFileIOBuf();
    writeVariables(from, to, true);
    if (saveFileIOBuf(GLOVAL_FILE) != 0) {
        reportWriteFailure("can't open gloval.sav for writing", "can't write gloval.sav");
        return false;
    }
    return true;
}

void ScriptParser::saveGlovalData() { saveGlovalDataSub(); }

void ScriptParser::loadGlovalData()
{
    int result = loadFileIOBuf(GLOVAL_FILE);
    if (result == -1) result = loadFileIOBuf("global.sav");
    // A short file still gives the variables it holds; the rest stay empty.
    if (result == -1) return;
    readVariables(script_handler.global_border, ScriptHandler::VARIABLE_RANGE);
}

// ---- Logs ----

void ScriptParser::readLog(ScriptHandler::LogInfo& log)
{
    script_handler.resetLog(log);
    if (loadFileIOBuf(log.file_name) == -1) return;

    long long count = 0;
    while (file_io_pos < file_io_data_len) {
        char c = readChar();
        if (c == '\n') break;
        count = count * 10 + (c - '0');
        // A count this large is damage; the entries in the file decide.
        if (count > file_io_data_len) count = file_io_data_len;
        if (count < -static_cast<long long>(file_io_data_len)) count = -1;
    }
    if (count < 1) return;

    std::string name;
    for (long long i = 0; i < count && file_io_pos < file_io_data_len; i++) {
        readChar();  // the opening quote
        name.clear();
        bool closed = false;
        while (file_io_pos < file_io_data_len) {
            char c = readChar();
            // A name byte 0xA6 (the trail byte of many Shift_JIS characters)
            // is stored as a quote too. A quote that closes a name is followed
            // by the next entry's opening quote or by the end of the file;
            // any other is part of the name.
            if (c == '"' && (file_io_pos >= file_io_data_len || file_io_buf[file_io_pos] == '"')) {
                closed = true;
                break;
            }
            if (name.size() < static_cast<size_t>(MAX_LOG_NAME_READ))
                name += static_cast<char>(static_cast<unsigned char>(c) ^ ScriptHandler::SCRIPT_XOR);
        }
        // A name cut off by the end of the file is not a name that was logged.
        if (!closed) break;
        script_handler.findAndAddLog(log, name.c_str(), true);
    }
}

bool ScriptParser::writeLogSub(ScriptHandler::LogInfo& log)
{
    const std::string count = std::to_string(log.count);
    auto writeAll = [&](bool write) {
        for (char c : count) writeChar(c, write);
        writeChar('\n', write);
        for (ScriptHandler::LogInfo::Entry* e = log.root.next; e; e = e->next) {
            writeChar('"', write);
            for (const char* c = e->name; *c; c++)
                writeChar(static_cast<char>(static_cast<unsigned char>(*c) ^ ScriptHandler::SCRIPT_XOR), write);
            writeChar('"', write);
        }
    };
    file_io_pos = 0;
    writeAll(false);
    allocFileIOBuf();
    writeAll(true);
    if (saveFileIOBuf(log.file_name) != 0) {
        const std::string what = std::string("can't write ") + log.file_name;
        reportWriteFailure(what.c_str(), what.c_str());
        return false;
    }
    return true;
}

void ScriptParser::writeLog(ScriptHandler::LogInfo& log) { writeLogSub(log); }

// ---- Everything at once ----

bool ScriptParser::savePersistentData()
{
    bool failed = false;
    if (globalon_flag && !saveGlovalDataSub()) failed = true;
    if (filelog_flag && !writeLogSub(script_handler.log_info[ScriptHandler::FILE_LOG])) failed = true;
    if (labellog_flag && !writeLogSub(script_handler.log_info[ScriptHandler::LABEL_LOG])) failed = true;
    if (kidoku_save_flag && !script_handler.saveKidokuData()) failed = true;
    return !failed;
}

// ---- Read marks ----

void ScriptHandler::loadKidokuData()
{
    setKidokuskip(true);
    const size_t stored = static_cast<size_t>(script_length / 8);
    kidoku_bits.assign(stored + 1, 0);
    FILE* fp = platform::openFile(save_folder.readPath(handler_archive_path, "kidoku.dat").c_str(), "rb",
                                  platform::Freshness::Now);
    if (!fp) return;
    // A shorter file leaves the remaining marks unread.
    if (std::fread(kidoku_bits.data(), 1, stored, fp) < stored) std::clearerr(fp);
    std::fclose(fp);
}

bool ScriptHandler::saveKidokuData()
{
    const size_t stored = static_cast<size_t>(script_length / 8);
    if (kidoku_bits.size() < stored) return true;
    std::string path = save_folder.writePath(handler_archive_path, "kidoku.dat");
    platform::WriteFailure failure;
    if (!platform::writeFileAtomically(path.c_str(), kidoku_bits.data(), stored, &failure)) {
        std::fprintf(stderr, "can't write kidoku.dat: %s\n", std::strerror(failure.error));
        return false;
    }
    return true;
}
