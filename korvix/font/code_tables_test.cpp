#include "korvix/font/code_tables.h"

#include "platform/text/text.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <stdlib.h>
#include <string>
#include <utility>
#include <vector>

namespace korvix::font {
namespace {

// The code page and the locale are those of the test, never the machine's.
class CodeTables : public ::testing::Test {
protected:
    void SetUp() override { setenv("LC_ALL", "zh_CN.UTF-8", 1); }
    void TearDown() override { unsetenv("LC_ALL"); }
};

TEST_F(CodeTables, SlotLayouts) {
    const UnicodeRange defaults;
    struct Case {
        CodeTable table;
        int64_t codes;
        int64_t slots;
    };
    for (const Case& c : {Case{CodeTable::GB2312, 8178, 8352}, Case{CodeTable::TraditionalGB2312, 8178, 8352},
                          Case{CodeTable::BIG5, 14080, 14080}, Case{CodeTable::GBK, 24066, 32190},
                          Case{CodeTable::UniCode, 11172, 11172}}) {
        EXPECT_EQ(CodeCount(c.table, defaults), c.codes) << CodeTableName(c.table);
        EXPECT_EQ(SlotCount(c.table, defaults), c.slots) << CodeTableName(c.table);
    }
    EXPECT_EQ(SlotCount(CodeTable::UniCode, UnicodeRange{0x41, 0x41}), 1);
    EXPECT_EQ(SlotCount(CodeTable::UniCode, UnicodeRange{0xD7A3, 0xAC00}), 0);
    EXPECT_EQ(SlotCount(CodeTable::UniCode, UnicodeRange{0x0000, 0xFFFF}), 65536);

    struct Slot {
        CodeTable table;
        int64_t slot;
        uint16_t code;
    };
    const Slot kSlots[] = {
        {CodeTable::GB2312, 0, 0xA1A1},      {CodeTable::GB2312, 1, 0xA1A2},
        {CodeTable::GB2312, 93, 0xA1FE},     {CodeTable::GB2312, 94, 0xA2A1},
        {CodeTable::GB2312, 1410, 0xB0A1},   {CodeTable::GB2312, 8177, 0xF7FE},
        {CodeTable::BIG5, 0, 0xA140},        {CodeTable::BIG5, 63, 0xA17F},
        {CodeTable::BIG5, 64, 0xA1A0},       {CodeTable::BIG5, 159, 0xA1FF},
        {CodeTable::BIG5, 160, 0xA240},      {CodeTable::BIG5, 14079, 0xF8FF},
        {CodeTable::GBK, 0, 0x8140},         {CodeTable::GBK, 63, 0x817F},
        {CodeTable::GBK, 190, 0x81FE},       {CodeTable::GBK, 191, 0x8240},
        {CodeTable::GBK, 24065, 0xFEFE},     {CodeTable::UniCode, 0, 0xAC00},
        {CodeTable::UniCode, 11171, 0xD7A3},
    };
    for (const Slot& s : kSlots) {
        EXPECT_EQ(CodeInSlot(s.table, defaults, s.slot), s.code) << CodeTableName(s.table) << " " << s.slot;
    }
}

TEST_F(CodeTables, EverySlotHoldsTheCodeOfItsFormula) {
    // Every code of the table's lead and trail ranges, walked in order, against the slot formula.
    struct Table {
        CodeTable table;
        int firstLead, lastLead;
        std::vector<std::pair<int, int>> trailRanges;
        int64_t (*slotOf)(int lead, int trail);
    };
    const Table kTables[] = {
        {CodeTable::GB2312,
         0xA1,
         0xF7,
         {{0xA1, 0xFE}},
         [](int lead, int trail) { return int64_t(lead - 0xA1) * 94 + (trail - 0xA1); }},
        {CodeTable::TraditionalGB2312,
         0xA1,
         0xF7,
         {{0xA1, 0xFE}},
         [](int lead, int trail) { return int64_t(lead - 0xA1) * 94 + (trail - 0xA1); }},
        {CodeTable::BIG5,
         0xA1,
         0xF8,
         {{0x40, 0x7F}, {0xA0, 0xFF}},
         [](int lead, int trail) {
             return int64_t(lead - 0xA1) * 160 + (trail <= 0x7F ? trail - 0x40 : 64 + (trail - 0xA0));
         }},
        {CodeTable::GBK,
         0x81,
         0xFE,
         {{0x40, 0xFE}},
         [](int lead, int trail) { return int64_t(lead - 0x81) * 191 + (trail - 0x40); }},
    };
    for (const Table& t : kTables) {
        int64_t next = 0;
        for (int lead = t.firstLead; lead <= t.lastLead; ++lead) {
            for (const auto& [first, last] : t.trailRanges) {
                for (int trail = first; trail <= last; ++trail, ++next) {
                    const int64_t slot = t.slotOf(lead, trail);
                    ASSERT_EQ(slot, next) << CodeTableName(t.table) << " " << std::hex << lead << trail;
                    ASSERT_EQ(CodeInSlot(t.table, UnicodeRange{}, slot), uint16_t(lead << 8 | trail));
                }
            }
        }
        EXPECT_EQ(next, CodeCount(t.table, UnicodeRange{})) << CodeTableName(t.table);
    }
}

TEST_F(CodeTables, EveryCodeDrawsItsOwnCharacterOrQuestionMark) {
    auto bytes = [](uint16_t code) { return std::string{char(code >> 8), char(code & 0xFF)}; };
    auto inCodePage = [](const std::u16string& text, int codePage) {
        return text != u"?" &&
               platform::CodePageToUtf16(platform::Utf16ToCodePage(text, codePage), codePage) == text;
    };
    // GBK: Gb2312AndGbkCodesReadAsCodePage936Defines.
    const UnicodeRange none;
    // GB2312: the code's own character stays itself; 繁体GB2312 draws one character for it.
    for (int64_t slot = 0; slot < CodeCount(CodeTable::GB2312, none); ++slot) {
        const uint16_t code = CodeInSlot(CodeTable::GB2312, none, slot);
        const std::u16string own = CharacterForCode(CodeTable::GBK, false, code).text;
        ASSERT_EQ(CharacterForCode(CodeTable::GB2312, false, code).text, own) << std::hex << code;
        ASSERT_FALSE(CharacterForCode(CodeTable::TraditionalGB2312, false, code).text.empty())
            << std::hex << code;
    }
    // BIG5: the BIG5 character where code page 936 holds it, otherwise "?".
    int missing = 0;
    for (int64_t slot = 0; slot < CodeCount(CodeTable::BIG5, none); ++slot) {
        const uint16_t code = CodeInSlot(CodeTable::BIG5, none, slot);
        const std::u16string big5 = platform::CodePageToUtf16(bytes(code), 950);
        const bool held = inCodePage(big5, 950) && inCodePage(big5, 936);
        missing += held ? 0 : 1;
        ASSERT_EQ(CharacterForCode(CodeTable::BIG5, false, code).text, held ? big5 : u"?")
            << std::hex << code;
    }
    EXPECT_GT(missing, 0);
    EXPECT_LT(missing, 1000);
}

// Every code of the GB2312 and GBK tables against code page 936's mapping, worked out here on its
// own: glibc's CP936 for the codes it holds; every other code is a private-use character, the
// user-defined areas AAA1-AFFE, F8A1-FEFE and A140-A7A0 from U+E000 on, then the remaining codes
// in code order from U+E766 on. Code page 936 writes each character back as its code; a lead byte
// before 0x7F is "?" and the 0x7F is read on its own.
TEST_F(CodeTables, Gb2312AndGbkCodesReadAsCodePage936Defines) {
    iconv_t cd = iconv_open("UTF-16LE", "CP936");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    auto glibc = [cd](uint16_t code) -> char16_t {
        char in[2] = {char(code >> 8), char(code & 0xFF)};
        char out[8];
        char* src = in;
        char* dst = out;
        size_t srcLeft = 2;
        size_t dstLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == size_t(-1) || dstLeft != sizeof out - 2) {
            return 0;
        }
        return char16_t(uint8_t(out[0]) | uint8_t(out[1]) << 8);
    };
    std::vector<char16_t> reference(0x10000, 0);
    char16_t next = 0xE000;
    auto area = [&](int firstLead, int lastLead, int firstTrail, int lastTrail) {
        for (int lead = firstLead; lead <= lastLead; ++lead) {
            for (int trail = firstTrail; trail <= lastTrail; ++trail) {
                if (trail != 0x7F) {
                    reference[size_t(lead << 8 | trail)] = next++;
                }
            }
        }
    };
    area(0xAA, 0xAF, 0xA1, 0xFE);
    area(0xF8, 0xFE, 0xA1, 0xFE);
    area(0xA1, 0xA7, 0x40, 0xA0);
    ASSERT_EQ(next, 0xE766);
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const uint16_t code = uint16_t(lead << 8 | trail);
            const char16_t held = trail == 0x7F ? 0 : glibc(code);
            if (reference[code] != 0) {
                ASSERT_EQ(held, 0) << std::hex << code;  // the user-defined areas are not in glibc's table
            } else if (trail != 0x7F) {
                reference[code] = held != 0 ? held : next++;
            }
        }
    }
    iconv_close(cd);
    EXPECT_EQ(next, 0xE865);
    // Some of these by their known values: codes that GB18030's revisions moved (A6D9 is U+FE10
    // there, FE51 U+20087, A8BC U+1E3F), those it gave standard characters from the start (A2E3
    // the euro sign, A8BF U+01F9, A989 U+303E, FE50 U+2E81), and the user-defined areas.
    const std::pair<uint16_t, char16_t> kKnown[] = {
        {0xA6D9, 0xE78D}, {0xA6ED, 0xE795}, {0xA6F3, 0xE796}, {0xA8BC, 0xE7C7}, {0xFE51, 0xE816},
        {0xFE52, 0xE817}, {0xFE53, 0xE818}, {0xFE59, 0xE81E}, {0xFE61, 0xE826}, {0xFE66, 0xE82B},
        {0xFE67, 0xE82C}, {0xFE6C, 0xE831}, {0xFE6D, 0xE832}, {0xFE76, 0xE83B}, {0xFE7E, 0xE843},
        {0xFE90, 0xE854}, {0xFE91, 0xE855}, {0xFEA0, 0xE864}, {0xA2E3, 0xE76C}, {0xA8BF, 0xE7C8},
        {0xA989, 0xE7E7}, {0xFE50, 0xE815}, {0xAAA1, 0xE000}, {0xF8A1, 0xE234}, {0xA140, 0xE4C6},
        {0xA2AB, 0xE766}, {0xB0A1, 0x554A}, {0x8140, 0x4E02},
    };
    for (const auto& [code, character] : kKnown) {
        EXPECT_EQ(reference[code], character) << std::hex << code;
    }

    const UnicodeRange none;
    for (CodeTable table : {CodeTable::GB2312, CodeTable::GBK}) {
        for (int64_t slot = 0; slot < CodeCount(table, none); ++slot) {
            const uint16_t code = CodeInSlot(table, none, slot);
            const std::u16string text = CharacterForCode(CodeTable::GBK, false, code).text;
            if ((code & 0xFF) == 0x7F) {
                ASSERT_EQ(text, u"?\x7F") << std::hex << code;
                continue;
            }
            ASSERT_EQ(text, std::u16string(1, reference[code])) << std::hex << code;
            ASSERT_EQ(platform::Utf16ToCodePage(text, 936), (std::string{char(code >> 8), char(code & 0xFF)}))
                << std::hex << code;
        }
    }
}

