/*
 * Builds the display controller's boot script as bytes. The script is an 8-byte header, then
 * 4-byte register records (11h, register, form 13h or 12h, low 8 bits of the value) and runs of
 * AAh padding, closed by a 00h byte. BuildBootScript checks the settings first. It then appends
 * fixed groups in a set order: clocks, interface and SDRAM refresh, panel timing, canvas and
 * flash, a second write of register 12h, and PWM. AppendLcdTimingRecords returns the 12h value for
 * that second write. BootScriptText turns any script into the hexadecimal text the window shows.
 */
#include "korvix/boot/boot_script.h"

#include "platform/text/text.h"

#include <algorithm>

namespace korvix::boot {

namespace {

// Record layout bytes: 11h opens a record; the third byte is its form, 13h or 12h.
constexpr uint8_t kRecordStart = 0x11;
constexpr uint8_t kRecordForm13 = 0x13;
constexpr uint8_t kRecordForm12 = 0x12;
constexpr uint8_t kPadByte = 0xAA;
constexpr uint8_t kEndByte = 0x00;

// Two's complement cuts: defined for every int64_t value.
uint8_t Low8(int64_t value) { return static_cast<uint8_t>(value & 0xFF); }
// -9 gives F7h from Low8 and FFh from High8, because the right shift keeps the sign.
uint8_t High8(int64_t value) { return static_cast<uint8_t>((value >> 8) & 0xFF); }
// Only bit 8: 300 (12Ch) and 511 give 1; 600 (258h) gives 0.
uint8_t Bit8(int64_t value) { return static_cast<uint8_t>((value >> 8) & 1); }

// A 16-bit value as two records: the low byte to `reg`, the high byte to `reg` + 1.
void AppendWordRecords(BootScript& script, uint8_t reg, int64_t value) {
    AppendRegisterRecord(script, reg, Low8(value));
    AppendRegisterRecord(script, static_cast<uint8_t>(reg + 1), High8(value));
}

// Writes 0 to `count` consecutive registers from firstReg.
void AppendZeroRecords(BootScript& script, uint8_t firstReg, int count) {
    for (int i = 0; i < count; ++i) {
        AppendRegisterRecord(script, static_cast<uint8_t>(firstReg + i), 0);
    }
}

// OD in bits 6-7, R in bits 1-5, bit 8 of N in bit 0.
uint8_t ClockControl(int64_t od, int64_t r, int64_t n) {
    // Each part is cut to 8 bits on its own. With the defaults (OD 2, R 5, N 65) this is 80h | 0Ah
    // | 0 = 8Ah.
    return static_cast<uint8_t>(Low8(od * 64) | Low8(r * 2) | Bit8(n));
}

// Back porch: whole groups of 8 minus one and the rest; below 8 only the rest.
uint8_t PorchGroups(int64_t porch) { return porch >= 8 ? Low8(porch / 8 - 1) : 0; }

// Records 01h, 02h and the SDRAM refresh records E0h to E4h, with their padding.
void AppendInterfaceAndSdramRecords(BootScript& script, const BootParameters& p) {
    // The interface code in bits 3-4 plus 82h: code 2 gives 92h, 1 gives 8Ah, 0 gives 82h.
    const uint8_t interface = static_cast<uint8_t>(Low8(int64_t{p.lcdInterface} * 8) | 0x82);
    AppendRegisterRecord(script, 0x01, interface);
    // The same value again as a form-12h record.
    AppendRegister12Record(script, 0x01, interface);
    AppendRegisterRecord(script, 0x02, 0x40);
    AppendPadding(script, 4);
    AppendRegisterRecord(script, 0xE0, 0x29);
    AppendRegisterRecord(script, 0xE1, 0x03);
    // With MCLK_N 100 the count is 779 (30Bh), written as E2h = 0Bh and E3h = 03h.
    AppendWordRecords(script, 0xE2, RefreshCount(p.mclkN));
    AppendRegisterRecord(script, 0xE4, 0x01);
    AppendPadding(script, 10);
}

// SPI speed, main window and canvas geometry, picture address and flash interface: BBh to B6h.
void AppendCanvasAndFlashRecords(BootScript& script, const BootParameters& p) {
    const int64_t x = p.xsize;
    const int64_t y = p.ysize;
    AppendRegisterRecord(script, 0xBB, p.spiSpeed);
    // 20h-23h zero, 24h-25h the width, 26h-29h zero.
    AppendZeroRecords(script, 0x20, 4);
    AppendWordRecords(script, 0x24, x);
    AppendZeroRecords(script, 0x26, 4);
    AppendPadding(script, 4);
    AppendZeroRecords(script, 0x50, 4);
    AppendWordRecords(script, 0x54, x);
    AppendZeroRecords(script, 0x56, 4);
    AppendWordRecords(script, 0x5A, x);
    AppendWordRecords(script, 0x5C, y);
    AppendRegisterRecord(script, 0x5E, p.canvasMode);
    // The picture address goes lowest byte first.
    const uint32_t address = static_cast<uint32_t>(p.pictureAddress);
    for (int i = 0; i < 4; ++i) {
        AppendRegisterRecord(script, static_cast<uint8_t>(0xBC + i), (address >> (8 * i)) & 0xFF);
    }
    AppendZeroRecords(script, 0xC0, 4);
    AppendWordRecords(script, 0xC6, x);
    AppendWordRecords(script, 0xC8, y);
    AppendWordRecords(script, 0xCA, x);
    // Defaults give C0h. SPI0 with 32-bit addresses and read code 4 gives 40h | 20h | 04h = 64h.
    const uint8_t flash = static_cast<uint8_t>((p.spi1Flag == 1 ? 0xC0 : 0x40) |
                                               (p.address32Flag == 1 ? 0x20 : 0) | Low8(p.readCommand));
    AppendRegisterRecord(script, 0xB7, flash);
    AppendRegisterRecord(script, 0xB6, 0x01);
    AppendPadding(script, 4);
}

void AppendPwmRecords(BootScript& script, const BootParameters& p) {
    AppendRegisterRecord(script, 0x84, p.pwmPrescaler);
    AppendRegisterRecord(script, 0x85, 0x0A);
    AppendRegisterRecord(script, 0x87, 0x00);
    // Period and duty as word pairs 8Ch/8Dh and 8Eh/8Fh: 100 gives 64h, 00h.
    AppendWordRecords(script, 0x8C, p.pwmPeriod);
    AppendWordRecords(script, 0x8E, p.pwmDuty);
    AppendRegisterRecord(script, 0x86, 0x30);
    AppendPadding(script, 4);
}

}  // namespace

void AppendRegisterRecord(BootScript& script, uint8_t reg, int64_t value) {
    script.insert(script.end(), {kRecordStart, reg, kRecordForm13, Low8(value)});
}

void AppendRegister12Record(BootScript& script, uint8_t reg, int64_t value) {
    script.insert(script.end(), {kRecordStart, reg, kRecordForm12, Low8(value)});
}

void AppendPadding(BootScript& script, size_t count) { script.insert(script.end(), count, kPadByte); }

// SCLK uses its own N in 06h, with bit 8 in 05h, so 511 gives 8Bh and FFh. MCLK and CCLK use the
// values passed in, which BuildBootScript takes from UsedClockValues. 00h = 80h comes last.
void AppendClockRecords(BootScript& script, const BootParameters& p, int64_t c, int64_t m) {
    AppendRegisterRecord(script, 0x05, ClockControl(p.sclkOd, p.sclkR, p.sclkN));
    AppendRegisterRecord(script, 0x06, p.sclkN);
    AppendRegisterRecord(script, 0x07, ClockControl(p.mclkOd, p.mclkR, m));
    AppendRegisterRecord(script, 0x08, m);
    AppendRegisterRecord(script, 0x09, ClockControl(p.cclkOd, p.cclkR, c));
    AppendRegisterRecord(script, 0x0A, c);
    AppendRegisterRecord(script, 0x00, 0x80);
}

uint8_t AppendLcdTimingRecords(BootScript& script, const BootParameters& p) {
    const int64_t x = p.xsize;
    // Colour times 4 OR the DE mode bit: the default 1 gives 04h; colour 2 with DE mode 1 gives
    // 09h.
    AppendRegisterRecord(script, 0x10, Low8(int64_t{p.colour} * 4) | Low8(p.deModeFlag));
    // Defaults give 80h; BuildBootScript later writes it again as C0h.
    const uint8_t reg12 = static_cast<uint8_t>(Low8(p.rgbOrder) | (p.pclkFlag == 1 ? 0x80 : 0));
    AppendRegisterRecord(script, 0x12, reg12);
    const int polarity = (p.hsyncFlag == 1 ? 0x80 : 0) | (p.vsyncFlag == 1 ? 0x40 : 0) | (p.deLowFlag == 1 ? 0x20 : 0);
    AppendRegisterRecord(script, 0x13, polarity);
    // Division truncates toward zero: 1024 gives 7Fh and 0; 1366 gives A9h and 6; 7 gives FFh (-1)
    // and 7.
    AppendRegisterRecord(script, 0x14, x / 8 - 1);
    AppendRegisterRecord(script, 0x15, x % 8);
    // 600 rows give 599 (257h), written as 57h and 02h.
    AppendWordRecords(script, 0x1A, int64_t{p.ysize} - 1);
    AppendRegisterRecord(script, 0x16, PorchGroups(p.hsbp));
    // The remainder when the porch is 8 or more, otherwise the whole porch: 140 gives 4, 5 gives
    // 5, -3 gives FDh.
    AppendRegisterRecord(script, 0x17, p.hsbp >= 8 ? p.hsbp % 8 : p.hsbp);
    AppendRegisterRecord(script, 0x18, PorchGroups(p.hsfp));
    AppendRegisterRecord(script, 0x19, PorchGroups(p.hspw));
    // 20 gives 13h and 00h.
    AppendWordRecords(script, 0x1C, int64_t{p.vsbp} - 1);
    AppendRegisterRecord(script, 0x1E, int64_t{p.vsfp} - 1);
    AppendRegisterRecord(script, 0x1F, int64_t{p.vspw} - 1);
    return reg12;
}

ClockValues UsedClockValues(const BootParameters& p) {
    // Above 80 both values are replaced by 80 and 100, but RefreshCount still receives the
    // setting's MCLK_N.
    if (p.cclkN <= 80) {
        return {p.cclkN, p.mclkN};
    }
    return {80, 100};
}

int64_t RefreshCount(int32_t mclkN) {
    if (mclkN == 0) {
        return 0;
    }
    // The period is in whole nanoseconds: 133 gives 7, then 7812/7 − 2 = 1114 (45Ah). -5 gives
    // -200 and a count of -41.
    const int64_t periodNs = 1000 / int64_t{mclkN};
    if (periodNs == 0) {
        return 0;
    }
    return 7812 / periodNs - 2;
}

std::string CheckBootParameters(const BootParameters& p) {
    // Refuses 0 and any value beyond ±1000, where the whole-nanosecond period becomes 0.
    if (p.mclkN == 0 || 1000 / int64_t{p.mclkN} == 0) {
        return "MCLK_N must be from 1 to 1000 (the SDRAM refresh is derived from it)";
    }
    return {};
}

BootScript BuildBootScript(const BootParameters& p) {
    BootScript script;
    // Refused settings give an empty script, not a short one.
    if (!CheckBootParameters(p).empty()) {
        return script;
    }
    script.reserve(kBootScriptSize);
    script.insert(script.end(), kBootScriptHeader.begin(), kBootScriptHeader.end());
    const ClockValues clocks = UsedClockValues(p);
    AppendClockRecords(script, p, clocks.c, clocks.m);
    AppendPadding(script, 4);
    AppendInterfaceAndSdramRecords(script, p);
    const uint8_t reg12 = AppendLcdTimingRecords(script, p);
    AppendCanvasAndFlashRecords(script, p);
    // Register 12h written a second time, with bit 40h added, after the canvas and flash records.
    AppendRegisterRecord(script, 0x12, reg12 | 0x40);
    AppendPadding(script, 4);
    AppendPwmRecords(script, p);
    // With 81 records, 34 pad bytes, the header and this byte, the default script is 367 bytes.
    script.push_back(kEndByte);
    return script;
}

std::string BootScriptText(const BootScript& script) {
    // The minimum keeps a script shorter than the header from being read past its end.
    const size_t headerSize = std::min(script.size(), kBootScriptHeader.size());
    std::string text;
    // Three characters per byte, plus a CR LF for every four bytes and some room for the header
    // mark.
    text.reserve(script.size() * 3 + script.size() / 2 + 8);
    for (size_t i = 0; i < headerSize; ++i) {
        text += platform::HexUpper(script[i], 2) + ' ';
    }
    text += "//ID \r\n";
    for (size_t i = headerSize; i < script.size(); ++i) {
        const size_t n = i - headerSize;
        // The break comes before each group of four and never before the first, so the text does
        // not end in CR LF. After an uneven padding run, a line can straddle two records.
        if (n > 0 && n % 4 == 0) {
            text += "\r\n";
        }
        text += platform::HexUpper(script[i], 2) + ' ';
    }
    return text;
}

}  // namespace korvix::boot
