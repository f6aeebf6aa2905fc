/*
 * Tests ReadBmpHeader and CheckBmpData on small files that EncodeBmp builds from a spec, which
 * this code fills in as header size, width, height, bits per pixel, compression, colour table,
 * masks and pixel data. Each test walks a table of named cases, and SCOPED_TRACE names the failing
 * case. Grey, WithLittle32 and Cut make the colour tables, patch one 32-bit header field, and
 * shorten a file, so each case differs from a valid file in a single way.
 */
#include "korvix/picture/bmp_header.h"

#include "korvix/picture/picture_fixtures.h"

#include <cstdint>
#include <gtest/gtest.h>

namespace korvix::picture {
namespace {

using Bytes = std::vector<uint8_t>;
using Rows = std::vector<std::vector<uint32_t>>;
using testing::BmpSpec;
using testing::EncodeBmp;

// Entry i has its three low bytes all equal to i (i times 0x010101, so 3 gives 0x030303). Only the
// number of entries matters here, since it moves where the data starts.
std::vector<uint32_t> Grey(int n) {
    std::vector<uint32_t> entries;
    for (int i = 0; i < n; ++i) {
        entries.push_back(uint32_t(i) * 0x010101u);
    }
    return entries;
}

// Takes the file by value, so a shared fixture such as eightBit stays intact. Writes v low byte
// first, as Little32 reads it. There is no bounds check: at + 3 must lie inside the file.
Bytes WithLittle32(Bytes b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
    }
    return b;
}

// Drops the last `fewer` bytes; `fewer` must not exceed the file's size.
Bytes Cut(const Bytes& b, size_t fewer) { return Bytes(b.begin(), b.end() - std::ptrdiff_t(fewer)); }

// Where the pixel data starts, as the reader finds it: behind the colour table or the masks,
// or further on where the file header says so; headers the reader refuses give nothing.
TEST(BmpHeader, DataStartAndHeadersTheReaderRefuses) {
    // ReadBmpHeader never looks at the pixel bytes, so all of these are zero. eightBit has a
    // 40-byte header and three 4-byte colours, so its data starts at 14 + 40 + 12 = 66.
    const Bytes rows(16, 0);
    const Bytes eightBit = EncodeBmp({40, 3, 2, 8, 0, Grey(3), {}, rows});
    struct Case {
        const char* name;
        Bytes file;
        int64_t dataStart;  // -1: no header
    };
    // The offset cases show that dataStart is the larger of the table's end and the offset field.
    // An offset of 70 wins over 66, and 20 loses to 66. 0x80000000 is read as a signed 32-bit
    // value, so it is negative and also loses to 66.
    const Case cases[] = {
        {"three colours", eightBit, 14 + 40 + 3 * 4},
        {"old header, full table of 3-byte entries", EncodeBmp({12, 3, 2, 8, 0, Grey(256), {}, rows}),
         14 + 12 + 768},
        {"bit fields behind the header", EncodeBmp({40, 3, 2, 16, 3, {}, {0xF800, 0x7E0, 0x1F}, rows}),
         14 + 40 + 12},
        {"bit fields in a version 4 header",
         EncodeBmp({108, 3, 2, 32, 3, {}, {0xFF0000, 0xFF00, 0xFF}, rows}), 14 + 108},
        {"bit fields in a 52-byte header", EncodeBmp({52, 3, 2, 16, 3, {}, {0xF800, 0x7E0, 0x1F}, rows}), 14 + 52},
        {"bit fields and alpha behind the header",
         EncodeBmp({40, 3, 2, 32, 6, {}, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, rows}), 14 + 40 + 16},
        {"bit fields and alpha in a 52-byte header and behind it",
         EncodeBmp({52, 3, 2, 32, 6, {}, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, rows}), 14 + 56},
        {"bit fields in a 56-byte header",
         EncodeBmp({56, 3, 2, 32, 3, {}, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, rows}), 14 + 56},
        {"bit fields behind a 64-byte header", EncodeBmp({64, 3, 2, 16, 3, {}, {0xF800, 0x7E0, 0x1F}, rows}),
         14 + 64 + 12},
        // Two planes: not read in full, so read as the old header of 3 x 2 pixels of 24 bits.
        {"52-byte header that does not read in full",
         WithLittle32(EncodeBmp({52, 0x20003, 0x180001, 16, 0, {}, {}, rows}), 26, 0x00100002), 14 + 52},
        {"version 5 header", EncodeBmp({124, 3, 2, 4, 0, Grey(2), {}, rows}), 14 + 124 + 2 * 4},
        {"offset further on", WithLittle32(eightBit, 10, 70), 70},
        {"offset inside the table", WithLittle32(eightBit, 10, 20), 14 + 40 + 3 * 4},
        {"negative offset", WithLittle32(eightBit, 10, 0x80000000u), 14 + 40 + 3 * 4},
        {"other header size read as the old one",
         WithLittle32(EncodeBmp({12, 3, 2, 1, 0, Grey(2), {}, rows}), 14, 16), 14 + 16 + 2 * 4},
        {"no BM", WithLittle32(eightBit, 0, 0x4D42 << 8), -1},
        {"cut header", Bytes(eightBit.begin(), eightBit.begin() + 40), -1},
        {"2 bits a pixel", EncodeBmp({40, 3, 2, 2, 0, Grey(4), {}, rows}), -1},
        {"RLE4 at 8 bits", EncodeBmp({40, 3, 2, 8, 2, Grey(4), {}, rows}), -1},
        {"compression 4", EncodeBmp({40, 3, 2, 32, 4, {}, {}, rows}), -1},
        {"bit fields and alpha at 24 bits", EncodeBmp({40, 3, 2, 24, 6, {}, {1, 2, 4, 8}, rows}), -1},
        {"zero width", EncodeBmp({40, 0, 2, 24, 0, {}, {}, rows}), -1},
        {"zero height", EncodeBmp({40, 3, 0, 24, 0, {}, {}, rows}), -1},
        {"two planes", WithLittle32(eightBit, 26, 0x00080002), -1},
        {"257 colours", EncodeBmp({40, 3, 2, 8, 0, Grey(257), {}, rows}), -1},
    };
    // ASSERT rather than EXPECT, so a header that should be refused but is accepted stops the case
    // before h is dereferenced.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<BmpHeader> h = ReadBmpHeader(c.file);
        ASSERT_EQ(h.has_value(), c.dataStart >= 0);
        if (h) {
            // Every accepted case is built 3 pixels wide and 2 rows tall, so width and Rows are
            // checked along with the offset.
            EXPECT_EQ(h->dataStart, c.dataStart);
            EXPECT_EQ(h->width, 3);
            EXPECT_EQ(h->Rows(), 2);
        }
    }
}

