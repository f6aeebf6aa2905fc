/*
 * Checks the head layout byte by byte: buffer sizes and 0xFF fill after Reset, big-endian stores
 * and their bounds, picture record offsets in both regions, and the exact bytes of picture, build
 * stamp, font, sound and cursor entries. Slice and AllFF read ranges straight from Bytes(), so
 * each test can also confirm that bytes next to a written field stay 0xFF.
 */
#include "korvix/flashimage/image_head.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace korvix::flashimage {
namespace {

// Copies length bytes from offset. Callers must keep offset + length within Size(), since nothing
// here checks the range.
std::vector<uint8_t> Slice(const ImageHead& head, size_t offset, size_t length) {
    const auto bytes = head.Bytes();
    return {bytes.begin() + static_cast<std::ptrdiff_t>(offset),
            bytes.begin() + static_cast<std::ptrdiff_t>(offset + length)};
}

// Checks the half-open range from `from` up to but not including `to`.
bool AllFF(const ImageHead& head, size_t from, size_t to) {
    const auto bytes = head.Bytes();
    return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                       bytes.begin() + static_cast<std::ptrdiff_t>(to), [](uint8_t b) { return b == 0xFF; });
}

TEST(ImageHeadTest, ResetFillsEitherSizeWithFF) {
    ImageHead head;
    EXPECT_EQ(head.Size(), 0x3000u);
    // Writing zeros first shows that the later Reset replaces earlier contents instead of only
    // resizing.
    head.Store32(0x100, 0);
    head.Reset(kHeadSizeNand);
    EXPECT_EQ(head.Size(), 0x20000u);
    EXPECT_TRUE(AllFF(head, 0, head.Size()));
    EXPECT_EQ(UserInfoBin(head).size(), 131072u);
    head.Reset(kHeadSizeNor);
    EXPECT_EQ(UserInfoBin(head).size(), 12288u);
    EXPECT_EQ(head.Bytes().back(), 0xFF);
    head.Reset(12345);  // no head size: the NOR head
    EXPECT_EQ(head.Size(), kHeadSizeNor);
}

TEST(ImageHeadTest, StoresAreBigEndianAndBoundsChecked) {
    ImageHead head;
    EXPECT_TRUE(head.Store16(0x10, 0x1234));
    EXPECT_TRUE(head.Store32(0x20, 0xA1B2C3D4));
    EXPECT_EQ(Slice(head, 0x10, 2), (std::vector<uint8_t>{0x12, 0x34}));
    EXPECT_EQ(Slice(head, 0x20, 4), (std::vector<uint8_t>{0xA1, 0xB2, 0xC3, 0xD4}));
    // 0x2FFC + 4 ends exactly at 0x3000, the last offset that fits; 0x2FFD would need one byte
    // past the end.
    EXPECT_TRUE(head.Store32(0x2FFC, 0x01020304));
    EXPECT_FALSE(head.Store32(0x2FFD, 0));
    EXPECT_FALSE(head.Store8(0x3000, 0));
    // SIZE_MAX exercises the offset check alone, with no length arithmetic that could wrap.
    EXPECT_FALSE(head.Store8(SIZE_MAX, 0));
    EXPECT_EQ(head.At(0x2FFF), 0x04);

    // From 0x2FFA, two bytes plus four bytes reach exactly 0x3000. After that a one-byte append no
    // longer fits and the position stays put.
    head.SetWritePosition(0x2FFA);
    EXPECT_TRUE(head.Append16(0xBEEF));
    EXPECT_TRUE(head.Append32(0x11223344));
    EXPECT_EQ(head.WritePosition(), 0x3000u);
    EXPECT_FALSE(head.Append8(0));
    EXPECT_EQ(head.WritePosition(), 0x3000u);
}

TEST(ImageHeadTest, RecordOffsetsAndCapacities) {
    EXPECT_EQ(PictureRecordOffset(0), 0x602u);
    EXPECT_EQ(PictureRecordOffset(1), 0x60Eu);
    EXPECT_EQ(PictureRecordOffset(340), 0x15F2u);
    EXPECT_EQ(PictureRecordOffset(341), 0x7000u);
    EXPECT_EQ(PictureRecordOffset(8873), 0x1FFF0u);
    // 8873 is the last NAND record: 0x7000 + 12 × 8532 = 0x1FFF0.
    EXPECT_EQ(PictureRecordOffset(8873) + kPictureRecordLength, 0x1FFFCu);
    EXPECT_EQ(PictureCapacity(kHeadSizeNor), 341);
    EXPECT_EQ(PictureCapacity(kHeadSizeNand), 8874);
    // The last record of the first region ends before the two unused bytes at 0x15FE.
    EXPECT_EQ(PictureRecordOffset(340) + kPictureRecordLength, 0x15FEu);
}

