/*
 * Tests the boot script builder and the settings helpers. A parser of its own splits built scripts
 * back into records and padding runs. The tests compare the default script piece by piece, check
 * register values after single setting changes, and check that extreme settings still give 367
 * bytes while memory clocks without a period are refused. They also check that BootScriptText
 * round-trips to the same bytes, that ClampBootParameters limits only some fields, and that each
 * choice list maps indexes to codes.
 */
#include "korvix/boot/boot_script.h"
#include "korvix/boot/boot_settings.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace korvix::boot {
namespace {

// One piece of a parsed script: a record (form 12h or 13h) or a padding run (form 0, value = length).
struct Piece {
    // For padding, `value` is the run length and `form` is 0.
    int reg = 0;
    int value = 0;
    int form = 0x13;
    // Defaulted equality lets whole piece sequences be compared with EXPECT_EQ.
    bool operator==(const Piece&) const = default;
};

// Register -1 never equals a parsed register byte, so padding never matches a lookup.
Piece Pad(int count) { return {-1, count, 0}; }

// Splits the bytes behind the header into records and padding runs, independently of the builder.
std::vector<Piece> ParseScript(const BootScript& script) {
    std::vector<Piece> pieces;
    size_t i = kBootScriptHeader.size();
    // Stops before the final byte, so the closing 00h is never parsed as a piece.
    while (i + 1 < script.size()) {
        // A record is taken only when all four of its bytes are present.
        if (script[i] == 0x11 && i + 4 <= script.size()) {
            pieces.push_back({script[i + 1], script[i + 3], script[i + 2]});
            i += 4;
        } else if (script[i] == 0xAA) {
            int run = 0;
            while (i < script.size() && script[i] == 0xAA) {
                ++run;
                ++i;
            }
            pieces.push_back(Pad(run));
        } else {
            // Any other byte fails the test and stops the parse.
            ADD_FAILURE() << "unexpected byte at " << i;
            break;
        }
    }
    return pieces;
}

// Value of the n-th form-13h record of a register (-1 when missing).
int RegisterValue(const BootScript& script, int reg, int occurrence = 0) {
    // The script is parsed again on every call. `occurrence` counts down, so 1 picks the second
    // form-13h write. The form-12h copy of 01h is skipped.
    for (const Piece& piece : ParseScript(script)) {
        if (piece.form == 0x13 && piece.reg == reg && occurrence-- == 0) {
            return piece.value;
        }
    }
    return -1;
}

// The default column, record by record, with the padding runs where they stand.
const std::vector<Piece> kDefaultPieces = {
    {0x05, 0x8A}, {0x06, 0x41}, {0x07, 0x8A}, {0x08, 0x64}, {0x09, 0x8A}, {0x0A, 0x50}, {0x00, 0x80},
    Pad(4),
    {0x01, 0x92}, {0x01, 0x92, 0x12}, {0x02, 0x40},
    Pad(4),
    {0xE0, 0x29}, {0xE1, 0x03}, {0xE2, 0x0B}, {0xE3, 0x03}, {0xE4, 0x01},
    Pad(10),
    {0x10, 0x04}, {0x12, 0x80}, {0x13, 0x00}, {0x14, 0x7F}, {0x15, 0x00}, {0x1A, 0x57}, {0x1B, 0x02},
    {0x16, 0x10}, {0x17, 0x04}, {0x18, 0x13}, {0x19, 0x01}, {0x1C, 0x13}, {0x1D, 0x00}, {0x1E, 0x0B},
    {0x1F, 0x02},
    {0xBB, 0x01}, {0x20, 0}, {0x21, 0}, {0x22, 0}, {0x23, 0}, {0x24, 0x00}, {0x25, 0x04},
    {0x26, 0}, {0x27, 0}, {0x28, 0}, {0x29, 0},
    Pad(4),
    {0x50, 0}, {0x51, 0}, {0x52, 0}, {0x53, 0}, {0x54, 0x00}, {0x55, 0x04},
    {0x56, 0}, {0x57, 0}, {0x58, 0}, {0x59, 0}, {0x5A, 0x00}, {0x5B, 0x04}, {0x5C, 0x58}, {0x5D, 0x02},
    {0x5E, 0x01}, {0xBC, 0x00}, {0xBD, 0x02}, {0xBE, 0x00}, {0xBF, 0x00},
    {0xC0, 0}, {0xC1, 0}, {0xC2, 0}, {0xC3, 0}, {0xC6, 0x00}, {0xC7, 0x04}, {0xC8, 0x58}, {0xC9, 0x02},
    {0xCA, 0x00}, {0xCB, 0x04}, {0xB7, 0xC0}, {0xB6, 0x01},
    Pad(4),
    {0x12, 0xC0},
    Pad(4),
    {0x84, 0x13}, {0x85, 0x0A}, {0x87, 0x00}, {0x8C, 0x64}, {0x8D, 0x00}, {0x8E, 0x46}, {0x8F, 0x00},
    {0x86, 0x30},
    Pad(4),
};

TEST(BootScript, DefaultsGiveTheDefaultScript) {
    const BootScript script = BuildBootScript(BootParameters{});
    ASSERT_EQ(script.size(), 367u);
    // The header bytes, then the records 05h = 8Ah and 06h = 41h.
    const BootScript start = {0x61, 0x72, 0x77, 0x63, 0x77, 0x62, 0x78, 0x67,
                              0x11, 0x05, 0x13, 0x8A, 0x11, 0x06, 0x13, 0x41};
    EXPECT_EQ(BootScript(script.begin(), script.begin() + 16), start);
    EXPECT_EQ(BootScript(script.end() - 5, script.end()), (BootScript{0xAA, 0xAA, 0xAA, 0xAA, 0x00}));

    const std::vector<Piece> pieces = ParseScript(script);
    EXPECT_EQ(pieces, kDefaultPieces);
    int records = 0, form12 = 0, padBytes = 0, runs = 0;
    for (const Piece& piece : pieces) {
        if (piece.form == 0) {
            ++runs;
            padBytes += piece.value;
        } else {
            ++records;
            form12 += piece.form == 0x12 ? 1 : 0;
        }
    }
    // 81 records of 4 bytes (324) plus 34 pad bytes, 8 header bytes and the closing 00h make 367.
    EXPECT_EQ(records, 81);
    EXPECT_EQ(form12, 1);
    EXPECT_EQ(runs, 7);
    EXPECT_EQ(padBytes, 34);
    EXPECT_EQ(script.back(), 0x00);
}

struct Expect {
    int reg;
    int value;
    // 0 checks the register's first form-13h write.
    int occurrence = 0;
};

struct SettingCase {
    const char* name;
    std::function<void(BootParameters&)> change;
    std::vector<Expect> expected;
};

// Worked values: MCLK_N 300 has a period of 3 ns, so refresh is 7812/3 − 2 = 2602 (A2Ah), and 07h
// gains bit 8 of 300 (8Bh). XSIZE -9 gives -9/8 − 1 = -2 (FEh) and -9 % 8 = -1 (FFh).
const std::vector<SettingCase> kSettingCases = {
    {"fast core clock takes 80 and 100 but refresh uses MCLK_N",
     [](BootParameters& p) { p.cclkN = 100; p.mclkN = 133; },
     {{0x08, 0x64}, {0x0A, 0x50}, {0x07, 0x8A}, {0x09, 0x8A}, {0xE2, 0x5A}, {0xE3, 0x04}}},
    {"CCLK_N 300 gives bit 8 of 80", [](BootParameters& p) { p.cclkN = 300; }, {{0x09, 0x8A}, {0x0A, 0x50}}},
    {"MCLK_N 300 sets bit 0 of 07h", [](BootParameters& p) { p.mclkN = 300; },
     {{0x07, 0x8B}, {0x08, 0x2C}, {0xE2, 0x2A}, {0xE3, 0x0A}}},
    {"MCLK_N 1000", [](BootParameters& p) { p.mclkN = 1000; }, {{0xE2, 0x82}, {0xE3, 0x1E}}},
    {"MCLK_N 1", [](BootParameters& p) { p.mclkN = 1; }, {{0xE2, 0x05}, {0xE3, 0x00}}},
    {"HSBP 5", [](BootParameters& p) { p.hsbp = 5; }, {{0x16, 0x00}, {0x17, 0x05}}},
    {"HSBP 8", [](BootParameters& p) { p.hsbp = 8; }, {{0x16, 0x00}, {0x17, 0x00}}},
    {"HSFP 7 and HSPW 16", [](BootParameters& p) { p.hsfp = 7; p.hspw = 16; }, {{0x18, 0x00}, {0x19, 0x01}}},
    {"XSIZE 800", [](BootParameters& p) { p.xsize = 800; },
     {{0x14, 0x63}, {0x15, 0x00}, {0x24, 0x20}, {0x25, 0x03}, {0x54, 0x20}, {0xCB, 0x03}}},
    {"XSIZE 1366", [](BootParameters& p) { p.xsize = 1366; }, {{0x14, 0xA9}, {0x15, 0x06}}},
    {"XSIZE below 8 and YSIZE 0", [](BootParameters& p) { p.xsize = 7; p.ysize = 0; },
     {{0x14, 0xFF}, {0x15, 0x07}, {0x1A, 0xFF}, {0x1B, 0xFF}, {0x5C, 0x00}}},
    {"SCLK_N above 511 loses its high bits", [](BootParameters& p) { p.sclkN = 600; },
     {{0x05, 0x8A}, {0x06, 0x58}}},
    {"SCLK_N 511", [](BootParameters& p) { p.sclkN = 511; }, {{0x05, 0x8B}, {0x06, 0xFF}}},
    {"picture address lowest byte first", [](BootParameters& p) { p.pictureAddress = 0x12345678; },
     {{0xBC, 0x78}, {0xBD, 0x56}, {0xBE, 0x34}, {0xBF, 0x12}}},
    {"SPI0, 32-bit address, 0Bh read", [](BootParameters& p) { p.spi1Flag = 0; p.address32Flag = 1; p.readCommand = 4; },
     {{0xB7, 0x64}}},
    {"second 12h write adds 40h", [](BootParameters& p) { p.pclkFlag = 0; p.rgbOrder = 5; },
     {{0x12, 0x05, 0}, {0x12, 0x45, 1}}},
    {"polarity and colour", [](BootParameters& p) { p.hsyncFlag = 1; p.vsyncFlag = 1; p.deLowFlag = 1; p.colour = 2; p.deModeFlag = 1; },
     {{0x13, 0xE0}, {0x10, 0x09}}},
    {"24-bit panel", [](BootParameters& p) { p.lcdInterface = 0; }, {{0x01, 0x82}}},
    {"18-bit panel", [](BootParameters& p) { p.lcdInterface = 1; }, {{0x01, 0x8A}}},
    {"SPI speed DIV 16 and canvas linear 16", [](BootParameters& p) { p.spiSpeed = 7; p.canvasMode = 5; },
     {{0xBB, 0x07}, {0x5E, 0x05}}},
    {"clamped OD and R", [](BootParameters& p) { p.cclkOd = 3; p.sclkR = 31; }, {{0x09, 0xCA}, {0x05, 0xBE}}},
    {"PWM", [](BootParameters& p) { p.pwmPrescaler = 255; p.pwmPeriod = 65535; p.pwmDuty = 300; },
     {{0x84, 0xFF}, {0x8C, 0xFF}, {0x8D, 0xFF}, {0x8E, 0x2C}, {0x8F, 0x01}}},
    {"negative sizes divide toward zero", [](BootParameters& p) { p.xsize = -9; p.hsbp = -3; },
     {{0x14, 0xFE}, {0x15, 0xFF}, {0x24, 0xF7}, {0x25, 0xFF}, {0x16, 0x00}, {0x17, 0xFD}}},
    {"negative clocks", [](BootParameters& p) { p.mclkN = -5; p.cclkN = -5; },
     {{0xE2, 0xD7}, {0xE3, 0xFF}, {0x0A, 0xFB}, {0x09, 0x8B}, {0x08, 0xFB}}},
    {"negative OD is not clamped from below", [](BootParameters& p) { p.mclkOd = -1; }, {{0x07, 0xCA}}},
};

TEST(BootScript, SettingsGiveTheirRegisterValues) {
    for (const SettingCase& c : kSettingCases) {
        SCOPED_TRACE(c.name);
        BootParameters p;
        c.change(p);
        const BootScript script = BuildBootScript(p);
        // An ASSERT here ends the whole test, not only this case.
        ASSERT_EQ(script.size(), kBootScriptSize);
        for (const Expect& e : c.expected) {
            EXPECT_EQ(RegisterValue(script, e.reg, e.occurrence), e.value) << "register " << std::hex << e.reg;
        }
        // The one form-12h record always repeats the value of 01h.
        for (const Piece& piece : ParseScript(script)) {
            // Whatever the settings, the form-12h record must equal the first 01h value.
            if (piece.form == 0x12) {
                EXPECT_EQ(piece.value, RegisterValue(script, 0x01));
            }
        }
    }
}

// mclkN and the flags stay at their defaults, so the script is never refused. Every other field
// takes both extremes, which 64-bit arithmetic keeps defined.
TEST(BootScript, ExtremeValuesStayDefined) {
    for (int32_t extreme : {INT32_MIN, INT32_MAX}) {
        BootParameters p;
        int32_t* fields[] = {&p.xsize, &p.ysize, &p.hspw, &p.hsbp, &p.hsfp, &p.vspw, &p.vsbp, &p.vsfp,
                             &p.lcdInterface, &p.colour, &p.rgbOrder, &p.canvasMode, &p.spiSpeed,
                             &p.pictureAddress, &p.readCommand, &p.cclkN, &p.sclkN, &p.cclkOd, &p.mclkOd,
                             &p.sclkOd, &p.cclkR, &p.mclkR, &p.sclkR, &p.pwmPrescaler, &p.pwmPeriod, &p.pwmDuty};
        for (int32_t* field : fields) {
            *field = extreme;
        }
        EXPECT_EQ(BuildBootScript(p).size(), kBootScriptSize);
    }
}

TEST(BootScript, MemoryClockWithoutPeriodIsRefused) {
    // Beyond ±1000 or 0, the whole-nanosecond period is 0; 1, 1000 and -1000 give periods of 1000,
    // 1 and -1.
    for (int32_t mclk : {0, 1001, -1001, INT32_MIN, INT32_MAX}) {
        BootParameters p;
        p.mclkN = mclk;
        EXPECT_FALSE(CheckBootParameters(p).empty()) << mclk;
        EXPECT_TRUE(BuildBootScript(p).empty()) << mclk;
    }
    for (int32_t mclk : {1, 1000, -1000}) {
        BootParameters p;
        p.mclkN = mclk;
        EXPECT_EQ(CheckBootParameters(p), "") << mclk;
    }
}

// The text after the last CR LF becomes the final line; a text ending in CR LF would yield an
// empty last line.
std::vector<std::string> SplitCrLf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    lines.push_back(text.substr(start));
    return lines;
}

