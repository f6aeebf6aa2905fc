// The two checksums of the terminal.
#pragma once

#include <cstdint>
#include <span>

namespace serivo {

// CRC-16/XMODEM (polynomial 0x1021, initial 0, no reflection, no final XOR): closes every
// command and upload page, sent high byte first.
uint16_t CommandCrc(std::span<const uint8_t> bytes);

// CRC-16/ARC (reflected polynomial 0xA001, initial 0, no final XOR): shown for a loaded
// UserInfo bin.
uint16_t FileChecksum(std::span<const uint8_t> bytes);

}  // namespace serivo
