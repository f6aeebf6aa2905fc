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