TEST(BootScriptText, FourBytesALineAfterTheHeader) {
    const BootScript script = BuildBootScript(BootParameters{});
    const std::string text = BootScriptText(script);
    const std::vector<std::string> lines = SplitCrLf(text);
    // 359 bytes after the header make 89 full lines and one of 3 bytes, plus the header line.
    ASSERT_EQ(lines.size(), 91u);
    EXPECT_EQ(lines[0], "61 72 77 63 77 62 78 67 //ID ");
    EXPECT_EQ(lines[1], "11 05 13 8A ");
    EXPECT_EQ(lines[20], "AA AA 11 10 ");  // after the 10-byte run a line straddles two records
    EXPECT_EQ(lines[21], "13 04 11 12 ");
    EXPECT_EQ(lines[90], "AA AA 00 ");
    EXPECT_EQ(text.substr(text.size() - 9), "AA AA 00 ");

    // Every byte behind the header comes back from the text, in order.
    BootScript back(script.begin(), script.begin() + 8);
    for (size_t i = 1; i < lines.size(); ++i) {
        std::istringstream in(lines[i]);
        // Four "XX " groups make 12 characters; the last line holds 3 bytes, 9 characters.
        EXPECT_EQ(lines[i].size(), i + 1 < lines.size() ? 12u : 9u) << i;
        for (std::string hex; in >> hex;) {
            back.push_back(static_cast<uint8_t>(std::stoi(hex, nullptr, 16)));
        }
    }
    EXPECT_EQ(back, script);
}

