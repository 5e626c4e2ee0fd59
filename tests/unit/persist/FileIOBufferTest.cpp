// The data-file buffer: byte layouts, the two passes, bounded readers and
// the trip to and from a file.
#include "../script/ScriptTestSupport.h"

#include <fstream>
#include <iterator>

using scripttest::TempDir;

namespace {

// Binary mode and raw buffer iterators keep each byte as it is, NULs and line ends included. A
// file that can't be opened gives an empty string.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FileIOBuffer : public testing::Test {
protected:
    FileIOBuffer() { parser.setArchivePath(dir.path().c_str()); }

    // The two passes of every file writer over the same sequence.
    template <typename Writers>
    std::string twoPasses(Writers writers, int* counted = nullptr)
    {
        // With false the writers only move file_io_pos, which ends up as the number of bytes
        // needed. allocFileIOBuf() makes room for that many and sets the position back to 0, and
        // the second pass fills the buffer.
        parser.file_io_pos = 0;
        writers(false);
        // The count has to be taken here, before allocFileIOBuf() resets the position.
        if (counted) *counted = parser.file_io_pos;
        parser.allocFileIOBuf();
        writers(true);
        // The length comes from the position, as the buffer itself may be longer than what was
        // written.
        return std::string(reinterpret_cast<char*>(parser.file_io_buf), static_cast<size_t>(parser.file_io_pos));
    }

    // Makes the bytes the buffer's content, as a load of a file would.
    void load(const std::string& bytes)
    {
        dir.write("data.bin", bytes);
        ASSERT_EQ(0, parser.loadFileIOBuf("data.bin"));
    }

    // Declared before the parser, so the folder is destroyed after it.
    TempDir dir;
    ScriptParser parser;
};

}  // namespace

TEST_F(FileIOBuffer, LayoutOfIntegersStringsAndBytes)
{
    int counted = 0;
    std::string bytes = twoPasses(
        [&](bool write) {
            parser.writeInt(-2, write);
            parser.writeInt(0x12345678, write);
            parser.writeStr("ab", write);
            parser.writeStr("", write);
            parser.writeStr(nullptr, write);
            parser.writeChar('z', write);
        },
        &counted);
    // The parts take 4 + 4 + 3 + 1 + 1 + 1 = 14 bytes. An empty string and a null one both become
    // a single NUL. The literal is split before "ab" because those letters would otherwise be read
    // as part of the hex escape.
    EXPECT_EQ(std::string("\xfe\xff\xff\xff\x78\x56\x34\x12" "ab\0\0\0z", 14), bytes);
    EXPECT_EQ(counted, parser.file_io_pos);
}

TEST_F(FileIOBuffer, ReadersTakeBackWhatWasWritten)
{
    // Four bytes of integer, "abc" with its NUL, a lone NUL and an unterminated "x". The length is
    // given because the literal holds NULs.
    load(std::string("\xfe\xff\xff\xff" "abc\0\0" "x", 10));
    // Has to start as null, since readStr() frees what the pointer held before.
    char* text = nullptr;
    EXPECT_EQ(-2, parser.readInt());
    parser.readStr(&text);
    EXPECT_STREQ("abc", text);
    // The empty string reads back as none, and frees what was there.
    parser.readStr(&text);
    EXPECT_EQ(nullptr, text);
    // A string cut off by the end of the data is taken to the end.
    parser.readStr(&text);
    EXPECT_STREQ("x", text);
    EXPECT_EQ(10, parser.file_io_pos);
    // At the end: nothing more, and the position stays.
    parser.readStr(&text);
    EXPECT_EQ(nullptr, text);
    EXPECT_EQ(0, parser.readChar());
    EXPECT_EQ(0, parser.readInt());
    EXPECT_EQ(10, parser.file_io_pos);
}

TEST_F(FileIOBuffer, ShortIntegerReadsNothing)
{
    load("\x01\x02\x03");
    EXPECT_EQ(0, parser.readInt());
    // The failed read does not use up the three bytes, so readChar() still gets the first one.
    EXPECT_EQ(0, parser.file_io_pos);
    EXPECT_EQ(1, parser.readChar());
}

TEST_F(FileIOBuffer, ReadersStopAtTheEndOfTheFileNotOfTheBuffer)
{
    load(std::string(64, '\x11'));
    // The literal ends at its first NUL, so this file is the single byte 5. It goes into a buffer
    // that held 64 bytes of 0x11, and a reader going by the buffer's length could return some of
    // those.
    load("\x05\x00");
    EXPECT_GE(parser.file_io_buf_len, 64);
    EXPECT_EQ(0, parser.readInt());
    EXPECT_EQ(5, parser.readChar());
    EXPECT_EQ(0, parser.readChar());
    EXPECT_EQ(0, parser.readChar());
}

TEST_F(FileIOBuffer, SaveFromAnOffsetAndWithATrailer)
{
    twoPasses([&](bool write) {
        parser.writeInt(7, write);
        parser.writeStr("rest", write);
    });
    // Offset 4 leaves out the integer and starts the file at the string.
    ASSERT_EQ(0, parser.saveFileIOBuf("a.dat", 4));
    EXPECT_EQ(std::string("rest\0", 5), readFile(dir.path() + "/a.dat"));
    ASSERT_EQ(0, parser.saveFileIOBuf("b.dat", 0, "tail"));
    // The trailer follows the data in quotes with a "*" behind it: 9 bytes of data and 7 of
    // trailer make 16.
    EXPECT_EQ(std::string("\x07\0\0\0rest\0\"tail\"*", 16), readFile(dir.path() + "/b.dat"));
}

