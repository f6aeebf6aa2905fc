/*
 * Tests the scanning converters: one-pixel encodings in both channel orders, block sizes with and
 * without row fill, column and row reversal, progress reports, and rejected or empty blocks. It
 * also tests the format and channel-order choices. Conversions go through ConvertBitmap with a
 * block sized by BlockSize.
 */
#include "korvix/picture/pixel_formats.h"

#include <gtest/gtest.h>

#include <vector>

#include "korvix/picture/rotation.h"

namespace korvix::picture {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr Colour kRed = MakeColour(255, 0, 0);
constexpr Colour kWhite = MakeColour(255, 255, 255);
constexpr Colour kBlack = 0;

Bytes Convert(PixelFormat format, const Bitmap& b, const ScanOptions& o) {
    // Pre-filling with 0xAA makes any byte the converter fails to write show up in the comparison.
    Bytes block(size_t(BlockSize(format, b.width, b.height, o.rowPadding)), 0xAA);
    EXPECT_TRUE(ConvertBitmap(format, b, o, block));
    return block;
}

ScanOptions Bgr() {
    ScanOptions o;
    o.channelOrder = ChannelOrder::BGR;
    return o;
}

TEST(PixelFormats, OnePixelEncodingsInBothChannelOrders) {
    struct Case {
        PixelFormat format;
        Colour colour;
        ScanOptions options;
        Bytes expected;
    };
    // R5G6B5 red is 0xF800, stored low byte first as {0x00, 0xF8}; under BGR red moves to the low
    // field, 0x001F. The low-bit case gives 0x083F. R8G8B8 stores blue, green, red. A one-bit
    // pixel sets the top bit only when exactly black, so (0, 0, 1) gives 0x00.
    const Case cases[] = {
        {PixelFormat::R5G6B5, kRed, {}, {0x00, 0xF8}},
        {PixelFormat::R5G6B5, kRed, Bgr(), {0x1F, 0x00}},
        {PixelFormat::R5G6B5, kWhite, {}, {0xFF, 0xFF}},
        {PixelFormat::R5G6B5, kWhite, Bgr(), {0xFF, 0xFF}},
        // Low bits are dropped, never rounded: R 0x0F G 0x07 B 0xFF -> 00001 000001 11111
        {PixelFormat::R5G6B5, MakeColour(0x0F, 0x07, 0xFF), {}, {0x3F, 0x08}},
        {PixelFormat::R8G8B8, kRed, {}, {0x00, 0x00, 0xFF}},
        {PixelFormat::R8G8B8, kRed, Bgr(), {0xFF, 0x00, 0x00}},
        {PixelFormat::R8G8B8, kWhite, {}, {0xFF, 0xFF, 0xFF}},
        {PixelFormat::R8G8B8, MakeColour(1, 2, 3), {}, {3, 2, 1}},
        {PixelFormat::BlackWhite, kBlack, {}, {0x80}},
        {PixelFormat::BlackWhite, MakeColour(0, 0, 1), {}, {0x00}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Convert(c.format, Bitmap(1, 1, c.colour), c.options), c.expected)
            << "format " << int(c.format) << " colour " << std::hex << c.colour;
    }
}

TEST(PixelFormats, BlockSizesAndRowFill) {
    struct Case {
        PixelFormat format;
        int width;
        bool padding;
        Bytes row;  // one converted row of white pixels (black for one-bit rows)
    };
    const Bytes ff10(10, 0xFF);
    // Padded width 5 rounds to 8 pixels: 8 x 2 = 16 bytes for R5G6B5, 8 x 3 = 24 for R8G8B8.
    // Padded one-bit rows of 33 pixels take (33 + 31) / 32 x 4 = 8 bytes; unpadded rows take (33 +
    // 7) / 8 = 5. Width 30 leaves 6 bits in the last byte, giving 0xFC.
    const Case cases[] = {
        {PixelFormat::R5G6B5, 5, false, ff10},
        {PixelFormat::R5G6B5, 5, true, Bytes(16, 0xFF)},  // 10 pixel bytes + 6 fill bytes
        {PixelFormat::R5G6B5, 4, true, Bytes(8, 0xFF)},
        {PixelFormat::R8G8B8, 5, true, Bytes(24, 0xFF)},
        {PixelFormat::A4R4G4B4, 5, true, {}},
        // Black: width 33 gives 5 bytes and 3 fill bytes, 30 gives 4 bytes (6 pixels in the last,
        // two low 0 bits), 32 gives 4 bytes, none of them fill.
        {PixelFormat::BlackWhite, 33, true, {0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0xFF, 0xFF, 0xFF}},
        {PixelFormat::BlackWhite, 33, false, {0xFF, 0xFF, 0xFF, 0xFF, 0x80}},
        {PixelFormat::BlackWhite, 30, true, {0xFF, 0xFF, 0xFF, 0xFC}},
        {PixelFormat::BlackWhite, 32, true, {0xFF, 0xFF, 0xFF, 0xFF}},
        {PixelFormat::BlackWhite, 3, true, {0xE0, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        const int height = 3;
        ScanOptions o;
        o.rowPadding = c.padding;
        const int64_t size = BlockSize(c.format, c.width, height, c.padding);
        // ConvertBitmap returns false for A4R4G4B4, so only its size is checked: 2 x 8 x 3 = 48.
        if (c.format == PixelFormat::A4R4G4B4) {
            EXPECT_EQ(size, 2 * 8 * height);
            continue;
        }
        EXPECT_EQ(size, int64_t(c.row.size()) * height) << "width " << c.width;
        // Black fill makes every one-bit pixel a 1.
        const Colour fill = c.format == PixelFormat::BlackWhite ? kBlack : kWhite;
        Bytes expected;
        for (int y = 0; y < height; ++y) {
            expected.insert(expected.end(), c.row.begin(), c.row.end());
        }
        EXPECT_EQ(Convert(c.format, Bitmap(c.width, height, fill), o), expected) << "width " << c.width;
    }
    // A zero width or zero height gives size 0, whatever the padding.
    EXPECT_EQ(BlockSize(PixelFormat::R5G6B5, 0, 5, true), 0);
    EXPECT_EQ(BlockSize(PixelFormat::R8G8B8, 7, 0, false), 0);
}

TEST(PixelFormats, ReversesPickColumnsAndRows) {
    // A 3 x 2 picture with distinct red values r = 10 * y + x.
    Bitmap b(3, 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            // The red value 10 * y + x records each pixel's position, so the output order shows
            // which pixel was read.
            b.Set(x, y, MakeColour(uint8_t(10 * y + x), 0, 0));
        }
    }
    struct Case {
        bool reverseX, reverseY;
        Bytes reds;  // R8G8B8 with BGR stores red first
    };
    const Case cases[] = {
        {false, false, {0, 1, 2, 10, 11, 12}},
        {true, false, {2, 1, 0, 12, 11, 10}},
        {false, true, {10, 11, 12, 0, 1, 2}},
        {true, true, {12, 11, 10, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        // Under BGR, R8G8B8 puts red at byte 0 of each 3-byte pixel, so stepping by 3 collects the
        // reds.
        ScanOptions o = Bgr();
        o.reverseX = c.reverseX;
        o.reverseY = c.reverseY;
        Bytes block = Convert(PixelFormat::R8G8B8, b, o);
        Bytes reds;
        for (size_t i = 0; i < block.size(); i += 3) {
            reds.push_back(block[i]);
        }
        EXPECT_EQ(reds, c.reds) << c.reverseX << c.reverseY;
    }
    // One-bit rows mirror within the row: black, white, white.
    ScanOptions mirrored;
    mirrored.reverseX = true;
    Bitmap bw(3, 1, kWhite);
    bw.Set(0, 0, kBlack);
    // With reverseX, bit i reads pixel w - 1 - i. The black pixel at x = 0 becomes the third bit,
    // 0x20.
    EXPECT_EQ(Convert(PixelFormat::BlackWhite, bw, mirrored), Bytes{0x20});
    Bitmap wide(10, 1, kWhite);  // a full byte and a partial one
    wide.Set(0, 0, kBlack);
    wide.Set(2, 0, kBlack);
    // Black pixels 0 and 2 give 10100000 = 0xA0. Mirrored, pixels 9 and 7 become bit positions 0
    // and 2: 0x01 in the first byte and 0x40 in the second.
    EXPECT_EQ(Convert(PixelFormat::BlackWhite, wide, {}), (Bytes{0xA0, 0x00}));
    EXPECT_EQ(Convert(PixelFormat::BlackWhite, wide, mirrored), (Bytes{0x01, 0x40}));
}

// Each row holds 100 x 2 = 200 bytes of a 10000-byte block. Row k reports (k + 1) x 200 x 98 /
// 10000 = (k + 1) x 196 / 100, so row 0 gives 1, row 1 gives 3 and row 49 gives 98. That makes 51
// reports with the initial 0.
TEST(PixelFormats, ProgressOncePerRowEndingAt98) {
    std::vector<int> positions;
    auto sink = [&](int p) { positions.push_back(p); };
    Bitmap b(100, 50, kWhite);
    Bytes block(size_t(BlockSize(PixelFormat::R5G6B5, 100, 50, false)));
    ASSERT_TRUE(ConvertR5G6B5(b, {}, block, sink));
    ASSERT_EQ(positions.size(), 51u);
    EXPECT_EQ(positions[0], 0);
    EXPECT_EQ(positions[1], 1);
    EXPECT_EQ(positions[2], 3);
    EXPECT_EQ(positions[3], 5);
    for (int k = 0; k < 50; ++k) {
        EXPECT_EQ(positions[size_t(k) + 1], (k + 1) * 196 / 100) << "row " << k;  // 200 bytes of 10000
    }
    EXPECT_EQ(positions.back(), 98);
}

TEST(PixelFormats, EmptyPictureAndWrongBlockSize) {
    int reports = 0;
    auto sink = [&](int) { ++reports; };
    Bytes none;
    // A 0 x 4 bitmap needs a 0-byte block, which is accepted with no progress reported.
    EXPECT_TRUE(ConvertR8G8B8(Bitmap(0, 4), {}, none, sink));
    EXPECT_EQ(reports, 0);
    Bytes shortBlock(7, 0xAA);
    // A 2 x 2 R5G6B5 picture needs 8 bytes. Seven are rejected before any write or report.
    EXPECT_FALSE(ConvertR5G6B5(Bitmap(2, 2, kWhite), {}, shortBlock, sink));
    EXPECT_EQ(shortBlock, Bytes(7, 0xAA));
    EXPECT_EQ(reports, 0);
}

TEST(PixelFormats, FormatChoice) {
    // Only kind 1 with the box checked picks A4R4G4B4; kind 2 falls back to the combo index.
    EXPECT_EQ(FormatChoice(1, true, 1), PixelFormat::A4R4G4B4);
    EXPECT_EQ(FormatChoice(2, true, 1), PixelFormat::R8G8B8);  // a JPEG keeps the combo's format
    EXPECT_EQ(FormatChoice(1, false, 0), PixelFormat::R5G6B5);
    EXPECT_EQ(FormatChoice(3, false, 2), PixelFormat::BlackWhite);
    // Any index other than 0 or 1 selects Black_White.
    EXPECT_EQ(FormatChoice(3, false, -1), PixelFormat::BlackWhite);  // no item chosen
    EXPECT_EQ(ChannelOrderFromIndex(1), ChannelOrder::BGR);
    EXPECT_EQ(ChannelOrderFromIndex(-1), ChannelOrder::RGB);
}

}  // namespace
}  // namespace korvix::picture
