// Loading the script in its four forms and indexing its labels.
#include "ScriptTestSupport.h"

#include "archive/BaseReader.h"

using scripttest::Files;
using scripttest::Game;
using scripttest::ThrowOnFatal;
using scripttest::FatalStop;
using scripttest::xorBytes;

namespace {

const std::string kPlain = "*define\ngame\n*start\nend\n";
// Loading puts one more line end behind a part, hence the second "\n".
const std::string kLoaded = "*define\ngame\n*start\nend\n\n";

}  // namespace

TEST(Loader, PlainNumberedPartsAreJoinedInOrderEachWithAnEmptyLine)
{
    // The parts are joined by number, not in the order listed here, and the gaps between 0, 3 and
    // 7 are skipped. "c" has no line end of its own, so the added one ends its line and leaves no
    // empty line.
    Game g(Files{{"0.txt", "a\n"}, {"7.txt", "c"}, {"03.txt", "b\n"}});
    ASSERT_EQ(0, g.open());
    EXPECT_EQ("a\n\nb\n\nc\n", g.text());
}

TEST(Loader, ShortNameWinsOverTwoDigitName)
{
    // The choice is made for each number by itself, and the name that loses is not read at all.
    Game g(Files{{"0.txt", "zero\n"}, {"00.txt", "double zero\n"}, {"1.txt", "one\n"}, {"01.txt", "zero one\n"}});
    ASSERT_EQ(0, g.open());
    EXPECT_EQ("zero\n\none\n\n", g.text());
}

TEST(Loader, TwoDigitFirstPartIsFound)
{
    Game g(Files{{"00.txt", kPlain}});
    ASSERT_EQ(0, g.open());
    EXPECT_EQ(kLoaded, g.text());
}

TEST(Loader, PartsWithoutPartZeroAreNotPlainText)
{
    // Without a part 0 the file 1.txt is passed over and the search goes on to the next form.
    Game g(Files{{"1.txt", "one\n"}, {"nscr_sec.dat", "x"}});
    ASSERT_EQ(0, g.open());
    // The secure form was taken: the byte came out unscrambled with the key.
    ASSERT_EQ(2, g.handler().script_length);
    // The length of 2 is the one byte of the file plus the added line end. 'x' is 0x78, so the
    // byte comes out as 0x01.
    EXPECT_EQ(static_cast<char>('x' ^ 0x79), g.text()[0]);
}

TEST(Loader, ScrambledForms)
{
    // The key repeats after five bytes, so byte 7 uses key byte 2. As XOR undoes itself, the step
    // that unscrambles a script also scrambles this one.
    std::string secure = kPlain;
    for (size_t i = 0; i < secure.size(); i++)
        secure[i] = static_cast<char>(secure[i] ^ ScriptHandler::SECURE_KEY[i % 5]);

    struct Case {
        const char* file;
        std::string bytes;
    } cases[] = {
        {"nscript.dat", xorBytes(kPlain, 0x84)},
        {"nscr_sec.dat", secure},
    };
    for (const Case& c : cases) {
        Game g(Files{{c.file, c.bytes}});
        ASSERT_EQ(0, g.open()) << c.file;
        EXPECT_EQ(kLoaded, g.text()) << c.file;
        EXPECT_EQ(2, g.handler().label_count) << c.file;
    }
}

TEST(Loader, FormsAreSearchedInOrder)
{
    // nscr_sec.dat comes before nscript.___ and nscript.dat.
    std::string secure = "s";
    secure[0] = static_cast<char>('s' ^ 0x79);
    Game g(Files{{"nscript.dat", xorBytes("d", 0x84)}, {"nscr_sec.dat", secure}});
    ASSERT_EQ(0, g.open());
    EXPECT_EQ("s\n", g.text());
}

