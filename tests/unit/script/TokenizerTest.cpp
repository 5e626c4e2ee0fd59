// Cutting script lines into tokens.
#include "ScriptTestSupport.h"

#include "text/Encoding.h"

#include <functional>
#include <random>

using scripttest::FatalStop;
using scripttest::Game;
using scripttest::ThrowOnFatal;

namespace {

// Two-byte characters for the text cases.
const std::string A = "\x82\xa0";
const std::string B = "\x82\xa2";
const std::string C = "\x82\xa4";

// The bytes at the edges of the lead-byte ranges, and each encoding's own
// test of a lead byte.
const unsigned char edge_bytes[] = {0x7f, 0x80, 0x81, 0x9f, 0xa0, 0xdf, 0xe0, 0xfc, 0xfd, 0xfe, 0xff};
struct LeadKind {
    const Encoding& encoding;
    bool (*lead)(unsigned char);
};
std::vector<LeadKind> leadKinds()
{
    return {
        {Encoding::shiftJis(), [](unsigned char b) { return (b >= 0x80 && b <= 0x9f) || b >= 0xe0; }},
        {Encoding::gbk(), [](unsigned char b) { return b >= 0x81 && b <= 0xfe; }},
    };
}

struct Token {
    std::string text;
    bool is_text;
    bool comma;
};

class TokenizerTest : public testing::Test {
protected:
    void load(const std::string& script)
    {
        game.reset(new Game(script));
        ASSERT_EQ(0, game->open());
        h().setCurrent(h().script_text);
    }
    ScriptHandler& h() { return game->handler(); }
    Token next()
    {
        h().readToken();
        return {h().getStringBuffer(), h().isText(), (h().getEndStatus() & ScriptHandler::END_COMMA) != 0};
    }
    std::vector<std::string> all(int n)
    {
        std::vector<std::string> out;
        for (int i = 0; i < n; i++) out.push_back(next().text);
        return out;
    }

    // The first token of `line` read where the script lies (its bytes are
    // taken 16 at a time there) and from a buffer of the line's own length
    // (byte by byte); both must be the same, and that one is returned.
    std::string firstTokenBothWays(const std::string& line, const std::function<void(ScriptHandler&)>& flags)
    {
        load(line);
        flags(h());
        const std::string in_script = next().text;
        std::vector<char> outside(line.begin(), line.end());
        outside.push_back('\0');
        h().pushCurrent(outside.data());
        const std::string in_buffer = next().text;
        h().popCurrent();
        EXPECT_EQ(in_script, in_buffer) << testing::PrintToString(line);
        return in_script;
    }

    void TearDown() override { Encoding::select(Encoding::shiftJis()); }

    std::unique_ptr<Game> game;
};

}  // namespace

TEST_F(TokenizerTest, CommandNamePositions)
{
    load("  bg \"a.bmp\",1\n");
    Token t = next();
    EXPECT_EQ("bg", t.text);
    EXPECT_FALSE(t.is_text);
    EXPECT_EQ(h().script_text, h().getCurrent());
    EXPECT_EQ('"', *h().getNext());
}

TEST_F(TokenizerTest, CommandWithArgumentsThenCommentThenLineEnd)
{
    load("mov %0, 5 ;set\n");
    EXPECT_EQ("mov", next().text);
    h().readVariable();
    EXPECT_EQ(ScriptHandler::VAR_INT, h().current_variable.type);
    EXPECT_TRUE(h().getEndStatus() & ScriptHandler::END_COMMA);
    EXPECT_EQ(5, h().readInt());
    EXPECT_FALSE(h().getEndStatus() & ScriptHandler::END_COMMA);
    EXPECT_EQ(";set\n", next().text);
    Token lf = next();
    EXPECT_EQ("\n", lf.text);
    EXPECT_FALSE(lf.is_text);
}

TEST_F(TokenizerTest, TokenKinds)
{
    struct Case {
        const char* line;
        const char* first;
        bool is_text;
    } cases[] = {
        {"`Hello world\n", "`Helloworld\n", true},
        {"Hello\n", "hello", false},
        {"1 2\n", "1 2\n", true},
        {"`1 2\n", "`12\n", true},
        {"_Foo_1 x\n", "_foo_1", false},
        {"*Label_1 ,x\n", "*label_1", false},
        {"* spaced\n", "*spaced", false},
        {"~\n", "~", false},
        {": x\n", ":", false},
        {"\n", "\n", false},
        {"@\n", "@\n", true},
        {"\\\n", "\\\n", true},
        {"!s1\n", "!s1\n", true},
        {"\"quoted\" text\n", "\"quoted\"text\n", true},
    };
    for (const Case& c : cases) {
        load(c.line);
        Token t = next();
        EXPECT_EQ(c.first, t.text) << c.line;
        EXPECT_EQ(c.is_text, t.is_text) << c.line;
    }
}

