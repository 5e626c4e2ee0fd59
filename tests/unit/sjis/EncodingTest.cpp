// The two text encodings and the screen-text tables.
#include <gtest/gtest.h>

#include <string>

#include "text/Encoding.h"
#include "text/ScreenTexts.h"

namespace {

// Puts Shift_JIS back after a test that selects another encoding.
struct EncodingTest : testing::Test {
    // The selected encoding is shared by all tests of the process, so a test that left GBK
    // selected would change what later ones see through current(). gtest runs TearDown after a
    // failed ASSERT as well.
    void TearDown() override { Encoding::select(Encoding::shiftJis()); }
};

TEST_F(EncodingTest, LeadBytesOfEachEncoding)
{
    struct Case {
        unsigned char byte;
        bool sjis_lead, gbk_lead;
    };
    // The bytes sit at and around the edges of the lead ranges. 0xA0, 0xB1 and 0xDF are single
    // bytes in Shift_JIS but leads in GBK; 0x80 and 0xFF are the other way round.
    const Case cases[] = {
        {0x41, false, false}, {0x5C, false, false}, {0x7F, false, false}, {0x80, true, false},
        {0x81, true, true},   {0x9F, true, true},   {0xA0, false, true},  {0xB1, false, true},
        {0xDF, false, true},  {0xE0, true, true},   {0xFE, true, true},   {0xFF, true, false},
    };
    for (const Case& c : cases) {
        // Without the cast to int the stream would print the byte as a character, and std::hex
        // would have no effect.
        EXPECT_EQ(Encoding::shiftJis().isLeadByte(c.byte), c.sjis_lead) << std::hex << int(c.byte);
        EXPECT_EQ(Encoding::gbk().isLeadByte(c.byte), c.gbk_lead) << std::hex << int(c.byte);
    }
}

TEST_F(EncodingTest, GbkCharactersToUtf16)
{
    struct Case {
        unsigned short code, ucs;
    };
    // A code holds the lead byte above the trail byte, so 0xD6D0 is the pair D6 D0, while a single
    // byte stands alone in the low half. An expected 0 means that the code has no character.
    const Case cases[] = {
        {0xD6D0, 0x4E2D},  // zhong, middle
        {0xCEC4, 0x6587},  // wen, writing
        {0xB0A1, 0x554A},  // first GB2312 hanzi
        {0x8140, 0x4E02},  // first GBK extension cell
        {0xA1A1, 0x3000},  // ideographic space
        {0xA3B0, 0xFF10},  // full-width digit zero
        {0x0041, 0x0041},  // ASCII as it is
        {0x81 << 8 | 0x7F, 0},  // trail 0x7F is never a character
        {0x8130, 0},       // trail below the range
        {0x00B1, 0},       // a lead byte alone
    };
    for (const Case& c : cases)
        EXPECT_EQ(Encoding::gbk().toUtf16(c.code), c.ucs) << std::hex << c.code;
}

TEST_F(EncodingTest, ShiftJisWrapsItsTable)
{
    EXPECT_EQ(Encoding::shiftJis().toUtf16(0x889F), 0x4E9C);
    EXPECT_EQ(Encoding::shiftJis().toUtf16(0x00B1), 0xFF71);
    // The literals are split before the A because a hex escape takes every hex digit that follows
    // it: \xa0A would be read as one escape.
    EXPECT_EQ(Encoding::shiftJis().toUtf8("\x82\xa0" "A"), "\xE3\x81\x82" "A");
}

TEST_F(EncodingTest, ToUtf8ReportsWhatDoesNotConvert)
{
    bool ok = false;
    EXPECT_EQ(Encoding::gbk().toUtf8("\xD6\xD0\xCE\xC4.txt", &ok), "\xE4\xB8\xAD\xE6\x96\x87.txt");
    EXPECT_TRUE(ok);
    // A lead byte at the end has no character.
    EXPECT_EQ(Encoding::gbk().toUtf8("a\xD6", &ok), "a");
    // ok was still true from the call above, so this proves that a failure clears the flag. The
    // text before the lone lead byte is returned all the same.
    EXPECT_FALSE(ok);
}

TEST_F(EncodingTest, FullWidthFormsConvertToTheirCharacters)
{
    for (const Encoding* e : {&Encoding::shiftJis(), &Encoding::gbk()}) {
        SCOPED_TRACE(e->name());
        // Joins the two bytes of a character into one code, 0x81 and 0x40 into 0x8140. The bytes
        // go through unsigned char because a signed char of 0x80 or more would extend its sign
        // over the high byte.
        auto ucs = [e](const char* p) {
            return e->toUtf16(static_cast<unsigned short>((static_cast<unsigned char>(p[0]) << 8) |
                                                          static_cast<unsigned char>(p[1])));
        };
        EXPECT_EQ(ucs(e->fullWidthSpace()), 0x3000);
        EXPECT_EQ(ucs(e->fullWidthMinus()), 0xFF0D);
        // Full-width digits follow each other in Unicode, so digit 7 must give 0xFF17.
        for (int d = 0; d < 10; d++) EXPECT_EQ(ucs(e->fullWidthDigit(d)), 0xFF10 + d) << d;
    }
}

TEST_F(EncodingTest, SignsThatMustNotStartALine)
{
    EXPECT_TRUE(Encoding::shiftJis().isLineStartForbidden("\x81\x42"));   // full stop
    EXPECT_FALSE(Encoding::shiftJis().isLineStartForbidden("\x82\xa0"));  // hiragana a
    EXPECT_TRUE(Encoding::gbk().isLineStartForbidden("\xA1\xA3"));        // full stop
    EXPECT_TRUE(Encoding::gbk().isLineStartForbidden("\xA3\xA1"));        // exclamation mark
    EXPECT_FALSE(Encoding::gbk().isLineStartForbidden("\xD6\xD0"));
    // The same two bytes are the full stop in Shift_JIS above, so the answer has to come from the
    // encoding asked and not from the bytes alone.
    EXPECT_FALSE(Encoding::gbk().isLineStartForbidden("\x81\x42"));
}

TEST_F(EncodingTest, SelectedByName)
{
    // Addresses are compared: byName has to hand out the very objects the accessors return.
    EXPECT_EQ(Encoding::byName("gbk"), &Encoding::gbk());
    EXPECT_EQ(Encoding::byName("CP936"), &Encoding::gbk());
    EXPECT_EQ(Encoding::byName("sjis"), &Encoding::shiftJis());
    EXPECT_EQ(Encoding::byName("Shift_JIS"), &Encoding::shiftJis());
    // An unknown name and a null one both give nullptr, not a default encoding, so a caller has to
    // check before selecting.
    EXPECT_EQ(Encoding::byName("utf-8"), nullptr);
    EXPECT_EQ(Encoding::byName(nullptr), nullptr);
    EXPECT_EQ(&Encoding::current(), &Encoding::shiftJis());
    Encoding::select(Encoding::gbk());
    // 0xB1 is a lead byte in GBK only, so this fails if select had no effect.
    EXPECT_TRUE(Encoding::current().isLeadByte(0xB1));
}

TEST(ScreenTexts, EachLanguageFillsEveryText)
{
    EXPECT_EQ(ScreenTexts::byName("en"), &ScreenTexts::english());
    EXPECT_EQ(ScreenTexts::byName("JA"), &ScreenTexts::japanese());
    EXPECT_EQ(ScreenTexts::byName("fr"), nullptr);
    EXPECT_EQ(&ScreenTexts::current(), &ScreenTexts::japanese());
    for (const ScreenTexts* t : {&ScreenTexts::japanese(), &ScreenTexts::english()}) {
        // The list is kept by hand: a text added to ScreenTexts is checked only once it is named
        // here.
        for (const char* text : {t->save_menu_name, t->load_menu_name, t->save_item_name, t->save_question,
                                 t->load_question, t->reset_question, t->end_question, t->yes, t->no, t->slot_date,
                                 t->slot_empty, t->save_failed, t->click_to_go_on}) {
            // ASSERT leaves the test on a null text, before the next line would read through it.
            ASSERT_NE(text, nullptr);
            EXPECT_NE(text[0], '\0');
        }
    }
    char line[64];
    // slot_date is a printf format that takes six strings: label, slot number, month, day, hour
    // and minute. A translation has to keep their number and type.
    std::snprintf(line, sizeof(line), ScreenTexts::english().slot_date, "Slot", "1", "12", "24", "13", "05");
    EXPECT_STREQ(line, "Slot 1  12/24 13:05");
    // Every English text is plain ASCII, so it reads the same in any encoding.
    for (const char* p = ScreenTexts::english().save_question; *p; p++) EXPECT_LT(static_cast<unsigned char>(*p), 0x80);
}

}  // namespace
