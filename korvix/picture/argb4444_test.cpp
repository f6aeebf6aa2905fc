/*
 * Tests the A4R4G4B4 conversion through both its file path and its in-memory path: packed values
 * and byte order, padding fill and progress positions, quarter turns checked against a turned
 * bitmap of pixel numbers, and the outcomes for a PNG without alpha, a bad threshold and an
 * unreadable file.
 */
#include <gtest/gtest.h>

#include "korvix/picture/picture_fixtures.h"
#include "korvix/picture/pixel_formats.h"
#include "korvix/picture/rotation.h"
#include "platform/text/text.h"

namespace korvix::picture {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::EncodePng;
using testing::TempFolder;
using testing::WriteBytes;

// Filled with 0xAA, so any byte the converter leaves unwritten shows up in a comparison.
Bytes Block(int w, int h, bool padding) { return Bytes(size_t(BlockSize(PixelFormat::A4R4G4B4, w, h, padding)), 0xAA); }

TEST(Argb4444, ValuesPaddingAndReverse) {
    TempFolder dir;
    const std::string path = dir.File("p.png");
    // alpha 0x80 pure red, then opaque (0xF?) 0x12 0x34 0x56
    WriteBytes(path, EncodePng({2, 1, 6, 8, {255, 0, 0, 0x80, 0x12, 0x34, 0x56, 0xFF}}));
    struct Case {
        bool reverseX, padding;
        Bytes expected;
    };
    // Pixel 0 packs to A=8, R=F, G=0, B=0, the value 0x8F00, stored low byte first as 00 8F. Pixel
    // 1 packs to F,1,3,5, stored as 35 F1. With padding, the 8-byte block holds the 4-byte row
    // plus 4 bytes of 0xFF.
    const Case cases[] = {
        {false, false, {0x00, 0x8F, 0x35, 0xF1}},
        {true, false, {0x35, 0xF1, 0x00, 0x8F}},
        {false, true, {0x00, 0x8F, 0x35, 0xF1, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        ScanOptions o;
        o.reverseX = c.reverseX;
        o.rowPadding = c.padding;
        o.channelOrder = ChannelOrder::BGR;  // no effect on A4R4G4B4
        Bytes block = Block(2, 1, c.padding);
        std::vector<int> positions;
        auto sink = [&](int p) { positions.push_back(p); };
        Argb4444Result r = ConvertArgb4444(path, "150", kRotate0, o, block, sink);
        EXPECT_EQ(r.status, Argb4444Status::Converted) << r.message;
        EXPECT_EQ(block, c.expected);
        // After each row the position is (k+1)*rowBytes*98/blockSize: 4*98/4 = 98 without padding,
        // and 4*98/8 = 49 when padding doubles the block.
        EXPECT_EQ(positions, (std::vector<int>{0, c.padding ? 49 : 98}));
    }
}

TEST(Argb4444, TurnedLikeThePreview) {
    // 3 x 2, alpha and colour both carry the pixel's number n = 3 * y + x (colour as blue nibble).
    std::vector<uint16_t> samples;
    for (int n = 0; n < 6; ++n) {
        // Alpha and blue are both n<<4, so the packed value is n<<12 | n: low byte n, high byte
        // n<<4.
        samples.insert(samples.end(), {0, 0, uint16_t(n << 4), uint16_t(n << 4)});
    }
    DecodedPng png;
    ASSERT_TRUE(DecodePngMemory(EncodePng({3, 2, 6, 8, samples}), png).ok);
    for (int rotation : {kRotateRight90, kRotateLeft90}) {
        // Expected: the numbers of the turned 3 x 2 picture, read in block order.
        Bitmap numbers(3, 2);
        for (int n = 0; n < 6; ++n) {
            numbers.pixels[size_t(n)] = Colour(n);
        }
        RotateBitmap(numbers, rotation);
        ASSERT_EQ(numbers.width, 2);
        ScanOptions o;
        // With reverseY, block row k holds row 2 - k of the turned picture, hence At(i, 2 - k)
        // below.
        o.reverseY = true;
        Bytes block = Block(2, 3, false);
        ASSERT_EQ(ConvertArgb4444(png, rotation, o, block).status, Argb4444Status::Converted);
        for (int k = 0; k < 3; ++k) {
            for (int i = 0; i < 2; ++i) {
                const uint8_t n = uint8_t(numbers.At(i, 2 - k));
                const size_t at = size_t(k * 2 + i) * 2;
                EXPECT_EQ(block[at], n) << rotation;              // green 0, blue n
                EXPECT_EQ(block[at + 1], uint8_t(n << 4)) << rotation;  // alpha n, red 0
            }
        }
    }
    // A block sized for the unturned picture does not fit a turned one: nothing is written.
    Bytes wrong = Block(3, 2, true);
    EXPECT_EQ(ConvertArgb4444(png, kRotateRight90, {}, wrong).status, Argb4444Status::Failed);
    // Matching a fresh 0xAA block shows the size check runs before any write.
    EXPECT_EQ(wrong, Block(3, 2, true));
}

TEST(Argb4444, PngWithoutAlphaGivesMessageAndOpaqueBlock) {
    TempFolder dir;
    const std::string path = dir.File("rgb.png");
    WriteBytes(path, EncodePng({1, 1, 2, 8, {255, 0, 0}, {}, true}));
    Bytes block = Block(1, 1, false);
    // The opaque red pixel becomes A=F, R=F, G=0, B=0, the value 0xFF00, stored as 00 FF.
    Argb4444Result r = ConvertArgb4444(path, "150", kRotate0, {}, block);
    EXPECT_EQ(r.status, Argb4444Status::NoAlpha);
    EXPECT_EQ(r.message, "The png don't have Alpha");
    EXPECT_EQ(block, (Bytes{0x00, 0xFF}));

    // The threshold is parsed only after the file decodes, so a non-number throws here instead of
    // returning Failed.
    EXPECT_THROW(ConvertArgb4444(path, "1x", kRotate0, {}, block), platform::EConvertError);
    // A bare PNG signature fails to decode and comes back as Failed with a reason, not as an
    // exception.
    WriteBytes(path, Bytes{0x89, 'P', 'N', 'G'});
    r = ConvertArgb4444(path, "150", kRotate0, {}, block);
    EXPECT_EQ(r.status, Argb4444Status::Failed);
    EXPECT_FALSE(r.message.empty());
}

}  // namespace
}  // namespace korvix::picture
