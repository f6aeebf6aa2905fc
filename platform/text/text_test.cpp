#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using platform::EConvertError;
using platform::StrToInt;

TEST(StrToInt, AcceptsTheRunTimeLibraryForms) {
    struct Case {
        const char* text;
        int32_t value;
    };
    const Case kCases[] = {
        {"0", 0},           {"150", 150},        {"  42", 42},           {"-7", -7},
        {"+8", 8},          {"$1F", 31},         {"0x10", 16},           {"x10", 16},
        {"0XfF", 255},      {"-$10", -16},       {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},              {"$FFFFFFFF", -1},      {"007", 7},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
    }
}

TEST(StrToInt, RefusesEverythingElseWithTheConversionError) {
    const char* kBad[] = {"", " ", "abc", "12a", "1 ", "--1", "$", "0x", "2147483648", "$100000000", "1.5", "\t1"};
    for (const char* text : kBad) {
        EXPECT_THROW(StrToInt(text), EConvertError) << text;
    }
    try {
        StrToInt("abc");
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
    }
}

TEST(CodePages, AnsiCodePageFollowsTheLocale) {
    struct Case {
        const char* lcAll;
        const char* lang;
        int codePage;
        int lcid;
    };
    const Case kCases[] = {
        {"", "zh_TW.UTF-8", 950, 1028}, {"zh_HK.UTF-8", "C", 950, 3076}, {"", "zh_CN.UTF-8", 936, 2052},
        {"", "en_US.UTF-8", 936, 2052}, {"C", "zh_TW.UTF-8", 936, 2052},
    };
    for (const auto& c : kCases) {
        setenv("LC_ALL", c.lcAll, 1);
        unsetenv("LC_CTYPE");
        setenv("LANG", c.lang, 1);
        EXPECT_EQ(platform::AnsiCodePage(), c.codePage) << c.lcAll << "/" << c.lang;
        EXPECT_EQ(platform::SystemDefaultLcid(), c.lcid) << c.lcAll << "/" << c.lang;
    }
    unsetenv("LC_ALL");
}

TEST(CodePages, ConvertsBothWaysAndMarksWhatCannotBeHeld) {
    // "中文" in code page 936 is D6 D0 CE C4, in 950 A4 A4 A4 E5.
    EXPECT_EQ(platform::Utf8ToCodePage("中文", 936), "\xD6\xD0\xCE\xC4");
    EXPECT_EQ(platform::Utf8ToCodePage("中文", 950), "\xA4\xA4\xA4\xE5");
    EXPECT_EQ(platform::CodePageToUtf8("\xD6\xD0\xCE\xC4", 936), "中文");
    EXPECT_EQ(platform::Utf8ToCodePage("a한b", 950), "a?b");  // no Hangul in 950
    EXPECT_EQ(platform::Utf8ToCodePage("x😀y", 936), "x?y");
    EXPECT_EQ(platform::CodePageToUtf8("a\xFF", 936), "a?");
    // The user-defined area of 936 (AAA1 is U+E000) is converted rather than lost.
    EXPECT_EQ(platform::CodePageToUtf8("\xAA\xA1", 936), "\xEE\x80\x80");
    EXPECT_EQ(platform::Utf8ToCodePage("\xEE\x80\x80", 936), "\xAA\xA1");
}

TEST(CodePages, ALeadByteWithoutItsTrailByteIsOneUnknownCharacter) {
    // A lead byte 0x81-0xFE pairs only with a trail byte 0x40-0xFE other than 0x7F; otherwise it
    // alone becomes "?" and the next byte is read on its own. 0x80 and 0xFF are single bytes.
    struct Case {
        int codePage;
        std::string bytes;
        std::string utf8;
    };
    const Case kCases[] = {
        {936, "\xFF" "A", "?A"},
        {936, "\x81" "5", "?5"},
        {936, "\xA1\nB", "?\nB"},
        {936, "\xD6\x7F" "A", "?\x7F" "A"},
        {936, "\xD6\xFF" "A", "??A"},
        {936, "\xD6\x30\xD6\xD0", "?0中"},
        {936, "\x80" "A", "€A"},
        {936, "\xA1\x80" "A", "\xEE\x94\x85" "A"},  // A180, a user-defined code, is U+E505
        {936, "\xD6", "?"},
        {950, "\xFF" "A", "?A"},
        {950, "\xA4" "5", "?5"},
        {950, "\xA4\r\n", "?\r\n"},
        {950, "\xA4\x7F" "A", "?\x7F" "A"},
        {950, "\xA4\x80" "A", "?A"},  // an undefined code
        {950, "\xA4\xFF" "A", "??A"},
        {950, "\x80" "A", "\xC2\x80" "A"},  // 0x80 is U+0080 in 950
        {950, "\xA4\xA4\xA4\xE5", "中文"},
        {950, "\x81\x40" "A", "?A"},  // a user-defined code that iconv's table lacks
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(platform::CodePageToUtf8(c.bytes, c.codePage), c.utf8) << c.codePage << " " << c.bytes;
    }
    EXPECT_EQ(platform::CodePageToUtf16("\xFF" "A", 936), u"?A");
}

