/*
 * Checks ParseNumberText on hexadecimal texts and on texts passed to platform::StrToInt, including
 * that conversion's message, and checks HexDigitValue.
 */
#include "korvix/flashimage/number_text.h"

#include "platform/text/text.h"

#include <gtest/gtest.h>

namespace korvix::flashimage {
namespace {

TEST(NumberTextTest, ReadsHexadecimalAndDecimalTexts) {
    struct Case {
        const char* text;
        int32_t value;
    };
    // "0xFFFFFFFF" builds the unsigned value 0xFFFFFFFF, whose cast gives -1; "0x123456789" is one
    // character over the 10 allowed, so it gives 0.
    const Case kCases[] = {
        {"0x1F", 31},
        {"0X10", 16},
        {"0x12345678", 0x12345678},
        {"0xFFFFFFFF", -1},
        {"0x123456789", 0},   // 11 characters
        {"9x1F", 31},         // any first character
        {"1x", 0},            // no digits
        {"0x1x", 0x10},       // a stray x counts 0
        {"0x", 0},
        {"x1F", 31},          // the decimal conversion reads x as hexadecimal
        {"0", 0},
        {"007", 7},
        {"480", 480},
        {"2147483647", 2147483647},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(ParseNumberText(c.text), c.value) << c.text;
    }
}

TEST(NumberTextTest, RefusesWhatTheDecimalConversionRefuses) {
    // Each second character is no x ("00x12" has 0 there), so StrToInt refuses the text and quotes
    // it whole.
    for (const char* text : {"", "12AB", "1A", "A0", "00x12", "2147483648", "Cb"}) {
        try {
            ParseNumberText(text);
            ADD_FAILURE() << "no error for '" << text << "'";
        } catch (const platform::EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + std::string(text) + "' is not a valid integer value");
        }
    }
}

TEST(NumberTextTest, HexDigitValues) {
    EXPECT_EQ(HexDigitValue('0'), 0);
    EXPECT_EQ(HexDigitValue('9'), 9);
    EXPECT_EQ(HexDigitValue('A'), 10);
    EXPECT_EQ(HexDigitValue('f'), 15);
    EXPECT_EQ(HexDigitValue('x'), 0);
    EXPECT_EQ(HexDigitValue('G'), 0);
}

}  // namespace
}  // namespace korvix::flashimage
