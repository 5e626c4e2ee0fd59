// Dispatch, jumps, subroutines, conditions and loops, run through a small
// line loop.
#include "ScriptTestSupport.h"

using scripttest::FatalStop;
using scripttest::Game;
using scripttest::Runner;
using scripttest::ThrowOnFatal;

namespace {

// Opens and runs a script to its end while being constructed, so a test only has to look at what
// is left in the parser, the variables and the trace.
struct Script {
    explicit Script(const std::string& script, const char* label = "start") : game(script), runner(game.parser)
    {
        // A constructor cannot use the ASSERT macros, which return from the function, so the run
        // still goes ahead after a failed open and the test reports both.
        EXPECT_EQ(0, game.open());
        runner.run(label);
    }
    int var(int no) { return game.handler().getVariableData(no)->value; }
    std::string str(int no)
    {
        const char* t = game.handler().getVariableData(no)->text;
        // A string variable that was not set has a null text, and building a std::string from null
        // is undefined.
        return t ? t : "";
    }

    // Must stay above runner: members are built in declaration order, and runner is built from
    // game.parser.
    Game game;
    Runner runner;
};

// The parse-error message of a script, or "" when it ran without one.
std::string parseErrorOf(const std::string& script, int max_steps = 100000)
{
    // Turns a fatal stop into a FatalStop exception. It is made before the game, so it is in force
    // for open as well as for the run.
    ThrowOnFatal guard;
    Game game(script);
    EXPECT_EQ(0, game.open());
    Runner runner(game.parser);
    // Capturing starts after open, so the result holds only what the run printed. googletest
    // allows one stderr capture at a time, which is why both ways out below have to collect it.
    testing::internal::CaptureStderr();
    try {
        // Using up max_steps does not throw, so a script that merely loops too long also comes
        // back as an empty message.
        runner.run("start", max_steps);
    } catch (const FatalStop&) {
        return testing::internal::GetCapturedStderr();
    }
    testing::internal::GetCapturedStderr();
    return "";
}

}  // namespace

TEST(ControlFlow, GotoAndRunningIntoTheNextLabel)
{
    // The goto spells the label with a capital and still finds *second. There is no end command,
    // so control falls from *second into *third and then off the script.
    Script r("*start\n"
          "say \"a\" : goto *Second\n"
          "say \"skipped\"\n"
          "*second\n"
          "say \"b\"\n"
          "*third\n"
          "say \"c\"\n");
    EXPECT_EQ("a;b;c;", r.runner.trace);
    EXPECT_TRUE(r.runner.ran_off_end);
    ScriptHandler& h = r.game.handler();
    // Labels reached by falling through are logged just like the one reached by a jump; lchk
    // depends on this log.
    for (const char* name : {"start", "second", "third"})
        EXPECT_NE(nullptr, h.findLog(h.log_info[ScriptHandler::LABEL_LOG], name)) << name;
}

TEST(ControlFlow, GosubReturnsToTheRestOfTheLine)
{
    Script r("*start\n"
          "gosub *sub : set %0, 1 : say \"back\"\n"
          "end\n"
          "*sub\n"
          "say \"in\"\n"
          "return\n");
    EXPECT_EQ("in;back;", r.runner.trace);
    EXPECT_EQ(1, r.var(0));
    // Back at the root means the call's nest entry was taken off the list, and current_label is
    // that of the caller again.
    EXPECT_EQ(&r.game.parser.nest_root, r.game.parser.last_nest);
    EXPECT_STREQ("start", r.game.parser.current_label.name);
}

TEST(ControlFlow, ReturnToALabelStillPopsTheCall)
{
    // With a label, return drops the call and then jumps, so the line after gosub is not run.
    // Without the pop, nest_depth would stay at 1.
    Script r("*start\n"
          "gosub *sub\n"
          "say \"not here\"\n"
          "end\n"
          "*sub\n"
          "return *elsewhere\n"
          "*elsewhere\n"
          "say \"there\"\n"
          "end\n");
    EXPECT_EQ("there;", r.runner.trace);
    EXPECT_EQ(0, r.game.parser.nest_depth);
}

TEST(ControlFlow, UserCommandsAndGetparam)
{
    // After defsub goto, a plain goto runs the user's *goto, and _goto still reaches the built-in
    // jump. There is no *x label, so a built-in goto on that line would have stopped the run.
    Script r("*define\n"
          "defsub foo\n"
          "defsub goto\n"
          "*start\n"
          "foo 1, 2+3, \"s\", %7 : say \"after\"\n"
          "_goto *real\n"
          "*real\n"
          "say \"real\"\n"
          "goto *x\n"
          "end\n"
          "*foo\n"
          "getparam %0, %1, $2, i%3\n"
          "return\n"
          "*goto\n"
          "say \"user goto\"\n"
          "end\n",
          "define");
    EXPECT_EQ("after;real;user goto;", r.runner.trace);
    EXPECT_EQ(1, r.var(0));
    EXPECT_EQ(5, r.var(1));
    EXPECT_EQ("s", r.str(2));
    // i%3 receives the number of the variable passed, so %7 gives 7 and not the contents of %7.
    EXPECT_EQ(7, r.var(3));
}

