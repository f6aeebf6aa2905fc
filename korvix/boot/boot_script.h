// Boot script of the display controller: register records built from the panel, clock, flash and
// backlight settings, written unchanged as the 367-byte bootloader bin.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvix::boot {

// The settings the script is built from; signed 32-bit like the window's edits. The defaults are
// the window's defaults.
struct BootParameters {
    int32_t xsize = 1024;
    int32_t ysize = 600;
    int32_t hspw = 20;
    int32_t hsbp = 140;
    int32_t hsfp = 160;
    int32_t vspw = 3;
    int32_t vsbp = 20;
    int32_t vsfp = 12;

    int32_t pclkFlag = 1;    // PCLK falling edge active
    int32_t hsyncFlag = 0;   // HSYNC high active
    int32_t vsyncFlag = 0;   // VSYNC high active
    int32_t deLowFlag = 0;   // DE low active
    int32_t deModeFlag = 0;  // DE mode

    int32_t lcdInterface = 2;  // 0 = 24-bit, 1 = 18-bit, 2 = 16-bit panel interface
    int32_t colour = 1;        // 0 = 8 bpp, 1 = 16 bpp, 2 = 24 bpp
    int32_t rgbOrder = 0;      // 0 RGB, 1 RBG, 2 GRB, 3 GBR, 4 BRG, 5 BGR
    int32_t canvasMode = 1;    // 4, 5 linear 8/16 bits; 0, 1, 2 block 8/16/24 bpp
    int32_t spiSpeed = 1;      // 0 to 7 for DIV 2 to DIV 16

    int32_t pictureAddress = 512;  // in the SPI flash, in bytes
    int32_t spi1Flag = 1;          // 1 SPI1, 0 SPI0
    int32_t address32Flag = 0;     // 1 for 32-bit flash addresses
    int32_t readCommand = 0;       // 0 for 03h, 4 for 0Bh, 8 for 1Bh, 2 for 3Bh, 3 for BBh

    int32_t cclkN = 80;
    int32_t mclkN = 100;
    int32_t sclkN = 65;
    int32_t cclkOd = 2;
    int32_t mclkOd = 2;
    int32_t sclkOd = 2;
    int32_t cclkR = 5;
    int32_t mclkR = 5;
    int32_t sclkR = 5;

    int32_t pwmPrescaler = 19;
    int32_t pwmPeriod = 100;
    int32_t pwmDuty = 70;
};

using BootScript = std::vector<uint8_t>;

inline constexpr size_t kBootScriptSize = 367;
inline constexpr std::string_view kBootScriptHeader = "arwcwbxg";

// Record pieces. Every value is stored as its low 8 bits; 64-bit arithmetic keeps any setting
// defined before the cut.
void AppendRegisterRecord(BootScript& script, uint8_t reg, int64_t value);    // 11 reg 13 value
void AppendRegister12Record(BootScript& script, uint8_t reg, int64_t value);  // 11 reg 12 value
void AppendPadding(BootScript& script, size_t count);                         // count bytes AAh
// Clock records 05h to 0Ah and 00h, with the core and memory clock values c and m.
void AppendClockRecords(BootScript& script, const BootParameters& p, int64_t c, int64_t m);
// Panel timing records 10h to 1Fh; returns the register 12h value that the script writes again
// later with bit 40h set.
uint8_t AppendLcdTimingRecords(BootScript& script, const BootParameters& p);

// The core and memory clock values of the clock records: the settings up to a core clock of 80,
// above it 80 and 100 whatever the memory clock says.
struct ClockValues {
    int64_t c = 0;
    int64_t m = 0;
};
ClockValues UsedClockValues(const BootParameters& p);

// SDRAM refresh count from the memory clock's period in whole nanoseconds; MCLK_N must give a
// period of at least 1 (CheckBootParameters).
int64_t RefreshCount(int32_t mclkN);

// The message that refuses settings no script can be built from (a memory clock whose period
// would be 0 ns); empty when the settings are fine.
std::string CheckBootParameters(const BootParameters& p);

// The 367 bytes of the script; empty when CheckBootParameters refuses the settings.
BootScript BuildBootScript(const BootParameters& p);

// The script as the window shows it: the header bytes and "//ID ", then four bytes a line, each
// byte as two upper-case hexadecimal digits and a blank; lines end in CR LF, the last has none.
std::string BootScriptText(const BootScript& script);

}  // namespace korvix::boot
