// The settings file "envdata": defaults, its byte layout, round trips and
// damaged files.
#include "EngineFixture.h"

using persisttest::Bytes;

namespace {

// "ＭＳ ゴシック" in Shift_JIS.
const std::string DEFAULT_FONT = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";

class EnvData : public persisttest::EngineTest {
protected:
    // The base part comes first: it installs the throwing error handler and sets the font before
    // load() opens the game.
    void SetUp() override
    {
        EngineTest::SetUp();
        load("*define\ngame\n*start\nend\n");
    }
    // An unset name gives an empty string, since building a std::string from a null pointer is not
    // allowed.
    std::string font() const { return engine.default_font_name ? engine.default_font_name : ""; }
};

}  // namespace

TEST_F(EnvData, DefaultsWithoutAFile)
{
    // The settings changed here start away from their defaults, so the checks below show that
    // loadEnvData() set them and did not just leave them alone.
    engine.skip_flags = SKIP_PAGE;
    engine.kidokumode_flag = false;
    engine.text_speed_index = 2;
    engine.voice_volume = engine.se_volume = engine.mp3_volume = 40;
    engine.loadEnvData();
    EXPECT_EQ(engine.text_speed_index, 1);
    EXPECT_EQ(font(), DEFAULT_FONT);
    EXPECT_EQ(engine.voice_volume, 100);
    EXPECT_EQ(engine.se_volume, 100);
    EXPECT_EQ(engine.mp3_volume, 100);
    EXPECT_EQ(engine.skip_flags & SKIP_PAGE, 0);
    EXPECT_TRUE(engine.kidokumode_flag);
    EXPECT_FALSE(engine.fullscreen_mode);
    EXPECT_TRUE(engine.env_reserved_flag_1);
    EXPECT_TRUE(engine.env_reserved_flag_2);
    EXPECT_EQ(engine.env_reserved_string, "");
}

TEST_F(EnvData, DefaultFileIsSixtyBytesInItsLayout)
{
    engine.loadEnvData();
    ASSERT_EQ(engine.saveEnvData(), 0);
    // The size adds up as four integers (16), the font name of 13 bytes and its NUL (30), an
    // integer (34), an empty string (35), five integers (55), a byte (56) and a last integer (60).
    std::string expected = Bytes()
                               .i32(0)
                               .i32(1)
                               .i32(1)
                               .i32(0)
                               .str(DEFAULT_FONT)
                               .i32(1)
                               .str("")
                               .i32(0)
                               .i32(0)
                               .i32(0)
                               .i32(1)
                               .i32(0)
                               .byte(0)
                               .i32(1000)
                               .get();
    EXPECT_EQ(expected.size(), 60u);
    EXPECT_EQ(game.read("envdata"), expected);
}

TEST_F(EnvData, RoundTrip)
{
    engine.skip_flags = SKIP_PAGE | SKIP_ALL;
    engine.voice_volume = 30;
    engine.se_volume = 0;
    engine.mp3_volume = 75;
    engine.kidokumode_flag = false;
    engine.env_reserved_flag_1 = false;
    engine.env_reserved_string = "kept";
    engine.text_speed_index = 2;
    // "Gothic" takes 7 bytes with its NUL and "kept" takes 5. Fields behind these strings have no
    // fixed place, so the offset of the voice volume is summed up from the parts before it: 16 + 7
    // + 4 + 5 = 32.
    ScriptParser::setStr(&engine.default_font_name, "Gothic");
    ASSERT_EQ(engine.saveEnvData(), 0);
    // The text speed is the third integer, so it starts at byte 8.
    EXPECT_EQ(persisttest::intAt(game.read("envdata"), 8), 2);

    // The voice volume is stored as its distance from full.
    EXPECT_EQ(persisttest::intAt(game.read("envdata"), 4 * 4 + 7 + 4 + 5), 70);

    // Values unlike the saved ones, so that the load has to bring them back.
    engine.skip_flags = 0;
    engine.voice_volume = engine.se_volume = engine.mp3_volume = 1;
    engine.text_speed_index = 0;
    engine.loadEnvData();
    EXPECT_EQ(engine.text_speed_index, 2);
    // SKIP_ALL was set at the save as well, but only SKIP_PAGE comes back.
    EXPECT_EQ(engine.skip_flags, SKIP_PAGE);
    EXPECT_EQ(engine.voice_volume, 30);
    // Zero is the far end of the stored form: a volume of 0 is written as the distance 100.
    EXPECT_EQ(engine.se_volume, 0);
    EXPECT_EQ(engine.mp3_volume, 75);
    EXPECT_FALSE(engine.kidokumode_flag);
    EXPECT_FALSE(engine.env_reserved_flag_1);
    EXPECT_TRUE(engine.env_reserved_flag_2);
    EXPECT_EQ(engine.env_reserved_string, "kept");
    EXPECT_EQ(font(), "Gothic");
}