TEST(Loader, KeyTableFromExecutableUnscramblesNscriptUnderscore)
{
    Game g(Files{{"nscript.___", ""}});
    // An "executable": some repeating bytes, then a run of 256 distinct ones.
    std::string exe = "MZMZ\x01\x01";
    std::string run;
    // 7 is odd and so has no factor in common with 256, which makes i * 7 + 3 take each byte value
    // exactly once.
    for (int i = 0; i < 256; i++) run += static_cast<char>((i * 7 + 3) & 0xFF);
    exe += run + "tail";
    g.dir.write("game.exe", exe);

    g.parser.createKeyTable((g.dir.path() + "/game.exe").c_str());
    ASSERT_NE(nullptr, g.parser.key_table_data);
    // The table is the inverse of the run: it maps a byte value to its position there. The cast
    // keeps bytes from 0x80 up from becoming negative indexes where char is signed.
    for (int pos = 0; pos < 256; pos++)
        EXPECT_EQ(pos, g.parser.key_table_data[static_cast<unsigned char>(run[pos])]);

    // Scramble the script so that key_table[b] ^ 0x84 gives it back.
    std::string scrambled;
    // '*' is 0x2A, and 0x2A ^ 0x84 is 174; run[174] is 0xC5. On loading, table entry 0xC5 gives
    // 174 again, and 174 ^ 0x84 is '*'.
    for (unsigned char c : kPlain) scrambled += run[c ^ 0x84];
    g.dir.write("nscript.___", scrambled);
    // The handler must have the table before open(), which reads and unscrambles the script.
    g.handler().setKeyTable(g.parser.key_table_data);
    ASSERT_EQ(0, g.open());
    EXPECT_EQ(kLoaded, g.text());
}

TEST(Loader, KeyTableNeedsAllDistinctRunInTheFile)
{
    ThrowOnFatal guard;
    Game g(Files{{"0.txt", kPlain}});
    std::string exe;
    // i % 255 does not reach the value 255, so at most 255 distinct bytes occur and no window of
    // 256 can qualify, however long the file is.
    for (int i = 0; i < 2000; i++) exe += static_cast<char>(i % 255);
    g.dir.write("nokey.exe", exe);
    EXPECT_THROW(g.parser.createKeyTable((g.dir.path() + "/nokey.exe").c_str()), FatalStop);
}

TEST(Loader, MissingKeyFileLeavesNoTable)
{
    Game g(kPlain);
    // A key file that does not exist is no fatal error, unlike one without a table: the call
    // returns and the pointer stays null.
    g.parser.createKeyTable((g.dir.path() + "/absent.exe").c_str());
    EXPECT_EQ(nullptr, g.parser.key_table_data);
}

TEST(Loader, NoScriptFileFailsOpen)
{
    Game g(Files{});
    testing::internal::CaptureStderr();
    // A missing script is reported through the result and a message, without a fatal stop, so no
    // ThrowOnFatal is needed here.
    EXPECT_EQ(-1, g.open());
    EXPECT_EQ("can't open any of 0.txt, 00.txt, nscript.dat and nscript.___\n", testing::internal::GetCapturedStderr());
}

TEST(Loader, LineEndsAreNormalised)
{
    // CR LF, a lone CR and a lone LF each become one "\n", and the added line end follows. In
    // "a\r\r" that makes 2 + 1 = 3.
    struct Case {
        const char* what;
        std::string in;
        std::string out;
    } cases[] = {
        {"mixed", "a\r\nb\rc\nd\n", "a\nb\nc\nd\n\n"},
        {"no final line end", "a\r\nb", "a\nb\n"},
        {"final CR", "a\r", "a\n\n"},
        {"CR CR", "a\r\r", "a\n\n\n"},
        {"empty file", "", "\n"},
    };
    for (const Case& c : cases) {
        Game g(c.in);
        ASSERT_EQ(0, g.open()) << c.what;
        EXPECT_EQ(c.out, g.text()) << c.what;
    }
}

TEST(Loader, BufferIsZeroTerminatedPastTheText)
{
    // A part fills its measured size plus one exactly; scans must still stop.
    Game g("*a\nx");
    ASSERT_EQ(0, g.open());
    ScriptHandler& h = g.handler();
    EXPECT_GT(h.script_buffer_size, static_cast<size_t>(h.script_length));
    EXPECT_EQ('\0', h.script_text[h.script_length]);
}

