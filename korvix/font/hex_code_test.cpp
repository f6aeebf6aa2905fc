/*
 * Table-driven checks of the hex helpers, mainly on input that is not hexadecimal: lower case must
 * be raised, any other byte must become "0" or a zero nibble, and short text must be padded or
 * read as zero.
 */
#include "korvix/font/hex_code.h"

#include <gtest/gtest.h>

#include <string>

namespace korvix::font {
namespace {

TEST(HexCodeTest, NormalizeHexDigit) {
    struct Case {
        char in;
        char out;
    };
    // 0x40 and 0x60 lie one below 'A' and 'a', and 0xB5 has its top bit set, so these cases test
    // the range edges and signed chars.
    const Case kCases[] = {{'a', 'A'}, {'f', 'F'}, {'F', 'F'}, {'9', '9'}, {'0', '0'}, {'g', '0'},
                           {'G', '0'}, {'\x40', '0'}, {'\x60', '0'}, {'\xB5', '0'}, {'\0', '0'}, {'/', '0'}};
    for (const auto& c : kCases) {
        EXPECT_EQ(NormalizeHexDigit(c.in), c.out) << static_cast<int>(static_cast<unsigned char>(c.in));
    }
}

TEST(HexCodeTest, HexPairToByteZeroesOnlyTheInvalidNibble) {
    struct Case {
        char first;
        char second;
        uint8_t value;
    };
    // 'G' with '5' gives 0x05 and '9' with 'Z' gives 0x90, so a bad character clears only its own
    // nibble and never the whole byte.
    const Case kCases[] = {{'B', '5', 0xB5}, {'b', '5', 0xB5}, {'f', 'f', 0xFF}, {'G', '5', 0x05},
                           {'9', 'Z', 0x90}, {' ', ' ', 0x00}, {'\xC1', 'A', 0x0A}};
    for (const auto& c : kCases) {
        EXPECT_EQ(HexPairToByte(c.first, c.second), c.value) << c.first << c.second;
    }
}

TEST(HexCodeTest, NormalizeHexCodeKeepsFourDigits) {
    struct Case {
        std::string in;
        std::string out;
    };
    // "xy-1" becomes "0001", so each bad character turns into "0" in its own place instead of
    // being dropped.
    const Case kCases[] = {{"bbaa", "BBAA"}, {"AC00x", "AC00"}, {"12", "1200"}, {"", "0000"}, {"xy-1", "0001"}};
    for (const auto& c : kCases) {
        EXPECT_EQ(NormalizeHexCode(c.in), c.out) << c.in;
    }
}

TEST(HexCodeTest, ReadHexCode) {
    struct Case {
        std::string in;
        uint8_t high;
        uint8_t low;
        uint16_t code;
    };
    // "AC" has no characters 3 and 4, so its low byte reads 0 and Code() gives 0xAC00.
    const Case kCases[] = {{"B5D8", 0xB5, 0xD8, 0xB5D8}, {"AC80", 0xAC, 0x80, 0xAC80},
                           {"00E9", 0x00, 0xE9, 0x00E9}, {"AC", 0xAC, 0x00, 0xAC00}, {"", 0, 0, 0}};
    for (const auto& c : kCases) {
        HexCode code = ReadHexCode(c.in);
        EXPECT_EQ(code.high, c.high) << c.in;
        EXPECT_EQ(code.low, c.low) << c.in;
        EXPECT_EQ(code.Code(), c.code) << c.in;
    }
}

}  // namespace
}  // namespace korvix::font