TEST(ControlFlow, UnderscoreWithoutBuiltinGoesToTheEngine)
{
    // The underscore asks for a built-in command. There is no built-in foo, and the user's
    // subroutine is not tried instead, so the whole name _foo is handed on as unknown.
    Script r("*define\n"
          "defsub foo\n"
          "_foo 1\n"
          "end\n"
          "*foo\n"
          "say \"called\"\n"
          "return\n",
          "define");
    EXPECT_EQ("", r.runner.trace);
    ASSERT_EQ(1u, r.runner.unknown.size());
    EXPECT_EQ("_foo", r.runner.unknown[0]);
}

TEST(ControlFlow, Conditions)
{
    // The rows rely on %0 = 1, %1 = 2, $0 = "abc" and ?0[1] = 9. notif negates each comparison,
    // not the joined result: with %0 = 1 && %1 = 3 the first part holds, so the row is false,
    // although negating the whole would give true. With %0 = 2 && %1 = 3 both parts fail, so the
    // row is true.
    struct Case {
        const char* condition;
        bool holds;
    } cases[] = {
        {"if %0 = 1", true},
        {"if %0 == 1", true},
        {"if %0 != 1", false},
        {"if %0 <> 2", true},
        {"if %0 >= 1", true},
        {"if %0 > 1", false},
        {"if %0 <= 0", false},
        {"if %0 < 2", true},
        {"if %0 = 1 && %1 = 2", true},
        {"if %0 = 1 & %1 = 3", false},
        {"if %0 + 1 = %1", true},
        {"if ?0[1] = 9", true},
        {"if $0 = \"abc\"", true},
        {"if $0 = \"abd\"", false},
        {"if \"b\" > \"a\"", true},
        {"if \"b\" < \"a\"", false},
        {"if $0 + \"x\" == \"abcx\"", true},
        {"notif %0 = 1", false},
        {"notif %0 = 2", true},
        {"notif %0 = 2 && %1 = 3", true},
        {"notif %0 = 1 && %1 = 3", false},
        {"_notif %0 = 1", false},
        {"_if %0 = 1", true},
        {"if lchk *start", true},
        {"if lchk *other", false},
        {"if fchk \"dir/a.bmp\"", true},
        {"if fchk \"b.bmp\"", false},
    };
    // Declared arrays and logged files need set-up before the run.
    for (const Case& c : cases) {
        // A false condition drops the rest of its own line only, so "next line" must appear in
        // both outcomes. *other is not reached before end, which keeps it out of the label log.
        Game game(std::string("*start\n"
                              "set %0, 1 : set %1, 2 : set $0, \"abc\" : set ?0[1], 9\n") +
                  c.condition + " say \"yes\"\n" +
                  "say \"next line\"\n"
                  "end\n"
                  "*other\n");
        ASSERT_EQ(0, game.open());
        ScriptHandler& h = game.handler();
        char decl[] = "?0[3]";
        // Makes the handler read the declaration from the local buffer; popCurrent then puts it
        // back to its place in the script. decl has to live until that is done.
        h.pushCurrent(decl);
        h.declareDim();
        h.popCurrent();
        // Logged with a backslash and capitals while the script asks for dir/a.bmp, so the lookup
        // has to ignore case and the kind of slash.
        h.findAndAddLog(h.log_info[ScriptHandler::FILE_LOG], "DIR\\A.BMP", true);
        Runner runner(game.parser);
        runner.run("start");
        EXPECT_EQ(c.holds ? "yes;next line;" : "next line;", runner.trace) << c.condition;
    }
}

TEST(ControlFlow, Cmp)
{
    Script r("*start\n"
          "cmp %0, \"a\", \"b\"\n"
          "cmp %1, \"b\", \"a\"\n"
          "cmp %2, \"same\", \"same\"\n"
          "cmp %3, \"\x82\xa0\", \"a\"\n"
          "end\n");
    EXPECT_EQ(-1, r.var(0));
    EXPECT_EQ(1, r.var(1));
    EXPECT_EQ(0, r.var(2));
    // 0x82 is 130, above 'a' at 97. As a signed char it would be -126 and the result would be -1.
    EXPECT_EQ(1, r.var(3));  // bytes compare unsigned
}