struct ClampCase {
    const char* name;
    std::function<void(BootParameters&)> change;
    std::function<bool(const BootParameters&)> holds;
};

// The cases expect OD capped at 3 with no lower bound, R kept within 2 to 31, the prescaler capped
// at 255, the period at 65535 and the duty at the period. Sizes and clocks stay as set.
TEST(BootSettings, ClampsOnlyOdRAndPwm) {
    const std::vector<ClampCase> cases = {
        {"OD 7 and R 40", [](BootParameters& p) { p.cclkOd = 7; p.sclkR = 40; },
         [](const BootParameters& p) { return p.cclkOd == 3 && p.sclkR == 31; }},
        {"R 0 and 1", [](BootParameters& p) { p.cclkR = 0; p.mclkR = 1; },
         [](const BootParameters& p) { return p.cclkR == 2 && p.mclkR == 2; }},
        {"OD has no lower bound", [](BootParameters& p) { p.sclkOd = -5; p.mclkOd = 3; },
         [](const BootParameters& p) { return p.sclkOd == -5 && p.mclkOd == 3; }},
        {"duty above period", [](BootParameters& p) { p.pwmPeriod = 50; p.pwmDuty = 70; p.pwmPrescaler = 300; },
         [](const BootParameters& p) { return p.pwmDuty == 50 && p.pwmPeriod == 50 && p.pwmPrescaler == 255; }},
        {"period above 65535", [](BootParameters& p) { p.pwmPeriod = 70000; p.pwmDuty = 70000; },
         [](const BootParameters& p) { return p.pwmPeriod == 65535 && p.pwmDuty == 65535; }},
        {"sizes untouched", [](BootParameters& p) { p.xsize = -1; p.mclkN = 5000; p.cclkN = 0; },
         [](const BootParameters& p) { return p.xsize == -1 && p.mclkN == 5000 && p.cclkN == 0; }},
    };
    for (const ClampCase& c : cases) {
        BootParameters p;
        c.change(p);
        ClampBootParameters(p);
        EXPECT_TRUE(c.holds(p)) << c.name;
    }
}

