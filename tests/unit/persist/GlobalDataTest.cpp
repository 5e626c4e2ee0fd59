// "gloval.sav", the two name logs and "kidoku.dat" against hand-made bytes.
#include "../script/ScriptTestSupport.h"

#include <fstream>
#include <iterator>

using scripttest::Game;
using scripttest::Runner;
using scripttest::xorBytes;

namespace {

// Taken from the handler, so the expected bytes are encoded with the same key as the files.
const unsigned char KEY = ScriptHandler::SCRIPT_XOR;

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Builds a name as the logs store it: the bytes of the name are encoded, the quotes around it are
// not.
std::string quoted(const std::string& name) { return "\"" + xorBytes(name, KEY) + "\""; }

// Lists the names in the order of the log. The root only heads the list and has no name to report.
std::vector<std::string> names(const ScriptHandler::LogInfo& log)
{
    std::vector<std::string> out;
    for (ScriptHandler::LogInfo::Entry* e = log.root.next; e; e = e->next) out.push_back(e->name);
    return out;
}

// Returns a reference, so what a test adds goes into the handler's own log.
ScriptHandler::LogInfo& labelLog(Game& g) { return g.handler().log_info[ScriptHandler::LABEL_LOG]; }
ScriptHandler::LogInfo& fileLog(Game& g) { return g.handler().log_info[ScriptHandler::FILE_LOG]; }

}  // namespace

TEST(GlobalData, GlovalSavLayout)
{
    Game game("*define\nglobalon\nend\n");
    ASSERT_EQ(0, game.open());
    Runner(game.parser).run("define");
    ScriptHandler& h = game.handler();
    h.setNumVariable(199, 5);  // below the border: not global
    h.setNumVariable(200, -2);
    h.setStrVariable(4095, "ab");
    game.parser.saveGlovalData();

    std::string bytes = readFile(game.dir.path() + "/gloval.sav");
    // Variables 200 to 4095 are 3896 in number. Each takes a 4-byte value and the NUL of its text,
    // and the remaining 2 bytes are the letters "ab".
    ASSERT_EQ(3896u * 5 + 2, bytes.size());
    EXPECT_EQ(std::string("\xfe\xff\xff\xff\0", 5), bytes.substr(0, 5));
    EXPECT_EQ(std::string("\0\0\0\0\0", 5), bytes.substr(5, 5));
    // The last record is variable 4095: value 0, then its text with the NUL.
    EXPECT_EQ(std::string("\0\0\0\0ab\0", 7), bytes.substr(bytes.size() - 7));
}

TEST(GlobalData, NotWrittenWithoutGlobalon)
{
    Game game("*define\nend\n");
    ASSERT_EQ(0, game.open());
    game.parser.saveGlovalData();
    EXPECT_FALSE(std::filesystem::exists(game.dir.path() + "/gloval.sav"));
}

TEST(GlobalData, LoadedFromGlovalOrGlobal)
{
    std::string empty_vars;
    // Empty records for 201 to 4095, so that together with the one for variable 200 the file has
    // its full length.
    for (int i = 201; i < 4096; i++) empty_vars += std::string("\0\0\0\0\0", 5);
    std::string first = std::string("\x07\0\0\0hi\0", 7) + empty_vars;

    // Both spellings are present. Had global.sav been read, its bytes of 1 would have given
    // 0x01010101 and not 7.
    Game gloval(scripttest::Files{{"0.txt", "*define\nend\n"}, {"gloval.sav", first}, {"global.sav", std::string(5, '\x01')}});
    ASSERT_EQ(0, gloval.open());
    gloval.parser.loadGlovalData();
    EXPECT_EQ(7, gloval.handler().getVariableData(200)->value);
    EXPECT_STREQ("hi", gloval.handler().getVariableData(200)->text);

    // The older spelling is read when the first is absent; a short file
    // gives what it holds.
    Game global(scripttest::Files{{"0.txt", "*define\nend\n"}, {"global.sav", std::string("\x03\0\0\0\0\x04", 6)}});
    ASSERT_EQ(0, global.open());
    // Set beforehand to show that the load overwrites it. Just one byte is left for this variable,
    // too few for an integer, so it becomes 0.
    global.handler().setNumVariable(201, 9);
    global.parser.loadGlovalData();
    EXPECT_EQ(3, global.handler().getVariableData(200)->value);
    EXPECT_EQ(0, global.handler().getVariableData(201)->value);
}

