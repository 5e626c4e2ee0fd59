// Variables, arrays, aliases and the integer and string expression readers.
#include "ScriptTestSupport.h"

#include <climits>

using scripttest::FatalStop;
using scripttest::Game;
using scripttest::ThrowOnFatal;

namespace {

// Gives a test its own opened game, then aims the handler's reader at text supplied by the test
// instead of the script. That text lives in `source`, so a further at() call, also one made
// through eval(), str() or declare(), invalidates pointers into the text before it.
class ExpressionTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, game.open()); }
    ScriptHandler& h() { return game.handler(); }

    // Points the reader at a copy of `text` (with room behind it).
    void at(const std::string& text)
    {
        source.assign(text.begin(), text.end());
        // The zeros end the text and give a reader that looks a few characters ahead something
        // defined to read.
        source.resize(source.size() + 8, '\0');
        h().setCurrent(source.data());
    }
    int eval(const std::string& expr, std::string* rest = nullptr)
    {
        at(expr);
        int v = h().readInt();
        // getNext() gives the position behind the value just read, so `rest` shows what was not
        // consumed: "  4 , 5" yields 4 and leaves "5", the comma and the blanks being skipped.
        if (rest) *rest = h().getNext();
        return v;
    }
    std::string str(const std::string& expr)
    {
        at(expr);
        return h().readStr();
    }
    void declare(const std::string& decl)
    {
        at(decl);
        h().declareDim();
    }
    // Returns what `f` wrote to standard error up to its fatal stop. The capture is closed on both
    // ways out, because starting a second one while the first is open aborts the test program. "no
    // error" contains none of the messages searched for, so a stop that does not come fails the
    // caller's find().
    std::string errorOf(const std::function<void()>& f)
    {
        ThrowOnFatal guard;
        testing::internal::CaptureStderr();
        try {
            f();
        } catch (const FatalStop& stop) {
            // The low eight bits of -1 are 255, the status that the tests of the real exit see.
            EXPECT_EQ(-1, stop.status);
            return testing::internal::GetCapturedStderr();
        }
        testing::internal::GetCapturedStderr();
        return "no error";
    }

    Game game{"*a\n"};
    std::vector<char> source;
};

}  // namespace

TEST_F(ExpressionTest, ArithmeticAndPrecedence)
{
    h().setNumVariable(0, 3);
    h().setNumVariable(3, 44);
    // INT_MIN / -1 has no int result in C++ and traps on some processors, so the reader has to
    // treat that pair apart. The table expects the wrapped quotient INT_MIN and the remainder 0.
    h().setNumVariable(7, INT_MIN);
    h().setNumVariable(8, -1);
    h().addNumAlias("abc1", 9);
    h().addNumAlias("Big", 100);

    // "*", "/" and "mod" share one level and go from left to right: 1 + 2 * 3 mod 4 is 1 + (6 mod
    // 4) = 3. Division truncates toward zero, a zero divisor gives 0, and overflow wraps to 32
    // bits, so 4294967297, which is 2^32 + 1, reads as 1. An operator without an operand it
    // accepts stays unread, as "*-3" does after the 2. "%%0" reads %0, which is 3, and then %3,
    // which is 44.
    struct Case {
        const char* expr;
        int value;
        const char* rest;
    } cases[] = {
        {"1+2*3", 7, ""},
        {"2*3+1", 7, ""},
        {"10-2-3", 5, ""},
        {"7/2", 3, ""},
        {"-7/2", -3, ""},
        {"7 mod 3", 1, ""},
        {"-7 mod 3", -1, ""},
        {"5/0", 0, ""},
        {"5 mod 0", 0, ""},
        {"-(2+3)*2", -10, ""},
        {"(1+2)*(3+4)", 21, ""},
        {"1 + 2 * 3 mod 4", 3, ""},
        {"2*3*4-1", 23, ""},
        {"1+2*3-4/2", 5, ""},
        {"2*-3", 2, "*-3"},
        {"7mod(2)", 7, "mod(2)"},
        {"7 mod%0", 1, ""},
        {"12abc", 12, "abc"},
        {"%%0", 44, ""},
        {"abc1*2", 18, ""},
        {"BIG", 100, ""},
        {"zzz+1", 0, "zzz+1"},
        {"1+zzz", 1, "+zzz"},
        {"  4 , 5", 4, "5"},
        {"2147483647+1", INT_MIN, ""},
        {"65536*65536", 0, ""},
        {"4294967297", 1, ""},
        {"%7/%8", INT_MIN, ""},
        {"%7 mod %8", 0, ""},
        {"-%7", INT_MIN, ""},
    };
    for (const Case& c : cases) {
        std::string rest;
        EXPECT_EQ(c.value, eval(c.expr, &rest)) << c.expr;
        EXPECT_EQ(c.rest, rest) << c.expr;
    }
}

