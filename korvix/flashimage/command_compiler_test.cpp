/*
 * Tests for CommandCompiler, the step that turns the lines after "[USERCMD]" in a command list
 * into the records and index entries of an image head. Each test builds a head with Compiled,
 * which resets it, stores a picture count and runs CompileCommands with a GIF table and a
 * digit-set table. It then reads the result back through the head's four-byte per-opcode index.
 * One table of single lines pins the exact record bytes. Other tests check layout order, the count
 * and total fields, the size limits of the record area, conversion errors and the 1023-byte cut
 * made by CleanCommandLine.
 */
#include "korvix/flashimage/command_compiler.h"

#include "korvix/flashimage/opcode_table.h"
#include "platform/text/text.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvix::flashimage {
namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

// Copies the ranges into entries[0], entries[1], … in the order given and leaves count equal to
// how many were passed.
PictureRangeTable TableOf(std::initializer_list<PictureRange> ranges) {
    PictureRangeTable table;
    for (const PictureRange& range : ranges) {
        table.entries[table.count++] = range;
    }
    return table;
}
// The fixture tables: GIF ranges (3, 7) and (8, 300), digit sets (10, 21) and (22, 33).
PictureRangeTable GifTable() { return TableOf({{3, 7}, {8, 300}}); }
PictureRangeTable DigitTable() { return TableOf({{10, 21}, {22, 33}}); }

// A command list: ten settings-like lines, "[USERCMD]", then the user lines.
Lines UserList(const Lines& user) {
    Lines lines = {" ", "[INFO]", "PCVersion:11", "XSIZE:800", " ", " ", " ", " ", " ", " ", "[USERCMD]"};
    lines.insert(lines.end(), user.begin(), user.end());
    return lines;
}

class Compiled {
  public:
    // The head must be reset to its size before the picture count is stored, and both must happen
    // before compiling, because the area limits depend on the head size and the picture count.
    explicit Compiled(const Lines& lines, size_t headSize = kHeadSizeNor, int pictures = 0,
                      PictureRangeTable gif = GifTable(), PictureRangeTable digits = DigitTable()) {
        head.Reset(headSize);
        StorePictureCount(head, static_cast<uint16_t>(pictures));
        result = CompileCommands(lines, head, gif, digits, messages);
    }
    // Each opcode from 0x80 up has a four-byte entry in opcode order, so 0x82 reads the bytes at
    // kCommandIndexOffset + 8.
    Bytes Index(int opcode) const { return Range(kCommandIndexOffset + 4 * (opcode - 0x80), 4); }
    Bytes Range(size_t at, size_t n) const {
        Bytes out;
        for (size_t i = 0; i < n; ++i) {
            out.push_back(head.At(at + i));
        }
        return out;
    }
    // The records of one opcode, or nothing when its index entry is FF FF FF FF.
    std::optional<Bytes> Records(int opcode) const {
        Bytes entry = Index(opcode);
        if (entry == Bytes{0xFF, 0xFF, 0xFF, 0xFF}) {
            return std::nullopt;
        }
        // The offset is high byte first and the fourth byte holds the total length: {0x18, 0x05,
        // 0x02, 0x0A} means ten bytes at 0x1805.
        size_t offset = entry[0] << 8 | entry[1];
        size_t total = entry[3];
        if (opcode == 0x80) {  // no total in its entry: add up the length bytes
            // For 0x80 the third and fourth bytes hold the record count low byte first, so {…,
            // 0x2C, 0x01} means 300 records.
            size_t count = entry[2] | entry[3] << 8;
            total = 0;
            // The first byte of each 0x80 record is that record's full length including itself, so
            // 05 01 02 00 03 advances the walk by 5.
            for (size_t i = 0; i < count; ++i) {
                total += head.At(offset + total);
            }
        }
        return Range(offset, total);
    }
    bool AllIndexEntriesEmpty() const {
        // 512 bytes cover the 128 four-byte entries of opcodes 0x80 through 0xFF.
        return Range(kCommandIndexOffset, kCommandIndexLength) == Bytes(512, 0xFF);
    }

    ImageHead head;
    MessageList messages;
    int result = -1;
};

