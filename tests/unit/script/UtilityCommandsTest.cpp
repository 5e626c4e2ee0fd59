// Assignment, arithmetic, strings, trigonometry and the clock, run as script
// lines through the parser's command table.
#include "ScriptTestSupport.h"

#include <climits>
#include <cmath>
#include <ctime>

using scripttest::Game;
using scripttest::Runner;

namespace {

// The value of an integer expression ("%3", "?0[1]") after the script ran.
int intOf(ScriptHandler& h, const std::string& expression)
{
    std::string copy = expression;
    char* p = &copy[0];
    return h.parseIntExpression(&p);
}

std::string strOf(ScriptHandler& h, int no)
{
    const char* text = h.getVariableData(no)->text;
    return text ? text : "";
}

struct Ran {
    explicit Ran(const std::string& body) : game("*define\n" + body + "\nend\n"), runner(game.parser)
    {
        EXPECT_EQ(0, game.open());
        runner.run("define");
        EXPECT_TRUE(runner.stopped) << body;
    }
    ScriptHandler& h() { return game.handler(); }
    Game game;
    Runner runner;
};

// Exactly what the commands compute: the product with pi first, then the
// division, the factor 1000 and truncation.
int trig(double (*f)(double), int degrees) { return static_cast<int>(f(degrees * M_PI / 180) * 1000); }

struct IntCase {
    const char* script;
    const char* expression;
    int expected;
};

}  // namespace

TEST(UtilityCommands, IntegerResults)
{
    const IntCase cases[] = {
        {"mov3 %0, 1, 2, 3, 4", "%0", 1},
        {"mov3 %0, 1, 2, 3, 4", "%2", 3},
        {"mov3 %0, 1, 2, 3, 4", "%3", 0},
        {"mov %0, 7\nmov %0", "%0", 7},
        {"mov %0, 7\nmov %0 : mov %1, 1", "%1", 1},
        {"dim ?0[3]\nmovl ?0[0], 5, 6", "?0[0]", 5},
        {"dim ?0[3]\nmovl ?0[0], 5, 6", "?0[1]", 6},
        {"dim ?0[3]\nmovl ?0[0], 5, 6", "?0[2]", 0},
        {"movl %10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12", "%21", 12},
        {"mov10 %10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11", "%20", 0},
        {"mov10 %10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11", "%19", 10},
        {"mov %0, 5\nadd %0, 3", "%0", 8},
        {"dim ?1[2]\nmov ?1[1], 4\nadd ?1[1], -6", "?1[1]", -2},
        {"mov %0, 5\nsub %0, 7", "%0", -2},
        {"mov %0, 6\nmul %0, -7", "%0", -42},
        {"mov %0, 9\ndiv %0, 0", "%0", 0},
        {"mov %0, -9\ndiv %0, 2", "%0", -4},
        {"mov %0, 9\nmod %0, 0", "%0", 0},
        {"mov %0, 9\nmod %0, 4", "%0", 1},
        {"mov %0, 2147483647\ninc %0", "%0", INT_MIN},
        {"mov %0, 3\ndec %0", "%0", 2},
        {"len %0, \"abc\" + \"de\"", "%0", 5},
        {"len %0, \"\"", "%0", 0},
        {"atoi %0, \"12ab\"", "%0", 12},
        {"atoi %0, \"-7\"", "%0", -7},
        {"atoi %0, \"x1\"", "%0", 0},
        {"atoi %0, \"99999999999\"", "%0", INT_MAX},
        {"intlimit 5, 0, 10\nmov %5, 15", "%5", 10},
        {"intlimit 5, 0, 10\nmov %5, 3\nsub %5, 20", "%5", 0},
        {"numalias five, 5\nmov %0, five * 2", "%0", 10},
        {"sin %0, 30", "%0", trig(std::sin, 30)},
        {"cos %0, 0", "%0", 1000},
        {"cos %0, 60", "%0", trig(std::cos, 60)},
        {"tan %0, 45", "%0", trig(std::tan, 45)},
        {"sin %0, -90", "%0", -1000},
        // Far beyond an int: held at the end of the range.
        {"tan %0, 90", "%0", INT_MAX},
        {"cmp %0, \"a\", \"b\"", "%0", -1},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.script);
        Ran r(c.script);
        EXPECT_EQ(c.expected, intOf(r.h(), c.expression));
    }
}

TEST(UtilityCommands, TrigonometryTruncatesTheDoubleProduct)
{
    // 0.5 computed in double lands a hair below or above; either way the
    // result is the truncation of that product, never a rounded 500.
    Ran r("sin %0, 30 : cos %1, 60");
    EXPECT_TRUE(intOf(r.h(), "%0") == 499 || intOf(r.h(), "%0") == 500);
    EXPECT_TRUE(intOf(r.h(), "%1") == 499 || intOf(r.h(), "%1") == 500);
}

TEST(UtilityCommands, StringResults)
{
    const struct {
        const char* script;
        std::string expected;
    } cases[] = {
        {"mov $0, \"abc\"", "abc"},
        {"mov $0, \"ab\"\nadd $0, \"cd\" + \"e\"", "abcde"},
        {"add $0, \"x\"", "x"},
        {"mid $0, \"abcdef\", 2, 10", "cdef"},
        {"mid $0, \"abcdef\", 0, 3", "abc"},
        {"mid $0, \"abcdef\", 6, 1", ""},
        {"mov $0, \"old\"\nmid $0, \"abcdef\", -1, 3", ""},
        {"mov $0, \"old\"\nmid $0, \"abcdef\", 1, -1", ""},
        {"mov $1, \"abcdef\"\nmid $0, $1, 4, 100", "ef"},
        {"itoa $0, -5", "-5"},
        {"itoa $0, 2147483647", "2147483647"},
        {"itoa2 $0, -5", "\x81\x7c\x82\x54"},
        {"itoa2 $0, 12", "\x82\x50\x82\x51"},
        {"stralias hello, \"hi\"\nmov $0, hello + \"!\"", "hi!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        Ran r(c.script);
        EXPECT_EQ(c.expected, strOf(r.h(), 0));
    }
}

TEST(UtilityCommands, DateAndTimeComeFromTheLocalClock)
{
    std::time_t before = std::time(nullptr);
    Ran r("date %0, %1, %2\ntime %3, %4, %5");
    std::tm tm{};
    localtime_r(&before, &tm);
    // The day may turn between the two readings; the ranges still hold.
    EXPECT_EQ(tm.tm_year % 100, intOf(r.h(), "%0"));
    EXPECT_GE(intOf(r.h(), "%1"), 1);
    EXPECT_LE(intOf(r.h(), "%1"), 12);
    EXPECT_GE(intOf(r.h(), "%2"), 1);
    EXPECT_LE(intOf(r.h(), "%2"), 31);
    EXPECT_GE(intOf(r.h(), "%3"), 0);
    EXPECT_LE(intOf(r.h(), "%3"), 23);
    EXPECT_GE(intOf(r.h(), "%4"), 0);
    EXPECT_LE(intOf(r.h(), "%4"), 59);
    EXPECT_GE(intOf(r.h(), "%5"), 0);
    EXPECT_LE(intOf(r.h(), "%5"), 60);
}

TEST(UtilityCommands, MovStopsAtItsCountAndLeavesTheRestUnread)
{
    Ran r("mov3 %0, 1, 2, 3, 4");
    // The fourth value is not consumed by mov3: the loop meets it as text.
    EXPECT_EQ(0, intOf(r.h(), "%3"));
    EXPECT_EQ("4", r.runner.trace.substr(0, 1));
}
