/*
 * Holds the record layouts of opcodes 0x80 to 0xFF and converts between an opcode and its tag
 * text. BuildLookup expands the kGroups rows at compile time into kLookup, which holds one group
 * pointer per opcode. FindOpcodeGroup indexes kLookup and EncodedOpcodeCount counts its filled
 * entries. Opcodes in no row keep nullptr. OpcodeTag and OpcodeOfTag are inverse for 0x80 to 0xFF.
 */
#include "korvix/flashimage/opcode_table.h"

#include <array>

namespace korvix::flashimage {
namespace {

using F = ArgumentForm;

// Every opcode with a record encoder. Rows of one layout may repeat for opcodes that are not
// adjacent (0x98, 0xC4 to 0xC7 and 0xD0 to 0xD8 share one layout).
constexpr OpcodeGroup kGroups[] = {
    {0x80, 0x80, true, 5, {"", "1122"}, F::kPlain, {}},
    {0x81, 0x81, true, 4, {"122", "1"}, F::kPlain, {}},
    {0x82, 0x82, false, 1, {"122", "1"}, F::kPlain, {}},
    {0x83, 0x83, false, 1, {"1", "2"}, F::kPlain, {}},
    {0x88, 0x88, false, 1, {"112222", "1"}, F::kGif, {"1122", "1"}},
    {0x90, 0x90, false, 1, {"1122", "1"}, F::kPt, {"122", "1"}},
    {0x94, 0x94, false, 1, {"111122211133", "1"}, F::kPlain, {}},
    {0x98, 0x98, false, 1, {"22", "1"}, F::kPlain, {}},
    {0x9A, 0x9A, true, 1, {"", "1"}, F::kPlain, {}},
    {0x9B, 0x9B, true, 9, {"1122", "1"}, F::kPlain, {}},
    {0x9C, 0x9C, false, 1, {"", "1"}, F::kPlain, {}},
    {0xA0, 0xA0, true, 9, {"1122", "1"}, F::kPlain, {}},
    {0xB0, 0xB0, false, 1, {"2211311123", "1"}, F::kPlain, {}},
    {0xB1, 0xB1, false, 1, {"2211233", "1"}, F::kPlain, {}},
    {0xB2, 0xB2, false, 1, {"221112331123311233", "1"}, F::kPlain, {}},
    {0xB4, 0xB4, true, 1, {"", "1"}, F::kPlain, {}},
    {0xB8, 0xB8, false, 1, {"", "1"}, F::kJoined, {}},
    {0xC0, 0xC3, false, 1, {"12233", "1"}, F::kPlain, {}},
    {0xC4, 0xC7, false, 1, {"22", "1"}, F::kPlain, {}},
    {0xD0, 0xD8, false, 1, {"22", "1"}, F::kPlain, {}},
    {0xD9, 0xDA, true, 1, {"22", "1"}, F::kPlain, {}},
    {0xDC, 0xDC, false, 1, {"222231", "2"}, F::kPlain, {}},
    {0xDF, 0xDF, false, 1, {"113", "1"}, F::kPlain, {}},
    {0xE0, 0xE0, false, 1, {"22223", "1"}, F::kPlain, {}},
    {0xE1, 0xE2, false, 1, {"222", "3"}, F::kPlain, {}},
    {0xE3, 0xE3, false, 1, {"22233", "1"}, F::kPlain, {}},
    {0xE4, 0xE5, false, 1, {"22223", "2"}, F::kPlain, {}},
    {0xE6, 0xE6, false, 1, {"222233", "1"}, F::kPlain, {}},
    {0xE7, 0xE8, false, 1, {"22223", "2"}, F::kPlain, {}},
    {0xE9, 0xE9, false, 1, {"222233", "1"}, F::kPlain, {}},
    {0xEA, 0xEB, false, 1, {"222222", "3"}, F::kPlain, {}},
    {0xEC, 0xEC, false, 1, {"22222233", "1"}, F::kPlain, {}},
    {0xED, 0xEF, false, 1, {"222222", "3"}, F::kPlain, {}},
    {0xF0, 0xF1, false, 1, {"222222223", "2"}, F::kPlain, {}},
    {0xF2, 0xF3, false, 1, {"22222222223", "2"}, F::kPlain, {}},
    {0xF4, 0xF4, false, 1, {"22222331", "2"}, F::kPlain, {}},
    {0xF5, 0xF5, false, 1, {"222222331", "2"}, F::kPlain, {}},
    {0xF6, 0xF6, false, 1, {"222211333", "1"}, F::kPlain, {}},
    {0xF7, 0xFE, false, 1, {"22223", "2"}, F::kPlain, {}},
};

// The rows' ranges are disjoint, so each opcode gets at most one group; with these rows 69 opcodes
// get one.
constexpr std::array<const OpcodeGroup*, kOpcodeCount> BuildLookup() {
    std::array<const OpcodeGroup*, kOpcodeCount> lookup{};
    for (const OpcodeGroup& group : kGroups) {
        // An int counter ends after a last of 0xFF, where a uint8_t counter would wrap to 0 and
        // loop forever.
        for (int opcode = group.first; opcode <= group.last; ++opcode) {
            lookup[opcode - kFirstOpcode] = &group;
        }
    }
    return lookup;
}

// Built at compile time, so lookups need no run-time setup.
constexpr std::array<const OpcodeGroup*, kOpcodeCount> kLookup = BuildLookup();

// Only upper-case letters count, so "9ah" yields -1 and is no tag.
constexpr int UpperHexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

const OpcodeGroup* FindOpcodeGroup(int opcode) {
    // Out-of-range values, negative ones included, never index kLookup.
    if (opcode < kFirstOpcode || opcode > kLastOpcode) {
        return nullptr;
    }
    return kLookup[opcode - kFirstOpcode];
}

// Each non-null slot is one encoded opcode, so a group of several opcodes counts several times.
int EncodedOpcodeCount() {
    int count = 0;
    for (const OpcodeGroup* group : kLookup) {
        count += group != nullptr ? 1 : 0;
    }
    return count;
}

std::string OpcodeTag(int opcode) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Only the low eight bits are used, and a leading zero stays: 0x05 gives "05h".
    return {kDigits[(opcode >> 4) & 0xF], kDigits[opcode & 0xF], 'h'};
}

int OpcodeOfTag(std::string_view line) {
    // The "h" must be lower-case and third; anything may follow it.
    if (line.size() < 3 || line[2] != 'h') {
        return -1;
    }
    int high = UpperHexValue(line[0]);
    int low = UpperHexValue(line[1]);
    // A high digit below 8 refuses tags under 80h, and -1 from either digit refuses non-hex text;
    // "B8h" gives 11 * 16 + 8 = 0xB8.
    if (high < 8 || low < 0) {
        return -1;
    }
    return high * 16 + low;
}

}  // namespace korvix::flashimage