// Compiles one line as the only user command and returns the record of its opcode. A line whose
// cleaned text names no opcode from 0x80 up must leave every index entry empty.
std::optional<Bytes> RecordOf(const std::string& line) {
    Compiled c(UserList({line}));
    EXPECT_EQ(c.result, kCompileOk) << line;
    // Cleaning comes first so that blanks or tabs inside the tag, as in " 8 2 h : 1 , 2 ", do not
    // keep the opcode from being found.
    int opcode = OpcodeOfTag(CleanCommandLine(line));
    if (opcode < 0x80) {
        EXPECT_TRUE(c.AllIndexEntriesEmpty()) << line;
        return std::nullopt;
    }
    return c.Records(opcode);
}

struct RecordCase {
    const char* line;
    std::optional<Bytes> record;  // nullopt: no record
};

// Each line is compiled alone with the fixture tables. GIF and PT arguments resolve through them:
// GIF1 becomes the second GIF range 00 08 01 2C, and GIF0 becomes the first, 00 03 00 07.
const RecordCase kRecordCases[] = {
    // Scanning, conversion and the length byte.
    {"80h:1,2,300,400/comment", Bytes{0x07, 0x01, 0x02, 0x01, 0x2C, 0x01, 0x90}},
    {"80h:1,2", std::nullopt},
    {"80h:1,2,3,4,", Bytes{0x07, 0x01, 0x02, 0x00, 0x03, 0x00, 0x04}},
    {"82h:1,2,3", Bytes{0x01, 0x00, 0x02, 0x00, 0x03}},
    {"82h:", std::nullopt},
    {"82h5,6", Bytes{0x39, 0x00, 0x06}},
    {"82h:1:2,3", Bytes{0x0C, 0x00, 0x03}},
    {"82h:(1),2;3", Bytes{0x01, 0x00, 0x17}},
    {"82h:0x1FF,0X1234,65535", Bytes{0xFF, 0x12, 0x34, 0xFF, 0xFF}},
    {"82h:x1F,0x1F", Bytes{0x1F, 0x00, 0x1F}},
    {"82h:1x,2", Bytes{0x00, 0x00, 0x02}},
    {"82h:0x123456789,1", Bytes{0x00, 0x00, 0x01}},
    {"9Ah:5", Bytes{0x02, 0x05}},
    {"81h:1,2", Bytes{0x04, 0x01, 0x00, 0x02}},
    {"81h:1", std::nullopt},
    {"83h:1,0x1234,0x123456", Bytes{0x01, 0x12, 0x34, 0x34, 0x56}},
    {" 8 2 h : 1 , 2 ", Bytes{0x01, 0x00, 0x02}},
    {"\t82h:1,2\r", Bytes{0x01, 0x00, 0x02}},
    {"82h", Bytes{0x52}},
    // A ":" inside the comment does not move the start: like 82h1,2.
    {"82h1,2//note:see", Bytes{0x35, 0x00, 0x02}},
    // Non-ASCII characters go whole: U+4E04 is 81 41 in code page 936, yet leaves no "A" behind.
    {"82h:1,2\xE4\xB8\x84", Bytes{0x01, 0x00, 0x02}},
    {"82h:1,2//\xE4\xB8\xAD\xE6\x96\x87:3", Bytes{0x01, 0x00, 0x02}},
    // Ignored lines.
    {"82H:1", std::nullopt},
    {"a0h:1", std::nullopt},
    {"9ah:1", std::nullopt},
    {"7Fh:1", std::nullopt},
    {"00h:1", std::nullopt},
    {"FFh:1", std::nullopt},
    {"85h:1,2", std::nullopt},
    {"x82h:1", std::nullopt},
    // GIF form.
    {"88h:1,2,300,400,GIF1/", Bytes{0x01, 0x02, 0x01, 0x2C, 0x01, 0x90, 0x00, 0x08, 0x01, 0x2C}},
    {"88h:1,2,300,400,GIF0/", Bytes{0x01, 0x02, 0x01, 0x2C, 0x01, 0x90, 0x00, 0x03, 0x00, 0x07}},
    {"88h:1,2,300,400,GIF2/", Bytes{0x01, 0x02, 0x01, 0x2C, 0x01, 0x90, 0x02}},
    {"88h:1,2,300,GIF1", Bytes{0x01, 0x02, 0x01, 0x2C, 0x00, 0x00, 0x08, 0x01, 0x2C}},
    {"88h:1,2,0x10,4,GIF0", Bytes{0x01, 0x02, 0x00, 0x0A, 0x00, 0x04, 0x00, 0x03, 0x00, 0x07}},
    {"88h:GIF1,1,2,3/", Bytes{0x01, 0x01, 0x00, 0x02, 0x00, 0x03}},
    {"88h:1,2,300,400,5,6,7/", Bytes{0x01, 0x02, 0x01, 0x2C, 0x01, 0x90, 0x00, 0x05, 0x00, 0x06, 0x07}},
    {"88h:1,2,300,400,5,6,1/GIF",
     Bytes{0x01, 0x02, 0x01, 0x2C, 0x01, 0x90, 0x05, 0x06, 0x00, 0x08, 0x01, 0x2C}},
    {"88h:GIF", std::nullopt},
    // PT form.
    {"90h:PT1,2,300,400,5/", Bytes{0x16, 0x21, 0x00, 0x02, 0x01, 0x2C, 0x90, 0x05}},
    {"90h:PT0,0x20,0x30/", Bytes{0x0A, 0x15, 0x00, 0x20, 0x00, 0x30}},
    {"90h:PT2,2,3/", Bytes{0x02, 0x00, 0x02, 0x00, 0x03}},
    {"90h:1,2,300,400,5/", Bytes{0x01, 0x02, 0x01, 0x2C, 0x01, 0x90, 0x05}},
    {"90h:1,2,3/OPT", Bytes{0x16, 0x21, 0x00, 0x02, 0x00, 0x03}},
    // Joined form.
    {"B8h:12/", Bytes{0x0C}},
    {"B8h:1,2", Bytes{0x0C}},
    {"B8h:1,2,3/4", Bytes{0x7B}},
    {"B8h:0x1,0x2", Bytes{0x02}},
    {"B8h:300", Bytes{0x2C}},
    {"B8h:", std::nullopt},
    // Width maps.
    {"94h:1,2,3,4,5,6,7,8,9,10,11,12", Bytes{0x01, 0x02, 0x03, 0x04, 0x00, 0x05, 0x00, 0x06, 0x00, 0x07, 0x08,
                                             0x09, 0x0A, 0x00, 0x00, 0x0B, 0x00, 0x00, 0x0C}},
    {"B0h:1,2,3,4,5,6,7,8,9,10,11", Bytes{0x00, 0x01, 0x00, 0x02, 0x03, 0x04, 0x00, 0x00, 0x05, 0x06, 0x07,
                                          0x08, 0x00, 0x09, 0x00, 0x00, 0x0A, 0x0B}},
    {"B2h:1,2,3,4,5,6,7,8",
     Bytes{0x00, 0x01, 0x00, 0x02, 0x03, 0x04, 0x05, 0x00, 0x06, 0x00, 0x00, 0x07, 0x00, 0x00, 0x08}},
    {"C0h:1,2,3,4,5,6", Bytes{0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x04, 0x00, 0x00, 0x05, 0x06}},
    {"DCh:1,2,3,4,5,6,7",
     Bytes{0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x05, 0x06, 0x00, 0x07}},
    {"F4h:1,2,3,4,5,6,7,8,9", Bytes{0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05, 0x00, 0x00,
                                    0x06, 0x00, 0x00, 0x07, 0x08, 0x00, 0x09}},
    {"F6h:1,2,3,4,5,6,7,8,9,10", Bytes{0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x05, 0x06,
                                       0x00, 0x00, 0x07, 0x00, 0x00, 0x08, 0x00, 0x00, 0x09, 0x0A}},
    {"F7h:1,2,3,4,5,6", Bytes{0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x05, 0x00, 0x06}},
    {"DAh:1,2,3", Bytes{0x06, 0x00, 0x01, 0x00, 0x02, 0x03}},
    {"9Bh:1,2,3,4,5,6", Bytes{0x09, 0x01, 0x02, 0x00, 0x03, 0x00, 0x04, 0x05, 0x06}},
    {"9Bh:1,2,3,4,5", std::nullopt},
    {"A0h:1,2,3,4,5,6", Bytes{0x09, 0x01, 0x02, 0x00, 0x03, 0x00, 0x04, 0x05, 0x06}},
    {"B4h:", Bytes{0x01}},
    // One line of every further group, worked out from the width maps.
    {"80h:1,2,3,4,5,6,7", Bytes{0x0B, 0x01, 0x02, 0x00, 0x03, 0x00, 0x04, 0x05, 0x06, 0x00, 0x07}},
    {"81h:1,2,3,4", Bytes{0x07, 0x01, 0x00, 0x02, 0x00, 0x03, 0x04}},
    {"83h:1,2,3", Bytes{0x01, 0x00, 0x02, 0x00, 0x03}},
    {"90h:1,2,3,4,5,6", Bytes{0x01, 0x02, 0x00, 0x03, 0x00, 0x04, 0x05, 0x06}},
    {"98h:1,2,3,4", Bytes{0x00, 0x01, 0x00, 0x02, 0x03, 0x04}},
    {"C5h:1,2,3", Bytes{0x00, 0x01, 0x00, 0x02, 0x03}},
    {"D4h:1,2,3", Bytes{0x00, 0x01, 0x00, 0x02, 0x03}},
    {"9Ah:1,300", Bytes{0x03, 0x01, 0x2C}},
    {"9Bh:1,2,3,4,5,6,7", Bytes{0x0A, 0x01, 0x02, 0x00, 0x03, 0x00, 0x04, 0x05, 0x06, 0x07}},
    {"A0h:1,2,3,4,5", std::nullopt},
    {"9Ch:1,2,3", Bytes{0x01, 0x02, 0x03}},
    {"B1h:1,2,3,4,5,6,7,8,9",
     Bytes{0x00, 0x01, 0x00, 0x02, 0x03, 0x04, 0x00, 0x05, 0x00, 0x00, 0x06, 0x00, 0x00, 0x07, 0x08, 0x09}},
    {"B2h:1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19",
     Bytes{0x00, 0x01, 0x00, 0x02, 0x03, 0x04, 0x05, 0x00, 0x06, 0x00, 0x00, 0x07,
           0x00, 0x00, 0x08, 0x09, 0x0A, 0x00, 0x0B, 0x00, 0x00, 0x0C, 0x00, 0x00,
           0x0D, 0x0E, 0x0F, 0x00, 0x10, 0x00, 0x00, 0x11, 0x00, 0x00, 0x12, 0x13}},
    {"B4h:1,2", Bytes{0x03, 0x01, 0x02}},
    {"C3h:1,2,3,4,5,6", Bytes{0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x04, 0x00, 0x00, 0x05, 0x06}},
    {"D9h:1,2,3,4", Bytes{0x07, 0x00, 0x01, 0x00, 0x02, 0x03, 0x04}},
    {"D9h:", Bytes{0x01}},
    {"DFh:1,2,3,4", Bytes{0x01, 0x02, 0x00, 0x00, 0x03, 0x04}},
    {"E0h:1,2,3,4,5,6,7",
     Bytes{0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x05, 0x06, 0x07}},
    {"E2h:1,2,3,4,5", Bytes{0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x04, 0x00, 0x00, 0x05}},
    {"E3h:1,2,3,4,5,6,7",
     Bytes{0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x04, 0x00, 0x00, 0x05, 0x06, 0x07}},
    {"E8h:1,2,3,4,5,6,7",
     Bytes{0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x05, 0x00, 0x06, 0x00, 0x07}},
    {"E9h:1,2,3,4,5,6,7,8",
     Bytes{0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x05, 0x00, 0x00, 0x06, 0x07, 0x08}},
    {"EFh:1,2,3,4,5,6,7,8", Bytes{0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05, 0x00, 0x06,
                                  0x00, 0x00, 0x07, 0x00, 0x00, 0x08}},
    {"ECh:1,2,3,4,5,6,7,8,9", Bytes{0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05, 0x00, 0x06,
                                    0x00, 0x00, 0x07, 0x00, 0x00, 0x08, 0x09}},
    {"F1h:1,2,3,4,5,6,7,8,9,10", Bytes{0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05, 0x00,
                                       0x06, 0x00, 0x07, 0x00, 0x08, 0x00, 0x00, 0x09, 0x00, 0x0A}},
    {"F3h:1,2,3,4,5,6,7,8,9,10,11,12",
     Bytes{0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05, 0x00, 0x06, 0x00,
           0x07, 0x00, 0x08, 0x00, 0x09, 0x00, 0x0A, 0x00, 0x00, 0x0B, 0x00, 0x0C}},
    {"F5h:1,2,3,4,5,6,7,8,9,10", Bytes{0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05, 0x00,
                                       0x06, 0x00, 0x00, 0x07, 0x00, 0x00, 0x08, 0x09, 0x00, 0x0A}},
    {"FEh:1,2,3,4,5,6", Bytes{0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x05, 0x00, 0x06}},
    {"88h:GIF1", Bytes{0x00, 0x08, 0x01, 0x2C}},
    {"88h:1A,GIF0", Bytes{0x01, 0x00, 0x03, 0x00, 0x07}},
    {"90h:PT1", Bytes{0x16, 0x21}},
    {"90h:PT0x1,5", Bytes{0x16, 0x21, 0x00, 0x05}},
};