// Uncompressed rows must reach the end of the last row; a run-length stream must code every
// pixel before it ends.
TEST(BmpHeader, DataForEveryPixelTheHeaderClaims) {
    // Three rows of seven colour indices, each below 16 so they fit the 4-bit stream too. rle8 and
    // rle4 are these rows encoded by the fixture at 8 and 4 bits.
    const Rows colours = {{1, 1, 2, 3, 4, 4, 4}, {5, 6, 7, 8, 9, 10, 11}, {0, 0, 0, 0, 0, 0, 0}};
    const Bytes rle8 = testing::RunLengthRows(8, colours);
    const Bytes rle4 = testing::RunLengthRows(4, colours);
    // The compression code is 1 (Rle8) for 8 bits and 2 (Rle4) for 4. The 16-entry table is within
    // the 256 limit and within reach of both depths.
    auto rle = [](int bits, int w, int h, Bytes stream) {
        return EncodeBmp({40, w, h, bits, bits == 8 ? 1 : 2, Grey(16), {}, std::move(stream)});
    };
    // Three 24-bit pixels take 9 bytes, padded to a 12-byte stride, so two rows are exactly 24
    // bytes. Cut by one byte, (23 - 0) / 2 = 11 is less than 12, so the check reports that the
    // data ends early.
    const Bytes rgb = EncodeBmp({40, 3, 2, 24, 0, {}, {}, Bytes(2 * 12, 7)});
    const Bytes topDown = EncodeBmp({40, 3, -2, 24, 0, {}, {}, Bytes(2 * 12, 7)});
    // 33 one-bit pixels make a row of (33 + 31) / 32 * 4 = 8 bytes, so 3 rows need 24 bytes; this
    // tests rounding past a full 32-bit word.
    const Bytes mono = EncodeBmp({40, 33, 3, 1, 0, Grey(2), {}, Bytes(3 * 8, 0)});
    const char* ends = "BMP data ends early";
    const char* uncoded = "BMP run-length data leaves pixels uncoded";
    struct Case {
        const char* name;
        Bytes file;
        const char* error;
    };
    // In "the largest claim" the stride of about 8.6e9 bytes times 2^31 - 1 rows passes the int64
    // range, so only the divided comparison catches it. In "run past the row's end", with width 7
    // and 3 rows, stride is 8 and the end is 2 * 8 + 7 = 23. The run of 21 starts at byte 16 and
    // is cut to 7 pixels, so 7 of the 21 pixels are stored and the result is uncoded.
    const Case cases[] = {
        {"24-bit rows", rgb, ""},
        {"24-bit rows a byte short", Cut(rgb, 1), ends},
        {"top-down rows a byte short", Cut(topDown, 1), ends},
        {"top-down rows", topDown, ""},
        {"1-bit rows of 33 pixels", mono, ""},
        {"1-bit rows a byte short", Cut(mono, 1), ends},
        {"no data at all", Cut(rgb, 24), ends},
        {"the largest claim", EncodeBmp({40, INT32_MAX, -INT32_MAX, 32, 0, {}, {}, Bytes(64, 0)}), ends},
        {"RLE8", rle(8, 7, 3, rle8), ""},
        {"RLE4", rle(4, 7, 3, rle4), ""},
        {"RLE8 ending with end of bitmap alone", rle(8, 7, 3, testing::RunLengthRows(8, colours, false)), ""},
        {"RLE4 with literal runs of odd length",
         rle(4, 5, 2, testing::RunLengthRows(4, {{1, 2, 3, 9, 9}, {4, 5, 6, 7, 8}})), ""},
        {"RLE8 end of bitmap at once", rle(8, 7, 3, {0, 1}), uncoded},
        {"RLE4 end of bitmap after a row", rle(4, 7, 3, {7, 0x11, 0, 0, 0, 1}), uncoded},
        {"RLE8 rows ended early", rle(8, 7, 3, {3, 1, 0, 0, 3, 1, 0, 0, 3, 1, 0, 0, 0, 1}), uncoded},
        {"RLE8 jump over a row", rle(8, 7, 3, {7, 1, 0, 0, 0, 2, 0, 1, 7, 1, 0, 1}), uncoded},
        {"RLE8 run past the row's end", rle(8, 7, 3, {21, 1, 0, 1}), uncoded},
        // The reader stops a jump past the row's end at its last pixel, and one past the last row
        // at the last row, where the runs behind it code the pixels left.
        {"RLE8 jump past the row's end, then a run", rle(8, 5, 1, {4, 1, 0, 2, 3, 0, 1, 2, 0, 1}), ""},
        {"RLE8 jump past the last row, then a run", rle(8, 5, 2, {5, 1, 0, 0, 0, 2, 0, 5, 5, 2, 0, 1}), ""},
        {"RLE8 run past the row's end, a jump of nothing, a run",
         rle(8, 4, 2, {0, 0, 6, 1, 0, 2, 0, 0, 1, 2, 0, 1}), uncoded},
        // A literal run past the first row's end is cut there: it takes the bytes of the pixels it
        // keeps (padded to 16 bits), and the reader takes the bytes behind as codes.
        {"RLE8 literal past its row ending the bitmap",
         rle(8, 4, 2, {0, 6, 1, 1, 1, 1, 0, 1, 0, 0, 4, 1, 0, 0, 0, 1}), uncoded},
        {"RLE4 literal past its row ending the bitmap",
         rle(4, 3, 2, {0, 7, 0x12, 0x31, 0, 1, 0, 0, 3, 0x22, 0, 0, 0, 1}), uncoded},
        {"RLE8 literal past its row, the rows behind it", rle(8, 2, 2, {0, 5, 1, 2, 0, 0, 2, 3, 0, 1}), ""},
        {"RLE4 literal cut to 2 pixels, padded", rle(4, 2, 2, {0, 5, 0x12, 0, 0, 0, 2, 0x33, 0, 1}), ""},
        {"RLE4 literal cut to 3 pixels, not padded",
         rle(4, 3, 2, {0, 6, 0x12, 0x30, 0, 0, 3, 0x33, 0, 1}), ""},
        // On a later row a run goes on through the row's end into the row stored before it.
        {"RLE8 run into the row before", rle(8, 4, 2, {0, 0, 8, 5, 0, 1}), ""},
        {"RLE8 literal into the row before",
         rle(8, 3, 3, {3, 1, 0, 0, 0, 0, 0, 7, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0, 1}), ""},
        {"RLE8 run into part of the row before", rle(8, 4, 2, {0, 0, 6, 5, 0, 1}), uncoded},
        {"RLE8 jump within the rows", rle(8, 5, 2, {2, 1, 0, 2, 1, 0, 2, 1, 0, 0, 5, 2, 0, 1}), uncoded},
        {"RLE8 jump of nothing", rle(8, 5, 2, {2, 1, 0, 2, 0, 0, 3, 1, 0, 0, 5, 2, 0, 1}), ""},
        {"RLE8 run past the row's end, then the rows", rle(8, 2, 2, {9, 1, 0, 0, 2, 1, 0, 1}), ""},
        {"RLE8 cut before its last row", Cut(rle(8, 7, 3, rle8), 6), ends},
        {"RLE4 cut inside a literal run", rle(4, 3, 1, {0, 3, 0x12}), ends},
        {"RLE8 cut inside a jump", rle(8, 3, 2, {3, 1, 0, 2, 1}), ends},
        {"RLE8 cut after a count", rle(8, 3, 1, {3}), ends},
        {"data offset past the end", WithLittle32(rle(8, 7, 3, rle8), 10, 5000), ends},
        {"a header the reader refuses", EncodeBmp({40, 3, 2, 2, 0, Grey(4), {}, {}}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The empty string means the file passes; the other cases expect the checker's exact
        // messages.
        EXPECT_EQ(CheckBmpData(c.file), c.error);
    }
}

}  // namespace
}  // namespace korvix::picture
