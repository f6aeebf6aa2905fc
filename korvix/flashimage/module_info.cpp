/*
 * Reads the "[INFO]" settings of a command list's lines into the 35-byte module info block.
 * ReadModuleInfo checks the line count, then uses FindKeyLine to move one forward cursor to
 * "[INFO]" and then to each key of kKeys in table order. FieldValue converts each key's line with
 * the parser named in its row, and the result is written high byte first at the row's offset and
 * width. The public parsers rest on Digits, which keeps decimal digits, and TextItemCode, which
 * turns printable text into a list position.
 */
#include "korvix/flashimage/module_info.h"

#include "korvix/flashimage/command_list_file.h"
#include "platform/text/text.h"

#include <initializer_list>

namespace korvix::flashimage {
namespace {

// Fewer lines than this cannot hold "[INFO]" and its keys.
constexpr size_t kMinimumLines = 11;

// Selects the conversion FieldValue applies to a key's line; many keys share kDecimal.
enum class Parser {
    kBcd,
    kDecimal,
    kMcuBit,
    kColorDepth,
    kHostBus,
    kMcuType,
    kChipModel,
    kChipBus,
    kRgbOrder,
    kFlashType
};

// One row of the key table: the text searched for, its conversion, and where its value lands in
// the block.
struct KeyField {
    const char* key;
    Parser parser;
    uint8_t offset;  // in the block
    uint8_t width;   // bytes, high byte first
};

// Rows are searched in this order, so a command list must give the keys in it. Offsets and widths
// tile bytes 0 to 34 with no gap or overlap (Baudrate 2 to 4, FlashSize 33 and 34), so a full read
// writes every byte.
constexpr KeyField kKeys[] = {
    {"PCVersion", Parser::kBcd, 0, 1},          {"COMPort", Parser::kHostBus, 1, 1},
    {"Baudrate", Parser::kDecimal, 2, 3},       {"PCBVersion", Parser::kBcd, 5, 1},
    {"MCUBit", Parser::kMcuBit, 6, 1},          {"MCUType", Parser::kMcuType, 7, 1},
    {"N59Type", Parser::kChipModel, 8, 1},      {"N59IF", Parser::kChipBus, 9, 1},
    {"XSIZE", Parser::kDecimal, 10, 2},         {"YSIZE", Parser::kDecimal, 12, 2},
    {"VBPD", Parser::kDecimal, 14, 2},          {"VFPD", Parser::kDecimal, 16, 2},
    {"VSPW", Parser::kDecimal, 18, 2},          {"HBPD", Parser::kDecimal, 20, 2},
    {"HFPD", Parser::kDecimal, 22, 2},          {"HSPW", Parser::kDecimal, 24, 2},
    {"PCLKRISING", Parser::kDecimal, 26, 1},    {"HSYNCPolarity", Parser::kDecimal, 27, 1},
    {"VSYNCPolarity", Parser::kDecimal, 28, 1}, {"DEPolarity", Parser::kDecimal, 29, 1},
    {"RGBSequence", Parser::kRgbOrder, 30, 1},  {"ColorDepth", Parser::kColorDepth, 31, 1},
    {"FlashType", Parser::kFlashType, 32, 1},   {"FlashSize", Parser::kDecimal, 33, 2},
};
static_assert(sizeof(kKeys) / sizeof(kKeys[0]) == 24);

// Keeps only the digits, in order: "1,024" gives "1024", "-5" gives "5", "0x20" gives "020". The
// result may be empty.
std::string Digits(std::string_view line) {
    std::string digits;
    for (char c : LineValueSection(line)) {
        if (c >= '0' && c <= '9') {
            digits.push_back(c);
        }
    }
    return digits;
}

// The value's printable ASCII characters. UTF-8 puts no byte below 0x80 inside a character from
// 0x80 up, so dropping the bytes from 0x80 up drops those characters whole.
int TextItemCode(std::string_view line, std::initializer_list<std::string_view> items) {
    std::string text;
    for (char c : LineValueSection(line)) {
        auto b = static_cast<unsigned char>(c);
        // Starting at 0x21 drops spaces and control bytes, so " S P I" reads as "SPI"; the
        // comparison below stays case-sensitive.
        if (b >= 0x21 && b <= 0x7F) {
            text.push_back(c);
        }
    }
    int code = 0;
    for (std::string_view item : items) {
        if (text == item) {
            return code;
        }
        ++code;
    }
    // No match gives 0, the first item's code, so "uart" and "UART" both give 0.
    return 0;
}

int32_t FieldValue(Parser parser, std::string_view line) {
    switch (parser) {
        case Parser::kBcd:
            return ParseBcdValue(line);
        case Parser::kDecimal:
            return ParseDecimalValue(line);
        case Parser::kMcuBit: {
            int32_t bits = ParseDecimalValue(line);
            return bits == 16 ? 1 : bits == 32 ? 2 : 0;
        }
        case Parser::kColorDepth: {
            int32_t depth = ParseDecimalValue(line);
            // Only 8 and 24 have their own codes; 16, 18, 32 and any other depth give 1.
            return depth == 8 ? 0 : depth == 24 ? 2 : 1;
        }
        case Parser::kHostBus:
            return ParseHostBusValue(line);
        case Parser::kMcuType:
            return ParseMcuTypeValue(line);
        case Parser::kChipModel:
            return ParseChipModelValue(line);
        case Parser::kChipBus:
            return ParseChipBusValue(line);
        case Parser::kRgbOrder:
            return ParseRgbOrderValue(line);
        case Parser::kFlashType:
            return ParseFlashTypeValue(line);
    }
    return 0;
}

// Moves the cursor past the first line at or below it that holds `key`; false when none does.
bool FindKeyLine(const std::vector<std::string>& lines, size_t& cursor, std::string_view key) {
    while (cursor < lines.size()) {
        // Post-increment leaves the cursor one past the match: the caller reads lines[cursor - 1],
        // and the next key is searched below it.
        const std::string& line = lines[cursor++];
        if (line.find(key) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

uint8_t ParseBcdValue(std::string_view line) {
    std::string digits = Digits(line);
    // "1.0" gives 0x10 and "09" gives 0x09, while "1.0.3" or an empty value gives 0x01.
    if (digits.size() != 2) {
        return 0x01;
    }
    return static_cast<uint8_t>((digits[0] - '0') * 16 + (digits[1] - '0'));
}

// Empty digits make StrToInt throw; its message quotes the digits, not the line.
int32_t ParseDecimalValue(std::string_view line) { return platform::StrToInt(Digits(line)); }

int ParseHostBusValue(std::string_view line) { return TextItemCode(line, {"UART", "SPI", "I2C"}); }
int ParseMcuTypeValue(std::string_view line) { return TextItemCode(line, {"Vantrel", "STM", "STC"}); }
int ParseChipModelValue(std::string_view line) {
    return TextItemCode(line, {"N59K", "N59M", "N59P", "N59R", "N59T"});
}
int ParseChipBusValue(std::string_view line) {
    return TextItemCode(line, {"8080-8", "8080-16", "SPI", "I2C"});
}
int ParseRgbOrderValue(std::string_view line) {
    return TextItemCode(line, {"RGB", "RBG", "GRB", "GBR", "BRG", "BGR"});
}
int ParseFlashTypeValue(std::string_view line) { return TextItemCode(line, {"NOR", "NAND"}); }

int ReadModuleInfo(const std::vector<std::string>& lines, ModuleInfoBlock& block) {
    // Checked before any search, so ten lines fail even when they hold every key.
    if (lines.size() < kMinimumLines) {
        return kModuleInfoTooFewLines;
    }
    size_t cursor = 0;
    if (!FindKeyLine(lines, cursor, "[INFO]")) {
        return kModuleInfoKeyMissing;
    }
    for (const KeyField& field : kKeys) {
        // The first missing key ends the read; the fields before it are already written.
        if (!FindKeyLine(lines, cursor, field.key)) {
            return kModuleInfoKeyMissing;
        }
        // Values keep their low bits as the field's width allows (70000 in 16 bits is 0x1170).
        auto value = static_cast<uint32_t>(FieldValue(field.parser, lines[cursor - 1]));
        for (int i = 0; i < field.width; ++i) {
            // Byte i takes the value shifted right by 8 * (width - 1 - i): Baudrate 115200
            // (0x01C200) gives 01 C2 00 at offsets 2 to 4.
            block[field.offset + i] = static_cast<uint8_t>(value >> (8 * (field.width - 1 - i)));
        }
    }
    return kModuleInfoOk;
}

int ReadModuleInfo(const std::vector<std::string>& lines, ImageHead& head) {
    ModuleInfoBlock block;
    block.fill(0xFF);
    int result = ReadModuleInfo(lines, block);
    // The head is written only after a full read, so a count failure, a missing key or a thrown
    // conversion error leaves it untouched.
    if (result == kModuleInfoOk && !head.StoreBytes(kModuleInfoOffset, block)) {
        return kModuleInfoNoRoom;
    }
    return result;
}

}  // namespace korvix::flashimage
