#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <malloc.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <random>

#include "korvix/picture/bmp_header.h"
#include "korvix/picture/bmp_reader.h"
#include "korvix/picture/picture_decode.h"
#include "korvix/picture/picture_fixtures.h"
#include "korvix/picture/pixel_formats.h"
#include "platform/process/test_child.h"

namespace korvix::picture {
namespace {

using Bytes = std::vector<uint8_t>;

// A BMP of 24 or 32 bits a pixel (BI_RGB); `rows` top first, each pixel r, g, b. Stored bottom-up
// as usual, or top-down (negative height) when `topDown`.
Bytes Bmp(int bits, int w, int h, const std::vector<Bytes>& rows, bool topDown = false) {
    std::vector<std::vector<uint32_t>> values;
    for (const Bytes& row : rows) {
        values.emplace_back();
        for (size_t i = 0; i + 2 < row.size(); i += 3) {
            values.back().push_back(uint32_t(row[i]) << 16 | uint32_t(row[i + 1]) << 8 | row[i + 2]);
        }
    }
    return testing::EncodeBmp({40, w, topDown ? -h : h, bits, 0, {}, {}, testing::BmpRows(bits, values, topDown)});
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

// What the window toolkit's reader alone makes of the file, as colours.
std::vector<Colour> ReaderPixels(const Bytes& file) {
    const QImage image =
        QImage::fromData(QByteArray(reinterpret_cast<const char*>(file.data()), qsizetype(file.size())), "bmp")
            .convertToFormat(QImage::Format_RGB32);
    std::vector<Colour> pixels;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            pixels.push_back(MakeColour(uint8_t(qRed(line[x])), uint8_t(qGreen(line[x])), uint8_t(qBlue(line[x]))));
        }
    }
    return pixels;
}

using Rows = std::vector<std::vector<uint32_t>>;

// Stored values that differ from pixel to pixel and from row to row, under `top`, with runs.
Rows StoredValues(int w, int h, uint32_t top) {
    Rows rows(size_t(h), std::vector<uint32_t>(size_t(w), 0));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            rows[size_t(y)][size_t(x)] = x % 4 == 3 ? 0 : uint32_t(x * 2311 + y * 977 + x / 5 * 13) % (top + 1);
        }
    }
    return rows;
}

