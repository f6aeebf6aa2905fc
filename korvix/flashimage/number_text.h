// The number rule shared by address entries and command arguments.
#pragma once

#include <cstdint>
#include <string_view>

namespace korvix::flashimage {

// 0 to 9 for "0" to "9", 10 to 15 for "A" to "F" and "a" to "f", 0 for any other character.
int HexDigitValue(char c);

// The signed 32-bit value of a collected number text.
// - Second character "X" or "x": hexadecimal. A text of more than 10 characters gives 0; otherwise
//   the characters from the third on are digits worth HexDigitValue (so a stray "x" counts 0),
//   the last least significant. The first character may be anything ("0x1F" and "9x1F" give 31).
// - Anything else, the empty text included, goes through platform::StrToInt, which also reads
//   "x1F" as hexadecimal and throws platform::EConvertError for "", "1A", "00x12" or a value
//   above 2147483647.
int32_t ParseNumberText(std::string_view text);

}  // namespace korvix::flashimage