TEST_F(TokenizerTest, HalfWidthKatakanaLinesAreText)
{
    // 0xA0-0xDF are one-byte characters, but like every byte from 0x80 up
    // they open display text.
    struct Case {
        std::string line;
        std::string token;
    } cases[] = {
        {"\xb1\xb2\xb3\n", "\xb1\xb2\xb3\n"},
        {"\xa0 x\n", "\xa0x\n"},
        {"\xdf" + A + "1\n", "\xdf" + A + "1\n"},
        {"\xb1" + A + "\xb2\n", "\xb1" + A + "\xb2\n"},
    };
    for (const Case& c : cases) {
        load(c.line);
        testing::internal::CaptureStderr();
        Token t = next();
        EXPECT_EQ("", testing::internal::GetCapturedStderr()) << c.line;
        EXPECT_EQ(c.token, t.text) << c.line;
        EXPECT_TRUE(t.is_text) << c.line;
    }
}

TEST_F(TokenizerTest, TwoByteTextKeepsItsBytesAndDropsBlanks)
{
    load(A + " " + B + "\n");
    Token t = next();
    EXPECT_EQ(A + B + "\n", t.text);
    EXPECT_TRUE(t.is_text);
    EXPECT_EQ(h().getScriptEnd() - 1, h().getNext());  // on the extra empty line
}

TEST_F(TokenizerTest, VariablesInTextAreReplaced)
{
    load("`a%5b$3c?1[1]\n");
    h().setNumVariable(5, -12);
    h().setStrVariable(3, "XY");
    char decl[] = "?1[2]";
    h().pushCurrent(decl);
    h().declareDim();
    h().popCurrent();
    h().findArray(1)->data[1] = 7;

    Token t = next();
    // Full-width minus, one, two; then the full-width seven.
    EXPECT_EQ("`a\x81\x7c\x82\x50\x82\x51" "bXYc\x82\x56\n", t.text);
    EXPECT_TRUE(t.is_text);
}

TEST_F(TokenizerTest, CommaFlagAndCommentsAfterTokens)
{
    load("a , b\n;only comment\n");
    Token a = next();
    EXPECT_EQ("a", a.text);
    EXPECT_TRUE(a.comma);
    Token b = next();
    EXPECT_EQ("b", b.text);
    EXPECT_FALSE(b.comma);
    EXPECT_EQ((std::vector<std::string>{"\n", ";only comment\n", "\n"}), all(3));
}

TEST_F(TokenizerTest, UnknownHeadingCharacterIsReportedAndSkipped)
{
    load("-foo\n");
    testing::internal::CaptureStderr();
    Token t = next();
    EXPECT_EQ("readToken: skip unknown heading character - (2d)\n", testing::internal::GetCapturedStderr());
    EXPECT_EQ("foo", t.text);
}

TEST_F(TokenizerTest, UnknownHeadingCharacterIsReportedOncePerPosition)
{
    load("-a\n-b\n");
    testing::internal::CaptureStderr();
    for (int pass = 0; pass < 3; pass++) {
        h().setCurrent(h().script_text);
        EXPECT_EQ((std::vector<std::string>{"a", "\n", "b", "\n"}), all(4));
    }
    EXPECT_EQ("readToken: skip unknown heading character - (2d)\n"
              "readToken: skip unknown heading character - (2d)\n",
              testing::internal::GetCapturedStderr());

    // Lines read from outside the script (pushCurrent) have no position to
    // remember: each read reports.
    char outside[] = "-c";
    testing::internal::CaptureStderr();
    for (int pass = 0; pass < 2; pass++) {
        h().pushCurrent(outside);
        EXPECT_EQ("c", next().text);
        h().popCurrent();
    }
    EXPECT_EQ("readToken: skip unknown heading character - (2d)\n"
              "readToken: skip unknown heading character - (2d)\n",
              testing::internal::GetCapturedStderr());
}

TEST_F(TokenizerTest, EndOfScriptGivesEmptyTokens)
{
    load("x");
    EXPECT_EQ((std::vector<std::string>{"x", "\n", "", ""}), all(4));
}

