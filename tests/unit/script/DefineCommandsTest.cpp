// The define-section settings, effects, colours, the right-click menu and
// the archive commands.
#include "ScriptTestSupport.h"

#include "../archive/ArchiveBuilder.h"
#include "archive/DirectReader.h"

using scripttest::Files;
using scripttest::Game;
using scripttest::Runner;

namespace {

// Runs a body of commands as the define section of a fresh game, with any extra files put beside
// the script. Tests then read the settings from the parser.
struct Defined {
    explicit Defined(const std::string& body, const Files& extra = {})
        : game(withScript(body, extra)), runner(game.parser)
    {
        EXPECT_EQ(0, game.open());
        runner.run("define");
        // The body is followed by an end command, so a run that did not stop there means the body
        // was not run through, and the settings checked later would mean little.
        EXPECT_TRUE(runner.stopped) << body;
    }
    // files is a copy, so adding the script does not change the caller's set.
    static Files withScript(const std::string& body, Files files)
    {
        files.emplace_back("0.txt", "*define\n" + body + "\nend\n");
        return files;
    }
    ScriptParser& p() { return game.parser; }
    Game game;
    Runner runner;
};

// Taking the array by reference keeps its size in the type, so only three-part colours compile.
// The text form makes a failed comparison easy to read.
std::string rgb(const unsigned char (&c)[3])
{
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

}  // namespace

TEST(DefineCommands, ResetGivesTheDefaults)
{
    Defined d("");
    ScriptParser& p = d.p();
    // Called after a run, so the defaults have to come from reset itself and not just from a newly
    // made parser.
    p.reset();
    EXPECT_EQ(499, p.humanz_level);
    EXPECT_TRUE(p.rmenu_enabled);
    EXPECT_EQ(-1, p.windowchip_sprite);
    EXPECT_STREQ("Morvane\nversion 20090331(2.92)\n", p.version_text);
    EXPECT_EQ(nullptr, p.effect_list.next);
    EXPECT_EQ(0, p.effect_list.effect);
    EXPECT_EQ(1, p.window_effect.effect);
    EXPECT_EQ(10, p.effect_blank);
    // Mode 2 is the one that transmode leftup selects.
    EXPECT_EQ(2, p.trans_mode);
    EXPECT_EQ(9, p.num_save_file);
    EXPECT_STREQ("\x81\x83\x83\x5a\x81\x5b\x83\x75\x81\x84", p.save_menu_name);
    EXPECT_EQ(17, p.max_lookback_pages);
    EXPECT_EQ("255,255,0", rgb(p.lookback_color));
    EXPECT_EQ(1, p.shade_distance[0]);
    EXPECT_EQ(-1, p.ruby_size[0]);
    EXPECT_EQ(32, p.menu_font.grid[0]);
    EXPECT_EQ(23, p.menu_font.grid[1]);
    EXPECT_EQ("204,204,204", rgb(p.menu_font.window_color));
    EXPECT_EQ(ScriptParser::DEFINE_MODE, p.current_mode);
}

TEST(DefineCommands, SettingsAreStoredAndResetReturnsThem)
{
    // Sets nearly every simple setting to something other than its default, so that both the
    // storing and the later reset can be seen.
    Defined d("zenkakko\nwindowback\nwindowchip 12\nusewheel\nuseescspc\nroff\npagetag\nmode_saya\n"
              "automode\nglobalon\nlabellog\nhumanz 300\neffectblank 50\neffectcut\nsavenumber 20\n"
              "savename \"S\", \"L\", \"M\"\ndefaultspeed 1, 2, 3\ndefaultfont \"font\"\nmaxkaisoupage 4\n"
              "lookbacksp 7, 8\nclickvoice \"a.wav\", \"b.wav\"\nversionstr \"one\", \"two\"\n"
              "nsadir \"data\"\nshadedistance 4, 0\nunderline 400\ntransmode alpha\nkidokumode 0\n"
              "defmp3vol 50\ndefsevol 150\ndefvoicevol -5\nclickstr \"ab\", 2");
    ScriptParser& p = d.p();
    EXPECT_TRUE(p.zenkakko_flag && p.windowback_flag && p.usewheel_flag && p.useescspc_flag);
    EXPECT_FALSE(p.rmenu_enabled);
    EXPECT_TRUE(p.pagetag_flag && p.mode_saya_flag && p.automode_flag && p.globalon_flag && p.labellog_flag);
    EXPECT_EQ(12, p.windowchip_sprite);
    EXPECT_EQ(300, p.humanz_level);
    EXPECT_EQ(50, p.effect_blank);
    EXPECT_TRUE(p.effect_cut_flag);
    EXPECT_EQ(20, p.num_save_file);
    EXPECT_STREQ("S", p.save_menu_name);
    // The three names are save, load and item in this order; "M" is the third.
    EXPECT_STREQ("M", p.save_item_name);
    EXPECT_EQ(3, p.default_text_speed[2]);
    EXPECT_STREQ("font", p.default_font_name);
    // One more than the number given: 4 pages asked for are kept as 5.
    EXPECT_EQ(5, p.max_lookback_pages);
    EXPECT_EQ(8, p.lookback_sp[1]);
    EXPECT_STREQ("b.wav", p.clickvoice_file_name[1]);
    EXPECT_STREQ("a.wav", p.clickvoice_file_name[0]);
    // Each of the two strings gets its own line end, in the same shape as the default text.
    EXPECT_STREQ("one\ntwo\n", p.version_text);
    // A trailing backslash is added, so a file name can be put straight after the directory.
    EXPECT_STREQ("data\\", p.nsa_dir);
    // Scaled by 1/2 for a 640 x 480 script; a 0 becomes 1.
    EXPECT_EQ(2, p.shade_distance[0]);
    EXPECT_EQ(1, p.shade_distance[1]);
    // Scaled like the shade distance: 400 becomes 200.
    EXPECT_EQ(200, p.underline_value);
    EXPECT_EQ(1, p.trans_mode);
    EXPECT_FALSE(p.kidokumode_flag);
    EXPECT_EQ(50, p.mp3_volume);
    // Volumes are held to 0 to 100, so 150 becomes 100 and the -5 below becomes 0.
    EXPECT_EQ(100, p.se_volume);
    EXPECT_EQ(0, p.voice_volume);
    EXPECT_EQ(2, p.clickstr_line_limit);

    // From here on the same parser is checked again: flags go down, the names are released to null
    // and the cursor sprites are unset.
    p.reset();
    EXPECT_FALSE(p.zenkakko_flag || p.windowback_flag || p.globalon_flag || p.labellog_flag);
    EXPECT_TRUE(p.rmenu_enabled);
    EXPECT_EQ(nullptr, p.nsa_dir);
    EXPECT_EQ(nullptr, p.clickvoice_file_name[0]);
    EXPECT_EQ(-1, p.lookback_sp[0]);
    // Neither is a define-section default.
    EXPECT_EQ(200, p.underline_value);
    EXPECT_FALSE(p.kidokumode_flag);
}

TEST(DefineCommands, OutOfRangeNumbersAreHeldOrIgnored)
{
    // Each row names the field it checks through a pointer to member, so one loop serves them all.
    // humanz is held to the range -1 to 999. An unusable windowchip leaves -1 in place.
    // maxkaisoupage adds one page to its number, so the largest int has to be held back before the
    // addition or it would overflow.
    const struct {
        const char* script;
        int ScriptParser::*field;
        int expected;
    } cases[] = {
        {"humanz 5000", &ScriptParser::humanz_level, 999},
        {"humanz -20", &ScriptParser::humanz_level, -1},
        {"windowchip 1000", &ScriptParser::windowchip_sprite, -1},
        {"windowchip -3", &ScriptParser::windowchip_sprite, -1},
        {"maxkaisoupage -5", &ScriptParser::max_lookback_pages, 1},
        {"maxkaisoupage 2147483647", &ScriptParser::max_lookback_pages, ScriptParser::MAX_LOOKBACK_PAGES},
        {"defsevol 101", &ScriptParser::se_volume, 100},
        {"defmp3vol -1", &ScriptParser::mp3_volume, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        Defined d(c.script);
        EXPECT_EQ(c.expected, d.p().*c.field);
    }
    // The two numbers are judged separately: 1000 is refused and leaves -1, while the 5 beside it
    // is stored.
    Defined d("lookbacksp 1000, 5");
    EXPECT_EQ(-1, d.p().lookback_sp[0]);
    EXPECT_EQ(5, d.p().lookback_sp[1]);
}

TEST(DefineCommands, VoiceNames)
{
    // The voices keep their positions: the second slot is null here, and "c.wav" still belongs to
    // index 2 and does not move down.
    Defined d("selectvoice \"a.wav\", \"\", \"c.wav\"\nmenuselectvoice \"1\", \"2\", \"3\", \"4\", \"5\", \"6\", \"7\"");
    EXPECT_STREQ("a.wav", d.p().selectvoice_file_name[0]);
    EXPECT_EQ(nullptr, d.p().selectvoice_file_name[1]);
    EXPECT_STREQ("c.wav", d.p().selectvoice_file_name[2]);
    EXPECT_STREQ("7", d.p().menuselectvoice_file_name[6]);
}

TEST(DefineCommands, TransmodeKeywords)
{
    const struct {
        const char* word;
        int mode;
    } cases[] = {{"leftup", 2}, {"copy", 3}, {"alpha", 1}, {"righttup", 7}, {"foo", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        // A second command on the same line shows where reading goes on after the keyword. An
        // unknown word such as foo must be taken off the line too, and ends in mode 2.
        Defined d(std::string("transmode ") + c.word + " : mov %0, 1");
        EXPECT_EQ(c.mode, d.p().trans_mode);
        // The word is consumed: the command after it still runs.
        EXPECT_EQ(1, d.game.handler().getVariableData(0)->value);
        EXPECT_TRUE(d.runner.trace.empty()) << d.runner.trace;
    }
}

TEST(DefineCommands, Colours)
{
    // The digits are read in pairs, so #FF8000 gives 255, 128 and 0; capitals and small letters
    // both work. In selectcolor and menuselectcolor the first colour is for the entry under the
    // pointer and the second for the others; menuselectcolor adds a third for disabled entries.
    Defined d("lookbackcolor #FF8000\nselectcolor #102030, #a0b0c0\nmenuselectcolor #010203, #040506, #0708ff\n"
              "menusetwindow 20, 22, 2, 4, 0, 1, #abcdef");
    ScriptParser& p = d.p();
    EXPECT_EQ("255,128,0", rgb(p.lookback_color));
    EXPECT_EQ("16,32,48", rgb(p.sentence_font.hover_color));
    EXPECT_EQ("160,176,192", rgb(p.sentence_font.plain_color));
    EXPECT_EQ("1,2,3", rgb(p.menu_font.hover_color));
    EXPECT_EQ("4,5,6", rgb(p.menu_font.plain_color));
    EXPECT_EQ("7,8,255", rgb(p.menu_font.disabled_color));
    EXPECT_EQ(20, p.menu_font.font_size[0]);
    EXPECT_EQ(22, p.menu_font.font_size[1]);
    // The pitch is the font size plus the spacing given after it: 20 + 2 = 22 across and 22 + 4 =
    // 26 down.
    EXPECT_EQ(22, p.menu_font.pitch[0]);
    EXPECT_EQ(26, p.menu_font.pitch[1]);
    EXPECT_FALSE(p.menu_font.bold);
    EXPECT_TRUE(p.menu_font.shadow);
    EXPECT_EQ("171,205,239", rgb(p.menu_font.window_color));

    // With no # colour as the last argument the window becomes 153 in each part, which differs
    // from the 204 that reset sets.
    Defined grey("menusetwindow 20, 22, 2, 4, 1, 0, \"\"");
    EXPECT_EQ("153,153,153", rgb(grey.p().menu_font.window_color));
    EXPECT_TRUE(grey.p().menu_font.bold);
}

TEST(DefineCommands, RubyOnAndOff)
{
    // Without arguments rubyon only switches ruby on; the sizes stay at -1, meaning not set. The
    // flag is kept both in the parser and in the sentence font, so the two have to change
    // together.
    Defined plain("rubyon");
    EXPECT_TRUE(plain.p().ruby_flag);
    EXPECT_EQ(-1, plain.p().ruby_size[0]);
    EXPECT_TRUE(plain.p().sentence_font.ruby_on);

    Defined sized("rubyon 10, 12, \"ruby.ttf\"");
    EXPECT_EQ(10, sized.p().ruby_size[0]);
    EXPECT_EQ(12, sized.p().ruby_size[1]);
    EXPECT_STREQ("ruby.ttf", sized.p().ruby_font_name);

    Defined off("rubyon 10, 12\nrubyoff");
    EXPECT_FALSE(off.p().ruby_flag);
    EXPECT_FALSE(off.p().sentence_font.ruby_on);
    EXPECT_EQ(nullptr, off.p().ruby_font_name);
}

TEST(DefineCommands, EffectDefinitions)
{
    // The capture has to start before Defined is made, because its constructor runs the script and
    // prints the message.
    testing::internal::CaptureStderr();
    Defined d("effect 2, 10, 500\neffect 3, 15, 800, \"mask.bmp\"\neffect 4, 300\nwindoweffect 5, 200");
    EXPECT_EQ("Effect 300 is out of range and is switched to 0.\n", testing::internal::GetCapturedStderr());

    ScriptParser& p = d.p();
    // effect_list is itself an entry, with effect 0, so the script's definitions begin at next and
    // follow in the order they were written.
    ScriptParser::EffectLink* e = p.effect_list.next;
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(2, e->no);
    EXPECT_EQ(10, e->effect);
    EXPECT_EQ(500, e->duration);
    EXPECT_EQ(nullptr, e->anim.tagged_name);
    e = e->next;
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(15, e->effect);
    EXPECT_STREQ("mask.bmp", e->anim.tagged_name);
    e = e->next;
    ASSERT_NE(nullptr, e);
    // The definition with effect 300 is still added to the list, with its effect turned into 0, so
    // that number 4 can be used later. It is the last entry because windoweffect fills
    // window_effect and adds nothing to the list.
    EXPECT_EQ(0, e->effect);
    EXPECT_EQ(nullptr, e->next);
    EXPECT_EQ(5, p.window_effect.effect);
    EXPECT_EQ(200, p.window_effect.duration);

    // reset drops the whole chain of definitions and puts the window effect back to 1.
    p.reset();
    EXPECT_EQ(nullptr, p.effect_list.next);
    EXPECT_EQ(1, p.window_effect.effect);
}

TEST(DefineCommands, ParseEffectFindsDefinitions)
{
    Game game("*define\neffect 7, 12, 300\nend\n*start\nx 7\nx 1\nx 9, 400\nx 8\n");
    ASSERT_EQ(0, game.open());
    // Puts effect 7 into the list before the lookups below. The Runner can go at once, since the
    // definitions are kept by the parser.
    Runner(game.parser).run("define");
    ScriptParser& p = game.parser;
    ScriptHandler& h = game.handler();

    p.setCurrentLabel("start");
    // Reads the x, which only stands in for a command name, so that parseEffect starts at the
    // number after it.
    h.readToken();
    ScriptParser::EffectLink* e = p.parseEffect(true);
    EXPECT_EQ(7, e->no);
    EXPECT_EQ(12, e->effect);

    h.skipLine();
    h.readToken();
    // Effect 1 needs no definition, so it is made up in tmp_effect.
    EXPECT_EQ(&p.tmp_effect, p.parseEffect(true));
    EXPECT_EQ(1, p.tmp_effect.effect);

    h.skipLine();
    h.readToken();
    e = p.parseEffect(true);
    // Number plus duration describes an effect on the spot, again in tmp_effect. That one record
    // is reused, so an earlier result pointing at it now shows 9 and no longer 1; a caller has to
    // use the result before the next call.
    EXPECT_EQ(&p.tmp_effect, e);
    EXPECT_EQ(9, e->effect);
    EXPECT_EQ(400, e->duration);
}

TEST(DefineCommands, RightClickMenu)
{
    Defined d("rmenu \"Save\",save,\"Load\",load");
    ScriptParser& p = d.p();
    EXPECT_EQ(2, p.rmenu_count);
    // Both widths checked here fit half the bytes of the longest label plus one: "Save" has 4
    // bytes, so 4 / 2 + 1 = 3, and the 8-byte label further down gives 8 / 2 + 1 = 5.
    EXPECT_EQ(3, p.rmenu_width);
    ASSERT_NE(nullptr, p.rmenu_list.next);
    EXPECT_STREQ("Save", p.rmenu_list.next->label);
    EXPECT_EQ(ScriptParser::SYSTEM_SAVE, p.rmenu_list.next->system_call_no);
    ASSERT_NE(nullptr, p.rmenu_list.next->next);
    EXPECT_EQ(ScriptParser::SYSTEM_LOAD, p.rmenu_list.next->next->system_call_no);

    // A second rmenu replaces the first.
    testing::internal::CaptureStdout();
    // An unknown call name is reported on standard output, not on standard error, and the entry
    // stays in the menu with the number -1. The count and width come from the second rmenu alone.
    Defined again("rmenu \"A\",skip\nrmenu \"\x83\x5a\x81\x5b\x83\x75\x82\xf0\",bogus");
    EXPECT_EQ("Unsupported system call bogus\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ(1, again.p().rmenu_count);
    EXPECT_EQ(5, again.p().rmenu_width);
    EXPECT_EQ(-1, again.p().rmenu_list.next->system_call_no);
}

TEST(DefineCommands, SystemCallNumbers)
{
    // A bare parser is enough, as the names are looked up without a script being open.
    ScriptParser p;
    const struct {
        const char* name;
        int no;
    } cases[] = {{"skip", 1},        {"reset", 2}, {"save", 3},     {"load", 4}, {"lookback", 5},
                 {"windowerase", 6}, {"rmenu", 7}, {"automode", 9}, {"end", 10}};
    // The numbers have a gap between rmenu and automode, so they cannot be derived from the order
    // of the rows.
    for (const auto& c : cases) EXPECT_EQ(c.no, p.getSystemCallNo(c.name)) << c.name;
}

TEST(DefineCommands, LookbackCursorsGoToTheFileLog)
{
    Defined d("filelog\nlookbacksp 1, 2");
    ScriptHandler& h = d.game.handler();
    ScriptHandler::LogInfo& log = h.log_info[ScriptHandler::FILE_LOG];
    // lookbacksp logs the four cursor images as files in use. This needs filelog to be on, as the
    // second script shows with a count of 0.
    EXPECT_EQ(4, log.count);
    EXPECT_NE(nullptr, h.findLog(log, "doffcur.bmp"));

    Defined without("lookbacksp 1, 2");
    EXPECT_EQ(0, without.game.handler().log_info[ScriptHandler::FILE_LOG].count);
}

TEST(DefineCommands, ArchivesReplaceTheReader)
{
    using archive_test::buildArchive;
    archive_test::Entry entry{"A.TXT", archive_test::textBytes("hello"), 0, 0, false};
    std::string sar;
    for (unsigned char c : buildArchive({entry}, BaseReader::ARCHIVE_SAR)) sar += static_cast<char>(c);

    // The name ends at the bar; what follows it is not part of the file name.
    Defined arc("arc \"data.sar|ignored\"", {{"data.sar", sar}});
    // Fetched after the run, because arc puts a different reader in place of the one the game
    // started with.
    BaseReader* reader = arc.game.handler().archive_reader;
    EXPECT_STREQ("sar", reader->getArchiveName());
    EXPECT_EQ(5, reader->getFileLength("a.txt"));

    testing::internal::CaptureStderr();
    // Even when the archive cannot be opened the reader has already been changed to the sar kind,
    // and the run goes on after the message.
    Defined missing("arc \"none.sar\"");
    EXPECT_EQ(" *** failed to open archive none.sar, ignored.  ***\n", testing::internal::GetCapturedStderr());
    EXPECT_STREQ("sar", missing.game.handler().archive_reader->getArchiveName());

    std::string nsa;
    for (unsigned char c : buildArchive({entry}, BaseReader::ARCHIVE_NSA)) nsa += static_cast<char>(c);
    // nsa takes no file name and looks for arc.nsa by itself.
    Defined good("nsa", {{"arc.nsa", nsa}});
    EXPECT_STREQ("nsa", good.game.handler().archive_reader->getArchiveName());
    EXPECT_EQ(5, good.game.handler().archive_reader->getFileLength("A.TXT"));

    testing::internal::CaptureStderr();
    Defined none("ns2");
    std::string err = testing::internal::GetCapturedStderr();
    // Searched for and not compared whole, so other output around the message does not matter.
    EXPECT_NE(std::string::npos, err.find(" *** failed to open Nsa archive, ignored.  ***\n")) << err;
    EXPECT_STREQ("nsa", none.game.handler().archive_reader->getArchiveName());
}

TEST(DefineCommands, CompressionPlugin)
{
    Defined d("spi \"NBZPLGIN.DLL|nbz\"");
    // Registered compression types belong to DirectReader, so the cast must succeed before they
    // can be asked for. The plugin name is given in capitals and is still recognised.
    auto* reader = dynamic_cast<DirectReader*>(d.game.handler().archive_reader);
    ASSERT_NE(nullptr, reader);
    EXPECT_EQ(BaseReader::COMPRESSION_NBZ, reader->getRegisteredCompressionType("voice.nbz"));

    testing::internal::CaptureStderr();
    Defined other("soundpressplgin \"other.dll|xyz\"");
    // The whole argument is quoted in the message, bar and extension included, and the extension
    // is not registered.
    EXPECT_EQ(" *** plugin other.dll|xyz is not available, ignored. ***\n", testing::internal::GetCapturedStderr());
    auto* plain = dynamic_cast<DirectReader*>(other.game.handler().archive_reader);
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(BaseReader::COMPRESSION_NONE, plain->getRegisteredCompressionType("a.xyz"));
}

TEST(DefineCommands, LogChecksInConditionsAndStrings)
{
    // A log as stored on disk: a line with 1 ahead of its one name, which is quoted and has its
    // bytes XORed with SCRIPT_XOR. filelog has to load it before fchk can find anything.
    std::string log = "1\n\"" + scripttest::xorBytes("A.BMP", ScriptHandler::SCRIPT_XOR) + "\"";
    // A name in brackets picks between the two strings after it: the first if the file is logged,
    // otherwise the second. "A.bmp" is found despite its small letters, so $0 becomes "in", and
    // "c.bmp" gives "out". The goto puts *later into the label log before lchk asks for it.
    Defined d("filelog\nif fchk \"a.bmp\" say \"yes\"\nnotif fchk \"b.bmp\" say \"no\"\n"
              "mov $0, (\"A.bmp\") \"in\" \"out\"\nmov $1, (\"c.bmp\") \"in\" \"out\"\n"
              "goto *later\n*later\nif lchk *later say \"label\"",
              {{"NScrflog.dat", log}});
    EXPECT_EQ("yes;no;label;", d.runner.trace);
    EXPECT_STREQ("in", d.game.handler().getVariableData(0)->text);
    EXPECT_STREQ("out", d.game.handler().getVariableData(1)->text);
}

TEST(DefineCommands, SecondArcOpensInAddition)
{
    using archive_test::buildArchive;
    // Builds an archive with a single file. The two texts differ in length, 5 and 6 bytes, so each
    // length below can come from one archive only.
    auto sarOf = [](const char* name, const char* text) {
        std::string out;
        archive_test::Entry entry{name, archive_test::textBytes(text), 0, 0, false};
        for (unsigned char c : buildArchive({entry}, BaseReader::ARCHIVE_SAR)) out += static_cast<char>(c);
        return out;
    };
    Defined d("arc \"one.sar\"\narc \"two.sar\"", {{"one.sar", sarOf("A.TXT", "first")}, {"two.sar", sarOf("B.TXT", "second")}});
    // Both files have to be found through one reader: the second arc must not drop the archive
    // opened by the first.
    BaseReader* reader = d.game.handler().archive_reader;
    EXPECT_EQ(5, reader->getFileLength("a.txt"));
    EXPECT_EQ(6, reader->getFileLength("b.txt"));
}

TEST(DefineCommands, NsaReadsFromTheNsaDirectory)
{
    archive_test::Entry entry{"IN.TXT", archive_test::textBytes("sub"), 0, 0, false};
    std::string nsa;
    for (unsigned char c : archive_test::buildArchive({entry}, BaseReader::ARCHIVE_NSA)) nsa += static_cast<char>(c);

    // Built without Defined, since the subdirectory has to exist before the archive is written
    // into it, and both before the script runs. nsadir comes ahead of nsa, which uses the
    // directory when it opens the archive.
    Game game("*define\nnsadir \"data\"\nnsa\nend\n");
    std::filesystem::create_directory(game.dir.path() + "/data");
    game.dir.write("data/arc.nsa", nsa);
    ASSERT_EQ(0, game.open());
    Runner runner(game.parser);
    runner.run("define");
    // The archive exists only under data, so finding the 3 bytes of "sub" proves that the
    // directory was used.
    EXPECT_EQ(3, game.handler().archive_reader->getFileLength("in.txt"));
}