TEST_F(ExpressionTest, CurrentVariableTellsWhatWasRead)
{
    // A lone "%5" is reported as the variable itself, with its number, while a sum or a literal is
    // a computed value and carries VAR_CONST. "$5" holds no integer, so the integer reader reports
    // VAR_NONE.
    struct Case {
        const char* expr;
        int type;
        int var_no;
    } cases[] = {
        {"%5", ScriptHandler::VAR_INT, 5},
        {"%5+1", ScriptHandler::VAR_INT | ScriptHandler::VAR_CONST, -1},
        {"12", ScriptHandler::VAR_INT | ScriptHandler::VAR_CONST, -1},
        {"$5", ScriptHandler::VAR_NONE, -1},
    };
    for (const Case& c : cases) {
        eval(c.expr);
        EXPECT_EQ(c.type, h().current_variable.type) << c.expr;
        // Rows with -1 name no variable, so their number is not compared.
        if (c.var_no >= 0) {
            EXPECT_EQ(c.var_no, h().current_variable.var_no) << c.expr;
        }
    }
}

TEST_F(ExpressionTest, ReadVariable)
{
    struct Case {
        const char* text;
        int type;
        int var_no;
    } cases[] = {
        {"%5", ScriptHandler::VAR_INT, 5},
        {"i%5", ScriptHandler::VAR_INT | ScriptHandler::VAR_PTR, 5},
        {"s$3", ScriptHandler::VAR_STR | ScriptHandler::VAR_PTR, 3},
        {"$%5", ScriptHandler::VAR_STR, 77},
        {"?2[1][3]", ScriptHandler::VAR_ARRAY, 2},
        {"abc", ScriptHandler::VAR_NONE, 0},
    };
    // "$%5" takes its number from %5, so this value makes it string variable 77.
    h().setNumVariable(5, 77);
    for (const Case& c : cases) {
        at(c.text);
        h().readVariable();
        EXPECT_EQ(c.type, h().current_variable.type) << c.text;
        if (c.type != ScriptHandler::VAR_NONE) {
            EXPECT_EQ(c.var_no, h().current_variable.var_no) << c.text;
        }
    }
    at("?2[1][3], x");
    h().readVariable();
    EXPECT_EQ(2, h().current_variable.array.num_dim);
    EXPECT_EQ(1, h().current_variable.array.dim[0]);
    EXPECT_EQ(3, h().current_variable.array.dim[1]);
    EXPECT_TRUE(h().getEndStatus() & ScriptHandler::END_COMMA);
    EXPECT_EQ('x', *h().getNext());

    at("%1, %2");
    h().readVariable();
    // With true the reader goes back to the argument it read last, so %1 comes again instead of
    // %2.
    h().readVariable(true);  // the same argument again
    EXPECT_EQ(1, h().current_variable.var_no);
}

TEST_F(ExpressionTest, Arrays)
{
    declare("?1[2][3]");
    ScriptHandler::ArrayVariable* a = h().findArray(1);
    ASSERT_NE(nullptr, a);
    // A declaration gives the highest subscripts, not the sizes, so [2][3] makes 3 * 4 = 12
    // elements, which start as 0.
    EXPECT_EQ(3, a->dim[0]);
    EXPECT_EQ(4, a->dim[1]);
    EXPECT_EQ(std::vector<int>(12, 0), a->data);

    // The last subscript runs fastest: [i][j] is element i * 4 + j. So [2][3] is element 2 * 4 + 3
    // = 11, and [1][2] is element 6.
    a->data[11] = 5;
    a->data[1 * 4 + 2] = 6;
    EXPECT_EQ(5, eval("?1[2][3]"));
    EXPECT_EQ(6, eval("?1[1][2]"));
    EXPECT_EQ(ScriptHandler::VAR_ARRAY, h().current_variable.type);
    EXPECT_EQ(0, eval("?1[2]"));  // missing subscripts are 0
    EXPECT_EQ(12, eval("?1[1][2]*2"));

    at("?1[1][1]");
    h().readVariable();
    h().pushVariable();
    // The third argument is an offset added to the last subscript: [1][1] with offset 2 becomes
    // [1][3], which is element 7.
    h().setInt(&h().pushed_variable, 40, 2);
    EXPECT_EQ(40, a->data[1 * 4 + 3]);

    // A second declaration of the same number is never found.
    declare("?1[0]");
    EXPECT_EQ(5, eval("?1[2][3]"));

    declare("?4");
    // Without subscripts an array still has one element.
    EXPECT_EQ(1u, h().findArray(4)->data.size());
}

