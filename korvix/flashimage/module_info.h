// The module settings of the command list ("[INFO]" and its 24 keys) and the 35-byte module info
// block they give at head offset 0x400.
#pragma once

#include "korvix/flashimage/image_head.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvix::flashimage {

inline constexpr const char* kModuleInfoErrorMessage = "Module info error!";

// Results of ReadModuleInfo.
inline constexpr int kModuleInfoOk = 0;
inline constexpr int kModuleInfoTooFewLines = 1;  // fewer than 11 lines
inline constexpr int kModuleInfoKeyMissing = 2;   // "[INFO]" or a key not found below the one before
inline constexpr int kModuleInfoNoRoom = 3;       // the head cannot hold the block (never for a real head)

inline constexpr size_t kModuleInfoBlockLength = 35;
using ModuleInfoBlock = std::array<uint8_t, kModuleInfoBlockLength>;

// Searches "[INFO]" and then the 24 keys in their fixed order, forward only with one cursor (each
// key below the line of the one before; one line serves one key), and packs the values into the
// block. Throws platform::EConvertError when a decimal key's value holds no digit or too many.
int ReadModuleInfo(const std::vector<std::string>& lines, ModuleInfoBlock& block);
// The same, storing the block at 0x400 of the head on success.
int ReadModuleInfo(const std::vector<std::string>& lines, ImageHead& head);

// The value parsers. Each takes the whole line and reads its value section (after the first ":"
// before any "/", up to the first "/"). Characters from 0x80 up are dropped whole.
// BCD: the decimal digits; exactly two give d1 * 16 + d2, any other count 0x01.
uint8_t ParseBcdValue(std::string_view line);
// Decimal: the decimal digits (everything else skipped) through the run-time library's conversion.
int32_t ParseDecimalValue(std::string_view line);
// Text keys: the characters from 0x21 to 0x7F compared exactly with the key's items; the first
// equal item gives its code, none gives 0.
int ParseHostBusValue(std::string_view line);    // UART 0, SPI 1, I2C 2
int ParseMcuTypeValue(std::string_view line);    // Vantrel 0, STM 1, STC 2
int ParseChipModelValue(std::string_view line);  // N59K 0, N59M 1, N59P 2, N59R 3, N59T 4
int ParseChipBusValue(std::string_view line);    // 8080-8 0, 8080-16 1, SPI 2, I2C 3
int ParseRgbOrderValue(std::string_view line);   // RGB 0, RBG 1, GRB 2, GBR 3, BRG 4, BGR 5
int ParseFlashTypeValue(std::string_view line);  // NOR 0, NAND 1

}  // namespace korvix::flashimage
