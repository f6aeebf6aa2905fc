/*
 * Checks the two runs of FontGenerator through FakeHost, which answers the save and open dialogs
 * from fields and records every progress value, pump, message, memo line, dialog and running
 * change. CodeSource stamps each 16 x 16 glyph with the character drawn and the number of glyphs
 * drawn before it, so reading a bin back shows which character landed in which slot and in what
 * order. Each case sets LC_ALL to zh_CN.UTF-8 first, the locale the code page 936 expectations
 * rest on; cases on code page 950 or BIG5 switch to zh_TW.UTF-8 themselves. Results, bin bytes,
 * progress sequences and pump counts are compared exactly.
 */
#include "korvix/font/font_library.h"

#include "korvix/font/glyph_fakes.h"
#include "korvix/picture/picture_fixtures.h"
#include "platform/chinese/chinese.h"
#include "platform/chinese/chinese_fixtures.h"
#include "platform/files/files.h"
#include "platform/text/text.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <stdlib.h>
#include <string>
#include <vector>

namespace korvix::font {
namespace {

using Bytes = std::vector<uint8_t>;
using picture::testing::ReadBytes;
using picture::testing::TempFolder;
using picture::testing::WriteBytes;
using testing::CodeSource;

// The font window as the runs see it: answers its dialogs from fields, records what it shows.
class FakeHost : public FontHost {
public:
    void SetProgress(int position) override { progress.push_back(position); }
    // Counts pumps from 1 across the host's life and hands the count to onPump, so a case can
    // press "Close" or start a second run at an exact glyph; cases that count pumps per run reset
    // pumps first.
    void ProcessMessages() override {
        ++pumps;
        if (onPump) {
            onPump(pumps);
        }
    }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void AddMemoLine(const std::string& line) override { memo.push_back(line); }
    std::optional<std::string> AskOutputFile(const std::string& proposedName,
                                             const std::string& filter) override {
        // Proposed name and filter are joined with "|" so a case can check both and tell whether a
        // run reached the save dialog at all.
        dialogs.push_back(proposedName + "|" + filter);
        return outputName;
    }
    std::string AskTextFile() override { return textName; }
    void RunningChanged(bool running) override { runningChanges.push_back(running); }

    // nullopt plays a cancelled save dialog; an empty string is a confirmed but empty name, which
    // the run refuses with its own message.
    std::optional<std::string> outputName;
    // Empty plays an open dialog that never had a name, which ends a string font run silently.
    std::string textName;
    std::function<void(int pump)> onPump;
    std::vector<int> progress;
    int pumps = 0;
    std::vector<std::string> messages;
    std::vector<std::string> memo;
    std::vector<std::string> dialogs;
    std::vector<bool> runningChanges;
};

class FontLibrary : public ::testing::Test {
protected:
    // Every case starts in the Simplified Chinese locale, and TearDown removes it so it does not
    // reach other suites.
    void SetUp() override { setenv("LC_ALL", "zh_CN.UTF-8", 1); }
    void TearDown() override { unsetenv("LC_ALL"); }

    // The default range is read only under UniCode: AC00..D7A3 is 11172 codes, so its library is
    // 11172 x 32 = 357504 bytes.
    RunResult Generate(CodeTable table, const char* start = "AC00", const char* end = "D7A3") {
        return generator.GenerateFontLibrary(table, false, settings, start, end, source);
    }
    std::string Bin() const { return dir.File("Font_C1_16.bin"); }
    // The unit drawn into slot n and the number of glyphs drawn before it (see CodeSource).
    static std::pair<uint16_t, uint16_t> SlotMarks(const Bytes& bin, int64_t slot) {
        // With the default 16 x 16 glyph each slot is 32 bytes; CodeSource writes the unit
        // big-endian in bytes 0-1 and the draw index in bytes 2-3. Slot 1410 starts at byte 45120.
        const uint8_t* g = bin.data() + slot * 32;
        return {uint16_t(g[0] << 8 | g[1]), uint16_t(g[2] << 8 | g[3])};
    }