TEST_F(FileIOBuffer, AWritingPassLongerThanItsCountIsNotSaved)
{
    parser.file_io_pos = 0;
    parser.writeInt(1, false);
    parser.allocFileIOBuf();
    parser.writeInt(1, true);
    parser.writeInt(2, true);  // not counted
    // Four bytes were counted and eight written. The mismatch gives -2, apart from the -1 of a
    // file that can't be written, and no file is created.
    EXPECT_EQ(-2, parser.saveFileIOBuf("c.dat"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/c.dat"));
}

TEST_F(FileIOBuffer, SaveThatCannotBeWritten)
{
    twoPasses([&](bool write) { parser.writeStr("new", write); });
    EXPECT_EQ(-1, parser.saveFileIOBuf("no_such_dir\\keep.dat"));
}

TEST_F(FileIOBuffer, MissingFile)
{
    EXPECT_EQ(-1, parser.loadFileIOBuf("nothing.dat"));
}

TEST_F(FileIOBuffer, GrowthKeepsTheSavedGameState)
{
    parser.save_data_buf = new unsigned char[4]{1, 2, 3, 4};
    parser.save_data_len = 4;
    // Stands in for a counting pass that came to 32 bytes.
    parser.file_io_pos = 32;
    parser.allocFileIOBuf();
    EXPECT_EQ(32, parser.file_io_buf_len);
    EXPECT_EQ(0, parser.file_io_pos);
    // The saved game state is copied to the front of the new buffer, and save_data_buf keeps its
    // own bytes.
    EXPECT_EQ(0, std::memcmp(parser.file_io_buf, "\x01\x02\x03\x04", 4));
    EXPECT_EQ(0, std::memcmp(parser.save_data_buf, "\x01\x02\x03\x04", 4));
    // The buffer never shrinks.
    parser.file_io_pos = 8;
    parser.allocFileIOBuf();
    EXPECT_EQ(32, parser.file_io_buf_len);
}

TEST_F(FileIOBuffer, VariablesAndArrays)
{
    ScriptHandler& h = parser.script_handler;
    h.setNumVariable(3, -7);
    h.setStrVariable(4, "four");
    std::string bytes = twoPasses([&](bool write) { parser.writeVariables(3, 5, write); });
    // The upper bound is not included, so variables 3 and 4 are written. Each is a 4-byte value
    // and a string with its NUL: 5 bytes for the first, 9 for the second.
    EXPECT_EQ(std::string("\xf9\xff\xff\xff\0\0\0\0\0four\0", 14), bytes);

    h.reset();
    // Old text that the load has to remove, as the file holds an empty string for this variable.
    h.setStrVariable(3, "stale");
    load(bytes);
    // Asks for one variable more than the file holds. Variable 5 is read past the end and becomes
    // 0.
    parser.readVariables(3, 6);
    EXPECT_EQ(-7, h.getVariableData(3)->value);
    EXPECT_EQ(nullptr, h.getVariableData(3)->text);
    EXPECT_STREQ("four", h.getVariableData(4)->text);
    EXPECT_EQ(0, h.getVariableData(5)->value);
}

TEST_F(FileIOBuffer, ArraysRowMajorAndStopAtTheEnd)
{
    scripttest::Game game("*define\ndim ?0[1][2]\ndim ?1\nend\n");
    ASSERT_EQ(0, game.open());
    scripttest::Runner(game.parser).run("define");
    ScriptParser& p = game.parser;
    ScriptHandler::ArrayVariable* a = p.script_handler.findArray(0);
    ASSERT_NE(nullptr, a);
    // The numbers in dim are the highest indexes, so ?0[1][2] has 2 x 3 = 6 elements.
    ASSERT_EQ(6u, a->data.size());
    for (int i = 0; i < 6; i++) a->data[static_cast<size_t>(i)] = i + 1;
    p.script_handler.findArray(1)->data[0] = 9;

    p.file_io_pos = 0;
    p.writeArrayVariable(false);
    // Six elements of ?0 and one of ?1, at 4 bytes each.
    EXPECT_EQ(28, p.file_io_pos);
    p.allocFileIOBuf();
    p.writeArrayVariable(true);
    std::string bytes(reinterpret_cast<char*>(p.file_io_buf), 28);
    EXPECT_EQ(std::string("\x01\0\0\0\x02\0\0\0", 8), bytes.substr(0, 8));

    // Only the first two elements are in the file; the rest stay.
    game.dir.write("short.bin", bytes.substr(0, 10));
    // A marker that the file doesn't contain, to tell elements that were read from those left
    // alone.
    for (int& v : a->data) v = -1;
    ASSERT_EQ(0, p.loadFileIOBuf("short.bin"));
    p.readArrayVariable();
    EXPECT_EQ(1, a->data[0]);
    EXPECT_EQ(2, a->data[1]);
    // Ten bytes hold two integers and half of a third. The half is not used, and unlike the plain
    // variables, array elements past the end keep their value.
    EXPECT_EQ(-1, a->data[2]);
}