// Under zh_HK (code page 950 outside the traditional-locale mode) the GBK table reads its codes in
// code page 950: its user-defined areas draw the private-use characters counted out here (the
// leads FA-FE, 8E-A0, 81-8D with the trails 40-7E and A1-FE, from U+E000 on), each written back
// as its code; C6A1-C8FE (U+F6B1 on) too. In the traditional-locale mode BIG5 reads C6A1 alike.
TEST_F(CodeTables, GbkCodesInCodePage950DrawTheUserDefinedAreas) {
    setenv("LC_ALL", "zh_HK.UTF-8", 1);
    ASSERT_EQ(platform::AnsiCodePage(), 950);
    ASSERT_FALSE(IsTraditionalLocale());
    std::vector<char16_t> userDefined(0x10000, 0);
    char16_t next = 0xE000;
    for (const auto& [first, last] : {std::pair{0xFA, 0xFE}, std::pair{0x8E, 0xA0}, std::pair{0x81, 0x8D}}) {
        for (int lead = first; lead <= last; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                if (trail <= 0x7E || trail >= 0xA1) {
                    userDefined[size_t(lead << 8 | trail)] = next++;
                }
            }
        }
    }
    ASSERT_EQ(next, 0xF6B1);
    const UnicodeRange none;
    int drawn = 0;
    for (int64_t slot = 0; slot < CodeCount(CodeTable::GBK, none); ++slot) {
        const uint16_t code = CodeInSlot(CodeTable::GBK, none, slot);
        if (userDefined[code] != 0) {
            const std::u16string text = CharacterForCode(CodeTable::GBK, false, code).text;
            ASSERT_EQ(text, std::u16string(1, userDefined[code])) << std::hex << code;
            ASSERT_EQ(platform::Utf16ToCodePage(text, 950), (std::string{char(code >> 8), char(code & 0xFF)}))
                << std::hex << code;
            ++drawn;
        }
    }
    EXPECT_EQ(drawn, 5809);
    EXPECT_EQ(CharacterForCode(CodeTable::GBK, false, 0xC6A1).text, u"\uF6B1");
    EXPECT_EQ(CharacterForCode(CodeTable::GBK, false, 0xF9F9).text, u"\u2550");

    setenv("LC_ALL", "zh_TW.UTF-8", 1);
    ASSERT_TRUE(IsTraditionalLocale());
    EXPECT_EQ(CharacterForCode(CodeTable::BIG5, true, 0xC6A1).text, u"\uF6B1");
    EXPECT_EQ(CharacterForCode(CodeTable::BIG5, true, 0xC8FE).text, u"\uF848");
}