    TempFolder dir;
    FakeHost host;
    FontGenerator generator{host};
    GlyphSettings settings;
    CodeSource source;
};

TEST_F(FontLibrary, LibrariesHoldEveryCodeInItsSlot) {
    struct Edge {
        int64_t slot;
        uint16_t unit;  // the character drawn for the slot's code
    };
    struct Case {
        CodeTable table;
        int64_t size;
        int64_t zeroTailSlots;
        const char* message;
        std::vector<Edge> edges;
    };
    // Sizes are slots x 32: GB2312 8352 slots, BIG5 14080, GBK 32190, UniCode 11172. The zero tail
    // counts slots left blank after the last glyph.
    const Case kCases[] = {
        {CodeTable::GB2312,
         267264,
         174,
         "GB2312 Font Lib ok",
         {{0, 0x3000}, {1, 0x3001}, {1410, 0x554A}, {8177, 0x9F44}}},  // A1A1, A1A2, B0A1 啊, F7FE 齄
        {CodeTable::TraditionalGB2312, 267264, 174, "繁体GB2312 Font Lib ok", {{2453, 0x83EF}}},  // BBAA 華
        {CodeTable::BIG5,
         450560,
         0,
         "BIG5 Font Lib ok",
         {{0, 0x3000}, {62, 0xFE5A}, {63, '?'}, {64, '?'}, {3320, 0x83EF}, {14078, 0x7E9A}, {14079, '?'}}},
        {CodeTable::GBK,
         1030080,
         8124,
         "GB2312 Font Lib ok",
         {{0, 0x4E02}, {63, '?'}, {191, 0x4FA4}, {13562, 0x83EF}}},  // 8140, 817F, 8240, C841
        {CodeTable::UniCode, 357504, 0, "UniCode Font Lib ok", {{0, 0xAC00}, {11171, 0xD7A3}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(CodeTableName(c.table));
        // Each table gets its own file because a library run appends to an existing bin.
        const std::string bin = dir.File(std::string("lib") + std::to_string(int(c.table)) + ".bin");
        host.outputName = bin;
        host.messages.clear();
        source.draws = 0;
        ASSERT_EQ(Generate(c.table), RunResult::Written);
        EXPECT_EQ(host.messages, std::vector<std::string>{c.message});
        const Bytes lib = ReadBytes(bin);
        ASSERT_EQ(int64_t(lib.size()), c.size);
        // Glyphs drawn are all slots minus the tail; for GB2312 8352 - 174 = 8178.
        const int64_t glyphs = c.size / 32 - c.zeroTailSlots;
        EXPECT_EQ(source.draws, glyphs);
        for (const Edge& e : c.edges) {
            // The draw index equal to the slot shows the glyphs were drawn in slot order with no
            // slot skipped or drawn twice; '?' marks codes drawn as that character.
            EXPECT_EQ(SlotMarks(lib, e.slot), std::make_pair(e.unit, uint16_t(e.slot))) << "slot " << e.slot;
        }
        // The last drawn slot also carries its own index, so the count of drawn glyphs matches the
        // slots filled.
        EXPECT_EQ(SlotMarks(lib, glyphs - 1).second, uint16_t(glyphs - 1));
        for (int64_t i = glyphs * 32; i < c.size; ++i) {
            ASSERT_EQ(lib[size_t(i)], 0) << "tail byte " << i;
        }
        // Progress starts at 0 before any glyph and ends at 100 after the write.
        EXPECT_EQ(host.progress.front(), 0);
        EXPECT_EQ(host.progress.back(), 100);
    }
    EXPECT_EQ(host.dialogs.front(), "Font_|*.bin");
    // Five runs, each announcing its start and its end once.
    EXPECT_EQ(host.runningChanges,
              (std::vector<bool>{true, false, true, false, true, false, true, false, true, false}));
}

TEST_F(FontLibrary, TraditionalLocaleModeBuildsBig5InColour) {
    setenv("LC_ALL", "zh_TW.UTF-8", 1);
    host.outputName = Bin();
    // The pattern source draws paper only, below the colour renderer's default limit, so every
    // byte comes out 0xFF.
    testing::PatternSource plain;  // paper only: red 73, below the default limit
    // GB2312 is asked for, yet traditional mode gives a BIG5 library of 14080 x 32 bytes; the
    // empty code texts are not read outside UniCode.
    EXPECT_EQ(generator.GenerateFontLibrary(CodeTable::GB2312, true, settings, "", "", plain),
              RunResult::Written);
    EXPECT_EQ(host.messages, std::vector<std::string>{"BIG5 Font Lib ok"});
    EXPECT_EQ(ReadBytes(Bin()), Bytes(450560, 0xFF));
}

TEST_F(FontLibrary, UnicodeRanges) {
    host.outputName = Bin();
    ASSERT_EQ(Generate(CodeTable::UniCode), RunResult::Written);
    // The memo lists start, end and count of the range; the count is D7A3 - AC00 + 1.
    EXPECT_EQ(host.memo,
              (std::vector<std::string>{"Unicode start:AC00", "Unicode end:D7A3", "Unicode nmuber:11172"}));

    // One code: one glyph, appended behind the first library.
    host.memo.clear();
    // A one-code range is valid; the glyph lands in slot 11172 of the same file, behind the first
    // library.
    ASSERT_EQ(Generate(CodeTable::UniCode, "0041", "0041"), RunResult::Written);
    EXPECT_EQ(host.memo.back(), "Unicode nmuber:1");
    const Bytes lib = ReadBytes(Bin());
    ASSERT_EQ(lib.size(), 357504u + 32u);
    EXPECT_EQ(SlotMarks(lib, 11172).first, 0x0041);

    // A reversed range: its message, no glyph and no dialog.
    host.memo.clear();
    host.dialogs.clear();
    host.messages.clear();
    source.draws = 0;
    // A reversed range is refused after the memo logs both codes but before the save dialog and
    // before any glyph.
    EXPECT_EQ(Generate(CodeTable::UniCode, "D7A3", "AC00"), RunResult::Refused);
    EXPECT_EQ(host.memo, (std::vector<std::string>{"Unicode start:D7A3", "Unicode end:AC00"}));
    EXPECT_EQ(host.messages, std::vector<std::string>{"Error for start code > end code. And stop."});
    EXPECT_TRUE(host.dialogs.empty());
    EXPECT_EQ(source.draws, 0);
}

TEST_F(FontLibrary, GlyphSizesRefusedBeforeAnyGlyph) {
    struct Case {
        int width, height, rotation;
        CodeTable table;
        const char* message;  // nullptr: the run goes on
        // A range of two codes by default, so a run that goes on stays small.
        const char* end = "0042";
    };
    // Rotation 1 swaps width and height before the checks: 16 x 7 turned is 7 wide and refused, 7
    // x 16 turned is 16 wide and passes. At 1024 x 1024 a glyph is 131072 bytes, and 0041..FFFF is
    // 65471 codes, far past 4 GiB.
    const Case kCases[] = {
        {7, 16, 0, CodeTable::GB2312, "The glyph must be at least 8 pixels wide and 1 pixel high."},
        {16, 0, 0, CodeTable::GB2312, "The glyph must be at least 8 pixels wide and 1 pixel high."},
        {16, 7, 1, CodeTable::GB2312, "The glyph must be at least 8 pixels wide and 1 pixel high."},
        {1025, 16, 0, CodeTable::UniCode, "The glyph must be at most 1024 pixels wide and high."},
        {16, 1025, 1, CodeTable::UniCode, "The glyph must be at most 1024 pixels wide and high."},
        {1024, 1024, 0, CodeTable::UniCode, "The font library would be larger than 4 GB.", "FFFF"},
        {7, 16, 1, CodeTable::UniCode, nullptr},  // 16 wide and 7 high once turned
    };
    for (const Case& c : kCases) {
        settings.fontWidth = c.width;
        settings.fontHeight = c.height;
        settings.rotationIndex = c.rotation;
        host.messages.clear();
        host.dialogs.clear();
        host.outputName = dir.File("sizes.bin");
        source.draws = 0;
        const RunResult r = Generate(c.table, "0041", c.end);
        if (c.message == nullptr) {
            EXPECT_EQ(r, RunResult::Written);
            // Two codes of a turned 16 x 7 glyph, 16 x 7 / 8 = 14 bytes each.
            EXPECT_EQ(ReadBytes(dir.File("sizes.bin")).size(), 2u * 14u);
            continue;
        }
        EXPECT_EQ(r, RunResult::Refused) << c.width << "x" << c.height;
        EXPECT_EQ(host.messages, std::vector<std::string>{c.message});
        EXPECT_EQ(source.draws, 0);
        EXPECT_TRUE(host.dialogs.empty());
    }
}

// A mapping whose configuration or dictionaries are missing, or whose dictionary cannot be read,
// is refused before any glyph; nothing throws.
TEST_F(FontLibrary, MissingCharacterMappingRefusedBeforeAnyGlyph) {
    using platform::ChineseMapping;
    struct Case {
        CodeTable table;
        ChineseMapping mapping;
        const char* config;
        std::string refusedConfig;
        std::string message;
    };
    // Writes a mapping configuration into the temporary folder that the mapping cannot load; both
    // must exist before the cases run.
    const std::string damagedT2s =
        platform::testing::WriteDamagedMappingConfig(dir.Path(), ChineseMapping::ToSimplified);
    const std::string damagedS2t =
        platform::testing::WriteDamagedMappingConfig(dir.Path(), ChineseMapping::ToTraditional);
    ASSERT_FALSE(damagedT2s.empty());
    ASSERT_FALSE(damagedS2t.empty());
    const Case kCases[] = {
        {CodeTable::GB2312, ChineseMapping::ToSimplified, "t2s.json", "/nonexistent/t2s.json",
         "The character mapping of GB2312 cannot be loaded: OpenCC's /nonexistent/t2s.json or its "
         "dictionaries are missing."},
        {CodeTable::TraditionalGB2312, ChineseMapping::ToTraditional, "s2t.json", "/nonexistent/s2t.json",
         "The character mapping of 繁体GB2312 cannot be loaded: OpenCC's /nonexistent/s2t.json or its "
         "dictionaries are missing."},
        {CodeTable::GB2312, ChineseMapping::ToSimplified, "t2s.json", damagedT2s,
         "The character mapping of GB2312 cannot be loaded: OpenCC's " + damagedT2s +
             " or its dictionaries are missing."},
        {CodeTable::TraditionalGB2312, ChineseMapping::ToTraditional, "s2t.json", damagedS2t,
         "The character mapping of 繁体GB2312 cannot be loaded: OpenCC's " + damagedS2t +
             " or its dictionaries are missing."},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.refusedConfig);
        host.messages.clear();
        host.dialogs.clear();
        // A bin of its own: the library bin appends.
        const std::string bin = dir.File("refused" + std::to_string(&c - kCases) + ".bin");
        host.outputName = bin;
        source.draws = 0;
        // Points the mapping at a configuration that cannot be loaded, for this case only.
        platform::SetChineseMappingConfig(c.mapping, c.refusedConfig);
        RunResult refused = RunResult::Written;
        EXPECT_NO_THROW(refused = Generate(c.table));
        // The other tables draw no mapped characters and still run.
        EXPECT_EQ(Generate(CodeTable::UniCode, "0041", "0041"), RunResult::Written);
        // The good configuration is put back before any assertion, since a failing ASSERT below
        // would leave the case early and break the mapping for the cases after it.
        platform::SetChineseMappingConfig(c.mapping, c.config);
        EXPECT_EQ(refused, RunResult::Refused);
        ASSERT_FALSE(host.messages.empty());
        EXPECT_EQ(host.messages.front(), c.message);
        // The refused run opened no dialog, so the single dialog is the UniCode run's.
        EXPECT_EQ(host.dialogs.size(), 1u);  // the UniCode run's only
        EXPECT_EQ(source.draws, 1);
        // The refused run wrote nothing: the file holds the one 32-byte UniCode glyph alone.
        EXPECT_EQ(ReadBytes(bin).size(), 32u);  // the UniCode glyph alone
    }
}

TEST_F(FontLibrary, CloseEndsTheRunAtTheNextGlyph) {
    host.outputName = Bin();
    // "Close" while the fifth glyph's messages are processed; a second "Make Bin" then is refused.
    RunResult second = RunResult::Written;
    // During pump 5 the run is still marked running, so the second Generate returns Busy without
    // touching anything; Abort then sets the flag.
    host.onPump = [&](int pump) {
        if (pump == 5) {
            second = Generate(CodeTable::GBK);
            generator.Abort();
        }
    };
    EXPECT_EQ(Generate(CodeTable::GB2312), RunResult::Aborted);
    EXPECT_EQ(second, RunResult::Busy);
    // Glyph 6 is drawn before the flag is checked, so the run ends with six draws and neither a
    // dialog nor a file.
    EXPECT_EQ(source.draws, 6);
    EXPECT_TRUE(host.dialogs.empty());
    EXPECT_TRUE(host.messages.empty());
    EXPECT_FALSE(platform::PathExists(Bin()));
    EXPECT_FALSE(generator.Running());

    // The next run clears the flag and runs normally.
    host.onPump = nullptr;
    // A new run resets the abort flag at its start; with no earlier file the bin holds exactly one
    // GB2312 library.
    EXPECT_EQ(Generate(CodeTable::GB2312), RunResult::Written);
    EXPECT_EQ(ReadBytes(Bin()).size(), 267264u);
}

TEST_F(FontLibrary, ProgressIsTheStoredShareOf98) {
    // An 8 x 1 glyph is one byte, so bytes stored equal glyphs drawn.
    settings.fontWidth = 8;
    settings.fontHeight = 1;
    host.outputName = Bin();
    // Three one-byte glyphs: 1 x 98 div 3, 2 x 98 div 3; the glyph that fills the buffer moves
    // straight on to the write, which ends at 100.
    ASSERT_EQ(Generate(CodeTable::UniCode, "0041", "0043"), RunResult::Written);
    // Two values come from glyphs 1 and 2, between the 0 at the start and the 100 of the write;
    // the third glyph fills the buffer and reports nothing.
    EXPECT_EQ(host.progress, (std::vector<int>{0, 32, 65, 100}));
    EXPECT_EQ(host.pumps, 3);
    // GB2312 keeps its zero tail: its last glyph stores 8178 of 8352 bytes, 95 percent.
    host.progress.clear();
    ASSERT_EQ(Generate(CodeTable::GB2312), RunResult::Written);
    // The 0, then one value after each of the 8178 glyphs, since even the last leaves the zero
    // tail unfilled, then the final 100.
    ASSERT_EQ(host.progress.size(), 8180u);
    EXPECT_EQ(host.progress[4176], 49);  // 4176 x 98 div 8352
    // 8178 x 98 div 8352 = 95, the integer part of 95.96.
    EXPECT_EQ(host.progress[8178], 95);
}

TEST_F(FontLibrary, FailedWritesShowNoSuccess) {
    settings.fontWidth = 8;
    settings.fontHeight = 1;
    struct Case {
        std::optional<std::string> name;
        RunResult result;
        std::vector<std::string> messages;
    };
    // A cancel ends the run with no message; an empty name and a file in a folder that does not
    // exist each end with their own message and no success.
    const Case kCases[] = {
        {std::nullopt, RunResult::NotWritten, {}},
        {std::string(), RunResult::NotWritten, {"Error file's name"}},
        {dir.File("missing/Font_"), RunResult::NotWritten, {"open Creat file error!\n"}},
        {dir.File("Font_D2_24"), RunResult::Written, {"UniCode Font Lib ok"}},
    };
    for (const Case& c : kCases) {
        host.outputName = c.name;
        host.messages.clear();
        EXPECT_EQ(Generate(CodeTable::UniCode, "0041", "0043"), c.result);
        EXPECT_EQ(host.messages, c.messages);
    }
    // A name given without extension is written with ".bin" added, three one-byte glyphs.
    EXPECT_EQ(ReadBytes(dir.File("Font_D2_24.bin")).size(), 3u);
}

class StringFont : public FontLibrary {
protected:
    // The string font of a text file holding these bytes (code page 936).
    Bytes Make(const std::string& fileBytes) {
        // The text file's name has no extension; the run reads it anyway.
        WriteBytes(dir.File("text"), Bytes(fileBytes.begin(), fileBytes.end()));
        host.textName = dir.File("text");  // read although its name has no "."
        host.outputName = dir.File("Font_S.bin");
        // The old output is removed so a run that writes nothing reads back as empty bytes.
        platform::DeletePath(dir.File("Font_S.bin"));
        result = generator.MakeStringFontBin(settings, source);
        return ReadBytes(dir.File("Font_S.bin"));
    }
    static Bytes Header(uint8_t countHigh, uint8_t countLow, uint8_t w, uint8_t h) {
        // The magic, the character count high byte then low byte, glyph width, glyph height: 12
        // bytes.
        return {'N', '5', '9', 'x', 'F', 'o', 'n', 't', countHigh, countLow, w, h};
    }
    // A 16 x 16 glyph of CodeSource: the unit, the glyph's index, then zero bytes.
    static Bytes Glyph(uint16_t unit, uint16_t index) {
        Bytes g(32, 0);
        g[0] = uint8_t(unit >> 8);
        g[1] = uint8_t(unit);
        g[2] = uint8_t(index >> 8);
        g[3] = uint8_t(index);
        return g;
    }
    static Bytes Join(std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes& p : parts) {
            all.insert(all.end(), p.begin(), p.end());
        }
        return all;
    }

    // Busy is a value no case here expects, so a result left over from a run that never set it
    // shows up as a mismatch.
    RunResult result = RunResult::Busy;
};

TEST_F(StringFont, HeaderCodesAndGlyphs) {
    struct Case {
        const char* name;
        std::string file;
        Bytes expected;
    };
    // Glyph indexes follow the text's characters in order. Line breaks, CR LF or LF, add no
    // character, and the run stops at the first NUL byte.
    const Case kCases[] = {
        {"测试", "\xB2\xE2\xCA\xD4",
         Join({Header(0, 2, 16, 16), {0xB2, 0xE2, 0xCA, 0xD4}, Glyph(0x6D4B, 0), Glyph(0x8BD5, 1)})},
        {"A", "A", Join({Header(0, 1, 16, 16), {0x00, 0x41}, Glyph('A', 0)})},
        {"empty", "", Header(0, 0, 16, 16)},
        {"two lines", "A\r\nB\nC\r\n",
         Join({Header(0, 3, 16, 16), {0, 'A', 0, 'B', 0, 'C'}, Glyph('A', 0), Glyph('B', 1), Glyph('C', 2)})},
        // 0x80 is the single-byte euro sign of code page 936: it never takes the next letter.
        {"0x80",
         "A\x80"
         "B",
         Join({Header(0, 3, 16, 16),
               {0, 'A', 0, 0x80, 0, 'B'},
               Glyph('A', 0),
               Glyph(0x20AC, 1),
               Glyph('B', 2)})},
        // 0xFF, and a lead byte before a digit or a line feed, are each one "?": the next byte stays.
        {"lone lead bytes",
         "\xFF" "A\x81" "5\xB2\nB",
         Join({Header(0, 6, 16, 16),
               {0, '?', 0, 'A', 0, '?', 0, '5', 0, '?', 0, 'B'},
               Glyph('?', 0),
               Glyph('A', 1),
               Glyph('?', 2),
               Glyph('5', 3),
               Glyph('?', 4),
               Glyph('B', 5)})},
        {"up to NUL", std::string("A\0B", 3), Join({Header(0, 1, 16, 16), {0x00, 0x41}, Glyph('A', 0)})},
    };
    for (const Case& c : kCases) {
        source.draws = 0;
        host.messages.clear();
        EXPECT_EQ(Make(c.file), c.expected) << c.name;
        EXPECT_EQ(result, RunResult::Written) << c.name;
        EXPECT_EQ(host.messages, std::vector<std::string>{"String Font bin ok"}) << c.name;
    }
    // The last file read held "A", a NUL and "B"; the text kept is only what precedes the NUL.
    EXPECT_EQ(generator.StringText(), u"A");
}

TEST_F(StringFont, CodesOfRandomTextsFollowTheLineBytes) {
    // The module's rule on a line's ANSI bytes: a lead byte of the code page (0x81-0xFE) with the
    // byte after it is one code, any other byte is (0x00, byte); line breaks give no code.
    auto modelCodes = [](std::u16string_view text, int codePage) {
        Bytes codes;
        size_t start = 0;
        // Uses <= so a line after a trailing break is still visited; it is empty and adds no code.
        while (start <= text.size()) {
            const size_t stop = std::min(text.find_first_of(u"\r\n", start), text.size());
            const std::string line = platform::Utf16ToCodePage(text.substr(start, stop - start), codePage);
            for (size_t i = 0; i < line.size(); ++i) {
                const uint8_t b = uint8_t(line[i]);
                // A lead byte counts only when another byte of the same line follows it; a lead
                // byte that ends its line becomes (0x00, byte).
                const bool lead = b >= 0x81 && b <= 0xFE && i + 1 < line.size();
                codes.push_back(lead ? b : 0x00);
                codes.push_back(lead ? uint8_t(line[++i]) : b);
            }
            // CR LF is skipped as one break, a lone CR or LF as one.
            start = stop + (text.substr(stop, 2) == u"\r\n" ? 2 : 1);
        }
        return codes;
    };
    const char16_t kPool[] = {u'A',   u'z',   u' ',   u'~',   u'\r',  u'\n',  0x20AC, 0x0080, 0x00E9,
                              0x3000, 0x534E, 0x83EF, 0x6D4B, 0x4E02, 0xAC00, 0xE000, 0xFFFD, 0x00A0};
    // A fixed seed makes the 300 texts of each locale the same on every run.
    std::mt19937 random(20261216);
    settings.fontWidth = 8;
    settings.fontHeight = 1;
    testing::PatternSource blank;
    for (const char* locale : {"zh_CN.UTF-8", "zh_TW.UTF-8"}) {
        setenv("LC_ALL", locale, 1);
        for (int round = 0; round < 300; ++round) {
            std::u16string text(random() % 24, u' ');
            for (char16_t& c : text) {
                c = kPool[random() % std::size(kPool)];
            }
            Bytes bin;
            // An empty RunControl: no progress sink, no pump and no abort flag, so the build runs
            // straight through.
            ASSERT_EQ(BuildStringFont(text, settings, blank, RunControl{}, bin), BuildResult::Built);
            const size_t count = StringFontCharacters(text).size();
            // Header 12 bytes, then per character a 2-byte code and a 1-byte glyph for 8 x 1.
            ASSERT_EQ(bin.size(), 12 + 3 * count);
            const Bytes codes(bin.begin() + 12, bin.begin() + 12 + 2 * count);
            // Both locales are checked against whichever ANSI code page the locale gives.
            ASSERT_EQ(codes, modelCodes(text, platform::AnsiCodePage())) << locale << " round " << round;
        }
    }
}

TEST_F(StringFont, CodePage950WritesItsUserDefinedAreasAndDoubledBoxCharacters) {
    // A text file read in code page 950: FA40 and 8140 are U+E000 and U+EEB8; A2A4 reads as U+2550,
    // which code page 950 writes as F9F9.
    setenv("LC_ALL", "zh_TW.UTF-8", 1);
    EXPECT_EQ(Make("\xFA\x40\x81\x40\xA2\xA4"),
              Join({Header(0, 3, 16, 16), {0xFA, 0x40, 0x81, 0x40, 0xF9, 0xF9}, Glyph(0xE000, 0),
                    Glyph(0xEEB8, 1), Glyph(0x2550, 2)}));
    // The whole bin is compared above; three characters, three glyphs in file order.
    EXPECT_EQ(result, RunResult::Written);
}

TEST_F(StringFont, RefusedAndUnreadText) {
    // The module reads a 16-bit count and one byte per glyph side.
    settings.fontWidth = 256;
    EXPECT_TRUE(Make("A").empty());
    EXPECT_EQ(result, RunResult::Refused);
    EXPECT_EQ(host.messages.back(),
              "The string font holds at most 65535 characters of at most 255 x 255 pixels.");
    settings.fontWidth = 8;
    settings.fontHeight = 1;
    // 65536 characters exceed the 16-bit count and are refused.
    EXPECT_TRUE(Make(std::string(65536, 'a')).empty());
    EXPECT_EQ(result, RunResult::Refused);
    // The trailing CR LF is not a character, so 65535 stays within the count: 12 + 65535 x 3 =
    // 196617 bytes.
    EXPECT_EQ(Make(std::string(65535, 'a') + "\r\n").size(), 12u + 65535u * 3u);
    EXPECT_EQ(result, RunResult::Written);

    // No name: the run ends silently; an unreadable file: its message.
    host.messages.clear();
    host.textName.clear();
    // An empty name ends the run as NoText with no message; a name that cannot be read shows its
    // message.
    EXPECT_EQ(generator.MakeStringFontBin(settings, source), RunResult::NoText);
    EXPECT_TRUE(host.messages.empty());
    host.textName = dir.File("missing.txt");
    EXPECT_EQ(generator.MakeStringFontBin(settings, source), RunResult::NoText);
    EXPECT_EQ(host.messages, std::vector<std::string>{"Fail to Open the file"});
    host.textName = dir.Path();
    // A folder cannot be read as a text file, so loading returns -1.
    EXPECT_EQ(generator.LoadStringText(), -1);
}

TEST_F(StringFont, CloseEndsTheRunAtTheNextGlyph) {
    host.onPump = [&](int pump) {
        // Pump 1 comes after the line of codes, pump 2 after the first glyph.
        if (pump == 2) {  // after the line of codes and the first glyph
            generator.Abort();
        }
    };
    EXPECT_TRUE(Make("abc").empty());
    EXPECT_EQ(result, RunResult::Aborted);
    // The second glyph is drawn before the flag is seen, so the run stops with two draws and
    // writes nothing.
    EXPECT_EQ(source.draws, 2);
    EXPECT_TRUE(host.dialogs.empty());
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(StringFont, CloseInTheLastPumpOfARunWritesNothing) {
    // The messages processed after the last glyph but one (or, with a zero tail, after the last
    // glyph) are the run's last chance to see "Close": the run must still end unwritten.
    struct Case {
        const char* name;
        std::function<RunResult()> run;
        int lastPump;
    };
    const Case kCases[] = {
        {"GB2312, after the last code", [&] { return Generate(CodeTable::GB2312); }, 8178},
        {"UniCode of two codes", [&] { return Generate(CodeTable::UniCode, "0041", "0042"); }, 1},
        {"string font of two characters",
         [&] {
             Make("ab");
             return result;
         },
         2},
    };
    for (const Case& c : kCases) {
        host.outputName = Bin();
        // Pumps restart at 0 so lastPump counts within this case's run.
        host.pumps = 0;
        host.dialogs.clear();
        host.onPump = [&](int pump) {
            if (pump == c.lastPump) {
                generator.Abort();
            }
        };
        EXPECT_EQ(c.run(), RunResult::Aborted) << c.name;
        // No pump after the one that pressed "Close": the run saw the flag and ended before the
        // write.
        EXPECT_EQ(host.pumps, c.lastPump) << c.name;
        EXPECT_TRUE(host.dialogs.empty()) << c.name;
        EXPECT_TRUE(host.messages.empty()) << c.name;
        EXPECT_FALSE(generator.Running()) << c.name;
    }
    // Neither the library bin nor the string font bin was created by any of the three runs.
    EXPECT_FALSE(platform::PathExists(Bin()));
    EXPECT_FALSE(platform::PathExists(dir.File("Font_S.bin")));
}

}  // namespace
}  // namespace korvix::font
