// The lint walk over small games: each case a game directory and the exact
// lines the lint prints for it.
#include "archive/BaseReader.h"
#include "engine/MorvaneLabel.h"
#include "engine/ScriptLint.h"
#include "tests/support/GameHarness.h"
#include "tests/unit/archive/ArchiveBuilder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using Files = std::map<std::string, std::string>;
using Lines = std::vector<std::string>;

// Copied out by lintGame() so that the results outlive the engine, the lint and the game
// directory, which are local to that call.
struct LintResult {
    bool loaded = false;
    // Formatted findings in the order the lint gives them; the cases depend on that order.
    Lines lines;
    int errors = 0;
    int warnings = 0;
};

// Writes the files into a fresh game directory, points a new engine at it, runs the lint and
// copies out what it found. Each call builds its own directory and engine, so no state passes from
// one case to the next.
LintResult lintGame(const Files& files, ScriptLint::Options options = ScriptLint::Options())
{
    gametest::GameDir game;
    for (const auto& file : files) game.write(file.first, file.second);
    MorvaneLabel engine;
    engine.setArchivePath(game.path().c_str());
    // The key executable is set just for games that bring a "game.exe". A keyed script written
    // without one therefore reaches the loader with no key, which NoScriptIsNoRun relies on.
    if (files.count("game.exe")) engine.setKeyEXE((game.path() + "/game.exe").c_str());
    ScriptLint lint(engine, options);
    LintResult r;
    // False when no script could be loaded. The findings and counts are copied all the same, so a
    // test has to check this flag before it trusts an empty list.
    r.loaded = lint.run();
    for (const ScriptLint::Finding& f : lint.findings()) r.lines.push_back(f.format());
    r.errors = lint.errorCount();
    r.warnings = lint.warningCount();
    return r;
}