TEST_F(CodeTables, CharacterForCode) {
    struct Case {
        CodeTable table;
        bool traditionalMode;
        uint16_t code;
        std::u16string text;
        RenderKind kind;
    };
    const Case kCases[] = {
        {CodeTable::GB2312, false, 0xBBAA, u"\u534E", RenderKind::Gray},  // 华
        {CodeTable::GB2312, false, 0xC7AC, u"\u4E7E", RenderKind::Gray},  // 乾 stays itself
        {CodeTable::GB2312, false, 0xC841, u"\u534E", RenderKind::Gray},  // GBK 華 drawn simplified
        {CodeTable::TraditionalGB2312, false, 0xBBAA, u"\u83EF", RenderKind::Gray},  // 華
        {CodeTable::BIG5, false, 0xB5D8, u"\u83EF", RenderKind::Gray},               // 華 through GBK C8 41
        {CodeTable::BIG5, false, 0xA145, u"?", RenderKind::Gray},  // ‧ is not in code page 936
        {CodeTable::BIG5, false, 0xA1A0, u"?", RenderKind::Gray},  // undefined in BIG5
        {CodeTable::GBK, false, 0xC841, u"\u83EF", RenderKind::Gray},
        {CodeTable::GBK, false, 0x8140, u"\u4E02", RenderKind::Gray},
        {CodeTable::UniCode, false, 0xAC00, u"\uAC00", RenderKind::Gray},  // 가
        {CodeTable::UniCode, false, 0x0000, u"", RenderKind::Gray},
        // The traditional-locale mode always draws BIG5 bytes, read in its code page, in colour.
        {CodeTable::GB2312, true, 0x41A1, u"A?", RenderKind::Coloured},
    };
    for (const Case& c : kCases) {
        const GlyphText g = CharacterForCode(c.table, c.traditionalMode, c.code);
        EXPECT_EQ(g.text, c.text) << CodeTableName(c.table) << " " << std::hex << c.code;
        EXPECT_EQ(g.kind, c.kind) << CodeTableName(c.table) << " " << std::hex << c.code;
    }
    EXPECT_EQ(Big5ThroughGbk(""), u"");
    // "Test Code" reads a code under "UniCode" as a GB2312 code.
    EXPECT_EQ(TestCodeCharacter(CodeTable::UniCode, false, 0xBBAA).text, u"\u534E");
    EXPECT_EQ(TestCodeCharacter(CodeTable::GBK, false, 0xC841).text, u"\u83EF");
}