// Honest files of every bit depth, compression, row order and header size pass the data check and
// decode to what the reader alone makes of them; 32-bit files with 8-bit fields too, though they
// are decoded from their masks in our own code.
TEST(BmpDecode, HonestFilesOfEveryKindDecodeAsTheReaderDecodesThem) {
    using testing::BmpRows;
    using testing::BmpSpec;
    using testing::RunLengthRows;
    const auto values = StoredValues;
    auto palette = [](int n) {
        std::vector<uint32_t> entries;
        for (int i = 0; i < n; ++i) {
            entries.push_back(uint32_t(i * 37 % 256) << 16 | uint32_t(i * 91 % 256) << 8 | uint32_t(255 - i));
        }
        return entries;
    };
    const Rows indices4 = values(13, 5, 15);
    const Rows indices8 = values(13, 5, 255);
    const Rows colours = values(7, 3, 0xFFFFFF);
    const std::vector<uint32_t> rgb888 = {0xFF0000, 0xFF00, 0xFF};
    struct Case {
        const char* name;
        BmpSpec spec;
    };
    const Case cases[] = {
        {"1 bit", {40, 33, 3, 1, 0, palette(2), {}, BmpRows(1, values(33, 3, 1), false)}},
        {"1 bit top-down", {40, 33, -3, 1, 0, palette(2), {}, BmpRows(1, values(33, 3, 1), true)}},
        {"4 bits", {40, 13, 5, 4, 0, palette(16), {}, BmpRows(4, indices4, false)}},
        {"4 bits, version 5 header", {124, 13, 5, 4, 0, palette(16), {}, BmpRows(4, indices4, false)}},
        {"8 bits, 200 colours", {40, 13, 5, 8, 0, palette(200), {}, BmpRows(8, values(13, 5, 199), false)}},
        {"8 bits top-down", {40, 13, -5, 8, 0, palette(256), {}, BmpRows(8, indices8, true)}},
        {"8 bits, old header", {12, 13, 5, 8, 0, palette(256), {}, BmpRows(8, indices8, false)}},
        {"8 bits, 64-byte header", {64, 13, 5, 8, 0, palette(256), {}, BmpRows(8, indices8, false)}},
        {"RLE4", {40, 13, 5, 4, 2, palette(16), {}, RunLengthRows(4, indices4)}},
        {"RLE4 ending with end of bitmap", {40, 13, 5, 4, 2, palette(16), {}, RunLengthRows(4, indices4, false)}},
        {"RLE8", {40, 13, 5, 8, 1, palette(256), {}, RunLengthRows(8, indices8)}},
        {"RLE8 ending with end of bitmap", {40, 13, 5, 8, 1, palette(256), {}, RunLengthRows(8, indices8, false)}},
        // Runs past a row's end that the reader cuts, or runs on into the row stored before.
        {"RLE8 literal cut at its row's end",
         {40, 2, 2, 8, 1, palette(256), {}, {0, 5, 1, 2, 0, 0, 2, 3, 0, 1}}},
        {"RLE4 literal cut at its row's end",
         {40, 3, 2, 4, 2, palette(16), {}, {0, 6, 0x12, 0x30, 0, 0, 3, 0x33, 0, 1}}},
        {"RLE8 literal into the row before",
         {40, 3, 3, 8, 1, palette(256), {}, {3, 1, 0, 0, 0, 0, 0, 7, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0, 1}}},
        {"1 bit, old header", {12, 33, 3, 1, 0, palette(2), {}, BmpRows(1, values(33, 3, 1), false)}},
        {"1 bit, 16 colours", {40, 33, 3, 1, 0, palette(16), {}, BmpRows(1, values(33, 3, 1), false)}},
        {"24 bits", {40, 7, 3, 24, 0, {}, {}, BmpRows(24, colours, false)}},
        {"24 bits top-down", {40, 7, -3, 24, 0, {}, {}, BmpRows(24, colours, true)}},
        {"24 bits, old header", {12, 7, 3, 24, 0, {}, {}, BmpRows(24, colours, false)}},
        {"32 bits top-down", {40, 7, -3, 32, 0, {}, {}, BmpRows(32, colours, true)}},
        {"32-bit fields, version 4 header", {108, 7, 3, 32, 3, {}, rgb888, BmpRows(32, colours, false)}},
        {"32-bit fields behind the header", {40, 7, 3, 32, 3, {}, rgb888, BmpRows(32, colours, false)}},
        {"32-bit fields top-down", {40, 7, -3, 32, 3, {}, rgb888, BmpRows(32, colours, true)}},
    };
    testing::TempFolder dir;
    const std::string path = dir.File("p.bmp");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = testing::EncodeBmp(c.spec);
        const std::vector<Colour> expected = ReaderPixels(file);
        ASSERT_EQ(expected.size(), size_t(c.spec.width) * size_t(std::abs(c.spec.height)));
        ASSERT_NE(std::count(expected.begin(), expected.end(), expected[0]), std::ptrdiff_t(expected.size()));
        testing::WriteBytes(path, file);
        Bitmap b;
        const DecodeResult r = DecodeBmpFile(path, b);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(b.width, c.spec.width);
        EXPECT_EQ(b.pixels, expected);
    }
}

// A 4 x 2 RLE8 file of 78 bytes: its first row's literal run of 6 pixels passes the row's end,
// and the reader, which cuts the run there, reads its last 2 bytes, 00 01, as end of bitmap.
Bytes LiteralPastItsRow() {
    const Bytes stream = {0, 6, 1, 1, 1, 1, 0, 1, 0, 0, 4, 1, 0, 0, 0, 1};
    return testing::EncodeBmp({40, 4, 2, 8, 1, {0, 0xFFFFFF}, {}, stream});
}