TEST_F(ExpressionTest, ArrayErrors)
{
    declare("?1[2][3]");
    // With highest subscripts 2 and 3, the 3 in "[3][0]" is one too many. Negative subscripts are
    // refused too, with the same message.
    struct Case {
        const char* expr;
        const char* message;
    } cases[] = {
        {"?1[3][0]", "dim[i] <= array.dim[i]."},
        {"?1[-1][0]", "dim[i] <= array.dim[i]."},
        {"?1[0][-5]", "dim[i] <= array.dim[i]."},
        {"?9[0]", "Array No. is not declared."},
        {"?1[1", "parseArray: no ']' is found."},
        {"?1[0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0]", "parseArray: too many dimensions."},
    };
    for (const Case& c : cases) {
        std::string err = errorOf([&] { eval(c.expr); });
        EXPECT_NE(std::string::npos, err.find(std::string(" **** Script error, ") + c.message)) << c.expr << ": " << err;
    }

    // Subscript 3 is already the highest, so offset 1 asks for 4. That would be element 2 * 4 + 4
    // = 12, one past the end of the data, which is why the offset needs its own check after the
    // subscripts have passed theirs.
    std::string err = errorOf([&] {
        at("?1[2][3]");
        h().readVariable();
        h().pushVariable();
        h().setInt(&h().pushed_variable, 1, 1);
    });
    EXPECT_NE(std::string::npos, err.find("dim[i-1] <= array.dim[i-1] + offset.")) << err;

    err = errorOf([&] {
        declare("?5");
        at("?5");
        h().readVariable();
        h().pushVariable();
        h().setInt(&h().pushed_variable, 1, 1);
    });
    EXPECT_NE(std::string::npos, err.find("dim[i-1] <= array.dim[i-1] + offset.")) << err;

    // Highest subscripts that give no usable size: -1 would mean 0 elements, 2147483647 + 1 does
    // not fit an int, and neither does 100001 * 100001. The shared start of the message is enough
    // to show that the declaration refused them.
    for (const char* decl : {"?6[-1]", "?6[-2147483648]", "?6[100000][100000]", "?6[2147483647]"}) {
        err = errorOf([&] { declare(decl); });
        EXPECT_NE(std::string::npos, err.find(" **** Script error, dim: ")) << decl << ": " << err;
    }
}