TEST(CommandCompiler, EveryLineGivesItsRecord) {
    // The locale selects the ANSI code page used when lines are cleaned, so cases with non-ASCII
    // characters depend on it.
    setenv("LC_ALL", "zh_CN.UTF-8", 1);
    for (const RecordCase& c : kRecordCases) {
        EXPECT_EQ(RecordOf(c.line), c.record) << c.line;
    }
}

// Opcodes that share one layout give the same record for the same arguments.
TEST(CommandCompiler, OpcodesOfOneLayoutGiveEqualRecords) {
    // Each inner list is one layout. Twenty arguments are passed, which is more than any layout
    // here consumes, so every opcode fills all of its fields.
    const std::vector<std::vector<int>> layouts = {
        {0x98, 0xC4, 0xC5, 0xC6, 0xC7, 0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8},
        {0x9B, 0xA0},
        {0xC0, 0xC1, 0xC2, 0xC3},
        {0xD9, 0xDA},
        {0xE1, 0xE2},
        {0xE4, 0xE5, 0xE7, 0xE8},
        {0xE6, 0xE9},
        {0xEA, 0xEB, 0xED, 0xEE, 0xEF},
        {0xF0, 0xF1},
        {0xF2, 0xF3},
        {0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE},
    };
    std::string arguments = ":1";
    for (int i = 2; i <= 20; ++i) {
        arguments += "," + std::to_string(i);
    }
    for (const std::vector<int>& layout : layouts) {
        // The first opcode of a layout is the reference. An opcode that gives no record would make
        // the comparisons meaningless, so the test stops there.
        const std::optional<Bytes> first = RecordOf(OpcodeTag(layout[0]) + arguments);
        ASSERT_TRUE(first.has_value()) << std::hex << layout[0];
        for (int opcode : layout) {
            EXPECT_EQ(RecordOf(OpcodeTag(opcode) + arguments), first) << std::hex << opcode;
        }
    }
}