TEST_F(TokenizerTest, TextgosubSplitsAtClickWaits)
{
    std::string line = A + "@" + B + "\\\n";
    load(line + "`" + "a@bc\n");
    EXPECT_EQ(line, next().text);

    load(line + "`a@bc\n");
    h().enableTextgosub(true);
    EXPECT_EQ(A + "@", next().text);
    Token second = next();
    EXPECT_EQ(B + "\\", second.text);
    EXPECT_TRUE(second.is_text);
    EXPECT_EQ("\n", next().text);
    EXPECT_EQ("`a@", next().text);
    // Single-byte text after the split is classified afresh.
    Token rest = next();
    EXPECT_EQ("bc", rest.text);
    EXPECT_FALSE(rest.is_text);
}

TEST_F(TokenizerTest, UnderscoreTurnsTheClickTestOffForOneCharacter)
{
    load("`_@x@\n");
    h().enableTextgosub(true);
    EXPECT_EQ("`_@x@", next().text);
}

TEST_F(TokenizerTest, ClickCharactersSplitOnlyAtTheEndOfARun)
{
    load(A + B + C + "\n");
    h().enableTextgosub(true);
    h().setClickstr((A + B).c_str());
    EXPECT_EQ(A + B, next().text);
    EXPECT_EQ(C + "\n", next().text);
}

TEST_F(TokenizerTest, CheckClickstr)
{
    load("\n");
    h().setClickstr((A + B).c_str());
    struct Case {
        std::string at;
        bool only_first;
        int expected;
    } cases[] = {
        {"@", false, 1},
        {"\\x", true, 1},
        {A + C, false, 2},
        {A + B, false, 0},
        {A + "@", false, 0},
        {A + B, true, 2},
        {C + A, false, 0},
        {"x", false, 0},
    };
    for (const Case& c : cases) {
        std::string padded = c.at + std::string(4, '\0');
        EXPECT_EQ(c.expected, h().checkClickstr(padded.c_str(), c.only_first)) << c.at;
    }
    h().setClickstr("");
    EXPECT_EQ(0, h().checkClickstr((A + "\0\0").c_str()));
}

TEST_F(TokenizerTest, TextgosubWithLinepageLeavesTheLineEnd)
{
    load("`abc\n");
    h().enableTextgosub(true);
    h().setLinepage(true);
    EXPECT_EQ("`abc", next().text);
    EXPECT_EQ("\n", next().text);
}

TEST_F(TokenizerTest, LinepageEndsEveryTextLineWithAWait)
{
    load("`abc\n`de@\n");
    game->parser.linepage_mode = 1;
    game->parser.readToken();
    EXPECT_STREQ("`abc\\\n", h().getStringBuffer());

    h().enableTextgosub(true);
    game->parser.readToken();
    EXPECT_STREQ("`de@\\", h().getStringBuffer());
}

TEST_F(TokenizerTest, Linepage2DependsOnTheRemainingLines)
{
    load("`a\n`b\n");
    ScriptParser& p = game->parser;
    p.linepage_mode = 2;
    p.clickstr_line_limit = 3;
    p.sentence_font.grid[1] = 10;
    p.sentence_font.cursor[1] = 0;
    p.text_offset = 5;
    p.readToken();
    EXPECT_STREQ("`a@\n", h().getStringBuffer());
    EXPECT_EQ(0, p.text_offset);
    p.sentence_font.cursor[1] = 16;  // two lines left
    p.readToken();
    EXPECT_STREQ("`b\\\n", h().getStringBuffer());
}

TEST_F(TokenizerTest, ReadMarks)
{
    load("abc\n`xy\n");
    ScriptHandler& s = h();
    s.kidoku_bits.assign(static_cast<size_t>(s.script_length / 8 + 1), 0);
    s.setKidokuskip(true);

    auto bit = [&](int offset) { return (s.kidoku_bits[offset / 8] >> (offset % 8)) & 1; };
    next();  // abc
    EXPECT_FALSE(s.isKidoku());
    EXPECT_EQ(1, bit(0));
    EXPECT_EQ(0, bit(1));
    next();  // the LF, marked twice
    EXPECT_TRUE(s.isKidoku());
    EXPECT_EQ(1, bit(3));
    next();  // the text line takes its LF in
    EXPECT_EQ(1, bit(4));
    EXPECT_EQ(1, bit(7));
    EXPECT_EQ(0, bit(5));

    s.setCurrent(s.script_text);
    next();
    EXPECT_TRUE(s.isKidoku());

    // Text parsed from another buffer sets no mark anywhere.
    std::vector<unsigned char> before = s.kidoku_bits;
    char outside[] = "`elsewhere\n";
    s.pushCurrent(outside);
    s.readToken();
    s.popCurrent();
    EXPECT_EQ(before, s.kidoku_bits);
}

