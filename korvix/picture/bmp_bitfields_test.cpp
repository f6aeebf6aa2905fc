#include "korvix/picture/bmp_bitfields.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "korvix/picture/picture_fixtures.h"

namespace korvix::picture {
namespace {

using Bytes = std::vector<uint8_t>;
using Rows = std::vector<std::vector<uint32_t>>;
using testing::BmpRows;
using testing::BmpSpec;
using testing::EncodeBmp;
using testing::FullRange;

DecodeResult Decode(const Bytes& file, Bitmap& out) {
    const std::optional<BmpHeader> h = ReadBmpHeader(file);
    if (!h || !h->bitFields) {
        return DecodeResult::Fail("not a bit-field file");
    }
    return DecodeBitFieldBmp(file, *h, out);
}

// A red field of every width from 1 to 32 bits at the top of a 32-bit pixel, and for widths up to
// 16 a blue one of the same values at the bottom, green empty: no value, its neighbours or the
// middle ones, nor 16 drawn at random, is ever more than a rounding off its full-range value.
TEST(BmpBitFields, FieldsOfEveryWidthAtFullRange) {
    std::mt19937 random(20261216);
    for (int n = 1; n <= 32; ++n) {
        SCOPED_TRACE("field of " + std::to_string(n) + " bits");
        const uint64_t max = (uint64_t(1) << n) - 1;
        std::vector<uint64_t> values = {0, 1, max, max - 1, max / 2, max / 2 + 1};
        for (int i = 0; i < 16; ++i) {
            values.push_back((uint64_t(random()) << 32 | random()) & max);
        }
        const int shift = 32 - n;
        const bool blue = n <= 16;
        std::vector<uint32_t> row;
        for (uint64_t v : values) {
            row.push_back(uint32_t(v << shift) | (blue ? uint32_t(v) : 0));
        }
        const std::vector<uint32_t> masks = {uint32_t(max << shift), 0, blue ? uint32_t(max) : 0};
        const int w = int(row.size());
        Bitmap b;
        const DecodeResult r = Decode(EncodeBmp({40, w, 1, 32, 3, {}, masks, BmpRows(32, {row}, false)}), b);
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(b.pixels.size(), values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            const uint8_t expected = FullRange(values[i], n);
            EXPECT_EQ(b.pixels[i], MakeColour(expected, 0, blue ? expected : 0)) << "value " << values[i];
        }
    }
    // The rule as worked by hand: a middle value of 5, 6, 10 and 12 bits, and 2 of 10 bits.
    static_assert(FullRange(16, 5) == 132 && FullRange(32, 6) == 130 && FullRange(512, 10) == 128);
    static_assert(FullRange(2047, 12) == 127 && FullRange(2, 10) == 0 && FullRange(3, 10) == 1);
}

// Rows bottom-up and top-down, 16-bit rows padded to whole words, the alpha field dropped, and
// the masks found behind every header size.
TEST(BmpBitFields, RowsHeadersAndAlpha) {
    const Rows rgb565 = {{0xF800, 0x07E0, 0x001F}, {0xFFFF, 0x0000, 0x8410}};
    const std::vector<Colour> expected565 = {MakeColour(255, 0, 0), MakeColour(0, 255, 0), MakeColour(0, 0, 255),
                                             MakeColour(255, 255, 255), 0, MakeColour(132, 130, 132)};
    // 10-10-10 with 2 alpha bits: the alpha bits, set or not, change nothing.
    const std::vector<uint32_t> masks1010 = {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000};
    const Rows rgb1010 = {{0xFFF00000, 0x000FFC00, 0x400003FF}, {0x3FFFFFFF, 0xC0000000, 0x80080200}};
    const std::vector<Colour> expected1010 = {MakeColour(255, 0, 0), MakeColour(0, 255, 0), MakeColour(0, 0, 255),
                                              MakeColour(255, 255, 255), 0, MakeColour(0, 128, 128)};
    const std::vector<uint32_t> masks565 = {0xF800, 0x7E0, 0x1F};
    struct Case {
        const char* name;
        BmpSpec spec;
        const std::vector<Colour>& expected;
    };
    const Case cases[] = {
        {"5-6-5, bottom-up", {40, 3, 2, 16, 3, {}, masks565, BmpRows(16, rgb565, false)}, expected565},
        {"5-6-5, top-down", {40, 3, -2, 16, 3, {}, masks565, BmpRows(16, rgb565, true)}, expected565},
        {"5-6-5 behind a 64-byte header", {64, 3, 2, 16, 3, {}, masks565, BmpRows(16, rgb565, false)}, expected565},
        {"5-6-5 in a 52-byte header", {52, 3, 2, 16, 3, {}, masks565, BmpRows(16, rgb565, false)}, expected565},
        {"10-10-10-2 with alpha, behind the header",
         {40, 3, 2, 32, 6, {}, masks1010, BmpRows(32, rgb1010, false)}, expected1010},
        {"10-10-10-2 with alpha, a 52-byte header and its alpha mask",
         {52, 3, 2, 32, 6, {}, masks1010, BmpRows(32, rgb1010, false)}, expected1010},
        {"10-10-10-2 in a 56-byte header", {56, 3, -2, 32, 3, {}, masks1010, BmpRows(32, rgb1010, true)},
         expected1010},
        {"10-10-10-2 in a version 4 header", {108, 3, 2, 32, 3, {}, masks1010, BmpRows(32, rgb1010, false)},
         expected1010},
        {"10-10-10-2 with alpha in a version 5 header",
         {124, 3, 2, 32, 6, {}, masks1010, BmpRows(32, rgb1010, false)}, expected1010},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap b(5, 5, 7);  // storage of another size, reused
        const DecodeResult r = Decode(EncodeBmp(c.spec), b);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(b.width, 3);
        EXPECT_EQ(b.height, 2);
        EXPECT_EQ(b.pixels, c.expected);
    }
}

// Masks that are not one run of bits, that overlap, that are all empty or that lie outside a
// 16-bit pixel cannot be decoded: refused, the output untouched. One or two empty masks are fine.
TEST(BmpBitFields, MasksThatCannotBeDecodedAreRefused) {
    struct Case {
        const char* name;
        int bitCount;
        std::vector<uint32_t> masks;
        const char* error;
    };
    const char* notOneRun = "BMP bit-field mask is not one run of bits";
    const Case cases[] = {
        {"red in two runs", 16, {0xF801, 0x7E0, 0x1E}, notOneRun},
        {"green with a gap", 32, {0xFF0000, 0xEF00, 0xFF}, notOneRun},
        {"blue in two runs", 32, {0xFF0000, 0xFF00, 0x8000000F}, notOneRun},
        {"red and green share a bit", 16, {0xFC00, 0x7E0, 0x1F}, "BMP bit-field masks overlap"},
        {"blue inside red", 32, {0xFFFFFF, 0, 0xFF}, "BMP bit-field masks overlap"},
        {"all empty", 32, {0, 0, 0}, "BMP bit-field masks are all empty"},
        {"red beyond 16 bits", 16, {0x1F800, 0x7E0, 0x1F}, "BMP bit-field mask lies outside the pixel"},
        {"red alone", 16, {0xFFFF, 0, 0}, ""},
        {"green of 32 bits", 32, {0, 0xFFFFFFFF, 0}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = EncodeBmp({40, 2, 1, c.bitCount, 3, {}, c.masks, BmpRows(c.bitCount, {{1, 2}}, false)});
        const std::optional<BmpHeader> h = ReadBmpHeader(file);
        ASSERT_TRUE(h && h->bitFields);
        EXPECT_EQ(CheckBitFieldMasks(*h), c.error);
        Bitmap b(1, 1, 9);
        EXPECT_EQ(DecodeBitFieldBmp(file, *h, b).error, c.error);
        if (*c.error != '\0') {
            EXPECT_EQ(b.pixels, std::vector<Colour>{9});
        }
    }
}

}  // namespace
}  // namespace korvix::picture