// Ends each line with a newline and gives "" for an empty list. Comparing two joined lists in one
// check catches a missing, an extra and a misplaced line alike, and a failure prints both lists
// whole.
std::string join(const Lines& lines)
{
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

// XOR with one key byte undoes itself, so the same key gives the text back: 'a' (0x61) with key
// 0x84 becomes 0xE5, and 0xE5 ^ 0x84 is 0x61 again.
std::string scrambled(const std::string& text, unsigned char key)
{
    std::string out = text;
    for (char& c : out) c = static_cast<char>(c ^ key);
    return out;
}

// An "executable" with a run of 256 distinct bytes, and a script scrambled
// so that the key table it gives turns it back.
std::string keyRun()
{
    std::string run;
    // 7 has no factor in common with 256, so the 256 steps give each byte value exactly once: 3,
    // 10, 17 and so on up to 255 at i = 36, then 6 at i = 37. An even factor would repeat values
    // and leave others out. The zero byte comes at i = 219; appending char by char keeps it in the
    // string.
    for (int i = 0; i < 256; i++) run += static_cast<char>((i * 7 + 3) & 0xFF);
    return run;
}
// The bytes around the run keep it the sole stretch of 256 distinct bytes. A window starting
// earlier holds M, Z or 0x01 twice, and one starting later takes in the 't' of "tail", which the
// run already has. Change either end only with that in mind.
std::string keyExecutable() { return "MZMZ\x01\x01" + keyRun() + "tail"; }
// Inverse of the table lookup: each text byte is replaced by the run's byte at position c ^ 0x84,
// so finding that position again and XORing it with 0x84 gives c back. A newline (0x0A) goes to
// position 0x8E = 142, where the run holds 0xE5.
std::string keyed(const std::string& text)
{
    const std::string run = keyRun();
    std::string out;
    // The loop variable has to be unsigned: a negative char would give an index far outside the
    // 256 bytes of the run.
    for (unsigned char c : text) out += run[c ^ 0x84];
    return out;
}

// Bytes of an archive with a single entry, as a string so that it can be a file's content in
// Files. The content is no picture, which is enough for cases that ask whether a name is found.
std::string archiveWith(const std::string& entry_name, int type)
{
    archive_test::Entry entry{entry_name, archive_test::textBytes("not really a picture"), 0, 0, false};
    std::string bytes;
    for (unsigned char c : archive_test::buildArchive({entry}, type)) bytes += static_cast<char>(c);
    return bytes;
}

// The frame every case shares: a define section and a start label.
std::string game(const std::string& define, const std::string& body)
{
    return "*define\n" + define + "game\n*start\n" + body + "end\n";
}

// The expected lines are the whole output for the game, so an empty list claims that nothing at
// all is reported.
struct Case {
    const char* what;
    Files files;
    Lines expected;
};

// Since the full output is compared, a new case must avoid side findings: its labels have to be
// reached and the files it names must exist, or the extra warnings belong in its list.
TEST(Lint, EachFindingWithItsFileAndLine)
{
    const Case cases[] = {
        {"unknown command", {{"0.txt", game("", "bgg \"x.png\"\n")}}, {"0.txt:4: error: bgg: unknown command"}},
        {"leading underscore and user commands are known",
         {{"0.txt", game("defsub hop\n", "_bg black,1\nhop 1,2\n") + "*hop\nreturn\n"}},
         {}},
        {"jump to a missing label",
         {{"0.txt", game("", "goto *sceen2\n")}},
         {"0.txt:4: error: goto: no label *sceen2"}},
        {"every kind of label argument",
         {{"0.txt", game("textgosub *t1\npretextgosub *t2\nloadgosub *t3\n",
                         "gosub *g\ntrap *tr\nselect \"a\", *s1, \"b\", *start\nselgosub \"a\", *s2\n"
                         "tablegoto 0, *tg\nreturn *r\nfor %0 = 1 to 2\nbreak *b\nnext\ncsel \"a\", *c\n")}},
         {"0.txt:2: error: textgosub: no label *t1", "0.txt:3: error: pretextgosub: no label *t2",
          "0.txt:4: error: loadgosub: no label *t3", "0.txt:7: error: gosub: no label *g",
          "0.txt:8: error: trap: no label *tr", "0.txt:9: error: select: no label *s1",
          "0.txt:10: error: selgosub: no label *s2", "0.txt:11: error: tablegoto: no label *tg",
          "0.txt:12: error: return: no label *r", "0.txt:14: error: break: no label *b",
          "0.txt:16: error: csel: no label *c", "0.txt:16: error: csel: no label *customsel"}},
        {"a choice list over several lines",
         {{"0.txt", game("", "select \"a\", *start,\n\n  \"b\", *gone\n  , \"c\", *start\n")}},
         {"0.txt:6: error: select: no label *gone"}},
        {"quoted label and case of the name",
         {{"0.txt", game("", "goto \"*START\"\ngosub *Here\n") + "*here\nreturn\n"}},
         {}},
        {"skip past either end",
         {{"0.txt", game("", "skip 2\nskip 5\nskip -4\nskip -7\n")}},
         {"0.txt:5: error: skip: 5 lines lead past the end of the script",
          "0.txt:7: error: skip: -7 lines lead before the start of the script"}},
        {"define-only command in the game section, game-only in the define section",
         {{"0.txt", game("roff\nclick\n", "roff\nglobalon\nnumalias late, 3\n")}},
         {"0.txt:3: error: click: only in the game section, not in *define",
          "0.txt:6: error: roff: not in the define section", "0.txt:7: error: globalon: not in the define section",
          "0.txt:8: error: numalias: not in the define section"}},
        {"text in the define section",
         {{"0.txt", game("`hello\n", "")}},
         {"0.txt:2: error: text cannot be displayed in the define section"}},
        {"malformed arguments",
         {{"0.txt", game("", "lsp 1 \"a.png\", 0, 0\nmov $0, \"abc\nmov %0, (1 + 2\nmov %0, ?1[2\nmov %0, = 3\n"
                             "if %0 goto *start\nfor 1 = 1 to 2\n")}},
         {"0.txt:4: error: lsp: a comma is missing before argument 2", "0.txt:5: error: mov: unterminated string",
          "0.txt:6: error: mov: ) is not found.", "0.txt:7: error: mov: parseArray: no ']' is found.",
          "0.txt:8: error: mov: unexpected character '=' in the arguments",
          "0.txt:9: error: if: no comparison operator in the condition (it is never true)",
          "0.txt:10: error: for: no integer variable."}},
        {"a / inside a text line",
         {{"0.txt", game("", "`a/b\n`joined at the end/\n`ruby (body/reading) is fine\n`blanks after/  \n")}},
         {"0.txt:4: error: '/' in text is not at the line end (it joins lines only there)"}},
        {"missing files, tags read as the engine reads them",
         {{"0.txt", game("", "bg \"img\\bg01.jpg\",1\nlsp 1, \":a;pic.png\", 0, 0\nlsp 2, \":c/2,100,0;Here.PNG\", 0, 0\n"
                             "lsp 3, \":s/20,20,0;#ffffff text\", 0, 0\nld c, \":mmask.bmp;here.png\", 1\n"
                             "wave \"se.wav\"\ndwave 0, \"voice\\v1.ogg\"\nloopbgm \"here.png\", \"b.ogg\"\n"
                             "play \"*3\"\nbtndef \"btn.bmp\"\nbg white, 1\nbg \"#102030\", 1\n")},
          {"here.png", "x"}},
         {"0.txt:4: warning: bg: file img\\bg01.jpg not found (loose files and archives)",
          "0.txt:5: warning: lsp: file pic.png not found (loose files and archives)",
          "0.txt:8: warning: ld: file mask.bmp not found (loose files and archives)",
          "0.txt:9: warning: wave: file se.wav not found (loose files and archives)",
          "0.txt:10: warning: dwave: file voice\\v1.ogg not found (loose files and archives)",
          "0.txt:11: warning: loopbgm: file b.ogg not found (loose files and archives)",
          "0.txt:13: warning: btndef: file btn.bmp not found (loose files and archives)"}},
        {"files inside the archives the script opens",
         {{"0.txt", game("nsa\narc \"data.sar|x\"\n", "bg \"IN\\NSA.PNG\",1\nbg \"insar.png\",1\nbg \"none.png\",1\n")},
          {"arc.nsa", archiveWith("in\\nsa.png", BaseReader::ARCHIVE_NSA)}},
         {"0.txt:7: warning: bg: file insar.png not found (loose files and archives)",
          "0.txt:8: warning: bg: file none.png not found (loose files and archives)"}},
        {"names built at run time are not guessed",
         {{"0.txt", game("stralias pic, \"alias.png\"\n",
                         "bg $1, 1\nbg \"a\" + $1, 1\nlsp 1, pic, 0, 0\ngoto $2\n") + "*nowhere\n"}},
         {"0.txt:7: warning: lsp: file alias.png not found (loose files and archives)"}},
        {"labels never reached",
         {{"0.txt", game("", "gosub *called\n") + "*called\nreturn\n*lost\nmov %0, 1\n*fallen\nend\n"}},
         {"0.txt:8: warning: label *lost is never reached", "0.txt:10: warning: label *fallen is never reached"}},
        {"reached through the labels that are reached",
         {{"0.txt", game("textgosub *hook\n", "goto *one\n") + "*one\ngosub *two\nend\n*two\nreturn\n*hook\nreturn\n"
                    "*island\ngoto *islet\n*islet\ngoto *island\n"}},
         {"0.txt:14: warning: label *island is never reached", "0.txt:16: warning: label *islet is never reached"}},
        {"a text line that starts with a letter",
         {{"0.txt", game("", "Hello there\nthe door is open\nhello\n")}},
         {"0.txt:4: warning: the line starts with an ASCII letter and names no command: likely text that will "
          "never be shown",
          "0.txt:5: warning: the line starts with an ASCII letter and names no command: likely text that will "
          "never be shown",
          "0.txt:6: error: hello: unknown command"}},
        {"global variables without globalon",
         {{"0.txt", ";value300\n" + game("numalias flag, 310\n", "mov %299, 1\nmov %300, 1\nmov %300, 2\nmov $301, \"a\"\n"
                                                    "mov %flag, 1\n`shown %305\n")}},
         {"0.txt:7: warning: variable %300 is at or above the global border 300, but no globalon keeps it",
          "0.txt:9: warning: variable $301 is at or above the global border 300, but no globalon keeps it",
          "0.txt:10: warning: variable %310 is at or above the global border 300, but no globalon keeps it",
          "0.txt:11: warning: variable %305 is at or above the global border 300, but no globalon keeps it"}},
        {"globals numbered at the top of the range",
         {{"0.txt", game("numalias top, 2147483647\n", "mov %top, 1\nmov $2147483647, \"a\"\n")}},
         {"0.txt:5: warning: variable %2147483647 is at or above the global border 200, but no globalon keeps it",
          "0.txt:6: warning: variable $2147483647 is at or above the global border 200, but no globalon keeps it"}},
        {"globalon keeps them", {{"0.txt", game("globalon\n", "mov %300, 1\n")}}, {}},
        {"for without next",
         {{"0.txt", game("", "for %0 = 1 to 3 step 1\nmov %1, %0\nnext\nfor %1 = 1 to 2\n")}},
         {"0.txt:7: warning: for without next"}},
        {"lines counted per script part",
         {{"0.txt", game("", "goto *two\n")},
          {"01.txt", "; the second part\n*two\nbgg\ngoto *zz\nend\n"},
          {"3.txt", "*three\nmov %0, (\n"}},
         {"01.txt:3: error: bgg: unknown command", "01.txt:4: error: goto: no label *zz",
          "3.txt:1: warning: label *three is never reached", "3.txt:2: error: mov: ) is not found."}},
        {"the scrambled form", {{"nscript.dat", scrambled(game("", "\ngoto *nope\n"), 0x84)}},
         {"nscript.dat:5: error: goto: no label *nope"}},
        {"the form scrambled with the key table of an executable",
         {{"nscript.___", keyed(game("", "goto *nope\n"))}, {"game.exe", keyExecutable()}},
         {"nscript.___:4: error: goto: no label *nope"}},
    };
    for (const Case& c : cases) {
        LintResult r = lintGame(c.files);
        // A script that fails to load ends the test here, as its empty list could pass for a clean
        // result; a wrong list below lets the remaining cases run.
        ASSERT_TRUE(r.loaded) << c.what;
        EXPECT_EQ(join(c.expected), join(r.lines)) << c.what;
    }
}

// Every command of the parser's and the engine's tables is known to the
// lint as it stands, whoever added it.
TEST(Lint, EveryCommandOfTheTablesIsKnown)
{
    // One command per line, without arguments. Many of these lines may draw other findings, so the
    // test looks just for "unknown command" among them.
    std::string body;
    // The table ends at a row whose method is null.
    for (const ScriptParser::FuncLUT* row = ScriptParser::func_lut; row->method; row++)
        body += std::string(row->command) + "\n";
    // Two levels of end marks: a null pointer closes the list of tables, and a row with a null
    // method closes each table. A table added to the list is covered with no change here.
    for (int t = 0; MorvaneLabel::engine_command_tables[t]; t++)
        for (const MorvaneLabel::FuncLUT* row = MorvaneLabel::engine_command_tables[t]; row->method; row++)
            body += std::string(row->command) + "\n";
    // Guards against the loops above gathering too little, since an empty body would pass the
    // final check. The newlines on both sides demand a whole line, so a longer command containing
    // the name does not count.
    for (const char* name : {"mesbox", "bgmfadeout", "resetmenu", "insertmenu", "textspeeddefault"})
        EXPECT_NE(std::string::npos, body.find(std::string("\n") + name + "\n")) << name;
    LintResult r = lintGame({{"0.txt", game("", body)}});
    for (const std::string& line : r.lines) EXPECT_EQ(std::string::npos, line.find("unknown command")) << line;
}

// Runs one game in both modes, so that the option alone accounts for the difference: the slash
// inside the line is an error by default and plain text with english_text set.
TEST(Lint, EnglishTextModeTakesSlashesAsText)
{
    ScriptLint::Options english;
    english.english_text = true;
    Files files{{"0.txt", game("", "`either/or\n")}};
    EXPECT_EQ(1, lintGame(files).errors);
    LintResult r = lintGame(files, english);
    EXPECT_EQ("", join(r.lines));
}

TEST(Lint, ErrorsAndWarningsAreCountedApart)
{
    // Two unknown commands make the errors and one missing sound file the warning; the warning
    // stands between the errors, so the counts cannot depend on the order.
    LintResult r = lintGame({{"0.txt", game("", "bgg\nwave \"none.wav\"\nbgx\n")}});
    EXPECT_EQ(2, r.errors);
    EXPECT_EQ(1, r.warnings);
}

// Two ways for loading to fail: no script file at all, and a keyed script whose executable is not
// given. Both must come back from run() as false with the reason on stderr.
TEST(Lint, NoScriptIsNoRun)
{
    // Each capture must be fetched before the next begins, since gtest allows one stderr capture
    // at a time.
    testing::internal::CaptureStderr();
    LintResult r = lintGame({{"readme.txt", "no script here"}});
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(r.loaded);
    EXPECT_NE(std::string::npos, err.find("can't open any of 0.txt"));

    // The keyed form without its executable stops the loader; the lint
    // tells why and ends.
    testing::internal::CaptureStderr();
    r = lintGame({{"nscript.___", keyed("*define\ngame\n*start\nend\n")}});
    err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(r.loaded);
    EXPECT_EQ("readScriptSub: the EXE file must be specified with --key-exe option.\n", err);
}

// The same clean game in every form the loader reads lints clean in each.
TEST(Lint, CleanGameInEveryFormHasNoFinding)
{
    // Built to give the lint nothing to report: the select reaches *one and *two, *greet is
    // reached by gosub and is also the user command, and the numalias is used as %n.
    const std::string script = game("numalias n, 5\ndefsub greet\n",
                                    "`ready@\nmov %n, 1\nif %n = 1 gosub *greet\ngreet\nselect \"a\", *one, \"b\", *two\n") +
                               "*one\n*two\nend\n*greet\nreturn\n";
    std::string secure = script;
    // The five key bytes repeat by position from the start of the file, so bytes 0, 5 and 10 share
    // one. XOR with the same sequence restores the script.
    for (size_t i = 0; i < secure.size(); i++)
        secure[i] = static_cast<char>(secure[i] ^ ScriptHandler::SECURE_KEY[i % 5]);
    // The same script under four file names, each with the encoding that goes with the name; the
    // keyed form also needs its executable beside it.
    const Files forms[] = {
        {{"0.txt", script}},
        {{"nscript.dat", scrambled(script, 0x84)}},
        {{"nscr_sec.dat", secure}},
        {{"nscript.___", keyed(script)}, {"game.exe", keyExecutable()}},
    };
    for (const Files& files : forms) {
        LintResult r = lintGame(files);
        // The map is sorted by name, so a failure of the keyed form is labelled "game.exe", which
        // sorts before the script's own name.
        ASSERT_TRUE(r.loaded) << files.begin()->first;
        EXPECT_EQ("", join(r.lines)) << files.begin()->first;
    }
}

}  // namespace