TEST_F(CodeTables, SamplesAndTheTraditionalLocale) {
    EXPECT_FALSE(IsTraditionalLocale());
    EXPECT_EQ(InitialTestCode(false), "BBAA");
    const std::u16string kSamples[] = {u"\u534E", u"\u83EF", u"\u83EF", u"\u534E", u"\uAC00"};
    for (int i = 0; i < kCodeTableCount; ++i) {
        EXPECT_EQ(SampleCharacter(CodeTableFromIndex(i), false).text, kSamples[i]) << i;
    }
    EXPECT_EQ(CodeTableFromIndex(-1), CodeTable::GB2312);

    setenv("LC_ALL", "zh_TW.UTF-8", 1);
    EXPECT_TRUE(IsTraditionalLocale());
    EXPECT_EQ(InitialTestCode(true), "B5D8");
    for (int i = 0; i < kCodeTableCount; ++i) {
        const GlyphText sample = SampleCharacter(CodeTableFromIndex(i), true);
        EXPECT_EQ(sample.text, u"\u83EF") << i;  // B5 D8 read in code page 950
        EXPECT_EQ(sample.kind, RenderKind::Coloured);
    }
    setenv("LC_ALL", "zh_HK.UTF-8", 1);
    EXPECT_FALSE(IsTraditionalLocale());
}

}  // namespace
}  // namespace korvix::font