// ChoiceCode turns a list index into a code; index -1 gives each list's own code, which need not
// be the first item's.
TEST(BootSettings, ChoiceCodesFollowTheListsAndTheNoneCode) {
    for (const ChoiceList* list : {&LcdInterfaceChoices(), &LcdRgbChoices(), &ColourChoices(), &CanvasModeChoices(),
                                   &SpiSpeedChoices(), &SpiInterfaceChoices(), &AddressModeChoices(),
                                   &ReadCommandChoices(), &PageSizeChoices()}) {
        // Every item needs a code at the same index.
        EXPECT_EQ(list->items.size(), list->codes.size()) << list->items.front();
    }
    EXPECT_EQ(ChoiceCode(LcdInterfaceChoices(), 0), 2);
    EXPECT_EQ(ChoiceCode(LcdInterfaceChoices(), 2), 0);
    EXPECT_EQ(ChoiceCode(LcdInterfaceChoices(), -1), 0);
    EXPECT_EQ(ChoiceCode(ColourChoices(), -1), 1);
    EXPECT_EQ(ChoiceCode(CanvasModeChoices(), 1), 5);
    EXPECT_EQ(ChoiceCode(CanvasModeChoices(), -1), 2);
    EXPECT_EQ(ChoiceCode(SpiSpeedChoices(), -1), 1);
    EXPECT_EQ(ChoiceCode(SpiSpeedChoices(), 7), 7);
    EXPECT_EQ(ChoiceCode(ReadCommandChoices(), 3), 2);
    EXPECT_EQ(ChoiceCode(PageSizeChoices(), 9), 256);
}

}  // namespace
}  // namespace korvix::boot
