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
        {950, "\x81\x40" "A", "\xEE\xBA\xB8" "A"},  // a user-defined code, U+EEB8
        {950, "\x81\x80" "A", "?A"},  // the trails 0x80-0xA0 hold no user-defined character
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(platform::CodePageToUtf8(c.bytes, c.codePage), c.utf8) << c.codePage << " " << c.bytes;
    }
    EXPECT_EQ(platform::CodePageToUtf16("\xFF" "A", 936), u"?A");
}

// The units of a text as UTF-16LE and UTF-16BE bytes.
std::string Utf16Bytes(std::u16string_view units, bool bigEndian) {
    std::string bytes;
    for (char16_t u : units) {
        const char high = char(u >> 8);
        const char low = char(u & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

// ASCII text as UTF-16 code units.
std::u16string Widened(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

TEST(CodePages, AnInvalidUnitIsOneUnknownCharacterAndTheNextIsKept) {
    // A lone surrogate is one unit of its own, whatever follows it.
    struct Utf16Case {
        std::u16string units;
        std::string text;  // in 936, 950 and UTF-8 alike: ASCII around the "?"
    };
    const Utf16Case kUtf16[] = {
        {{0xD800, u'A', u'1'}, "?A1"}, {{0xDBFF, u'\n', u'B'}, "?\nB"}, {{u'A', 0xD800}, "A?"},
        {{0xDC00, u'A', u'1'}, "?A1"}, {{0xDFFF, u'\n', u'B'}, "?\nB"}, {{u'A', 0xDFFF}, "A?"},
        {{0xDC00, 0xD800, u'A'}, "??A"},  // a pair in the wrong order
        {{0xD83D, 0xDE00, u'A'}, "?A"},   // a whole pair neither code page holds is one "?"
    };
    for (const Utf16Case& c : kUtf16) {
        for (int codePage : {936, 950}) {
            EXPECT_EQ(platform::Utf16ToCodePage(c.units, codePage), c.text) << codePage << " " << c.text;
        }
        if (c.units[0] != 0xD83D) {
            EXPECT_EQ(platform::Utf16ToUtf8(c.units), c.text) << c.text;
            EXPECT_EQ(platform::CodePageToUtf8(Utf16Bytes(c.units, false), 1200), c.text) << c.text;
            EXPECT_EQ(platform::CodePageToUtf8(Utf16Bytes(c.units, true), 1201), c.text) << c.text;
        }
    }
    EXPECT_EQ(platform::Utf16ToUtf8(std::u16string{0xD800, 0xD800, 0xDC00}), "?\xF0\x90\x80\x80");

    // A UTF-8 lead byte takes only the continuation bytes that follow it (the second byte in the
    // range its lead allows); a stray continuation byte and a byte that starts nothing are one byte.
    struct Utf8Case {
        std::string bytes;
        std::string text;  // ASCII around the "?"
    };
    const Utf8Case kUtf8[] = {
        {"\xC3" "AB", "?AB"},        {"\xE4" "AB", "?AB"},          {"\xF0" "AB1", "?AB1"},
        {"\xC3\nB", "?\nB"},         {"\xE4\xB8" "A", "?A"},        {"A\xE4\xB8", "A?"},
        {"\xF0\x9F\x98\n", "?\n"},   {"\x80" "A", "?A"},            {"A\xBF\xBF" "B", "A??B"},
        {"\xC0\x80" "A", "??A"},     {"\xED\xA0\x80" "A", "???A"},  {"\xF4\x8F\xBF" "A", "?A"},
        {"\xE0\x80\x80" "1", "???1"}, {"\xFF" "1", "?1"},
        // Past U+10FFFF: after F4 the second byte stops at 8F, F5-F7 and longer forms start nothing.
        {"\xF4\x90\x80\x80" "A", "????A"}, {"\xF5\x80\x80\x80" "A", "????A"},
        {"\xF8\x88\x80\x80\x80" "1", "?????1"},
    };
    for (const Utf8Case& c : kUtf8) {
        for (int codePage : {936, 950, 65001}) {
            EXPECT_EQ(platform::Utf8ToCodePage(c.bytes, codePage), c.text) << codePage << " " << c.text;
        }
        EXPECT_EQ(platform::Utf8ToUtf16(c.bytes), Widened(c.text)) << c.text;
    }
    EXPECT_EQ(platform::Utf8ToCodePage("\xE4\xB8\xAD\xC3" "1", 936), "\xD6\xD0?1");
    EXPECT_EQ(platform::CodePageToUtf8("\xF4\x90\x80\x80\xFC\x84\x80\x80\x80\x80" "A", 65001), "??????????A");
    EXPECT_EQ(platform::Utf8ToUtf16("\xF4\x90\x80\x80" "A"), u"????A");
    EXPECT_EQ(platform::Utf8ToCodePage("\xF4\x90\x80\x80" "A", 950), "????A");
}

TEST(CodePages, LongTextsConvertThePiecesOnEitherSideOfEveryUnit) {
    // After a first invalid unit the rest of a text is converted in pieces: characters of every
    // width and invalid units at every place around the first few hundred bytes behind it.
    const std::string utf8Unit = "\xE4\xB8\xAD" "\xF0\x9F\x98\x80" "\xC3" "1";
    const std::u16string utf16Unit = {0x4E2D, 0xD83D, 0xDE00, 0xD800, u'1'};
    const std::string once = "\xE4\xB8\xAD" "\xF0\x9F\x98\x80" "?1";
    for (size_t pad = 240; pad < 270; ++pad) {
        const std::string ascii(pad, 'a');
        const std::string utf8 = "\x80" + ascii + utf8Unit + utf8Unit;
        EXPECT_EQ(platform::Utf8ToCodePage(utf8, 65001), "?" + ascii + once + once) << pad;
        EXPECT_EQ(platform::Utf8ToCodePage(utf8, 936), "?" + ascii + "\xD6\xD0??1\xD6\xD0??1") << pad;
        const std::u16string utf16 = u'\xDC00' + Widened(ascii) + utf16Unit + utf16Unit;
        EXPECT_EQ(platform::Utf16ToUtf8(utf16), "?" + ascii + once + once) << pad;
        EXPECT_EQ(platform::CodePageToUtf8("\xFF" + ascii + "\xA4\xA4\xA4" "1\xA4\xA4", 950),
                  "?" + ascii + "中?1中")
            << pad;
    }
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

TEST(CodePages, UserDefinedAreasAndDoubledBoxCharactersOfCodePage950) {
    struct Case {
        std::string code;
        char16_t character;
    };
    const Case kCases[] = {
        {"\xFA\x40", 0xE000}, {"\xFA\x7E", 0xE03E}, {"\xFA\xA1", 0xE03F}, {"\xFB\x40", 0xE09D},
        {"\xFE\xFE", 0xE310}, {"\x8E\x40", 0xE311}, {"\xA0\xFE", 0xEEB7}, {"\x81\x40", 0xEEB8},
        {"\x8D\xFE", 0xF6B0}, {"\xC6\xA1", 0xF6B1}, {"\xC8\xFE", 0xF848},
        {"\xF9\xF9", 0x2550}, {"\xF9\xE9", 0x255E}, {"\xF9\xEB", 0x2561}, {"\xF9\xEA", 0x256A},
    };
    for (const Case& c : kCases) {
        const std::u16string character(1, c.character);
        EXPECT_EQ(platform::CodePageToUtf16(c.code, 950), character) << std::hex << int(c.character);
        EXPECT_EQ(platform::Utf16ToCodePage(character, 950), c.code) << std::hex << int(c.character);
        EXPECT_EQ(platform::Utf8ToCodePage(platform::Utf16ToUtf8(character), 950), c.code)
            << std::hex << int(c.character);
    }
    // The first codes of the doubled box characters still read as them; A4A2 A4A4 holds the bytes
    // A2 A4 across two characters and stays as it is.
    EXPECT_EQ(platform::CodePageToUtf16("\xA2\xA4\xA2\xA5\xA2\xA7\xA2\xA6", 950),
              u"\u2550\u255E\u2561\u256A");
    EXPECT_EQ(platform::Utf8ToCodePage("\u4E10\u4E2D", 950), "\xA4\xA2\xA4\xA4");
    EXPECT_EQ(platform::Utf8ToCodePage("A\u2550" "B", 950), "A\xF9\xF9" "B");
    EXPECT_EQ(platform::CodePageToUtf8("\xFA\x80\xFA\x7F" "A\xFF", 950), "??\x7F" "A?");
    EXPECT_EQ(platform::Utf16ToCodePage(std::u16string{0xF849, 0xDFFF, 0xE000}, 950), "??\xFA\x40");

    // Every code of the three areas by counting: the leads FA-FE, 8E-A0 and 81-8D in that order,
    // each with the trails 40-7E and A1-FE, from U+E000 on; glibc's CP950 holds none of them.
    char16_t next = 0xE000;
    for (const auto& [first, last] : {std::pair{0xFA, 0xFE}, std::pair{0x8E, 0xA0}, std::pair{0x81, 0x8D}}) {
        for (int lead = first; lead <= last; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                if (trail > 0x7E && trail < 0xA1) {
                    continue;
                }
                const std::string code{char(lead), char(trail)};
                const std::u16string character(1, next++);
                ASSERT_EQ(platform::CodePageToUtf16(code, 950), character) << std::hex << lead << trail;
                ASSERT_EQ(platform::Utf16ToCodePage(character, 950), code) << std::hex << lead << trail;
            }
        }
    }
    EXPECT_EQ(next, 0xF6B1);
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