TEST(GlobalData, LabelLogLayoutAndRoundTrip)
{
    Game game("*define\nlabellog\ngoto *a0\n*a0\nend\n*start\n");
    ASSERT_EQ(0, game.open());
    ScriptHandler::LogInfo& log = labelLog(game);
    // The names are put in by hand, as the script isn't run here. They are given in lower case and
    // stored in upper case.
    game.handler().findAndAddLog(log, "start", true);
    game.handler().findAndAddLog(log, "a0", true);
    game.parser.writeLog(log);
    // The file starts with the number of names in decimal and a line end. The quoted names follow
    // in the order they were added, with nothing between them.
    EXPECT_EQ("2\n" + quoted("START") + quoted("A0"), readFile(game.dir.path() + "/NScrllog.dat"));

    // reset() reads the label log back from its file.
    game.handler().reset();
    // The log is empty at this point, so the names found after the parser's reset can only come
    // from the file.
    EXPECT_EQ(0, log.count);
    game.parser.reset();
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ((std::vector<std::string>{"START", "A0"}), names(log));
}

TEST(GlobalData, LabelsReachedAreLogged)
{
    Game game("*define\nlabellog\ngoto *a0\n*a0\nend\n");
    ASSERT_EQ(0, game.open());
    Runner(game.parser).run("define");
    // The label was reached by goto. The block that was run first is in the log too, as the next
    // check shows.
    EXPECT_NE(nullptr, game.handler().findLog(labelLog(game), "a0"));
    EXPECT_NE(nullptr, game.handler().findLog(labelLog(game), "DEFINE"));
}