TEST_F(ExpressionTest, StringExpressions)
{
    h().setStrVariable(1, "X");
    h().addStrAlias("Name_2", "alias text");
    // The "(name)" form picks the first of the two strings behind it if the name is in the file
    // log, and the second if not. The names are compared regardless of case and slash direction,
    // so "DIR\a.BMP" finds this entry and gives "x", while "b.bmp" gives "y".
    h().findAndAddLog(h().log_info[ScriptHandler::FILE_LOG], "dir/A.bmp", true);

    // A line end or the end of the text closes an open quote, so "a\nb" gives "a". A label token
    // loses the blank behind its star and is folded to lower case, and an unset string variable
    // reads as empty text.
    struct Case {
        const char* expr;
        const char* value;
    } cases[] = {
        {"\"abc\"+$1+\"d\"", "abcXd"},
        {"\"abc\" + $1 , 5", "abcX"},
        {"$2", ""},
        {"\"open", "open"},
        {"\"a\nb\"", "a"},
        {"#ff0000rest", "#ff0000"},
        {"#ab", "#ab"},
        {"* Label_9x", "*label_9x"},
        {"name_2", "alias text"},
        {"(\"DIR\\a.BMP\")\"x\"\"y\"", "x"},
        {"(\"b.bmp\")\"x\"\"y\"", "y"},
        {",", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value, str(c.expr)) << c.expr;

    str("$1");
    EXPECT_EQ(ScriptHandler::VAR_STR, h().current_variable.type);
    EXPECT_EQ(1, h().current_variable.var_no);
    // A literal has no variable behind it and is marked constant, unlike the plain "$1" above.
    str("\"q\"");
    EXPECT_TRUE(h().current_variable.type & ScriptHandler::VAR_CONST);
}

TEST_F(ExpressionTest, StringLimits)
{
    // 2046 bytes is the longest text accepted, whether it comes as one literal or as 1000 + 1046
    // joined.
    EXPECT_EQ(2046u, str("\"" + std::string(2046, 'a') + "\"").size());
    EXPECT_EQ(2046u, str("\"" + std::string(1000, 'a') + "\"+\"" + std::string(1046, 'b') + "\"").size());

    // A single term and the joined text are checked separately: 3000 bytes in one literal stop in
    // parseStr, while 1000 + 1047 = 2047 passes term by term and stops in readStr. `integer`
    // chooses the reader, since both must limit their nesting.
    struct Case {
        std::string expr;
        bool integer;
        const char* message;
    } cases[] = {
        {"\"" + std::string(1000, 'a') + "\"+\"" + std::string(1047, 'b') + "\"", false,
         "readStr: string length exceeds 2048 bytes."},
        {"\"" + std::string(3000, 'a') + "\"", false, "parseStr: string length exceeds 2048 bytes."},
        {"(\"a\"", false, "parseStr: ) is not found."},
        {"1abc", false, "parseStr: number is not allowed for the first letter of str alias."},
        {std::string(600, 'n'), false, "parseStr: str alias name too long."},
        {std::string(300, 'n'), true, "parseInt: alias name too long."},
        {"(1+2", true, ") is not found."},
        {std::string(5000, '('), true, "expression nested too deeply."},
        {std::string(5000, '('), false, "expression nested too deeply."},
    };
    for (const Case& c : cases) {
        std::string err = errorOf([&] {
            if (c.integer) eval(c.expr);
            else str(c.expr);
        });
        EXPECT_NE(std::string::npos, err.find(c.message)) << c.expr.substr(0, 20) << ": " << err.substr(0, 200);
    }

    // A long variable text cannot overflow the term buffer either.
    h().setStrVariable(3, std::string(5000, 'z').c_str());
    std::string err = errorOf([&] { str("$3"); });
    EXPECT_NE(std::string::npos, err.find("parseStr: string length exceeds 2048 bytes.")) << err;

    // The operand of a "%" may start with another "%", so this text nests 100000 levels deep and
    // has to be stopped before the call stack runs out.
    std::string deep(100000, '%');
    err = errorOf([&] { eval(deep); });
    EXPECT_NE(std::string::npos, err.find("expression nested too deeply.")) << err.substr(0, 100);
}

TEST_F(ExpressionTest, VariableStore)
{
    // Asking for a number that was not used before makes its record, with value 0 and no text.
    ScriptHandler::VariableData* v = h().getVariableData(5000);
    EXPECT_EQ(0, v->value);
    EXPECT_EQ(nullptr, v->text);
    v->value = 3;
    // Records of other numbers made later leave this one in place.
    for (int i = 0; i < 1000; i++) h().getVariableData(-1 - i);
    // Callers may keep a record's pointer while others are added, so the store must not move its
    // records.
    EXPECT_EQ(v, h().getVariableData(5000));
    EXPECT_EQ(3, eval("%5000"));

    // A limited variable is clamped on assignment, not refused: with the range 0 to 10, 15 is
    // stored as 10 and -1 as 0. setInt() on a variable that was read must clamp in the same way,
    // so 99 becomes 10.
    ScriptHandler::VariableData* limited = h().getVariableData(5);
    limited->limited = true;
    limited->lower = 0;
    limited->upper = 10;
    h().setNumVariable(5, 15);
    EXPECT_EQ(10, limited->value);
    h().setNumVariable(5, -1);
    EXPECT_EQ(0, limited->value);
    at("%5");
    h().readVariable();
    h().setInt(&h().current_variable, 99);
    EXPECT_EQ(10, limited->value);

    std::string err = errorOf([&] {
        ScriptHandler::VariableInfo none;
        h().setInt(&none, 1);
    });
    EXPECT_NE(std::string::npos, err.find("setInt: no variables.")) << err;

    h().setStrVariable(7, "t");
    // The records are looked up again after reset() instead of using `v` and `limited`, since
    // those pointers need not outlive it.
    h().reset();
    EXPECT_EQ(nullptr, h().getVariableData(7)->text);
    EXPECT_FALSE(h().getVariableData(5)->limited);
    EXPECT_EQ(0, h().getVariableData(5000)->value);
}

TEST_F(ExpressionTest, MissingStringAliasEndsTheProgram)
{
    ThrowOnFatal guard;
    // This message goes to standard output, so errorOf(), which captures standard error, would not
    // see it.
    testing::internal::CaptureStdout();
    EXPECT_THROW(str("nosuch"), FatalStop);
    EXPECT_EQ("can't find str alias for nosuch...\n", testing::internal::GetCapturedStdout());
}

TEST(FullWidthNumbers, GetStringFromInteger)
{
    const std::string d[] = {"\x82\x4f", "\x82\x50", "\x82\x51", "\x82\x52", "\x82\x53",
                             "\x82\x54", "\x82\x55", "\x82\x56", "\x82\x57", "\x82\x58"};
    const std::string minus = "\x81\x7c";
    const std::string space = "\x81\x40";
    // A character takes two bytes and `width` counts characters, so width 5 gives 10 bytes.
    // Shorter numbers are padded in front, and longer ones keep their first characters: 12345 at
    // width 3 gives 123, and -12 at width 2 gives the minus and the 1. Width -1 means as long as
    // needed. INT_MIN has no positive int counterpart, so its digits cannot come from a plain
    // negation.
    struct Case {
        int value;
        int width;
        bool zero_pad;
        std::string text;
    } cases[] = {
        {-12, 5, false, space + space + minus + d[1] + d[2]},
        {12345, 3, false, d[1] + d[2] + d[3]},
        {7, 3, true, d[0] + d[0] + d[7]},
        {0, -1, false, d[0]},
        {-12, -1, false, minus + d[1] + d[2]},
        {-12, 2, false, minus + d[1]},
        {2147483647, -1, false, d[2] + d[1] + d[4] + d[7] + d[4] + d[8] + d[3] + d[6] + d[4] + d[7]},
        {INT_MIN, -1, false, minus + d[2] + d[1] + d[4] + d[7] + d[4] + d[8] + d[3] + d[6] + d[4] + d[8]},
        {5, 0, false, ""},
    };
    for (const Case& c : cases) {
        char out[ScriptHandler::INTEGER_TEXT_SIZE];
        int n = ScriptHandler::getStringFromInteger(out, c.value, c.width, c.zero_pad);
        EXPECT_EQ(c.text, out) << c.value << " width " << c.width;
        // The result is the length in bytes without the terminating zero.
        EXPECT_EQ(static_cast<int>(c.text.size()), n);
    }
    // A silly width is held to what the output buffer holds.
    char out[ScriptHandler::INTEGER_TEXT_SIZE];
    // A width of 1000 would need 2000 bytes; the text stops one byte short of the buffer size to
    // leave room for the terminator.
    EXPECT_EQ(ScriptHandler::INTEGER_TEXT_SIZE - 1, ScriptHandler::getStringFromInteger(out, 1, 1000, true));
}

TEST(Logs, NamesAreComparedInNormalForm)
{
    ScriptHandler h;
    ScriptHandler::LogInfo& log = h.log_info[ScriptHandler::FILE_LOG];
    EXPECT_STREQ("NScrflog.dat", log.file_name);
    EXPECT_STREQ("NScrllog.dat", h.log_info[ScriptHandler::LABEL_LOG].file_name);

    ScriptHandler::LogInfo::Entry* e = h.findAndAddLog(log, "dir/a.bmp", true);
    EXPECT_STREQ("DIR\\A.BMP", e->name);
    // Adding a name that is already there returns the existing entry, so the count stays at 1.
    EXPECT_EQ(e, h.findAndAddLog(log, "DIR\\A.BMP", true));
    EXPECT_EQ(e, h.findLog(log, "Dir/A.bmp"));
    EXPECT_EQ(nullptr, h.findLog(log, "b.bmp"));
    EXPECT_EQ(1, log.count);
    h.findAndAddLog(log, "b.bmp", true);
    EXPECT_EQ(2, log.count);
    // `root` is a fixed head that holds no name: the first entry hangs behind it and `last` points
    // at the newest, where the next one is linked.
    EXPECT_EQ(log.root.next, e);
    EXPECT_EQ(log.last, e->next);

    std::string long_name(400, 'x');
    // Longer names are cut to 255 characters and still added.
    EXPECT_EQ(255u, std::strlen(h.findAndAddLog(log, long_name.c_str(), true)->name));

    h.resetLog(log);
    EXPECT_EQ(0, log.count);
    // An empty log has `last` back at the head, so the next entry is linked from there and not
    // from a removed one.
    EXPECT_EQ(&log.root, log.last);
    EXPECT_EQ(nullptr, h.findLog(log, "b.bmp"));
}