TEST(Loader, HeaderLine)
{
    // The line counts as a header only if it starts with ";". Unknown modes are skipped, and a
    // value behind their comma is still read, but other text ends the search, so "comment,mode320"
    // changes nothing. The border is 200 by default, 0 for "value" without a number, and held at
    // 2147483647 for a number too large for an int. The scale is 320 over the screen width:
    // 320/800 is 2/5.
    struct Case {
        const char* first_line;
        int mode;
        int border;
        int num, den;
    } cases[] = {
        {";mode800,value500", 1, 500, 2, 5},
        {";mode400", 2, 200, 4, 5},
        {";mode320", 3, 200, 1, 1},
        {";value 1000", 0, 1000, 1, 2},
        {";value", 0, 0, 1, 2},
        {";modeabc,value7", 0, 7, 1, 2},
        {";mode8", 0, 200, 1, 2},
        {";comment,mode320", 0, 200, 1, 2},
        {"*define ;mode320", 0, 200, 1, 2},
        {";value99999999999999", 0, 2147483647, 1, 2},
    };
    for (const Case& c : cases) {
        Game g(std::string(c.first_line) + "\n*define\n");
        ASSERT_EQ(0, g.open()) << c.first_line;
        EXPECT_EQ(c.mode, g.handler().script_screen_mode) << c.first_line;
        EXPECT_EQ(c.border, g.handler().global_border) << c.first_line;
        EXPECT_EQ(c.num, g.parser.screen_scale_num) << c.first_line;
        EXPECT_EQ(c.den, g.parser.screen_scale_den) << c.first_line;
    }
}

TEST(LabelTable, EntriesAndLineCounts)
{
    Game g(";mode320\n"
           "*Define\n"
           "game\n"
           "\t *start ; a comment\n"
           "x *notalabel\n"
           "*last\n");
    ASSERT_EQ(0, g.open());
    ScriptHandler& h = g.handler();
    ASSERT_EQ(3, h.label_count);
    // One entry more than there are labels closes the table; its null start and empty name mark
    // the end.
    ASSERT_EQ(4u, h.label_table.size());

    struct Expect {
        const char* name;
        int start_line;
        int line_count;
        const char* start_text;
    } expected[] = {
        {"define", 1, 2, "game\n"},
        {"start", 3, 3, "; a comment\n"},
        {"last", 5, 2, "\n"},
    };
    for (int i = 0; i < 3; i++) {
        const LabelEntry& e = h.label_table[i];
        EXPECT_STREQ(expected[i].name, e.name);
        EXPECT_EQ(expected[i].start_line, e.start_line) << e.name;
        EXPECT_EQ(expected[i].line_count, e.line_count) << e.name;
        EXPECT_EQ('*', *e.header) << e.name;
        // The label's text runs on to the end of the script, so the comparison covers just the
        // expected beginning.
        EXPECT_EQ(0, std::strncmp(expected[i].start_text, e.start, std::strlen(expected[i].start_text))) << e.name;
    }
    EXPECT_EQ(nullptr, h.label_table[3].start);
    EXPECT_STREQ("", h.label_table[3].name);
}

TEST(LabelTable, TrailingTextAddsOneLine)
{
    Game alone("*a\nx\n*b\n");
    Game commented("*a ;c\nx\n*b\n");
    ASSERT_EQ(0, alone.open());
    ASSERT_EQ(0, commented.open());
    EXPECT_EQ(alone.handler().label_table[0].line_count + 1, commented.handler().label_table[0].line_count);
    // The extra line stays out of the start lines, so the next label's start cannot be worked out
    // by adding line_count to this one's.
    EXPECT_EQ(alone.handler().label_table[1].start_line, commented.handler().label_table[1].start_line);
}

