/*
 * Turns bytes into upper-case hexadecimal text, three characters per byte, by looking each nibble
 * up in a digit string.
 */
#include "serivo/hex_dump.h"

namespace serivo {

std::string HexDump(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (uint8_t byte : bytes) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0F]);
        text.push_back(' ');
    }
    return text;
}

}  // namespace serivo
