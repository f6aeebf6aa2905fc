// The code tables of the font window: which codes a font library holds, in which slots, and which
// character is drawn for each code.
#pragma once

#include "korvix/font/glyph.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace korvix::font {

// The items of the code table combo box, by index.
enum class CodeTable : int { GB2312 = 0, BIG5 = 1, TraditionalGB2312 = 2, GBK = 3, UniCode = 4 };
inline constexpr const char* kCodeTableNames[] = {"GB2312", "BIG5", "繁体GB2312", "GBK", "UniCode"};
inline constexpr int kCodeTableCount = 5;
// Any index outside the items counts as "GB2312".
CodeTable CodeTableFromIndex(int itemIndex);
const char* CodeTableName(CodeTable table);

// The first and last code of a "UniCode" library.
struct UnicodeRange {
    uint16_t start = 0xAC00;
    uint16_t end = 0xD7A3;
};

// Codes in slot order: slot n holds the n-th code, from slot 0 without gaps. GB2312 and
// 繁体GB2312: lead 0xA1-0xF7, trail 0xA1-0xFE (8178 codes); BIG5: lead 0xA1-0xF8, trail 0x40-0x7F
// then 0xA0-0xFF (14080); GBK: lead 0x81-0xFE, trail 0x40-0xFE (24066); UniCode: start to end.
int64_t CodeCount(CodeTable table, UnicodeRange range);
// Slots in the library: GB2312 tables 8352 and GBK 32190 (zero slots behind the last code),
// BIG5 and UniCode as many as codes. 0 for a reversed range.
int64_t SlotCount(CodeTable table, UnicodeRange range);
// The code of slot n < CodeCount: high byte the lead, low byte the trail (UniCode: the code unit).
uint16_t CodeInSlot(CodeTable table, UnicodeRange range, int64_t slot);

// The traditional-locale mode: the system's default locale is 1028 (Chinese as used in Taiwan).
bool IsTraditionalLocale();

// The BIG5 code decoded with code page 950, encoded with code page 936 ("?" where it has no such
// character), cut after the second byte and decoded with the ANSI code page. Empty for no bytes.
std::u16string Big5ThroughGbk(std::string_view bytes);

// The text drawn for one code and its renderer. GB2312: the code's character mapped to simplified;
// 繁体GB2312: mapped to traditional; BIG5: through GBK, or in the traditional-locale mode the code's
// bytes read in the ANSI code page for the colour renderer; GBK: the bytes read in the ANSI code
// page; UniCode: the code unit itself (code 0 draws nothing). A failed mapping draws nothing.
GlyphText CharacterForCode(CodeTable table, bool traditionalMode, uint16_t code);
// "Test Code": the same, except that outside the traditional-locale mode a code under "UniCode"
// is read as a GB2312 code.
GlyphText TestCodeCharacter(CodeTable table, bool traditionalMode, uint16_t code);
// What the window shows when nothing else is asked for: 华 (GB2312, GBK), 華 (繁体GB2312, BIG5
// 0xB5D8), 가 (UniCode 0xAC00); in the traditional-locale mode 0xB5D8 through the colour renderer.
GlyphText SampleCharacter(CodeTable table, bool traditionalMode);
// The test code edit's first text: "B5D8" in the traditional-locale mode, else "BBAA".
std::string InitialTestCode(bool traditionalMode);
// The table a library run and the samples use: always "BIG5" in the traditional-locale mode.
CodeTable EffectiveTable(CodeTable chosen, bool traditionalMode);

}  // namespace korvix::font