TEST(ImageHeadTest, PictureRecordBytes) {
    ImageHead head;
    ASSERT_TRUE(StorePictureRecord(head, 0, {480, 272, 0x3000, 261120}));
    // 480 = 0x01E0, 272 = 0x0110 and 261120 = 0x0003FC00, each written most significant byte
    // first.
    EXPECT_EQ(Slice(head, 0x602, 12),
              (std::vector<uint8_t>{0x01, 0xE0, 0x01, 0x10, 0x00, 0x00, 0x30, 0x00, 0x00, 0x03, 0xFC, 0x00}));
    // Width and height keep their low 16 bits.
    ASSERT_TRUE(StorePictureRecord(head, 1, {0x12345, -1, 0xFFFFFFFF, 1}));
    // 0x12345 keeps 0x2345, and -1 keeps 0xFFFF.
    EXPECT_EQ(Slice(head, 0x60E, 4), (std::vector<uint8_t>{0x23, 0x45, 0xFF, 0xFF}));
    // Record 341 lies at 0x7000: outside the NOR head, inside the NAND head.
    EXPECT_FALSE(StorePictureRecord(head, 341, {1, 1, 1, 1}));
    head.Reset(kHeadSizeNand);
    ASSERT_TRUE(StorePictureRecord(head, 341, {1, 2, 3, 4}));
    EXPECT_EQ(Slice(head, 0x7000, 12), (std::vector<uint8_t>{0, 1, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4}));
    EXPECT_TRUE(StorePictureRecord(head, 8873, {1, 2, 3, 4}));
    // Record 19796 would start at 0x7000 + 12 × 19455 = 262132, well past the 131072-byte head.
    EXPECT_FALSE(StorePictureRecord(head, 8874 + 10922, {1, 2, 3, 4}));  // past the buffer
    // The four bytes after the last record stay 0xFF.
    EXPECT_TRUE(AllFF(head, 0x1FFFC, 0x20000));
    StorePictureCount(head, 342);
    // 342 = 0x0156.
    EXPECT_EQ(Slice(head, 0x600, 2), (std::vector<uint8_t>{0x01, 0x56}));
}

TEST(ImageHeadTest, BuildStampIsPlainBinary) {
    ImageHead head;
    StoreBuildStamp(head, {2024, 3, 5, 14, 7, 9});
    // 2024 splits into 20 and 24 (0x14 and 0x18), and hour 14 is 0x0E.
    EXPECT_EQ(Slice(head, 0x423, 7), (std::vector<uint8_t>{0x03, 0x05, 0x14, 0x18, 0x0E, 0x07, 0x09}));
    // Bytes on both sides of the stamp's 0x423 to 0x42A range stay untouched.
    EXPECT_TRUE(AllFF(head, 0x42A, 0x600));
    EXPECT_TRUE(AllFF(head, 0x400, 0x423));
    const BuildClock now = LocalBuildClock();
    // Only a loose range can be checked against the real clock.
    EXPECT_GE(now.year, 2024);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
}

TEST(ImageHeadTest, FontSoundAndCursorTables) {
    ImageHead head;
    ASSERT_TRUE(StoreFontSlot(head, 6, 24, 0x0004A000, 0x00080000));
    // Slot 6 starts at 0x1600 + 9 × 6 = 0x1636 with size byte 24, then the address and size
    // big-endian.
    EXPECT_EQ(Slice(head, 0x1636, 9),
              (std::vector<uint8_t>{24, 0x00, 0x04, 0xA0, 0x00, 0x00, 0x08, 0x00, 0x00}));
    EXPECT_TRUE(AllFF(head, 0x1600, 0x1636));
    EXPECT_TRUE(AllFF(head, 0x163F, 0x1700));
    EXPECT_FALSE(StoreFontSlot(head, 8, 0, 0, 0));

    ASSERT_TRUE(StoreSoundEntry(head, 13, 0x11223344, 5000));
    // Entry 13 sits at 0x1775 and starts with its index 13; its size 5000 is 0x1388.
    EXPECT_EQ(Slice(head, 0x1700 + 9 * 13, 9),
              (std::vector<uint8_t>{13, 0x11, 0x22, 0x33, 0x44, 0x00, 0x00, 0x13, 0x88}));
    EXPECT_FALSE(StoreSoundEntry(head, 14, 0, 0));
    // Entry 13 ends at 0x177E, leaving two unused bytes before the cursor table.
    EXPECT_TRUE(AllFF(head, 0x177E, 0x1780));

    ASSERT_TRUE(StoreCursorEntry(head, 15, 0x00003100, 256));
    // Cursor 15, at 0x1780 + 8 × 15 = 0x17F8, is the table's last entry and ends at 0x1800.
    EXPECT_EQ(Slice(head, 0x17F8, 8), (std::vector<uint8_t>{0x00, 0x00, 0x31, 0x00, 0x00, 0x00, 0x01, 0x00}));
    EXPECT_FALSE(StoreCursorEntry(head, 16, 0, 0));
    // None of the table writes reach the command area from 0x1800 on.
    EXPECT_TRUE(AllFF(head, 0x1800, 0x3000));
}

}  // namespace
}  // namespace korvix::flashimage