TEST(ControlFlow, ForLoops)
{
    Script up("*start\n"
           "for %0 = 1 to 3\n"
           "set %1, %1 * 10 + %0\n"
           "next\n"
           "end\n");
    // %1 goes 1, 12, 123. The step is added before the end test, so %0 is left at 4, one past the
    // limit.
    EXPECT_EQ(123, up.var(1));
    EXPECT_EQ(4, up.var(0));
    EXPECT_EQ(0, up.game.parser.nest_depth);

    Script none("*start\n"
             "for %0 = 5 to 1\n"
             "say \"body\"\n"
             "next\n"
             "say \"done\"\n"
             "end\n");
    // A range that is empty from the start skips the body without touching %0, and break_flag must
    // be clear again or it would outlive the loop.
    EXPECT_EQ("done;", none.runner.trace);
    EXPECT_EQ(5, none.var(0));
    EXPECT_FALSE(none.game.parser.break_flag);

    Script down("*start\n"
             "for %0 = 10 to 1 step -3 : set %1, %1 + 1 : next\n"
             "end\n");
    // The passes see 10, 7, 4 and 1; the next step gives -2, which is below 1 and ends the loop.
    EXPECT_EQ(4, down.var(1));
    EXPECT_EQ(-2, down.var(0));

    Script forever("*start\n"
                "for %0 = 1 to 3 step 0\n"
                "set %1, %1 + 1\n"
                "if %1 = 5 break\n"
                "say \"body\"\n"
                "next\n"
                "say \"out\"\n"
                "end\n");
    // With step 0 the variable stays at 1, so only the break ends the loop. The fifth pass breaks
    // before its say, hence four bodies, and the run goes on after next.
    EXPECT_EQ(5, forever.var(1));
    EXPECT_EQ("body;body;body;body;out;", forever.runner.trace);

    Script to_label("*start\n"
                 "for %0 = 1 to 9\n"
                 "if %0 = 2 break *out\n"
                 "next\n"
                 "*out\n"
                 "say \"out\"\n"
                 "end\n");
    // Breaking to a label leaves %0 as it was and also removes the loop's nest entry, which a goto
    // out of a loop does not do.
    EXPECT_EQ(2, to_label.var(0));
    EXPECT_EQ("out;", to_label.runner.trace);
    EXPECT_EQ(0, to_label.game.parser.nest_depth);
}

TEST(ControlFlow, ForHonoursIntlimit)
{
    Game game("*start\nfor %0 = 1 to 100\nnext\nend\n");
    ASSERT_EQ(0, game.open());
    // The limits are written straight into the record of %0, since this script has no define
    // section. The step cap in run is what lets the test finish.
    ScriptHandler::VariableData* v = game.handler().getVariableData(0);
    v->limited = true;
    v->lower = 0;
    v->upper = 5;
    Runner runner(game.parser);
    runner.run("start", 10000);
    // The variable never passes 5, so the loop never ends on its own.
    EXPECT_TRUE(runner.out_of_steps);
    EXPECT_EQ(5, v->value);
}

TEST(ControlFlow, Skip)
{
    Script back("*start\n"
             "set %0, %0 + 1\n"
             "if %0 < 3 skip -1\n"
             "end\n");
    // A negative skip counts back from its own line: -1 returns to the set line while %0 is 1 or
    // 2, and at 3 the condition fails.
    EXPECT_EQ(3, back.var(0));

    Script forward("*start\n"
                "skip 2\n"
                "say \"skipped\"\n"
                "say \"landed\"\n"
                "end\n");
    EXPECT_EQ("landed;", forward.runner.trace);

    Script far("*start\n"
            "skip 1000000\n"
            "say \"never\"\n");
    // A skip beyond the last line ends the run quietly, without a jump to the nearest line and
    // without using up the steps.
    EXPECT_EQ("", far.runner.trace);
    EXPECT_FALSE(far.runner.out_of_steps);
}

TEST(ControlFlow, Hooks)
{
    Script r("*define\n"
          "textgosub *tg\n"
          "pretextgosub *pre\n"
          "loadgosub *ld\n"
          "end\n",
          "define");
    // The labels are stored by name without the asterisk and are not looked up yet; none of the
    // three exists in this script.
    ScriptParser& p = r.game.parser;
    EXPECT_STREQ("tg", p.textgosub_label);
    EXPECT_STREQ("pre", p.pretextgosub_label);
    EXPECT_STREQ("ld", p.loadgosub_label);
    EXPECT_TRUE(r.game.handler().textgosub_flag);

    p.reset();
    EXPECT_EQ(nullptr, p.textgosub_label);
    EXPECT_EQ(nullptr, p.loadgosub_label);
    EXPECT_EQ(ScriptParser::DEFINE_MODE, p.current_mode);
}