// Run-length files whose literal run passes its row's end: the reader cuts the run there and
// reads its other bytes as codes, which end the bitmap and leave pixels without a value.
TEST(BmpDecode, LiteralRunsPastTheirRowAreRefused) {
    using testing::EncodeBmp;
    Bytes big = {0, 66};  // 64 x 64: a literal of 66 pixels on the first row, its last 2 bytes 00 01
    for (int x = 0; x < 64; ++x) {
        big.push_back(uint8_t(x * 3));
    }
    big.insert(big.end(), {0, 1, 0, 0});
    for (int y = 1; y < 64; ++y) {
        big.insert(big.end(), {64, uint8_t(y), 0, 0});
    }
    big.insert(big.end(), {0, 1});
    std::vector<uint32_t> grey;
    for (uint32_t i = 0; i < 256; ++i) {
        grey.push_back(i * 0x010101u);
    }
    const std::vector<uint32_t> grey16(grey.begin(), grey.begin() + 16);
    const Bytes rle4 = {0, 7, 0x12, 0x31, 0, 1, 0, 0, 3, 0x22, 0, 0, 0, 1};
    struct Case {
        const char* name;
        Bytes file;
        size_t size;
    };
    const Case cases[] = {
        {"RLE8 4 x 2", LiteralPastItsRow(), 78},
        {"RLE4 3 x 2", EncodeBmp({40, 3, 2, 4, 2, grey16, {}, rle4}), 132},
        {"RLE8 64 x 64", EncodeBmp({40, 64, 64, 8, 1, grey, {}, big}), 14 + 40 + 1024 + 70 + 63 * 4 + 2},
    };
    testing::TempFolder dir;
    const std::string path = dir.File("p.bmp");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.file.size(), c.size);
        testing::WriteBytes(path, c.file);
        Bitmap b(1, 1, 4);
        const DecodeResult r = DecodeBmpFile(path, b);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, "BMP run-length data leaves pixels uncoded");
        EXPECT_EQ(b.pixels, std::vector<Colour>{4});
    }
}

// Notes a read past the end of the data, which the reader otherwise passes over in silence.
class EndNotingBuffer : public QBuffer {
public:
    using QBuffer::QBuffer;
    bool ended = false;

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 n = QBuffer::readData(data, maxSize);
        ended = ended || n < maxSize;
        return n;
    }
};

// What the reader alone makes of `file` (an RLE picture of w x h): "BMP data ends early" when it
// fails or reads past the data, else whether it gave every pixel a value, found by reading into
// two pictures filled with different bytes.
std::string ReaderVerdict(const Bytes& file, int w, int h) {
    QByteArray data(reinterpret_cast<const char*>(file.data()), qsizetype(file.size()));
    std::vector<QImage> images;
    for (int fill : {0x55, 0xAA}) {
        EndNotingBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        QImageReader reader(&buffer, "bmp");
        QImage image(w, h, QImage::Format_Indexed8);
        std::memset(image.bits(), fill, size_t(image.sizeInBytes()));
        if (!reader.read(&image) || buffer.ended) {
            return "BMP data ends early";
        }
        images.push_back(image);
    }
    for (int y = 0; y < h; ++y) {
        if (std::memcmp(images[0].constScanLine(y), images[1].constScanLine(y), size_t(w)) != 0) {
            return "BMP run-length data leaves pixels uncoded";
        }
    }
    return "";
}

// Random run-length streams (fixed seed) of runs, literal runs, ends of line, jumps and ends of
// bitmap, often passing their rows' ends: the check refuses exactly those the reader would read
// past the data's end or leave pixels without a value in.
TEST(BmpDecode, RunLengthCheckAgreesWithTheReader) {
    std::mt19937 random(20261216);
    auto below = [&](uint32_t n) { return uint32_t(random() % n); };
    const std::vector<uint32_t> colours(16, 0x336699);
    int verdicts[3] = {};
    for (int i = 0; i < 3000; ++i) {
        const int bits = below(2) != 0 ? 8 : 4;
        const int w = 1 + int(below(below(6) == 0 ? 70 : 9));
        const int h = 1 + int(below(below(4) == 0 ? 30 : 4));
        Bytes stream;
        for (int codes = 1 + int(below(h > 4 ? 40 : 12)); codes > 0; --codes) {
            const uint32_t kind = below(10);
            if (kind < 3) {
                const uint32_t n = below(4) == 0 ? below(256) : 1 + below(12);
                stream.insert(stream.end(), {uint8_t(n), uint8_t(random())});
            } else if (kind < 6) {
                const uint32_t n = below(6) == 0 ? 3 + below(253) : 3 + below(14);
                stream.insert(stream.end(), {0, uint8_t(n)});
                size_t bytes = bits == 8 ? n : (n + 1) / 2;
                for (bytes += bytes & 1; bytes > 0; --bytes) {
                    stream.push_back(below(4) == 0 ? 0 : uint8_t(random()));
                }
            } else if (kind < 8) {
                stream.insert(stream.end(), {0, 0});
            } else if (kind < 9) {
                stream.insert(stream.end(), {0, 2, uint8_t(below(3) == 0 ? below(256) : below(6)),
                                             uint8_t(below(3) == 0 ? below(256) : below(3))});
            } else {
                stream.insert(stream.end(), {0, 1});
            }
        }
        const Bytes file = testing::EncodeBmp({40, w, h, bits, bits == 8 ? 1 : 2, colours, {}, stream});
        const std::string expected = ReaderVerdict(file, w, h);
        ++verdicts[expected.empty() ? 0 : expected[4] == 'd' ? 1 : 2];
        ASSERT_EQ(CheckBmpData(file), expected) << i;
    }
    // Each verdict is well represented.
    for (int n : verdicts) {
        EXPECT_GT(n, 300);
    }
}

