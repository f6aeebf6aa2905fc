/*
 * Exercises the cursor bin conversions and the file writer. PackCursorBin's bit layout is checked
 * byte by byte and through CursorBinText's column offsets, and a random pattern is round-tripped
 * through text and back. ReadCursorText is run on edge cases of its x-scanning. WriteCursorBin is
 * tested against a longer old file, paths it cannot open, and a size limit that cuts the write
 * short. The file tests share a fixture whose temporary folder and all-0x55 bin are rebuilt for
 * each test.
 */
#include "korvix/cursor/cursor_bin.h"

#include "korvix/flashimage/placement_fixture.h"
#include "platform/files/files.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace korvix::cursor {
namespace {

namespace fs = std::filesystem;

// Ends every line with LF, one of the two line ends at which ReadCursorText stops a pair.
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

TEST(CursorBinTest, ClearedPatternIs256BytesOfAAAndSixteenLines) {
    const CursorBin bin = PackCursorBin(Pattern());
    for (size_t i = 0; i < bin.size(); ++i) {
        // 0xAA is 0b10101010, so every cell of a default Pattern packs as the two bits 10.
        ASSERT_EQ(bin[i], 0xAA) << i;
    }
    std::string item16;
    for (int i = 0; i < 16; ++i) {
        item16 += "0xAA,";
    }
    const std::vector<std::string> lines = CursorBinText(bin);
    ASSERT_EQ(lines.size(), 16u);
    for (const std::string& line : lines) {
        EXPECT_EQ(line.size(), 80u);
        EXPECT_EQ(line, item16);
    }
}

TEST(CursorBinTest, CellsPackLeftmostIntoTheHighBits) {
    Pattern pattern;
    // Row 0 from the left: codes 0, 1, 2, 3 give 0b00011011.
    for (int x = 0; x < 4; ++x) {
        pattern.Set(x, 0, static_cast<uint8_t>(x));
    }
    // Cell (5, 3) lies in byte 8 * 3 + 1 at bits 5-4: 0b10'11'10'10.
    pattern.Set(5, 3, kCode3);
    // The last cell (31, 31): byte 255, bits 1-0: 0b10'10'10'00.
    pattern.Set(31, 31, kCode0);
    const CursorBin bin = PackCursorBin(pattern);
    EXPECT_EQ(bin[0], 0x1B);
    EXPECT_EQ(bin[25], 0xBA);
    EXPECT_EQ(bin[255], 0xA8);
    const std::vector<std::string> lines = CursorBinText(bin);
    EXPECT_EQ(lines[0].substr(0, 10), "0x1B,0xAA,");
    EXPECT_EQ(lines[1].substr(45, 5), "0xBA,");
    EXPECT_EQ(lines[15].substr(75), "0xA8,");
    EXPECT_EQ(UnpackCursorBin(bin), pattern);
}

TEST(CursorBinTest, ExportedTextImportsBackCellForCell) {
    // The fixed seed makes the pattern the same on every run.
    std::mt19937 random(13);
    Pattern pattern;
    for (int y = 0; y < kCells; ++y) {
        for (int x = 0; x < kCells; ++x) {
            pattern.Set(x, y, static_cast<uint8_t>(random() & 3));
        }
    }
    const CursorBin bin = PackCursorBin(pattern);
    EXPECT_EQ(ReadCursorText(Joined(CursorBinText(bin))), bin);
    EXPECT_EQ(UnpackCursorBin(ReadCursorText(Joined(CursorBinText(bin)))), pattern);
}

TEST(CursorBinTest, ImportScansXPairsLineByLine) {
    std::string manyPairs;
    for (int i = 0; i < 300; ++i) {
        // Pair i holds i mod 256, so pairs 256 to 299 repeat 0x00 to 0x2B and must be dropped by
        // the 256-byte cap.
        manyPairs += "0x" + std::string(1, "0123456789ABCDEF"[(i / 16) % 16]) + "0123456789ABCDEF"[i % 16] + ",";
    }
    std::vector<uint8_t> first256;
    for (int i = 0; i < 256; ++i) {
        first256.push_back(static_cast<uint8_t>(i));
    }
    struct Case {
        const char* name;
        std::string text;
        std::vector<uint8_t> leading;  // every later byte is 0
    };
    // In "a line ending in x", the LF gives the x no digits, so it yields 0x00 and the scan
    // resumes at the next line's 0x34. In "max 0x12", the x of "max" reads " 0" as 0x00. The
    // literal "x\xB5" "1" is split so that the hex escape does not swallow the 1.
    const std::vector<Case> cases = {
        {"upper-case X, lower-case digit", "X1b", {0x1B}},
        {"a letter that is no digit", "xZ1", {0x01}},
        {"a comma as the second character", "x1,", {0x10}},
        {"an empty memo", "", {}},
        {"ten pairs", "0x01,0x02,0x03,0x04,0x05,0x06,0x07,0x08,0x09,0x0A,", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"more than 256 pairs", manyPairs, first256},
        {"a line ending in x", "0x12,x\n0x34,", {0x12, 0x00, 0x34}},
        {"a line ending in x and one character", "0x12,x5\r\n0x34,", {0x12, 0x50, 0x34}},
        {"a line ending in x before CR", "x\rx7", {0x00, 0x70}},
        {"an x inside a word", "max 0x12", {0x00, 0x12}},
        {"an x inside a pair is no start", "xx12", {0x01}},
        {"bytes of other code pages count 0", "x\xB5\xD8x\xB5" "1", {0x00, 0x01}},
    };
    for (const Case& c : cases) {
        CursorBin expected{};
        std::copy(c.leading.begin(), c.leading.end(), expected.begin());
        EXPECT_EQ(ReadCursorText(c.text), expected) << c.name;
    }
}

TEST(CursorBinTest, UnsuppliedBytesPaintCode0) {
    // Only byte 0 is supplied, so row 0's first four cells take its bits and every other byte
    // stays 0.
    const Pattern pattern = UnpackCursorBin(ReadCursorText("0xFF,"));
    for (int y = 0; y < kCells; ++y) {
        for (int x = 0; x < kCells; ++x) {
            ASSERT_EQ(pattern.At(x, y), y == 0 && x < 4 ? kCode3 : kCode0) << x << ", " << y;
        }
    }
}

class CursorBinFileTest : public ::testing::Test {
protected:
    std::vector<uint8_t> Read(const std::string& path) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(platform::ReadWholeFile(path, bytes));
        return bytes;
    }