TEST(CodePages, PrivateUseCharactersOfCodePage936) {
    // Code page 936 keeps private-use characters for codes that GB18030's revisions gave standard
    // characters (A6D9 is U+FE10 there, FE51 U+20087, A2E3 the euro sign).
    struct Case {
        std::string code;
        char16_t character;
    };
    const Case kCases[] = {
        {"\xA6\xD9", 0xE78D}, {"\xA6\xDF", 0xE793}, {"\xA6\xEC", 0xE794}, {"\xA6\xF3", 0xE796},
        {"\xA8\xBC", 0xE7C7}, {"\xA8\xBF", 0xE7C8}, {"\xA9\x89", 0xE7E7}, {"\xA9\x95", 0xE7F3},
        {"\xA2\xE3", 0xE76C}, {"\xFE\x50", 0xE815}, {"\xFE\x51", 0xE816}, {"\xFE\x7E", 0xE843},
        {"\xFE\x80", 0xE844}, {"\xFE\x91", 0xE855}, {"\xFE\xA0", 0xE864},
        // The user-defined areas and the rest of the private-use layout.
        {"\xAA\xA1", 0xE000}, {"\xF8\xA1", 0xE234}, {"\xFE\xFE", 0xE4C5}, {"\xA1\x40", 0xE4C6},
        {"\xA7\xA0", 0xE765}, {"\xA2\xAB", 0xE766}, {"\xA6\xC0", 0xE78C}, {"\xD7\xFE", 0xE814},
    };
    for (const Case& c : kCases) {
        const std::u16string character(1, c.character);
        EXPECT_EQ(platform::CodePageToUtf16(c.code, 936), character) << std::hex << int(c.character);
        EXPECT_EQ(platform::Utf16ToCodePage(character, 936), c.code) << std::hex << int(c.character);
    }
    // The characters GB18030 now gives those codes are not in code page 936.
    EXPECT_EQ(platform::Utf8ToCodePage("\uFE10\U00020087\u01F9\u1E3F\u2E81\u9FB4", 936), "??????");
    EXPECT_EQ(platform::Utf8ToCodePage("\u20AC", 936), "\x80");
}

TEST(CodePages, Utf16RoundTripKeepsSurrogatePairs) {
    std::u16string u = platform::Utf8ToUtf16("A中😀");
    ASSERT_EQ(u.size(), 4u);
    EXPECT_EQ(u[0], u'A');
    EXPECT_EQ(u[1], 0x4E2D);
    EXPECT_EQ(u[2], 0xD83D);
    EXPECT_EQ(u[3], 0xDE00);
    EXPECT_EQ(platform::Utf16ToUtf8(u), "A中😀");
    EXPECT_EQ(platform::Utf16ToCodePage(u, 936), "A\xD6\xD0?");
    EXPECT_EQ(platform::CodePageToUtf16("\xA4\xA4", 950), std::u16string(1, char16_t(0x4E2D)));
}

TEST(HexUpper, PadsToAtLeastTheDigitsAsked) {
    EXPECT_EQ(platform::HexUpper(0x25800, 8), "00025800");
    EXPECT_EQ(platform::HexUpper(0, 2), "00");
    EXPECT_EQ(platform::HexUpper(0xABCDEF123ull, 8), "ABCDEF123");
}

}  // namespace