TEST_F(TokenizerTest, SkipTokenStopsAtTheRightPlace)
{
    struct Case {
        std::string line;
        size_t next_offset;
    } cases[] = {
        {"bg \"a:b;c\",1 : x\n", 13},
        {"bg x ; c\n", 5},
        {"bg x\n", 4},
        // Two-byte text outside quotes: `:` does not end the scan, the line
        // end does, and it is left for the next token.
        {"bg " + A + ":x\nnext\n", 7},
        {"bg \"" + A + "\":x\n", 7},
    };
    for (const Case& c : cases) {
        load(c.line);
        next();
        h().skipToken();
        EXPECT_EQ(c.next_offset, static_cast<size_t>(h().getNext() - h().script_text)) << c.line;
    }
}

TEST_F(TokenizerTest, SkipLineStopsAtTheEndOfTheScript)
{
    load("a\nb\n");
    h().skipLine(1);
    EXPECT_EQ('b', *h().getNext());
    h().skipLine(100);
    EXPECT_EQ(h().getScriptEnd(), h().getNext());
    EXPECT_EQ(h().getScriptEnd(), h().getCurrent());
}

TEST_F(TokenizerTest, CompareStringAndIsName)
{
    load("  ToX\n");
    EXPECT_TRUE(h().compareString("to"));
    EXPECT_FALSE(h().compareString("tox "));
    EXPECT_EQ('T', *h().getNext());
    next();
    EXPECT_TRUE(h().isName("to"));
    EXPECT_FALSE(h().isName("tow"));
}

TEST_F(TokenizerTest, OverlongTokensStopWithTheBufferMessage)
{
    ThrowOnFatal guard;
    for (const std::string& line : {"`" + std::string(2100, 'x') + "\n", std::string(2100, 'c') + "\n",
                                    ";" + std::string(2100, 'c') + "\n"}) {
        load(line);
        testing::internal::CaptureStderr();
        EXPECT_THROW(next(), FatalStop);
        EXPECT_NE(std::string::npos,
                  testing::internal::GetCapturedStderr().find(" **** Script error, addStringBuffer: string exceeds 2048. ["));
    }
    // 2047 bytes fit exactly.
    load("`" + std::string(2045, 'x') + "\n");
    EXPECT_EQ(2047u, next().text.size());
}

TEST_F(TokenizerTest, EnglishTextKeepsItsBlanks)
{
    struct Case {
        const char* line;
        const char* token;
    };
    const Case cases[] = {
        {"`Hello world\n", "`Hello world\n"},
        {"  \"I didn't do it.\"\\\n", "\"I didn't do it.\"\\\n"},  // leading blanks still dropped
        {"`a\tb\n", "`a b\n"},                                    // a tab is one space
        {"`1 2\n", "`1 2\n"},                                     // no extra space after a digit
        {"`Why? 50% off!\n", "`Why? 50% off!\n"},                 // no number or name after them
    };
    for (const Case& c : cases) {
        load(c.line);
        h().setEnglishText(true);
        Token t = next();
        EXPECT_EQ(c.token, t.text) << c.line;
        EXPECT_TRUE(t.is_text);
    }
    // A number or a name after them still makes a variable.
    load("`%3 x\n");
    h().setEnglishText(true);
    h().getVariableData(3)->value = 7;
    EXPECT_EQ("`\x82\x56 x\n", next().text);
    // Two-byte text keeps the blanks after its characters too.
    load(A + " " + B + "\n");
    h().setEnglishText(true);
    EXPECT_EQ(A + " " + B + "\n", next().text);
}