TEST(LabelTable, LookupsFoldCaseAndLogLabels)
{
    Game g("*START\nx\n*next_one\ny\n");
    ASSERT_EQ(0, g.open());
    ScriptHandler& h = g.handler();
    // findLabel() gives the index in the table and leaves the log alone, which the missing
    // "next_one" entry below confirms.
    EXPECT_EQ(0, h.findLabel("start"));
    EXPECT_EQ(1, h.findLabel("NEXT_ONE"));

    EXPECT_STREQ("start", h.lookupLabel("Start").name);
    EXPECT_NE(nullptr, h.findLog(h.log_info[ScriptHandler::LABEL_LOG], "start"));
    EXPECT_EQ(nullptr, h.findLog(h.log_info[ScriptHandler::LABEL_LOG], "next_one"));

    EXPECT_STREQ("next_one", h.lookupLabelNext("start").name);
    EXPECT_NE(nullptr, h.findLog(h.log_info[ScriptHandler::LABEL_LOG], "NEXT_ONE"));
    // Behind the last label comes the closing entry with a null start, and it is not logged: the
    // count stays at 2.
    EXPECT_EQ(nullptr, h.lookupLabelNext("next_one").start);
    EXPECT_EQ(2, h.log_info[ScriptHandler::LABEL_LOG].count);
}

TEST(LabelTable, MissingLabelIsAScriptError)
{
    ThrowOnFatal guard;
    Game g("*a\n");
    ASSERT_EQ(0, g.open());
    // Longer than the 255 characters a log name keeps, yet the message must show it whole.
    std::string long_name(300, 'q');
    for (const std::string& name : {std::string("nothere"), long_name}) {
        testing::internal::CaptureStderr();
        EXPECT_THROW(g.handler().findLabel(name.c_str()), FatalStop);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(std::string::npos, err.find("Label \"" + name + "\" is not found.")) << err;
    }
}

TEST(LabelTable, PositionsAndLinesAgree)
{
    Game g("pre\n*a\nl1\nl2\n*b x\nm1\n");
    ASSERT_EQ(0, g.open());
    ScriptHandler& h = g.handler();
    const char* text = h.script_text;

    // A position or line before the first label is given to the first label, and one past the end
    // to the last.
    EXPECT_STREQ("a", h.getLabelByAddress(text).name);  // before the first label
    EXPECT_STREQ("a", h.getLabelByAddress(std::strstr(text, "l2")).name);
    EXPECT_STREQ("b", h.getLabelByAddress(std::strstr(text, "m1")).name);
    EXPECT_STREQ("b", h.getLabelByAddress(h.getScriptEnd()).name);
    EXPECT_STREQ("a", h.getLabelByLine(0).name);
    EXPECT_STREQ("b", h.getLabelByLine(4).name);
    EXPECT_STREQ("b", h.getLabelByLine(100).name);

    EXPECT_EQ(2, h.getLineByAddress(std::strstr(text, "l2")));
    EXPECT_EQ(0, h.getLineByAddress(std::strstr(text, "x\n")));
    EXPECT_EQ(1, h.getLineByAddress(std::strstr(text, "m1")));

    for (int line = 1; line <= 6; line++) {
        char* pos = h.getAddressByLine(line);
        LabelEntry e = h.getLabelByAddress(pos);
        EXPECT_EQ(line, e.start_line + h.getLineByAddress(pos)) << line;
    }
}

TEST(LabelTable, AddressesStopAtTheEndOfTheScript)
{
    Game g("*a\nx\n");
    ASSERT_EQ(0, g.open());
    ScriptHandler& h = g.handler();
    // Lines past the end, up to the largest int, give the end of the script and not a pointer
    // beyond it.
    EXPECT_EQ(h.getScriptEnd(), h.getAddressByLine(1000000));
    EXPECT_EQ(h.getScriptEnd(), h.getAddressByLine(2147483647));
    EXPECT_EQ(h.script_text + 3, h.getAddress(3));
    EXPECT_EQ(3, h.getOffset(h.script_text + 3));
    // A negative offset also gives the end, not the beginning.
    EXPECT_EQ(h.getScriptEnd(), h.getAddress(-5));
    EXPECT_EQ(h.getScriptEnd(), h.getAddress(1 << 30));
}

