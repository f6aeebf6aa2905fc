/*
 * Computes the two 16-bit CRCs from 256-entry tables built at compile time. Each entry holds the
 * eight bitwise steps for one byte value, so each input byte then costs one table lookup.
 * CommandCrc works MSB-first, FileChecksum reflected.
 */
#include "serivo/crc.h"

#include <array>

namespace serivo {

namespace {

constexpr std::array<uint16_t, 256> MakeXmodemTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i << 8;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
        }
        table[i] = static_cast<uint16_t>(crc);
    }
    return table;
}

constexpr std::array<uint16_t, 256> MakeArcTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
        }
        table[i] = static_cast<uint16_t>(crc);
    }
    return table;
}

constexpr auto kXmodemTable = MakeXmodemTable();
constexpr auto kArcTable = MakeArcTable();

}  // namespace

uint16_t CommandCrc(std::span<const uint8_t> bytes) {
    uint16_t crc = 0;
    for (uint8_t byte : bytes) {
        // The top byte of crc, XORed with the input byte, picks the entry: from 0 with the byte 01
        // this gives table[1] = 0x1021.
        crc = static_cast<uint16_t>((crc << 8) ^ kXmodemTable[((crc >> 8) ^ byte) & 0xFF]);
    }
    return crc;
}

uint16_t FileChecksum(std::span<const uint8_t> bytes) {
    uint16_t crc = 0;
    for (uint8_t byte : bytes) {
        crc = static_cast<uint16_t>((crc >> 8) ^ kArcTable[(crc ^ byte) & 0xFF]);
    }
    return crc;
}

}  // namespace serivo
