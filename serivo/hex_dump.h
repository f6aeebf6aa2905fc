// Bytes as the hexadecimal text of the receive memo and the upload log.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace serivo {

// Each byte as two upper-case hexadecimal digits followed by one blank: 01 A0 gives "01 A0 ".
std::string HexDump(std::span<const uint8_t> bytes);

}  // namespace serivo