TEST(ControlFlow, ParseLineLeavesTextAndUnknownsToTheEngine)
{
    // parseLine works on the token read last, so each call needs its readToken first. Getting from
    // the unknown command to the comment takes two reads, while one was enough after the text.
    Game game("*start\n`hello\nunknowncmd\n;c\n");
    ASSERT_EQ(0, game.open());
    ScriptParser& p = game.parser;
    p.setCurrentLabel("start");
    p.readToken();
    EXPECT_EQ(RESULT_NO_MATCH, p.parseLine());  // text
    p.readToken();
    EXPECT_EQ(RESULT_NO_MATCH, p.parseLine());  // unknown command
    p.readToken();
    p.readToken();
    EXPECT_EQ(RESULT_CONTINUE, p.parseLine());  // comment

    // Starting again from the label, the text is read but not parsed, so the captured output comes
    // from the unknown command alone.
    testing::internal::CaptureStdout();
    p.debug_level = 1;
    p.setCurrentLabel("start");
    p.readToken();
    p.readToken();
    p.parseLine();
    EXPECT_EQ("ScriptParser::Parseline unknowncmd\n", testing::internal::GetCapturedStdout());
}

TEST(ControlFlow, ErrorsUseTheParseErrorForm)
{
    // Messages are compared whole, and the position is the label plus the line counted from it, so
    // two blank lines put textgosub at start:3. In the gosub row the first return goes back to the
    // caller, control then falls into *sub, and the same return fails at sub:1. In the last row
    // the innermost nest entry is a loop, which return does not accept.
    struct Case {
        const char* body;
        const char* message;
    } cases[] = {
        {"return\n", " *** Parse error at start:1 [return: not in gosub] ***\n"},
        {"next\n", " *** Parse error at start:1 [next: not in for loop\n] ***\n"},
        {"break\n", " *** Parse error at start:1 [break: not in for loop\n] ***\n"},
        {"for $0 = 1 to 2\n", " *** Parse error at start:1 [for: no integer variable.] ***\n"},
        {"for %0 1 to 2\n", " *** Parse error at start:1 [for: no =] ***\n"},
        {"for %0 = 1 2\n", " *** Parse error at start:1 [for: no to] ***\n"},
        {"getparam %0\n", " *** Parse error at start:1 [getpapam: not in a subroutine] ***\n"},
        {"\n\ntextgosub *x\n", " *** Parse error at start:3 [textgosub: not in the define section] ***\n"},
        {"pretextgosub *x\n", " *** Parse error at start:1 [pretextgosub: not in the define section] ***\n"},
        {"loadgosub *x\n", " *** Parse error at start:1 [loadgosub: not in the define section] ***\n"},
        {"gosub *sub\n*sub\nreturn\nreturn\n", " *** Parse error at sub:1 [return: not in gosub] ***\n"},
        {"for %0 = 1 to 2\nreturn\n", " *** Parse error at start:2 [return: not in gosub] ***\n"},
    };
    for (const Case& c : cases) {
        std::string script = std::string("*start\n") + c.body;
        ThrowOnFatal guard;
        Game game(script);
        ASSERT_EQ(0, game.open());
        // The scripts have no define section to leave, so the mode is set by hand; otherwise the
        // define-only commands would be accepted.
        game.parser.current_mode = ScriptParser::NORMAL_MODE;
        Runner runner(game.parser);
        testing::internal::CaptureStderr();
        try {
            runner.run("start");
            ADD_FAILURE() << "no error for " << c.body;
        } catch (const FatalStop& stop) {
            EXPECT_EQ(-1, stop.status);
        }
        EXPECT_EQ(c.message, testing::internal::GetCapturedStderr()) << c.body;
    }
}

TEST(ControlFlow, JumpsToMissingLabelsStop)
{
    // Each message names its own label, so only the common beginning is looked for.
    for (const char* line : {"goto *nowhere\n", "goto\n", "gosub *nowhere\n"}) {
        std::string err = parseErrorOf(std::string("*start\n") + line);
        EXPECT_NE(std::string::npos, err.find(" **** Script error, Label \"")) << line << err;
    }
}

TEST(ControlFlow, RunawayRecursionStopsWithAMessage)
{
    // Each pass adds a call that is not returned from. The step cap is set high so that the
    // nesting limit is reached first.
    std::string err = parseErrorOf("*start\ngosub *start\n", 10000000);
    EXPECT_NE(std::string::npos, err.find("too many nested")) << "[" << err << "]";

    // Jumping out of a for loop with goto leaves its nest entry behind, so every round adds one
    // more.
    err = parseErrorOf("*start\nfor %0 = 1 to 2 : goto *start\n", 10000000);
    EXPECT_NE(std::string::npos, err.find("too many nested")) << "[" << err << "]";
}