TEST(CommandCompiler, ArgumentTextsThatAreNoNumberRaiseTheConversionError) {
    struct Case {
        const char* line;
        const char* text;
    };
    // The expected text is the argument as scanned after cleaning. For empty arguments such as
    // ",," or a bare "/", the expected text is empty.
    const Case cases[] = {
        {"82h:1A", "1A"},
        {"82h:00x12", "00x12"},
        {"82h:/", ""},
        {"82h:1,,2", ""},
        {"82h:,1", ""},
        {"82h:1,/", ""},
        {"A0h", "A0"},
        {"D9h", "D9"},
        {"B8h:/", ""},
        {"82h:99999999999", "99999999999"},
        {"88h:1,,GIF1", ""},
        {"82h:1,2\xE4\xB8\x84"
         "A",
         "2A"},
    };
    for (const Case& c : cases) {
        ImageHead head;
        head.Reset(kHeadSizeNor);
        MessageList messages;
        // Compiling must throw. Reaching the next statement means the line was accepted, and that
        // counts as a failure.
        try {
            CompileCommands(UserList({c.line}), head, GifTable(), DigitTable(), messages);
            ADD_FAILURE() << c.line << " compiled";
        } catch (const platform::EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), platform::InvalidIntegerMessage(c.text)) << c.line;
        }
    }
}