TEST_F(TokenizerTest, EnglishTextCutAtClickWaitsGoesOnAsText)
{
    load("`Wait@ and see, then\\ go on\n");
    h().setEnglishText(true);
    h().enableTextgosub(true);
    EXPECT_EQ("`Wait@", next().text);
    // The rest of the line is text again, blanks and comma included.
    Token rest = next();
    EXPECT_EQ(" and see, then\\", rest.text);
    EXPECT_TRUE(rest.is_text);
    EXPECT_FALSE(rest.comma);
    EXPECT_EQ(" go on\n", next().text);
    // A command line after it is read as a command again.
    load("`a@b\nwait 1\n");
    h().setEnglishText(true);
    h().enableTextgosub(true);
    EXPECT_EQ("`a@", next().text);
    EXPECT_EQ("b\n", next().text);
    Token command = next();
    EXPECT_EQ("wait", command.text);
    EXPECT_FALSE(command.is_text);
}

TEST_F(TokenizerTest, BoundaryBytesAsLeadAndTrailInEachEncoding)
{
    auto none = [](ScriptHandler&) {};
    for (const LeadKind& kind : leadKinds()) {
        Encoding::select(kind.encoding);
        for (unsigned char byte : edge_bytes) {
            const std::string b(1, static_cast<char>(byte));
            const bool lead = kind.lead(byte);
            // At every place of a 16-byte stretch: a lead byte takes the
            // blank after it as its second byte; any other byte is one
            // character and the blank is dropped.
            for (int k = 0; k < 20; k++) {
                const std::string before(static_cast<size_t>(k), 'a');
                SCOPED_TRACE(testing::Message() << kind.encoding.name() << " byte " << std::hex << int(byte) << " after "
                                                << std::dec << k);
                EXPECT_EQ("`" + before + b + (lead ? " " : "") + "x\n",
                          firstTokenBothWays("`" + before + b + " x\n", none));
                // As the second byte it is never a lead byte itself.
                EXPECT_EQ("`" + before + "\x81" + b + "x\n", firstTokenBothWays("`" + before + "\x81" + b + " x\n", none));
                // English text keeps the blank either way.
                auto english = [](ScriptHandler& s) { s.setEnglishText(true); };
                EXPECT_EQ("`" + before + b + " x\n", firstTokenBothWays("`" + before + b + " x\n", english));
            }
            // Opening a line: every byte from 0x80 up opens text.
            if (byte >= 0x80) {
                EXPECT_EQ(b + (lead ? " " : "") + "1\n", firstTokenBothWays(b + " 1\n", none));
            }
        }
    }
    // 0x7f opens nothing: it and the blank after it are unknown headings.
    load("\x7f 1\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ("1\n", next().text);
    EXPECT_EQ("readToken: skip unknown heading character \x7f (7f)\n"
              "readToken: skip unknown heading character   (20)\n",
              testing::internal::GetCapturedStderr());
}

TEST_F(TokenizerTest, EdgeBytesInsideLongRunsOfTwoByteCharacters)
{
    // Long runs of two-byte characters are read many bytes at a time: at
    // every place of such a stretch, an edge byte as a first byte (a lead
    // byte takes the blank after it), as a second byte, and a lead byte
    // before the line end (it takes none).
    auto none = [](ScriptHandler&) {};
    for (const LeadKind& kind : leadKinds()) {
        Encoding::select(kind.encoding);
        for (int k = 0; k < 24; k++) {
            std::string run;
            for (int i = 0; i < k; i++) run += (i % 3 == 2) ? B : A;
            SCOPED_TRACE(testing::Message() << kind.encoding.name() << " after " << k << " characters");
            for (unsigned char byte : edge_bytes) {
                const std::string b(1, static_cast<char>(byte));
                SCOPED_TRACE(testing::Message() << "byte " << std::hex << int(byte));
                EXPECT_EQ("`" + run + b + (kind.lead(byte) ? " " : "") + "x\n",
                          firstTokenBothWays("`" + run + b + " x\n", none));
                EXPECT_EQ("`" + run + "\x81" + b + "x\n", firstTokenBothWays("`" + run + "\x81" + b + " x\n", none));
                if (kind.lead(byte)) {
                    EXPECT_EQ("`" + run + b + "\n", firstTokenBothWays("`" + run + b + "\nx\n", none));
                }
            }
        }
    }
}

TEST_F(TokenizerTest, TextRulesHoldAtEveryPlaceOfAStretch)
{
    // Each line is `open + k letters + rest`; the token is `open + k
    // letters + even` or `+ odd` by the parity of k.
    struct Case {
        bool english;
        bool textgosub;
        std::string open, rest, even, odd;
    } cases[] = {
        // A digit before blanks gets one space where the token's length is
        // odd after it (here: the opening byte, k letters, the digit).
        {false, false, "`", "1 x\n", "1x\n", "1 x\n"},
        {false, false, "`", "1  \t x\n", "1x\n", "1 x\n"},
        {false, false, "`", "1\t x\n", "1x\n", "1 x\n"},
        {false, false, "`", "1 \n", "1\n", "1 \n"},
        {false, false, "09", "1 x\n", "1 x\n", "1x\n"},
        {false, false, "`", "ab  \t c\n", "abc\n", "abc\n"},
        {false, false, "`", C + "  b\n", C + "b\n", C + "b\n"},
        // A digit as the second byte of a two-byte character is not one.
        {false, false, "`", "\x81" "1 y\n", "\x81" "1y\n", "\x81" "1y\n"},
        {false, false, "`", "x%1 y$2z\n", "x\x82\x54yVALz\n", "x\x82\x54yVALz\n"},
        {false, false, "`", "\x01\x1f \x7f\n", "\x01\x1f\x7f\n", "\x01\x1f\x7f\n"},
        {true, false, "`", "a \t b\n", "a   b\n", "a   b\n"},
        {true, false, "`", "1 x%1\n", "1 x\x82\x54\n", "1 x\x82\x54\n"},
        // After '_' the next click wait or click character does not cut the
        // text, even with blanks between.
        {false, true, "`", "_ @x@\n", "_@x@", "_@x@"},
        {false, true, "`", "x @y\n", "x@", "x@"},
        {true, true, "`", "_ " + A + "y@\n", "_ " + A + "y@", "_ " + A + "y@"},
        {true, true, "`", "x " + A + "y@\n", "x " + A, "x " + A},
        {false, true, "`", "x" + A + "y\n", "x" + A, "x" + A},
    };
    for (const Case& c : cases) {
        auto flags = [&c](ScriptHandler& s) {
            s.setEnglishText(c.english);
            s.enableTextgosub(c.textgosub);
            s.setClickstr((A + B).c_str());
            s.setNumVariable(1, 5);
            s.setStrVariable(2, "VAL");
        };
        for (int k = 0; k < 36; k++) {
            const std::string letters(static_cast<size_t>(k), 'a');
            const std::string line = c.open + letters + c.rest;
            EXPECT_EQ(c.open + letters + (k % 2 ? c.odd : c.even), firstTokenBothWays(line, flags))
                << testing::PrintToString(line);
        }
    }
}

TEST_F(TokenizerTest, TokensMeetTheBufferLimitExactlyOnEveryPath)
{
    ThrowOnFatal guard;
    const int limit = ScriptHandler::STRING_BUFFER_LENGTH - 1;
    auto repeat = [](const std::string& unit, int n) {
        std::string out;
        for (int i = 0; i < n; i++) out += unit;
        return out;
    };
    struct Shape {
        bool english;
        std::string unit;      // repeated in the line
        std::string open;      // before the units
        std::string taken;     // what one unit adds to the token
        std::string end;       // what the line end adds
    } shapes[] = {
        {false, "ab ", "`", "ab", "\n"},
        {false, "1 ", "", "1 ", "\n"},
        {false, A + " ", "`", A, "\n"},
        {false, A, "`", A, "\n"},
        {false, A, "`x", A, "\n"},
        {false, "a", "", "a", ""},
        {false, "c", ";", "c", "\n"},
        {true, "ab ", "`", "ab ", "\n"},
        {true, "\t", "`x", " ", "\n"},
    };
    for (const Shape& shape : shapes) {
        const int base = static_cast<int>(shape.open.size() + shape.end.size());
        const int per = static_cast<int>(shape.taken.size());
        for (int want = limit - 8; want <= limit + 8; want++) {
            const int n = (want - base) / per;
            const std::string line = shape.open + repeat(shape.unit, n) + "\n";
            const std::string token = shape.open + repeat(shape.taken, n) + shape.end;
            for (bool in_script : {true, false}) {
                SCOPED_TRACE(testing::Message() << testing::PrintToString(shape.unit) << " x " << n
                                                << (in_script ? " in the script" : " from a buffer"));
                load(line);
                h().setEnglishText(shape.english);
                std::vector<char> outside(line.begin(), line.end());
                outside.push_back('\0');
                if (!in_script) h().pushCurrent(outside.data());
                testing::internal::CaptureStderr();
                if (static_cast<int>(token.size()) <= limit) {
                    EXPECT_EQ(token, next().text);
                    testing::internal::GetCapturedStderr();
                }
                else {
                    EXPECT_THROW(next(), FatalStop);
                    // The message shows the token as far as it went.
                    EXPECT_EQ(" **** Script error, addStringBuffer: string exceeds 2048. [" +
                                  token.substr(0, static_cast<size_t>(limit)) + "] ***\n",
                              testing::internal::GetCapturedStderr());
                }
            }
        }
    }
}

TEST_F(TokenizerTest, TheEncodingChosenLaterIsTheOneRead)
{
    // The tokenizer keeps the classes of the encoding it last read with;
    // another encoding chosen afterwards is seen at the next token.
    load("`\xff x\n`\xff x\n");
    EXPECT_EQ("`\xff x\n", next().text);
    Encoding::select(Encoding::gbk());
    EXPECT_EQ("`\xffx\n", next().text);
}

namespace {

// Random script lines of the pieces every reader of display text treats
// apart: names, blanks and tabs, numbers, variables of every form, two-byte
// characters and lone lead bytes, click waits after '_' and not, commas,
// signs, high and control bytes; now and then a line long enough for the
// token limit.
class LineMaker {
public:
    LineMaker(unsigned seed, bool gbk) : rng_(seed), gbk_(gbk) {}

    std::string line()
    {
        std::string s;
        if (chance(20)) s += blanks();
        static const char* const starts[] = {"`", "\"", "!s", "#", "(", ",", "\\", "@", "%1", "$2", "?0[1]", "5", "_x"};
        switch (pick(4)) {
        case 0: s += word(); break;
        case 1: s += twoByte(); break;
        default: s += starts[pick(sizeof starts / sizeof starts[0])]; break;
        }
        if (chance(12)) {
            // Past the token limit, with numbers before blanks all along:
            // the limit comes anywhere in a run, after a digit or not.
            static const char* const pieces[] = {"1 ", "23 ", "4\t", "x", "5  ", "_", " ", "%1 ", "6"};
            const size_t target = 2800 + static_cast<size_t>(pick(1600));
            while (s.size() < target) s += pieces[pick(sizeof pieces / sizeof pieces[0])];
        }
        for (int i = 0, n = pick(14); i < n; i++) s += piece();
        return s + "\n";
    }

private:
    int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
    bool chance(int percent) { return pick(100) < percent; }
    std::string blanks()
    {
        std::string s;
        for (int i = 0, n = 1 + pick(4); i < n; i++) s += chance(75) ? ' ' : '\t';
        return s;
    }
    std::string word()
    {
        static const char letters[] = "abcXYZ019_";
        std::string s;
        for (int i = 0, n = 1 + pick(9); i < n; i++) s += letters[pick(sizeof letters - 1)];
        return s;
    }
    std::string twoByte()
    {
        std::string s;
        s += static_cast<char>(gbk_ ? 0x81 + pick(0x7e) : (chance(70) ? 0x81 + pick(0x1f) : 0xe0 + pick(0x1d)));
        // Now and then a trail byte in the ASCII range: '@', '\\', '%'...
        s += static_cast<char>(chance(10) ? 0x40 + pick(0x3f) : 0x80 + pick(0x7d));
        return s;
    }
    std::string piece()
    {
        switch (pick(17)) {
        case 0: case 1: return word();
        case 2: case 3: return blanks();
        case 4: return std::to_string(pick(1000));
        case 5: return "%" + std::to_string(pick(12));
        case 6: return "$" + std::to_string(pick(12));
        case 7: return std::string("%%1 ?0[2] $ 3 %base %zz ? $x").substr(static_cast<size_t>(pick(7)) * 4, 4);
        case 8: { std::string s; for (int i = 0, n = 1 + pick(12); i < n; i++) s += twoByte(); return s; }
        case 9: return chance(50) ? "\\" : "@";
        case 10: return chance(50) ? "_\\" : "_@";
        case 11: return ",";
        case 12: return std::string(1, "+-*/()[]<>=&|!#\"`.;:~{}"[pick(23)]);
        case 13: return std::string(1, static_cast<char>(0x80 + pick(0x80)));
        case 14: return std::string(1, "\r\x01\x1f\x7f"[pick(4)]);
        case 15: return std::string(1, static_cast<char>(gbk_ ? 0x81 : 0x82));  // a lone lead byte
        default: return std::to_string(pick(10)) + blanks();
        }
    }

    std::mt19937 rng_;
    bool gbk_;
};

}  // namespace

// Display text in the script is read by runs over 16 bytes at a time and,
// outside English text and text subroutines, by one fast loop that hands
// over to the character loop; from a buffer of its own the same line goes
// byte by byte through the character loop alone. Token, text flag, comma,
// variable record, where reading stopped and any message must be the same.
TEST_F(TokenizerTest, RandomLinesReadTheSameInTheScriptAsFromABufferOfTheirOwn)
{
    ThrowOnFatal fatal;
    std::string message;
    fatal::setMessageSink(&message);
    struct Flags {
        bool english;
        bool textgosub;
        bool clickstr;
    } const modes[] = {
        {false, false, false}, {true, false, false}, {false, true, false},
        {false, true, true},   {true, true, true},
    };
    int compared = 0;
    for (bool gbk : {false, true}) {
        for (const Flags& mode : modes) {
            for (unsigned round = 0; round < 20; round++) {
                LineMaker maker(round * 131 + (gbk ? 7 : 0) + (mode.english ? 17 : 0) +
                                    (mode.textgosub ? 37 : 0) + (mode.clickstr ? 71 : 0),
                                gbk);
                std::string script;
                for (int i = 0; i < 24; i++) script += maker.line();
                load(script);
                Encoding::select(gbk ? Encoding::gbk() : Encoding::shiftJis());
                h().setEnglishText(mode.english);
                h().enableTextgosub(mode.textgosub);
                if (mode.clickstr) h().setClickstr(gbk ? "\xa1\xa3\x81\x82" : "\x82\xa0\x81\x42");
                h().addNumAlias("base", 100);
                char decl[] = "?0[4]";
                h().pushCurrent(decl);
                h().declareDim();
                h().popCurrent();
                for (int v = 0; v < 12; v++) {
                    h().setNumVariable(v, v % 3 == 0 ? -v * 1111 : v * 7);
                    h().setStrVariable(v, v % 4 == 3 ? std::string(600, v % 8 == 3 ? 'w' : ' ').c_str() : "s_v");
                }

                char* const end = h().getScriptEnd();
                while (h().getNext() < end) {
                    struct Read {
                        std::string token, message;
                        bool is_text = false;
                        int end_flags = 0, var_type = 0, var_no = 0;
                        long length = 0;
                    };
                    char* const start = h().getNext();
                    const bool resumes = h().text_continues_at == start;
                    auto read = [&](char* from) {
                        Read r;
                        message.clear();
                        h().setCurrent(from);
                        h().text_continues_at = resumes ? from : nullptr;
                        try {
                            h().readToken();
                            r.token = h().getStringBuffer();
                            r.is_text = h().isText();
                            r.end_flags = h().getEndStatus();
                            r.var_type = h().current_variable.type;
                            r.var_no = h().current_variable.var_no;
                            r.length = h().getNext() - from;
                        } catch (const FatalStop&) {
                            r.message = message;
                        }
                        return r;
                    };
                    // This line and the next (the comma after a line end
                    // is looked for there), in a buffer of their own.
                    const char* stop = start;
                    for (int lf = 0; lf < 2 && stop < end; stop++) lf += *stop == '\n';
                    std::vector<char> own(static_cast<const char*>(start), stop);
                    own.push_back('\0');
                    testing::internal::CaptureStderr();
                    const Read outside = read(own.data());
                    const Read inside = read(start);
                    testing::internal::GetCapturedStderr();
                    const char* const continues = h().text_continues_at;

                    SCOPED_TRACE(testing::Message() << (gbk ? "gbk" : "sjis") << " english " << mode.english
                                                    << " textgosub " << mode.textgosub << " clickstr "
                                                    << mode.clickstr << " at "
                                                    << testing::PrintToString(std::string(static_cast<const char*>(start), stop)));
                    ASSERT_EQ(outside.message, inside.message);
                    ASSERT_EQ(outside.token, inside.token);
                    ASSERT_EQ(outside.is_text, inside.is_text);
                    ASSERT_EQ(outside.end_flags, inside.end_flags);
                    ASSERT_EQ(outside.var_type, inside.var_type);
                    ASSERT_EQ(outside.var_no, inside.var_no);
                    ASSERT_EQ(outside.length, inside.length);
                    compared++;
                    if (!inside.message.empty()) {
                        h().setCurrent(start);
                        h().skipLine();
                    }
                    else {
                        h().text_continues_at = continues;
                    }
                }
            }
        }
    }
    fatal::setMessageSink(nullptr);
    // Enough tokens of every kind were compared, the messages among them.
    EXPECT_GT(compared, 3000);
}
