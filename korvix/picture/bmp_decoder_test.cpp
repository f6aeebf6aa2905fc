#include <gtest/gtest.h>

#include <random>

#include "korvix/picture/picture_decode.h"
#include "korvix/picture/picture_fixtures.h"

namespace korvix::picture {
namespace {

using Bytes = std::vector<uint8_t>;

void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b.push_back(uint8_t(v >> (8 * i)));
    }
}

// A BMP of 24 or 32 bits a pixel (BI_RGB); `rows` top first, each pixel r, g, b. Stored bottom-up
// as usual, or top-down (negative height) when `topDown`.
Bytes Bmp(int bits, int w, int h, const std::vector<Bytes>& rows, bool topDown = false) {
    const uint32_t stride = uint32_t(w * bits / 8 + 3) / 4 * 4;
    Bytes b = {'B', 'M'};
    Put32(b, 54 + stride * uint32_t(h));
    Put32(b, 0);
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, uint32_t(w));
    Put32(b, topDown ? uint32_t(-h) : uint32_t(h));
    b.insert(b.end(), {1, 0, uint8_t(bits), 0});
    for (int i = 0; i < 6; ++i) {
        Put32(b, 0);
    }
    const int n = int(rows.size());  // no rows: the header alone
    for (int k = 0; k < n; ++k) {
        const Bytes& row = rows[size_t(topDown ? k : n - 1 - k)];
        size_t written = 0;
        for (size_t i = 0; i + 2 < row.size(); i += 3) {
            b.insert(b.end(), {row[i + 2], row[i + 1], row[i]});  // stored blue, green, red
            if (bits == 32) {
                b.push_back(0);  // unused fourth byte
            }
            written += size_t(bits / 8);
        }
        b.insert(b.end(), stride - written, 0);
    }
    return b;
}

Bytes Bmp24(int w, int h, const std::vector<Bytes>& rows) { return Bmp(24, w, h, rows); }

TEST(BmpDecode, PixelsHugeHeaderAndGarbage) {
    testing::TempFolder dir;
    const std::string path = dir.File("p.bmp");
    testing::WriteBytes(path, Bmp24(2, 2, {{255, 0, 0, 0, 255, 0}, {0, 0, 255, 1, 2, 3}}));
    Bitmap b;
    DecodeResult r = DecodeBmpFile(path, b);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(b.pixels, (std::vector<Colour>{MakeColour(255, 0, 0), MakeColour(0, 255, 0),
                                              MakeColour(0, 0, 255), MakeColour(1, 2, 3)}));

    Bytes huge = Bmp24(60000, 60000, {});
    testing::WriteBytes(path, huge);
    b = Bitmap(1, 1, 4);
    r = DecodeBmpFile(path, b);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(b.pixels, std::vector<Colour>{4});

    testing::WriteBytes(path, Bytes{'B', 'M', 1, 2, 3});
    EXPECT_FALSE(DecodeBmpFile(path, b).ok);
    EXPECT_FALSE(DecodeBmpFile(dir.File("missing.bmp"), b).ok);
}

// A top-down file holds the same picture as the bottom-up one, in 24 and 32 bits.
TEST(BmpDecode, TopDownGivesThePixelsOfBottomUp) {
    testing::TempFolder dir;
    const std::string path = dir.File("p.bmp");
    // Three rows of two pixels: no row equals another, so a flipped picture shows.
    const std::vector<Bytes> rows = {{255, 0, 0, 0, 255, 0}, {0, 0, 255, 1, 2, 3}, {9, 8, 7, 255, 255, 255}};
    const std::vector<Colour> expected = {MakeColour(255, 0, 0), MakeColour(0, 255, 0),   MakeColour(0, 0, 255),
                                          MakeColour(1, 2, 3),   MakeColour(9, 8, 7),     MakeColour(255, 255, 255)};
    for (int bits : {24, 32}) {
        for (bool topDown : {false, true}) {
            SCOPED_TRACE(std::to_string(bits) + (topDown ? " top-down" : " bottom-up"));
            testing::WriteBytes(path, Bmp(bits, 2, 3, rows, topDown));
            Bitmap b;
            DecodeResult r = DecodeBmpFile(path, b);
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_EQ(b.width, 2);
            EXPECT_EQ(b.height, 3);
            EXPECT_EQ(b.pixels, expected);
        }
    }
    // The pixel cap holds for a top-down header too, and a cut top-down file is refused.
    testing::WriteBytes(path, Bmp(24, 60000, 60000, {}, true));
    Bitmap b;
    EXPECT_FALSE(DecodeBmpFile(path, b).ok);
    const Bytes whole = Bmp(32, 2, 3, rows, true);
    testing::WriteBytes(path, Bytes(whole.begin(), whole.end() - 4));
    EXPECT_FALSE(DecodeBmpFile(path, b).ok);
}

