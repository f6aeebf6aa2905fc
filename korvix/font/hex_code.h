// Hexadecimal code helpers of the font window: code edits kept at four hexadecimal digits and
// read as a two-byte character code. Characters are bytes of the ANSI code page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvix::font {

// A digit or A-F unchanged, a-f raised to upper case, every other byte (0x80-0xFF included) "0".
char NormalizeHexDigit(char c);
// value(first) * 16 + value(second); a character that is no hexadecimal digit counts 0 and
// zeroes only its own nibble.
uint8_t HexPairToByte(char first, char second);
// Exactly four characters: the first four, each normalised, filled up with "0" on the right.
std::string NormalizeHexCode(std::string_view text);

struct HexCode {
    uint8_t high = 0;
    uint8_t low = 0;
    uint16_t Code() const { return static_cast<uint16_t>(high << 8 | low); }
};
// Characters 1-2 as the high byte, 3-4 as the low byte; a missing character counts 0.
HexCode ReadHexCode(std::string_view text);

}  // namespace korvix::font