TEST(LabelTable, HostileBytesLoadWithoutCrashing)
{
    ThrowOnFatal guard;
    // A NUL ends its line as a line end does ("*b" starts a line), with one
    // message for the whole script; the file ends in a NUL too.
    std::string nul_inside("*a\n\0*b\n*c\0x\n", 13);
    // The length of 13 is needed because a NUL would otherwise cut the text short. It also takes
    // in the literal's own terminator, which is the third NUL in the message.
    Game g(nul_inside);
    testing::internal::CaptureStderr();
    ASSERT_EQ(0, g.open());
    EXPECT_EQ("readScript: 3 NUL bytes in the script read as line ends\n", testing::internal::GetCapturedStderr());
    ScriptHandler& n = g.handler();
    EXPECT_EQ(3, n.label_count);
    EXPECT_EQ(std::string("*a\n\n*b\n*c\nx\n\n\n"), std::string(n.script_text, static_cast<size_t>(n.script_length)));
    EXPECT_EQ(2, n.label_table[1].start_line);
    EXPECT_EQ(3, n.label_table[2].start_line);

    Game no_labels("just text\n");
    ASSERT_EQ(0, no_labels.open());
    EXPECT_EQ(0, no_labels.handler().label_count);
    ScriptHandler& h = no_labels.handler();
    EXPECT_EQ(nullptr, h.getLabelByAddress(h.script_text).start);
    EXPECT_EQ(h.script_text + 10, h.getAddressByLine(1));

    // A label longer than the string buffer stops with its message.
    Game long_label("*" + std::string(3000, 'a') + "\n");
    testing::internal::CaptureStderr();
    // The stop comes while open() builds the label table, so open() does not return here.
    EXPECT_THROW(long_label.open(), FatalStop);
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("addStringBuffer: string exceeds 2048."));
}

TEST(Parser, OwnedStringsAndArchivePath)
{
    char* s = nullptr;
    ScriptParser::setStr(&s, "abcdef");
    EXPECT_STREQ("abcdef", s);
    // The third argument limits how many characters are taken; null in place of a text leaves the
    // pointer null.
    ScriptParser::setStr(&s, "abcdef", 3);
    EXPECT_STREQ("abc", s);
    ScriptParser::setStr(&s, nullptr);
    EXPECT_EQ(nullptr, s);

    ScriptParser p;
    p.setArchivePath("D:\\games\\x");
    EXPECT_STREQ("D:\\games\\x\\", p.archive_path);
    // A separator is added without a look at the end of the path: one that already has it gets a
    // second, and an empty path becomes a lone one.
    p.setArchivePath("with\\");
    EXPECT_STREQ("with\\\\", p.archive_path);
    p.setArchivePath("");
    EXPECT_STREQ("\\", p.archive_path);
}

TEST(Parser, OpenCreatesTheLooseFileReader)
{
    Game g(kPlain);
    g.dir.write("pic.bmp", "12345");
    ASSERT_EQ(0, g.open());
    BaseReader* reader = g.handler().archive_reader;
    ASSERT_NE(nullptr, reader);
    EXPECT_STREQ("direct", reader->getArchiveName());
    // The file was written as "pic.bmp", so the reader has to find names regardless of case even
    // where the file system does not.
    EXPECT_EQ(5, reader->getFileLength("PIC.BMP"));
}

TEST(Parser, LabelTokenFromAStringVariable)
{
    Game g("*start\ngoto $4\n");
    ASSERT_EQ(0, g.open());
    ScriptHandler& h = g.handler();
    h.setStrVariable(4, "Target_2");
    // The reader keeps a pointer into this array, so it must live until the last read below. The
    // script's own "goto $4" is not run.
    char text[] = "  $4 , rest";
    h.setCurrent(text);
    // The name comes from the variable with its case kept, unlike a label token read as a string,
    // and the comma behind it is consumed.
    EXPECT_STREQ("Target_2", h.readLabel());
    EXPECT_TRUE(h.getEndStatus() & ScriptHandler::END_COMMA);
    EXPECT_STREQ("rest", h.getNext());
}