TEST(BmpDecode, DataEndingEarlyIsAnError) {
    testing::TempFolder dir;
    const std::string path = dir.File("p.bmp");
    const Bytes whole = Bmp24(4, 4, std::vector<Bytes>(4, Bytes(12, 0x40)));  // 54 + 4 rows of 12
    struct Case {
        size_t size;
        bool ok;
    };
    const Case kCases[] = {{whole.size(), true}, {whole.size() - 1, false}, {whole.size() - 12, false}, {60, false}};
    for (const Case& c : kCases) {
        testing::WriteBytes(path, Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(c.size)));
        Bitmap b;
        EXPECT_EQ(DecodeBmpFile(path, b).ok, c.ok) << c.size;
    }
    // A data offset past the end of the file.
    Bytes farOffset = whole;
    farOffset[11] = 0x40;
    testing::WriteBytes(path, farOffset);
    Bitmap b;
    EXPECT_FALSE(DecodeBmpFile(path, b).ok);
}

// Corrupted and cut copies of valid pictures (fixed seed): every decoder answers with an error or
// a consistent bitmap, never a crash (run under the sanitizers).
TEST(PictureDecoders, CorruptedFilesNeverCrash) {
    testing::TempFolder dir;
    std::vector<uint16_t> rgba;
    for (int i = 0; i < 9 * 7 * 4; ++i) {
        rgba.push_back(uint16_t(i * 37 % 256));
    }
    Bytes jpegPixels(17 * 9 * 3);
    for (size_t i = 0; i < jpegPixels.size(); ++i) {
        jpegPixels[i] = uint8_t(i * 5);
    }
    const std::vector<std::pair<char, Bytes>> seeds = {
        {'p', testing::EncodePng({9, 7, 6, 8, rgba})},
        {'p', testing::EncodePng({9, 7, 6, 8, rgba, {}, false, true})},
        {'j', testing::EncodeJpeg(17, 9, 3, jpegPixels, 90)},
        {'b', Bmp24(7, 5, std::vector<Bytes>(5, Bytes(21, 0x77)))},
    };
    std::mt19937 random(20240611);
    const std::string path = dir.File("x");
    for (const auto& [kind, seed] : seeds) {
        for (int variant = 0; variant < 150; ++variant) {
            Bytes bytes = seed;
            if (variant % 2 == 0) {
                for (int flips = 1 + int(random() % 4); flips > 0; --flips) {
                    bytes[random() % bytes.size()] ^= uint8_t(1 + random() % 255);
                }
            } else {
                bytes.resize(random() % bytes.size());
            }
            Bitmap bitmap;
            DecodedPng png;
            DecodeResult r;
            if (kind == 'p') {
                r = DecodePngMemory(bytes, png);
                bitmap = png.colour;
                EXPECT_TRUE(!r.ok || !png.hasAlpha || png.alpha.size() == png.colour.pixels.size());
            } else if (kind == 'j') {
                r = DecodeJpegMemory(bytes, bitmap);
            } else {
                testing::WriteBytes(path, bytes);
                r = DecodeBmpFile(path, bitmap);
            }
            EXPECT_TRUE(!r.ok || bitmap.pixels.size() == size_t(bitmap.width) * size_t(bitmap.height));
        }
    }
}

}  // namespace
}  // namespace korvix::picture