TEST(GlobalData, ReadingDamagedLogs)
{
    const std::string long_name(150, 'n');
    // The count is an upper limit and the data may end sooner: 3 with two names gives two, 1 with
    // two names gives one. A name without its closing quote is dropped. A name of 150 letters is
    // cut to 99, and reading goes on behind its closing quote, so "C" is still found. Two
    // spellings of one name leave a single entry.
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::string> expected;
    } cases[] = {
        {"count says more than there is", "3\n" + quoted("A.BMP") + quoted("B.BMP"), {"A.BMP", "B.BMP"}},
        {"count says less", "1\n" + quoted("A.BMP") + quoted("B.BMP"), {"A.BMP"}},
        {"count 0", "0\n" + quoted("A.BMP"), {}},
        {"no count line", "", {}},
        {"name cut by the end of the file", "2\n" + quoted("A.BMP") + "\"" + xorBytes("B.B", KEY), {"A.BMP"}},
        {"long name cut, next read", "2\n" + quoted(long_name) + quoted("C"), {std::string(99, 'N'), "C"}},
        {"names are normalised", "2\n" + quoted("dir/x.bmp") + quoted("DIR\\X.BMP"), {"DIR\\X.BMP"}},
        {"huge count", "99999999999999999999999\n" + quoted("A"), {"A"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh game for each case, so no names are carried over from the one before.
        Game game(scripttest::Files{{"0.txt", "*define\nfilelog\nend\n"}, {"NScrflog.dat", c.bytes}});
        ASSERT_EQ(0, game.open());
        Runner(game.parser).run("define");
        EXPECT_EQ(c.expected, names(fileLog(game)));
    }
}

TEST(GlobalData, NamesWhoseBytesEncodeAsQuotesSurviveTheRoundTrip)
{
    // The trail byte of "\x82\xa6" is stored as 0x22, the quote itself.
    Game game("*define\nend\n");
    ASSERT_EQ(0, game.open());
    ScriptHandler& h = game.handler();
    ScriptHandler::LogInfo& log = fileLog(game);
    h.findAndAddLog(log, "\x82\xa6.bmp", true);
    // Here the same byte stands in the middle of the name, with more characters behind it, so a
    // reader that stopped at the first 0x22 would lose the rest.
    h.findAndAddLog(log, "cg\\\x82\xa6\x82\xa0.png", true);
    h.findAndAddLog(log, "plain", true);
    game.parser.writeLog(log);
    const std::string bytes = readFile(game.dir.path() + "/NScrflog.dat");
    // Letters are raised to upper case, while the two-byte characters keep their bytes.
    EXPECT_EQ("3\n" + quoted("\x82\xa6.BMP") + quoted("CG\\\x82\xa6\x82\xa0.PNG") + quoted("PLAIN"), bytes);
    // Bytes 0 and 1 are the count and the line end, 2 is the opening quote and 3 the encoded lead
    // byte, so 4 is the trail byte that looks like a quote.
    EXPECT_EQ('"', bytes[4]);

    // Reads into the log that still holds the three names. The result is three again, not six.
    game.parser.readLog(log);
    EXPECT_EQ((std::vector<std::string>{"\x82\xa6.BMP", "CG\\\x82\xa6\x82\xa0.PNG", "PLAIN"}), names(log));
}

TEST(GlobalData, LogLookupsNormaliseNames)
{
    Game game("*define\nend\n");
    ScriptHandler& h = game.handler();
    ScriptHandler::LogInfo& log = fileLog(game);
    ScriptHandler::LogInfo::Entry* a = h.findAndAddLog(log, "a.bmp", true);
    // Adding a name that is already there in another case returns the existing entry.
    EXPECT_EQ(a, h.findAndAddLog(log, "A.BMP", true));
    ScriptHandler::LogInfo::Entry* x = h.findAndAddLog(log, "dir/x", true);
    EXPECT_EQ(x, h.findLog(log, "dir\\x"));
    // Three calls to add have made two entries, as the second only found the first again.
    EXPECT_EQ(2, log.count);
    EXPECT_EQ(nullptr, h.findLog(log, "b.bmp"));
}

TEST(GlobalData, ReadMarks)
{
    // 20 bytes of script: two bytes of marks stored, the last four marks not.
    const std::string script = "*define\nend\n;abcdefg";
    // The marks below depend on this length: 20 / 8 gives two whole bytes that are stored, and
    // bits 16 to 19 are left over.
    ASSERT_EQ(20u, script.size());
    Game game(scripttest::Files{{"0.txt", script}, {"kidoku.dat", "\x81\x02\xff"}});
    ASSERT_EQ(0, game.open());
    ScriptHandler& h = game.handler();
    game.parser.kidokuskipCommand();
    EXPECT_TRUE(game.parser.kidoku_save_flag);
    EXPECT_TRUE(game.parser.kidokumode_flag);
    // In memory the four leftover marks need a third byte. The 0xff in the file is not taken into
    // it.
    ASSERT_EQ(3u, h.kidoku_bits.size());
    EXPECT_EQ(0x81, h.kidoku_bits[0]);
    EXPECT_EQ(0x02, h.kidoku_bits[1]);
    EXPECT_EQ(0x00, h.kidoku_bits[2]);  // only what the script length stores

    // Offset 9 is bit 1 of byte 1, the 0x02 from the file. isKidoku() tells whether the place was
    // marked before this call.
    h.markAsKidoku(h.script_text + 9);  // already marked in the file
    EXPECT_TRUE(h.isKidoku());
    // Offset 10 is bit 2 of the same byte and was clear, so the place counts as unread this once
    // and is marked now.
    h.markAsKidoku(h.script_text + 10);
    EXPECT_FALSE(h.isKidoku());
    h.markAsKidoku(h.script_text + 17);  // in the unstored tail
    EXPECT_TRUE(h.saveKidokuData());
    // Byte 1 has become 0x02 | 0x04 = 0x06. The mark at 17 falls into the third byte, which is not
    // written.
    EXPECT_EQ(std::string("\x81\x06", 2), readFile(game.dir.path() + "/kidoku.dat"));
}

TEST(GlobalData, AFailedFileIsReportedWithItsCauseAndTheOthersAreWritten)
{
    // Each file in turn cannot replace a folder of its name; the game goes
    // on, the message says why, and every other file is written.
    struct Case {
        const char* blocked;
        const char* message;
    };
    const Case cases[] = {
        {"gloval.sav", "can't open gloval.sav for writing: Is a directory\n"},
        {"NScrflog.dat", "can't write NScrflog.dat: Is a directory\n"},
        {"NScrllog.dat", "can't write NScrllog.dat: Is a directory\n"},
        {"kidoku.dat", "can't write kidoku.dat: Is a directory\n"},
    };
    const char* const files[] = {"gloval.sav", "NScrflog.dat", "NScrllog.dat", "kidoku.dat"};
    for (const Case& c : cases) {
        // The commands switch on all four files, so a single call of savePersistentData() tries
        // each of them.
        Game game("*define\nglobalon\nlabellog\nfilelog\nkidokuskip\nend\n");
        ASSERT_EQ(0, game.open());
        Runner(game.parser).run("define");
        game.handler().findAndAddLog(fileLog(game), "x.bmp", true);
        // The inner folder keeps the blocking one from being empty. Finding it again afterwards
        // shows that the failed write removed nothing.
        std::filesystem::create_directories(game.dir.path() + "/" + c.blocked + "/keep");

        testing::internal::CaptureStderr();
        // One failed file is enough for a false result, even though the other three are written.
        EXPECT_FALSE(game.parser.savePersistentData()) << c.blocked;
        // The whole captured text is compared, so a second message would fail the test as well.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        for (const char* f : files) {
            if (std::string(f) == c.blocked)
                EXPECT_TRUE(std::filesystem::exists(game.dir.path() + "/" + f + "/keep")) << f;
            else
                EXPECT_TRUE(std::filesystem::is_regular_file(game.dir.path() + "/" + f)) << c.blocked << " " << f;
        }
    }
}

TEST(GlobalData, AFileThatCannotBeCreatedSaysSo)
{
    // The game folder itself is gone: nothing can be created there.
    Game game("*define\nglobalon\nend\n");
    ASSERT_EQ(0, game.open());
    Runner(game.parser).run("define");
    // Points the parser at a folder that doesn't exist. The open fails for another reason than
    // above, and the message has to give that reason.
    ScriptParser::setStr(&game.parser.archive_path, (game.dir.path() + "/gone/").c_str());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(game.parser.saveGlovalDataSub());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "can't open gloval.sav for writing: No such file or directory\n");
}