TEST_F(EnvData, EmptyFontNameIsALoneNulAndComesBackAsTheDefault)
{
    ScriptParser::setStr(&engine.default_font_name, nullptr);
    ASSERT_EQ(engine.saveEnvData(), 0);
    // The font name starts at byte 16, behind four integers. Its lone NUL is followed by 0x01, the
    // low byte of the next integer. The length 2 is needed because the literal begins with a NUL.
    EXPECT_EQ(game.read("envdata").substr(16, 2), std::string("\0\x01", 2));
    engine.loadEnvData();
    EXPECT_EQ(font(), DEFAULT_FONT);
}

TEST_F(EnvData, StoredFullScreenYieldsToTheWindowOption)
{
    std::string file = Bytes().i32(1).i32(1).i32(1).i32(0).str("f").i32(1).str("").get();
    game.write("envdata", file);
    // The option is set before the load, so the stored 1 for full screen finds it already in
    // force.
    engine.setWindowMode();
    engine.loadEnvData();
    EXPECT_FALSE(engine.fullscreen_mode);

    // A second engine reads the same file without the window option, which shows that the stored
    // value itself asks for full screen.
    MorvaneLabel other;
    other.setArchivePath(game.path().c_str());
    other.loadEnvData();
    EXPECT_TRUE(other.fullscreen_mode);
}

TEST_F(EnvData, TruncatedFileTurnsTheLaterSettingsOff)
{
    // Only the screen mode and the first flag: the rest reads as zeros.
    game.write("envdata", Bytes().i32(0).i32(1).get());
    engine.skip_flags = SKIP_PAGE;
    engine.loadEnvData();
    EXPECT_EQ(engine.skip_flags & SKIP_PAGE, 0);
    EXPECT_EQ(font(), DEFAULT_FONT);
    EXPECT_FALSE(engine.env_reserved_flag_2);
    EXPECT_FALSE(engine.kidokumode_flag);
    // Without a file the speed would be 1. Here the file exists and the missing integer counts as
    // a stored 0, so the default is not used.
    EXPECT_EQ(engine.text_speed_index, 0);
    // A missing volume reads as distance 0, which means full volume.
    EXPECT_EQ(engine.voice_volume, 100);
    EXPECT_EQ(engine.mp3_volume, 100);
}

TEST_F(EnvData, HostileVolumesStayWithinRange)
{
    // The lowest int is written as a difference because 2147483648 does not fit an int literal.
    game.write("envdata", Bytes()
                              .i32(0)
                              .i32(1)
                              .i32(1)
                              .i32(0)
                              .str("f")
                              .i32(1)
                              .str("")
                              .i32(-2147483647 - 1)
                              .i32(2147483647)
                              .i32(-50)
                              .i32(1)
                              .get());
    engine.loadEnvData();
    // Distances outside 0 to 100 end at the nearer limit. The distance -50 would give 150 and is
    // held at 100, the largest int gives 0, and the lowest int must not overflow in the
    // subtraction.
    EXPECT_EQ(engine.voice_volume, 100);
    EXPECT_EQ(engine.se_volume, 0);
    EXPECT_EQ(engine.mp3_volume, 100);
}

TEST(GetNumberFromBuffer, DigitsAreReadAndPassed)
{
    struct Case {
        const char* text;
        int value;
        size_t consumed;
    };
    // Without a leading digit the result is 0 and the pointer stays, which also holds for a minus
    // sign. A number too large for an int stops at 2147483647, yet all 14 of its digits are
    // passed, so the caller goes on at the ";".
    const Case cases[] = {
        {"123,x", 123, 3},
        {"x12", 0, 0},
        {"-5", 0, 0},
        {"007", 7, 3},
        {"99999999999999;", 2147483647, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The function moves this copy. c.text keeps the start, and the difference is the number
        // of characters consumed.
        const char* p = c.text;
        EXPECT_EQ(MorvaneLabel::getNumberFromBuffer(&p), c.value);
        EXPECT_EQ(static_cast<size_t>(p - c.text), c.consumed);
    }
}
