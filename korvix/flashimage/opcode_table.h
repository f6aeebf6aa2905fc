// The record layout of every opcode from 0x80 to 0xFF: which opcodes have a record encoder, the
// byte width of each argument, the length byte, the shortest record kept, and the three argument
// forms read specially (0x88 GIF numbers, 0x90 digit-set numbers, 0xB8 one joined number).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvix::flashimage {

inline constexpr int kFirstOpcode = 0x80;
inline constexpr int kLastOpcode = 0xFF;
inline constexpr int kOpcodeCount = kLastOpcode - kFirstOpcode + 1;

// Byte width (1, 2 or 3) of argument j: the prefix's digits for the first positions, then the
// cycle repeated for every later position ("" and "1122" give 1, 1, 2, 2, 1, 1, 2, 2, ...).
struct WidthMap {
    std::string_view prefix;
    std::string_view cycle;

    int Width(size_t j) const {
        if (j < prefix.size()) {
            return prefix[j] - '0';
        }
        return cycle[(j - prefix.size()) % cycle.size()] - '0';
    }
};

// How a line's arguments are read.
enum class ArgumentForm : uint8_t {
    kPlain,   // one argument per ",", hexadecimal texts allowed
    kGif,     // 0x88 with "GIF" in the line: decimal digits only, the last byte a GIF number
    kPt,      // 0x90 with "PT" in the line: the first byte a digit-set number
    kJoined,  // 0xB8: every argument character joined into one number, one byte
};

// One opcode group: opcodes first to last share one record layout.
struct OpcodeGroup {
    uint8_t first;
    uint8_t last;
    bool lengthByte;           // the record starts with its own total length
    uint8_t minimumLength;     // shorter records are dropped (length byte included)
    WidthMap plain;            // widths of the plain form (and of the joined form's one byte)
    ArgumentForm specialForm;  // kPlain when the group has none
    WidthMap special;          // widths of the GIF or PT form
};

// The group of an opcode, or nullptr when the opcode has no record encoder (its lines are ignored).
const OpcodeGroup* FindOpcodeGroup(int opcode);
// How many opcodes have a record encoder.
int EncodedOpcodeCount();

// The three-character tag of an opcode: its two upper-case hexadecimal digits and "h" (0x9A: "9Ah").
std::string OpcodeTag(int opcode);
// The opcode whose tag starts the line exactly ("9ah", "80H" and "7Fh" are no tags), or -1.
int OpcodeOfTag(std::string_view line);

}  // namespace korvix::flashimage