TEST(CommandCompiler, RecordsAreLaidOutOpcodeByOpcodeInListOrder) {
    // Although 82h comes first in the list, the 0x80 record is laid out first at 0x1800 (5 bytes).
    // Both 0x82 records follow at 0x1805 as 01 00 02 00 03 and 04 00 05 00 06, ten bytes in all,
    // and an unwritten 0xFF comes after.
    Compiled c(UserList({"82h:1,2,3", "80h:1,2,3", "82h:4,5,6"}));
    ASSERT_EQ(c.result, kCompileOk);
    EXPECT_EQ(c.Range(0x1800, 16), (Bytes{0x05, 0x01, 0x02, 0x00, 0x03, 0x01, 0x00, 0x02, 0x00, 0x03, 0x04,
                                          0x00, 0x05, 0x00, 0x06, 0xFF}));
    // For 0x80 the entry carries a two-byte count, here 1, and no total.
    EXPECT_EQ(c.Index(0x80), (Bytes{0x18, 0x00, 0x01, 0x00}));
    EXPECT_EQ(c.Index(0x81), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    // Other opcodes carry a one-byte count and a one-byte total: 2 records and 0x0A bytes.
    EXPECT_EQ(c.Index(0x82), (Bytes{0x18, 0x05, 0x02, 0x0A}));
    EXPECT_TRUE(c.messages.empty());
}

TEST(CommandCompiler, OpcodesOfOneGroupKeepSeparateEntries) {
    // D0h and D8h share a layout but each keeps its own entry, and D0h is laid out first. A second
    // "[USERCMD]" adds no record, so D0h has 2 records of 6 bytes in all (00 03 00 04 and 00 05),
    // and D8h starts at 0x1806.
    Compiled c(UserList({"D8h:1,2", "D0h:3,4", "[USERCMD]", "D0h:5"}));
    ASSERT_EQ(c.result, kCompileOk);
    EXPECT_EQ(c.Index(0xD0), (Bytes{0x18, 0x00, 0x02, 0x06}));
    EXPECT_EQ(c.Index(0xD8), (Bytes{0x18, 0x06, 0x01, 0x04}));
    EXPECT_EQ(c.Range(0x1800, 10), (Bytes{0x00, 0x03, 0x00, 0x04, 0x00, 0x05, 0x00, 0x01, 0x00, 0x02}));
    // 128 opcodes minus the 59 in the list of opcodes without an encoder leaves 69.
    EXPECT_EQ(EncodedOpcodeCount(), 69);
    EXPECT_EQ(OpcodeTag(0x9A), "9Ah");
    EXPECT_EQ(OpcodeTag(0x80), "80h");
}

TEST(CommandCompiler, OpcodesWithoutEncoderAreExactlyTheListedOnes) {
    // These ranges hold 4+7+3+3+1+3+15+1+3+7+8+1+2+1 = 59 opcodes, and the check compares every
    // opcode from 0x80 to 0xFF against FindOpcodeGroup.
    const std::pair<int, int> without[] = {
        {0x84, 0x87}, {0x89, 0x8F}, {0x91, 0x93}, {0x95, 0x97}, {0x99, 0x99}, {0x9D, 0x9F}, {0xA1, 0xAF},
        {0xB3, 0xB3}, {0xB5, 0xB7}, {0xB9, 0xBF}, {0xC8, 0xCF}, {0xDB, 0xDB}, {0xDD, 0xDE}, {0xFF, 0xFF}};
    for (int opcode = 0x80; opcode <= 0xFF; ++opcode) {
        bool listed = false;
        for (const auto& [first, last] : without) {
            listed = listed || (opcode >= first && opcode <= last);
        }
        EXPECT_EQ(FindOpcodeGroup(opcode) == nullptr, listed) << std::hex << opcode;
    }
    Lines lines;
    for (int opcode = 0x80; opcode <= 0xFF; ++opcode) {
        // One line per opcode, each with six arguments. After compiling, a record must exist
        // exactly where FindOpcodeGroup finds a group.
        lines.push_back(OpcodeTag(opcode) + ":1,2,3,4,5,6");
    }
    Compiled c(UserList(lines));
    ASSERT_EQ(c.result, kCompileOk);
    for (int opcode = 0x80; opcode <= 0xFF; ++opcode) {
        EXPECT_EQ(c.Records(opcode).has_value(), FindOpcodeGroup(opcode) != nullptr) << std::hex << opcode;
    }
}

TEST(CommandCompiler, ThreeHundredRecordsOf0x80CountLowByteFirst) {
    // 300 five-byte records: the count 300 = 0x012C is stored as 2C 01. The last record starts at
    // 0x1800 + 5 × 299 and is followed by 0xFF.
    Compiled c(UserList(Lines(300, "80h:1,2,3")));
    ASSERT_EQ(c.result, kCompileOk);
    EXPECT_EQ(c.Index(0x80), (Bytes{0x18, 0x00, 0x2C, 0x01}));
    EXPECT_EQ(c.Range(0x1800 + 5 * 299, 6), (Bytes{0x05, 0x01, 0x02, 0x00, 0x03, 0xFF}));
    // Other opcodes keep the low 8 bits of their count and total.
    Compiled d(UserList(Lines(300, "82h:1")));
    // Each "82h:1" record is one byte long, so both the count and the total of 300 keep 300 mod
    // 256 = 0x2C.
    EXPECT_EQ(d.Index(0x82), (Bytes{0x18, 0x00, 0x2C, 0x2C}));
}

TEST(CommandCompiler, ShortListsAndListsWithoutUserCommandsCompileNothing) {
    // Ten lines are not enough for anything to be compiled, even though they contain the marker.
    Compiled ten(
        Lines{"[USERCMD]", "82h:1", "82h:2", "82h:3", "82h:4", "82h:5", "82h:6", "82h:7", "82h:8", "82h:9"});
    EXPECT_TRUE(ten.AllIndexEntriesEmpty());
    // Twenty lines without the marker compile nothing either.
    Compiled none(Lines(20, "82h:1"));
    EXPECT_TRUE(none.AllIndexEntriesEmpty());
    // Lines above the marker are no command lines; the marker is found anywhere in its entry.
    Compiled above(Lines{"82h:1", " ", " ", " ", " ", " ", " ", " ", " ", " ", "x[USERCMD]x", "83h:2"});
    EXPECT_EQ(above.Index(0x82), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(above.Records(0x83), (Bytes{0x02}));
    EXPECT_EQ(above.Range(0x1800, 2), (Bytes{0x02, 0xFF}));
}

TEST(CommandCompiler, EmptyTablesKeepTheGifAndDigitSetNumbers) {
    // With empty tables, GIF1 and PT1 stay as the plain number 1. The fixture tables would instead
    // turn GIF1 into 00 08 01 2C and prefix PT1 with 16 21.
    Compiled c(UserList({"88h:1,2,300,400,GIF1/", "90h:PT1,2/"}), kHeadSizeNor, 0, PictureRangeTable{},
               PictureRangeTable{});
    EXPECT_EQ(c.Records(0x88), (Bytes{0x01, 0x02, 0x01, 0x2C, 0x01, 0x90, 0x01}));
    EXPECT_EQ(c.Records(0x90), (Bytes{0x01, 0x00, 0x02}));
}

// "9Ch:" with n one-byte arguments: a record of n bytes.
std::string OneByteRecord(size_t n) {
    // Each ",1" adds one argument, and each argument takes one byte in a 9Ch record.
    std::string line = "9Ch:1";
    for (size_t i = 1; i < n; ++i) {
        line += ",1";
    }
    return line;
}

// Lines of 255-byte records followed by one of the rest, `bytes` in all.
Lines AreaOf(size_t bytes) {
    // For example, AreaOf(600) gives two 255-byte lines followed by one 90-byte line.
    Lines lines(bytes / 255, OneByteRecord(255));
    if (bytes % 255 != 0) {
        lines.push_back(OneByteRecord(bytes % 255));
    }
    return lines;
}

TEST(CommandCompiler, RecordsLongerThan255BytesAreRefused) {
    // A 255-byte 9Ch record fits. The 9Ah record has 254 arguments plus its length byte, which
    // also totals 255, so its index total byte is 0xFF.
    Compiled fits(UserList({OneByteRecord(255), "9Ah:" + OneByteRecord(254).substr(4)}));
    EXPECT_EQ(fits.result, kCompileOk);
    EXPECT_EQ(fits.Index(0x9A)[3], 0xFF);  // total 255

    Compiled longer(UserList({"82h:1", OneByteRecord(256)}));
    EXPECT_EQ(longer.result, kCompileRefused);
    ASSERT_EQ(longer.messages.size(), 1u);
    EXPECT_NE(longer.messages[0].find("Command line 13 \"9Ch:1,1,1"), std::string::npos)
        << longer.messages[0];
    EXPECT_NE(longer.messages[0].find("256 bytes"), std::string::npos) << longer.messages[0];

    // 255 arguments plus the 9Ah length byte make 256 bytes, which is one byte too many.
    Compiled lengthByte(UserList({"9Ah:" + OneByteRecord(255).substr(4)}));
    EXPECT_EQ(lengthByte.result, kCompileRefused);
}

TEST(CommandCompiler, TheAreaMustEndInsideTheNorHead) {
    // 0x1800 bytes fill 0x1800 through 0x2FFF of the NOR head, and the last argument value 1 lands
    // at 0x2FFF.
    Compiled fits(UserList(AreaOf(0x1800)));
    EXPECT_EQ(fits.result, kCompileOk);
    EXPECT_EQ(fits.head.At(0x2FFF), 0x01);

    Lines over = AreaOf(0x1800);
    // "B4h:" gives the one-byte record 01. B4 sorts after 9C, so this byte would land at 0x3000.
    over.push_back("B4h:");  // one byte more
    Compiled refused(UserList(over));
    EXPECT_EQ(refused.result, kCompileRefused);
    ASSERT_EQ(refused.messages.size(), 1u);
    // The refused line is the last one, and its number is the eleven preceding lines plus its
    // position in the user list.
    EXPECT_NE(refused.messages[0].find("Command line " + std::to_string(11 + over.size()) + " \"B4h:\""),
              std::string::npos)
        << refused.messages[0];
    EXPECT_NE(refused.messages[0].find("0x3000"), std::string::npos) << refused.messages[0];
}

TEST(CommandCompiler, AreaOffsetsAboveFFFFAreRefused) {
    // The 9Ch records end at 0xFFFE, so B4h:7 (02 07) starts at 0xFFFF. The record is accepted
    // even though its second byte lies at 0x10000, because only the start offset must fit in 16
    // bits.
    Lines atLimit = AreaOf(0xFFFF - 0x1800);
    atLimit.push_back("B4h:7");
    Compiled fits(UserList(atLimit), kHeadSizeNand);
    EXPECT_EQ(fits.result, kCompileOk);
    // Offset 0xFFFF, 1 record, 2 bytes.
    EXPECT_EQ(fits.Index(0xB4), (Bytes{0xFF, 0xFF, 0x01, 0x02}));
    EXPECT_EQ(fits.Range(0xFFFF, 2), (Bytes{0x02, 0x07}));

    // One more byte moves the B4h start to 0x10000, which the two offset bytes cannot hold.
    Lines past = AreaOf(0xFFFF - 0x1800 + 1);
    past.push_back("B4h:7");
    Compiled refused(UserList(past), kHeadSizeNand);
    EXPECT_EQ(refused.result, kCompileRefused);
    ASSERT_EQ(refused.messages.size(), 1u);
    EXPECT_NE(refused.messages[0].find("0x10000"), std::string::npos) << refused.messages[0];
}

TEST(CommandCompiler, WithManyPicturesTheAreaMustEndAt0x7000) {
    // 0x7000 − 0x1800 = 0x5800 bytes is the room when 342 pictures are stored, even in the larger
    // NAND head.
    const size_t room = 0x7000 - 0x1800;
    Compiled fits(UserList(AreaOf(room)), kHeadSizeNand, 342);
    EXPECT_EQ(fits.result, kCompileOk);

    Compiled refused(UserList(AreaOf(room + 1)), kHeadSizeNand, 342);
    EXPECT_EQ(refused.result, kCompileRefused);
    ASSERT_EQ(refused.messages.size(), 1u);
    EXPECT_NE(refused.messages[0].find("0x7000"), std::string::npos) << refused.messages[0];

    // With 341 pictures nothing lies at 0x7000 yet.
    Compiled fewer(UserList(AreaOf(room + 1)), kHeadSizeNand, 341);
    EXPECT_EQ(fewer.result, kCompileOk);
}

TEST(CommandCompiler, CleaningCutsTheLineAt1023AnsiBytes) {
    // The byte count is taken in the locale's ANSI code page, so the locale must be set before
    // cleaning.
    setenv("LC_ALL", "zh_CN.UTF-8", 1);
    // 600 characters of two bytes each in code page 936 push "5" past the 1023rd byte.
    std::string chinese;
    for (int i = 0; i < 600; ++i) {
        chinese += "\xE4\xB8\xAD";
    }
    // The cut removes ",5", and cleaning drops the blanks that stay before the cut.
    EXPECT_EQ(CleanCommandLine("82h:1,2" + chinese + ",5"), "82h:1,2");
    // "82h:1,2" is 7 bytes, so 1016 blanks reach byte 1023 and ",5" is cut.
    EXPECT_EQ(CleanCommandLine("82h:1,2" + std::string(1016, ' ') + ",5"), "82h:1,2");
    // With 1015 blanks the "," is byte 1023 and survives, and only "5" is cut.
    EXPECT_EQ(CleanCommandLine("82h:1,2" + std::string(1015, ' ') + ",5"), "82h:1,2,");
    // 508 of them end exactly at byte 1023; 507 leave room for ",5".
    std::string fill508;
    for (int i = 0; i < 508; ++i) {
        fill508 += "\xE4\xB8\xAD";
    }
    // 7 + 508 × 2 = 1023 bytes, so ",5" is cut.
    EXPECT_EQ(CleanCommandLine("82h:1,2" + fill508 + ",5"), "82h:1,2");
    // 7 + 507 × 2 = 1021 bytes, so ",5" takes bytes 1022 and 1023.
    EXPECT_EQ(CleanCommandLine("82h:1,2" + fill508.substr(3) + ",5"), "82h:1,2,5");
}

}  // namespace
}  // namespace korvix::flashimage
