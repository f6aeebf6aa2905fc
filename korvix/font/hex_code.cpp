/*
 * Turns typed text into hexadecimal codes: each character becomes an upper-case digit or "0",
 * pairs become bytes, and four characters become a high and a low byte.
 */
#include "korvix/font/hex_code.h"

#include "platform/text/text.h"

namespace korvix::font {

namespace {

int NibbleOrZero(char c) {
    int value = platform::HexDigitValue(c);
    return value < 0 ? 0 : value;
}

}  // namespace

char NormalizeHexDigit(char c) {
    if (c >= 'a' && c <= 'f') {
        return static_cast<char>(c - 0x20);
    }
    return platform::HexDigitValue(c) < 0 ? '0' : c;
}

uint8_t HexPairToByte(char first, char second) {
    return static_cast<uint8_t>(NibbleOrZero(first) * 16 + NibbleOrZero(second));
}

std::string NormalizeHexCode(std::string_view text) {
    std::string code(4, '0');
    for (size_t i = 0; i < code.size() && i < text.size(); ++i) {
        code[i] = NormalizeHexDigit(text[i]);
    }
    return code;
}

HexCode ReadHexCode(std::string_view text) {
    // Positions past the end read as '\0', which NibbleOrZero counts as 0, so "AC" gives high 0xAC
    // and low 0x00.
    auto at = [&](size_t i) { return i < text.size() ? text[i] : '\0'; };
    return HexCode{HexPairToByte(at(0), at(1)), HexPairToByte(at(2), at(3))};
}

}  // namespace korvix::font