    flashimage::testing::TempFolder dir_;
    CursorBin bin_ = PackCursorBin(Pattern(kCode1));  // 256 x 0x55
};

TEST_F(CursorBinFileTest, WritesExactly256BytesAlsoOverALongerFile) {
    const std::string path = dir_.Path() + "Cursor-a.bin";
    // The file starts with 1000 old bytes, so a writer that did not truncate would leave 744 of
    // them behind.
    dir_.Write("Cursor-a.bin", std::string(1000, 'x'));
    const CursorWriteResult result = WriteCursorBin(path, bin_);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.message, "OK");
    EXPECT_EQ(Read(path), std::vector<uint8_t>(256, 0x55));
}

TEST_F(CursorBinFileTest, OpenFailuresShowCantOpenAndLeaveFilesAlone) {
    const std::string missingFolder = dir_.Path() + "no/Cursor-a.bin";
    CursorWriteResult result = WriteCursorBin(missingFolder, bin_);
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.message, "Can't open " + missingFolder);
    // The failed open must not create the file either.
    EXPECT_FALSE(fs::exists(missingFolder));

    // A file another of our tools holds open keeps its content.
    const std::string held = dir_.Path() + "Cursor-held.bin";
    dir_.Write("Cursor-held.bin", "old");
    platform::File holder;
    // This second handle stays open through the call. WriteCursorBin must report the open as
    // failed and leave "old" in place.
    ASSERT_TRUE(holder.Open(held, platform::OpenMode::ReadWriteCreate));
    result = WriteCursorBin(held, bin_);
    EXPECT_EQ(result.message, "Can't open " + held);
    EXPECT_EQ(Read(held), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

TEST_F(CursorBinFileTest, AWriteThatCannotCompleteIsNoSuccess) {
    // A file-size limit below 256 bytes makes the write stop part-way, as a full disk does.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Exceeding RLIMIT_FSIZE sends SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const CursorWriteResult result = WriteCursorBin(dir_.Path() + "Cursor-full.bin", bin_);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(result.code, 3);
    // Code 3 comes from WriteAll failing, not from the open, which succeeds under the limit.
    EXPECT_EQ(result.message, "The file might not be accessibl.");
}

}  // namespace
}  // namespace korvix::cursor
