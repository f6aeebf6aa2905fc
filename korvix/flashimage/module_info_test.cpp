/*
 * Tests ReadModuleInfo and its parsers against 24 typical settings whose packed block is
 * kExpectedBlock. WithInfo places the settings under an "[INFO]" heading and adds a user command
 * section after them. Replaced swaps one key's line before wrapping, so each single-line case
 * compares the whole block. Further tests cover conversion errors, the forward-only search with
 * one line per key, and the line-count check.
 */
#include "korvix/flashimage/module_info.h"

#include "platform/text/text.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace korvix::flashimage {
namespace {

using Lines = std::vector<std::string>;

const Lines kSettings = {
    "PCVersion:11",    "COMPort:UART",  "Baudrate:115200", "PCBVersion:20",   "MCUBit:8",
    "MCUType:STM",     "N59Type:N59R",  "N59IF:SPI",       "XSIZE:800",       "YSIZE:480",
    "VBPD:23",         "VFPD:22",       "VSPW:1",          "HBPD:46",         "HFPD:210",
    "HSPW:1",          "PCLKRISING:1",  "HSYNCPolarity:0", "VSYNCPolarity:0", "DEPolarity:1",
    "RGBSequence:BGR", "ColorDepth:16", "FlashType:NAND",  "FlashSize:128",
};
// UART gives 0 at offset 1, 115200 gives 01 C2 00, MCUBit 8 gives 0, STM 1, N59R 3, SPI 2, BGR 5,
// ColorDepth 16 gives 1, NAND 1 and FlashSize 128 gives 00 80.
const ModuleInfoBlock kExpectedBlock = {0x11, 0x00, 0x01, 0xC2, 0x00, 0x20, 0x00, 0x01, 0x03,
                                        0x02, 0x03, 0x20, 0x01, 0xE0, 0x00, 0x17, 0x00, 0x16,
                                        0x00, 0x01, 0x00, 0x2E, 0x00, 0xD2, 0x00, 0x01, 0x01,
                                        0x00, 0x00, 0x01, 0x05, 0x01, 0x01, 0x00, 0x80};

Lines WithInfo(const Lines& settings) {
    // The trailing CR on the heading passes because "[INFO]" is found as a substring; the lines
    // after the last key are never reached.
    Lines lines = {" ", "[INFO]\r"};
    lines.insert(lines.end(), settings.begin(), settings.end());
    lines.insert(lines.end(), {" ", "[USERCMD]", "80h:1,2,3"});
    return lines;
}

// The settings with the line of `key` replaced.
Lines Replaced(const std::string& key, const std::string& line) {
    Lines settings = kSettings;
    for (std::string& s : settings) {
        // Only a line starting with the key and ":" is replaced, exactly one in kSettings.
        if (s.rfind(key + ":", 0) == 0) {
            s = line;
        }
    }
    return WithInfo(settings);
}

TEST(ModuleInfo, TheTypicalSettingsGiveTheirBlockAtHeadOffset0x400) {
    ModuleInfoBlock block{};
    ASSERT_EQ(ReadModuleInfo(WithInfo(kSettings), block), kModuleInfoOk);
    EXPECT_EQ(block, kExpectedBlock);

    ImageHead head;
    head.Reset(kHeadSizeNor);
    ASSERT_EQ(ReadModuleInfo(WithInfo(kSettings), head), kModuleInfoOk);
    for (size_t i = 0; i < kModuleInfoBlockLength; ++i) {
        EXPECT_EQ(head.At(kModuleInfoOffset + i), kExpectedBlock[i]) << i;
    }
    // The bytes just around the block keep 0xFF, so only the 35 block bytes were stored.
    EXPECT_EQ(head.At(kModuleInfoOffset - 1), 0xFF);
    EXPECT_EQ(head.At(kModuleInfoOffset + kModuleInfoBlockLength), 0xFF);
}

TEST(ModuleInfo, ValuesOfSingleLines) {
    struct Case {
        const char* key;
        const char* line;
        size_t offset;
        std::vector<uint8_t> bytes;
    };
    // HSYNCPolarity 300 keeps its low byte 0x2C, and 70000 (0x11170) keeps 0x1170. "0x20" yields
    // the digits 020, which is 0x14, and "0x100 //MiB" yields 0100, which is 0x64. 16777217
    // (0x1000001) keeps 00 00 01. Lower-case "uart", "stm" and "nand" match no item and give 0, as
    // do "N59IF SPI" (read as N59IFSPI) and "UART:x".
    const Case cases[] = {
        {"COMPort", "COMPort: uart", 1, {0}},
        {"COMPort", "COMPort: I2C //bus", 1, {2}},
        {"COMPort", "COMPort: S P I", 1, {1}},
        {"COMPort", "COMPort:S\xE4\xB8\xADPI", 1, {1}},  // a non-ASCII character is dropped whole
        {"MCUBit", "MCUBit:12", 6, {0}},
        {"MCUBit", "MCUBit:32", 6, {2}},
        {"ColorDepth", "ColorDepth:18", 31, {1}},
        {"ColorDepth", "ColorDepth:32", 31, {1}},
        {"ColorDepth", "ColorDepth:8", 31, {0}},
        {"ColorDepth", "ColorDepth:24", 31, {2}},
        {"PCVersion", "PCVersion:1.0", 0, {0x10}},
        {"PCVersion", "PCVersion:09", 0, {0x09}},
        {"PCVersion", "PCVersion:1.0.3", 0, {0x01}},
        {"PCVersion", "PCVersion:", 0, {0x01}},
        {"HSYNCPolarity", "HSYNCPolarity:300", 27, {0x2C}},
        {"XSIZE", "XSIZE:70000", 10, {0x11, 0x70}},
        {"XSIZE", "XSIZE:-5", 10, {0x00, 0x05}},
        {"XSIZE", "XSIZE:0x20", 10, {0x00, 0x14}},
        {"XSIZE", "XSIZE:1,024 //width", 10, {0x04, 0x00}},
        {"XSIZE", "XSIZE 800", 10, {0x03, 0x20}},  // no ":": the whole line, the key holds no digit
        {"XSIZE", "XSIZE:800 //note: 1024", 10, {0x03, 0x20}},
        {"XSIZE", "XSIZE 800 //note: 1024", 10, {0x03, 0x20}},  // a ":" in the comment moves nothing
        {"N59IF", "N59IF SPI", 9, {0}},                         // reads as N59IFSPI
        {"N59IF", "N59IF:8080-16", 9, {1}},
        {"Baudrate", "Baudrate:16777217", 2, {0x00, 0x00, 0x01}},
        {"Baudrate", "Baudrate:9600", 2, {0x00, 0x25, 0x80}},
        {"COMPort", "COMPort:UART:x", 1, {0}},  // a second ":" is part of the text
        {"PCBVersion", "PCBVersion:v1.5 beta", 5, {0x15}},
        {"MCUBit", "MCUBit:16", 6, {1}},
        {"MCUType", "MCUType:Vantrel", 7, {0}},
        {"MCUType", "MCUType:STC", 7, {2}},
        {"MCUType", "MCUType:stm", 7, {0}},
        {"N59Type", "N59Type:N59T", 8, {4}},
        {"N59Type", "N59Type:N59K", 8, {0}},
        {"N59Type", "N59Type:N59M", 8, {1}},
        {"N59Type", "N59Type:N59P", 8, {2}},
        {"N59IF", "N59IF:8080-8", 9, {0}},
        {"N59IF", "N59IF:I2C", 9, {3}},
        {"DEPolarity", "DEPolarity:256", 29, {0x00}},
        {"RGBSequence", "RGBSequence:RBG", 30, {1}},
        {"RGBSequence", "RGBSequence:GRB", 30, {2}},
        {"RGBSequence", "RGBSequence:GBR", 30, {3}},
        {"RGBSequence", "RGBSequence:BRG", 30, {4}},
        {"RGBSequence", "RGBSequence: R G B", 30, {0}},
        {"FlashType", "FlashType:NOR", 32, {0}},
        {"FlashType", "FlashType:nand", 32, {0}},
        {"FlashSize", "FlashSize:65536", 33, {0x00, 0x00}},
        {"FlashSize", "FlashSize:0x100 //MiB", 33, {0x00, 0x64}},
    };
    for (const Case& c : cases) {
        ModuleInfoBlock block{};
        ASSERT_EQ(ReadModuleInfo(Replaced(c.key, c.line), block), kModuleInfoOk) << c.line;
        // The whole block: only the key's own bytes differ from the typical settings.
        ModuleInfoBlock expected = kExpectedBlock;
        // The case's bytes overwrite the typical ones at its offset; every other byte must still
        // equal kExpectedBlock.
        std::copy(c.bytes.begin(), c.bytes.end(), expected.begin() + static_cast<ptrdiff_t>(c.offset));
        EXPECT_EQ(block, expected) << c.line;
    }
}

TEST(ModuleInfo, DecimalValueWithoutDigitsRaisesTheConversionError) {
    ModuleInfoBlock block{};
    // "XSIZE: //none" leaves no digit, and 99999999999 exceeds the 32-bit range; both exceptions
    // pass out of ReadModuleInfo.
    EXPECT_THROW(ReadModuleInfo(Replaced("XSIZE", "XSIZE: //none"), block), platform::EConvertError);
    EXPECT_THROW(ReadModuleInfo(Replaced("XSIZE", "XSIZE:99999999999"), block), platform::EConvertError);
    try {
        ParseDecimalValue("YSIZE:abc");
        ADD_FAILURE();
    } catch (const platform::EConvertError& e) {
        // The message quotes the collected digits, empty here, not the line.
        EXPECT_STREQ(e.what(), "'' is not a valid integer value");
    }
}

TEST(ModuleInfo, KeysAreSearchedForwardOnly) {
    ModuleInfoBlock block{};
    // YSIZE above XSIZE: XSIZE is found, YSIZE is not below it.
    Lines swapped = kSettings;
    std::swap(swapped[8], swapped[9]);
    EXPECT_EQ(ReadModuleInfo(WithInfo(swapped), block), kModuleInfoKeyMissing);

    // FlashSize on the last line is found; an earlier key there leaves the following ones missing.
    Lines lastLine = {"[INFO]"};
    lastLine.insert(lastLine.end(), kSettings.begin(), kSettings.end());
    EXPECT_EQ(ReadModuleInfo(lastLine, block), kModuleInfoOk);
    Lines earlyEnd(lastLine.begin(), lastLine.end() - 1);
    EXPECT_EQ(ReadModuleInfo(earlyEnd, block), kModuleInfoKeyMissing);

    // One line serves one key: a second key on it is missing.
    Lines shared = kSettings;
    // XSIZE takes this line and the cursor moves below it; erasing index 9 removes the real YSIZE
    // line, so YSIZE is missing.
    shared[8] = "XSIZE:800 YSIZE:480";
    shared.erase(shared.begin() + 9);
    EXPECT_EQ(ReadModuleInfo(WithInfo(shared), block), kModuleInfoKeyMissing);

    // The first line holding a key wins, whatever else it says.
    Lines comment = kSettings;
    // Inserted above the real XSIZE line, this line wins with 1024 (0x0400); YSIZE is then
    // searched below it and skips the real XSIZE line.
    comment.insert(comment.begin() + 8, "panel XSIZE: 1024 // not the XSIZE line below");
    ASSERT_EQ(ReadModuleInfo(WithInfo(comment), block), kModuleInfoOk);
    EXPECT_EQ(block[10], 0x04);
    EXPECT_EQ(block[11], 0x00);
    // A comment line naming the key is taken too; its value section is empty.
    comment[8] = "// XSIZE: 1024";
    // The ":" comes after the "/", so the value section and its digits are empty and the
    // conversion throws.
    EXPECT_THROW(ReadModuleInfo(WithInfo(comment), block), platform::EConvertError);

    Lines noInfo = kSettings;
    // The 24 lines pass the count check, but no line holds "[INFO]".
    EXPECT_EQ(ReadModuleInfo(noInfo, block), kModuleInfoKeyMissing);
}

TEST(ModuleInfo, TenLinesFailAtOnce) {
    ModuleInfoBlock block{};
    // Each line holds "[INFO]" and a key, yet ten lines fail the count check first.
    Lines ten(10, "[INFO] PCVersion:11");
    EXPECT_EQ(ReadModuleInfo(ten, block), kModuleInfoTooFewLines);
    ImageHead head;
    head.Reset(kHeadSizeNor);
    EXPECT_EQ(ReadModuleInfo(ten, head), kModuleInfoTooFewLines);
    // The failed read stored nothing, so the first block byte keeps its 0xFF.
    EXPECT_EQ(head.At(kModuleInfoOffset), 0xFF);
}

}  // namespace
}  // namespace korvix::flashimage
