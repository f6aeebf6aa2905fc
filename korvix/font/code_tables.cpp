/*
 * Lays out each code table's codes in library slots and turns a code into the text to draw.
 * CodeCount, SlotCount and CodeInSlot share the lead/trail arithmetic: a slot index divided by the
 * table's trail count gives the lead offset, and the remainder gives the trail offset.
 * CharacterForCode first resolves the table through EffectiveTable, so in the traditional-locale
 * mode every request takes the BIG5 branch. It then decodes the two code bytes in a code page and,
 * for the GB2312 tables, maps the result to simplified or traditional characters.
 * TestCodeCharacter and SampleCharacter only pick the table or the code before calling it.
 */
#include "korvix/font/code_tables.h"

#include "platform/chinese/chinese.h"
#include "platform/text/text.h"

namespace korvix::font {

namespace {

// SlotCount returns these instead of the code counts, so a GB2312 library ends in 8352 - 8178 =
// 174 empty slots and a GBK one in 32190 - 24066 = 8124.
constexpr int64_t kGb2312Slots = 8352;
constexpr int64_t kGbkSlots = 32190;
// Trails per lead: the divisor and modulus that split a slot in CodeInSlot, and the row width in
// CodeCount.
constexpr int kGb2312Trails = 94;  // 0xA1-0xFE
// 64 + 96 = 160: the two trail runs are numbered without a gap, offsets 0-63 for 0x40-0x7F and
// 64-159 for 0xA0-0xFF.
constexpr int kBig5Trails = 160;   // 0x40-0x7F, 0xA0-0xFF
constexpr int kGbkTrails = 191;    // 0x40-0xFE

constexpr uint16_t kSampleGb2312 = 0xBBAA;   // 华
constexpr uint16_t kSampleBig5 = 0xB5D8;     // 華
constexpr uint16_t kSampleUnicode = 0xAC00;  // 가

// High byte first; a code below 0x100 still yields two bytes, the first one 0x00.
std::string CodeBytes(uint16_t code) { return {char(code >> 8), char(code & 0xFF)}; }

// The result follows whatever code page the platform reports at call time, so the same bytes can
// decode differently under another locale.
std::u16string FromAnsi(std::string_view bytes) {
    return platform::CodePageToUtf16(bytes, platform::AnsiCodePage());
}

}  // namespace

// Casting only in range keeps the indexing in CodeTableName within the five names.
CodeTable CodeTableFromIndex(int itemIndex) {
    return itemIndex >= 0 && itemIndex < kCodeTableCount ? CodeTable(itemIndex) : CodeTable::GB2312;
}

// Indexes the name array directly, so the table must be one of the five enumerators, as
// CodeTableFromIndex ensures.
const char* CodeTableName(CodeTable table) { return kCodeTableNames[int(table)]; }

// Leads times trails: BIG5 has 88 leads x 160 = 14080 codes, GBK 126 x 191 = 24066, GB2312 87 x 94
// = 8178.
int64_t CodeCount(CodeTable table, UnicodeRange range) {
    switch (table) {
        case CodeTable::BIG5:
            return int64_t(0xF8 - 0xA1 + 1) * kBig5Trails;
        case CodeTable::GBK:
            return int64_t(0xFE - 0x81 + 1) * kGbkTrails;
        case CodeTable::UniCode:
            // Inclusive count: 0xAC00 to 0xD7A3 gives 11172; a reversed range gives 0 instead of a
            // negative count.
            return range.end < range.start ? 0 : int64_t(range.end) - range.start + 1;
        case CodeTable::GB2312:
        case CodeTable::TraditionalGB2312:
            break;
    }
    return int64_t(0xF7 - 0xA1 + 1) * kGb2312Trails;
}

// Only the GB2312 tables and GBK have fixed slot counts; BIG5 and UniCode fall back to CodeCount.
int64_t SlotCount(CodeTable table, UnicodeRange range) {
    switch (table) {
        case CodeTable::GB2312:
        case CodeTable::TraditionalGB2312:
            return kGb2312Slots;
        case CodeTable::GBK:
            return kGbkSlots;
        case CodeTable::BIG5:
        case CodeTable::UniCode:
            break;
    }
    return CodeCount(table, range);
}

// The arithmetic does not stop at the table's last lead, so the caller keeps slot below CodeCount.
uint16_t CodeInSlot(CodeTable table, UnicodeRange range, int64_t slot) {
    auto code = [](int64_t lead, int64_t trail) { return uint16_t(lead << 8 | trail); };
    switch (table) {
        case CodeTable::BIG5: {
            const int64_t trail = slot % kBig5Trails;
            // Example: slot 64 gives trail offset 64, so 0xA0 and code 0xA1A0, skipping 0x80-0x9F;
            // slot 160 starts lead 0xA2 at trail 0x40.
            return code(0xA1 + slot / kBig5Trails, trail < 64 ? 0x40 + trail : 0xA0 + (trail - 64));
        }
        case CodeTable::GBK:
            // Slot 191 moves to the next lead: 0x82 with trail 0x40, so 0x8240; trail 0x7F lies
            // inside the run.
            return code(0x81 + slot / kGbkTrails, 0x40 + slot % kGbkTrails);
        case CodeTable::UniCode:
            // The slot is an offset from range.start.
            return uint16_t(range.start + slot);
        case CodeTable::GB2312:
        case CodeTable::TraditionalGB2312:
            break;
    }
    // Example: slot 1410 = 15 x 94 + 0, so lead 0xA1 + 15 = 0xB0 and trail 0xA1, code 0xB0A1.
    return code(0xA1 + slot / kGb2312Trails, 0xA1 + slot % kGb2312Trails);
}

bool IsTraditionalLocale() { return platform::SystemDefaultLcid() == 1028; }

std::u16string Big5ThroughGbk(std::string_view bytes) {
    if (bytes.empty()) {
        return {};
    }
    std::string gbk = platform::Utf16ToCodePage(platform::CodePageToUtf16(bytes, 950), 936);
    // Keeps at most the first two bytes, so a pair that decodes to several characters draws at
    // most one double-byte character or two single-byte ones.
    if (gbk.size() > 2) {
        gbk.resize(2);
    }
    return FromAnsi(gbk);
}

// The table is resolved first, so in the traditional-locale mode the chosen table never matters.
GlyphText CharacterForCode(CodeTable table, bool traditionalMode, uint16_t code) {
    const std::string bytes = CodeBytes(code);
    switch (EffectiveTable(table, traditionalMode)) {
        case CodeTable::GB2312:
            // The bytes are decoded in the ANSI code page before mapping, so any GBK code under
            // this table draws too, mapped to simplified.
            return {RenderKind::Gray, platform::MapToSimplified(FromAnsi(bytes))};
        case CodeTable::TraditionalGB2312:
            return {RenderKind::Gray, platform::MapToTraditional(FromAnsi(bytes))};
        case CodeTable::BIG5:
            // Reached both when the mode forces BIG5 and when BIG5 is chosen outside it; only the
            // first case reads the bytes directly for the colour renderer.
            if (traditionalMode) {
                return {RenderKind::Coloured, FromAnsi(bytes)};
            }
            return {RenderKind::Gray, Big5ThroughGbk(bytes)};
        case CodeTable::GBK:
            return {RenderKind::Gray, FromAnsi(bytes)};
        case CodeTable::UniCode:
            break;
    }
    // Code 0 gives an empty string rather than a one-element string holding NUL.
    return {RenderKind::Gray, code == 0 ? std::u16string() : std::u16string(1, char16_t(code))};
}

GlyphText TestCodeCharacter(CodeTable table, bool traditionalMode, uint16_t code) {
    // In the traditional-locale mode the table is left alone, because EffectiveTable replaces it
    // with BIG5 anyway.
    if (!traditionalMode && table == CodeTable::UniCode) {
        table = CodeTable::GB2312;
    }
    return CharacterForCode(table, traditionalMode, code);
}

GlyphText SampleCharacter(CodeTable table, bool traditionalMode) {
    // Picks the sample code by the effective table but passes the chosen table on;
    // CharacterForCode resolves it again, so in the mode every table draws 0xB5D8 through BIG5.
    switch (EffectiveTable(table, traditionalMode)) {
        case CodeTable::TraditionalGB2312:
        case CodeTable::GB2312:
        case CodeTable::GBK:
            return CharacterForCode(table, traditionalMode, kSampleGb2312);
        case CodeTable::BIG5:
            return CharacterForCode(table, traditionalMode, kSampleBig5);
        case CodeTable::UniCode:
            break;
    }
    return CharacterForCode(table, traditionalMode, kSampleUnicode);
}

std::string InitialTestCode(bool traditionalMode) { return traditionalMode ? "B5D8" : "BBAA"; }

CodeTable EffectiveTable(CodeTable chosen, bool traditionalMode) {
    return traditionalMode ? CodeTable::BIG5 : chosen;
}

}  // namespace korvix::font