// Hex of a picture's pixels as 32-bit values, row by row.
std::string PixelHex(const QImage& image) {
    std::string out;
    char hex[10];
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const uint32_t v = image.depth() == 8 ? image.constScanLine(y)[x] : uint32_t(image.pixel(x, y));
            std::snprintf(hex, sizeof hex, "%08x ", v);
            out += hex;
        }
    }
    return out;
}

// The reader leaves pixels it reads no data for as the picture held them. A picture it reads
// into starts zero-filled, also when the reader makes one of its own (a 32-bit file whose long
// header holds an alpha mask becomes a picture with alpha, not the reported format): in children
// whose allocations are filled with different bytes, the pixels left are zero in both.
TEST(BmpDecode, PixelsTheReaderLeavesAreZeroNotHeapBytes) {
    using testing::EncodeBmp;
    Bytes alpha = EncodeBmp({124, 2, 2, 32, 0, {}, {0xFF0000, 0xFF00, 0xFF}, Bytes(16, 0x81)});
    alpha[14 + 40 + 12] = 0;
    alpha[14 + 40 + 12 + 3] = 0xFF;  // alpha mask FF000000
    // The whole file decodes as the reader alone decodes it.
    testing::TempFolder dir;
    const std::string path = dir.File("p.bmp");
    testing::WriteBytes(path, alpha);
    Bitmap whole;
    ASSERT_TRUE(DecodeBmpFile(path, whole).ok);
    EXPECT_EQ(whole.pixels, ReaderPixels(alpha));
    EXPECT_EQ(whole.pixels, std::vector<Colour>(4, MakeColour(0x81, 0x81, 0x81)));
    struct Case {
        const char* name;
        Bytes file;
        QSize size;
        std::string pixels;  // top row first
    };
    const Case cases[] = {
        {"RLE8 ending the bitmap after its first row", LiteralPastItsRow(), {4, 2},
         "00000000 00000000 00000000 00000000 00000001 00000001 00000001 00000001 "},
        {"32 bits with an alpha mask, its top row cut", Bytes(alpha.begin(), alpha.end() - 8), {2, 2},
         "00000000 00000000 81818181 81818181 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string seen[2];
        for (int k = 0; k < 2; ++k) {
            using platform::testing::RunInChild;
            const platform::testing::ChildReport report = RunInChild([&](std::string& message) {
                // Fresh allocations take the fill byte; freed small blocks hold it for the next.
                const int fill = k == 0 ? 0x11 : 0x5A;
                mallopt(M_PERTURB, fill);
                std::vector<std::vector<uint8_t>> blocks;
                for (size_t n = 1; n <= 256; ++n) {
                    blocks.emplace_back(n, uint8_t(fill));
                    blocks.emplace_back(n, uint8_t(fill));
                }
                blocks = {};
                QByteArray data(reinterpret_cast<const char*>(c.file.data()), qsizetype(c.file.size()));
                QBuffer buffer(&data);
                buffer.open(QIODevice::ReadOnly);
                QImageReader reader(&buffer, "bmp");
                QImage image;
                const DecodeResult r = ReadZeroFilled(reader, c.size, image);
                message = r ? PixelHex(image) : r.error;
                return r.ok;
            });
            ASSERT_TRUE(report.ran);
            EXPECT_TRUE(report.ok) << report.text;
            seen[k] = report.text;
        }
        EXPECT_EQ(seen[0], c.pixels);
        EXPECT_EQ(seen[1], c.pixels);
    }
}

// 16-bit files, uncompressed (5-5-5) or with 5-6-5 fields, have every field at full range, where
// the reader widened it by a shift; the R5G6B5 bytes of 5-6-5 files stay those of the reader's
// picture. A bit-field file is held to the pixel cap and the data check like any other.
TEST(BmpDecode, SixteenBitFilesAtFullRange) {
    using testing::BmpRows;
    const Rows sixteen = StoredValues(9, 4, 0xFFFF);
    const std::vector<uint32_t> rgb565 = {0xF800, 0x7E0, 0x1F};
    const std::vector<uint32_t> rgb555 = {0x7C00, 0x3E0, 0x1F};
    struct Case {
        const char* name;
        testing::BmpSpec spec;
        const std::vector<uint32_t>& masks;
    };
    const Case cases[] = {
        {"16 bits", {40, 9, 4, 16, 0, {}, {}, BmpRows(16, sixteen, false)}, rgb555},
        {"16 bits top-down", {40, 9, -4, 16, 0, {}, {}, BmpRows(16, sixteen, true)}, rgb555},
        {"16 bits, old header", {12, 9, 4, 16, 0, {}, {}, BmpRows(16, sixteen, false)}, rgb555},
        {"16-bit fields", {40, 9, 4, 16, 3, {}, rgb565, BmpRows(16, sixteen, false)}, rgb565},
        {"16-bit fields, version 5 header", {124, 9, 4, 16, 3, {}, rgb565, BmpRows(16, sixteen, false)}, rgb565},
    };
    testing::TempFolder dir;
    const std::string path = dir.File("p.bmp");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Colour> expected;
        for (const std::vector<uint32_t>& row : sixteen) {
            for (uint32_t v : row) {
                uint8_t field[3];
                for (size_t i = 0; i < 3; ++i) {
                    const uint32_t m = c.masks[i];
                    field[i] = testing::FullRange((v & m) >> std::countr_zero(m), std::popcount(m));
                }
                expected.push_back(MakeColour(field[0], field[1], field[2]));
            }
        }
        const Bytes file = testing::EncodeBmp(c.spec);
        testing::WriteBytes(path, file);
        Bitmap b;
        const DecodeResult r = DecodeBmpFile(path, b);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(b.width, 9);
        EXPECT_EQ(b.pixels, expected);
        if (&c.masks == &rgb565) {
            Bitmap reader(9, 4);
            reader.pixels = ReaderPixels(file);
            Bytes ours(9 * 4 * 2);
            Bytes theirs(9 * 4 * 2);
            ASSERT_TRUE(ConvertR5G6B5(b, {}, ours) && ConvertR5G6B5(reader, {}, theirs));
            EXPECT_EQ(ours, theirs);
        }
    }
    const std::vector<uint32_t> fields1010 = {0x3FF00000, 0xFFC00, 0x3FF};
    Bitmap b(1, 1, 4);
    testing::WriteBytes(path, testing::EncodeBmp({40, 60000, 60000, 32, 3, {}, fields1010, {}}));
    EXPECT_EQ(DecodeBmpFile(path, b).error, "picture has too many pixels");
    const Bytes whole = testing::EncodeBmp({56, 2, -3, 16, 0, {}, {}, BmpRows(16, StoredValues(2, 3, 0xFFFF), true)});
    testing::WriteBytes(path, Bytes(whole.begin(), whole.end() - 1));
    EXPECT_EQ(DecodeBmpFile(path, b).error, "BMP data ends early");
    EXPECT_EQ(b.pixels, std::vector<Colour>{4});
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
        {'b', testing::EncodeBmp({56, 7, 5, 32, 6, {}, {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000},
                                  testing::NoiseBytes(7 * 5 * 4, 5)})},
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
