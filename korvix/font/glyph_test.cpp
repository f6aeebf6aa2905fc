/*
 * Tests the core glyph steps against fake sources that paint known pixels instead of text, so
 * every expected bit can be worked by hand. A GlyphMaker asks a source to draw, turns and mirrors
 * the drawing, and runs the gray step only for gray text. PackGlyph then sets one bit per pixel
 * whose red is below a limit, eight pixels to a byte, most significant bit leftmost, dropping
 * columns that do not fill a byte. The last test covers the two enlarged previews and how a
 * picture is centred.
 */
#include "korvix/font/glyph.h"

#include "korvix/font/glyph_fakes.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace korvix::font {
namespace {

using picture::MakeColour;
using testing::PatternSource;
using Bytes = std::vector<uint8_t>;

// The expected grays match integer weights 299, 587 and 114 per thousand, truncated: 100, 200, 50
// gives 29.9 + 117.4 + 5.7 = 153, and pure green gives 149.685, which becomes 149.
TEST(Glyph, GrayValuesAndPackedBits) {
    struct Case {
        Colour pixel;
        uint8_t gray;
        // 1 when the gray is below 200: gray 199 sets the bit, while 200 does not.
        int bit;  // under the default limit 200
    };
    const Case kCases[] = {
        {MakeColour(100, 200, 50), 153, 1},  {MakeColour(255, 0, 0), 76, 1},
        {MakeColour(0, 255, 0), 149, 1},     {MakeColour(0, 0, 255), 29, 1},
        {MakeColour(1, 1, 1), 1, 1},         {MakeColour(200, 200, 200), 200, 0},
        {MakeColour(199, 199, 199), 199, 1}, {MakeColour(255, 255, 255), 255, 0},
        {MakeColour(254, 254, 254), 254, 0},
    };
    // Each case is eight equal pixels, so one byte holds the whole row and must be all ones or all
    // zeros.
    for (const Case& c : kCases) {
        Bitmap b(8, 1, c.pixel);
        GrayStep(b);
        EXPECT_EQ(b.At(0, 0), MakeColour(c.gray, c.gray, c.gray)) << std::hex << c.pixel;
        Bytes packed(1);
        PackGlyph(b, 200, packed);
        EXPECT_EQ(packed[0], c.bit ? 0xFF : 0x00) << std::hex << c.pixel;
    }
    // Every neutral gray keeps its value (double weights would lower 65 of them).
    for (int k = 0; k < 256; ++k) {
        // The weights sum to exactly one thousand, so k, k, k gives k * 1000 / 1000 = k with
        // nothing lost to truncation.
        EXPECT_EQ(GrayValue(MakeColour(uint8_t(k), uint8_t(k), uint8_t(k))), k);
    }
}

TEST(Glyph, PackingRowsAndBitOrder) {
    // Width 12: one byte per row, the four rightmost columns dropped.
    Bitmap b(12, 2, MakeColour(255, 255, 255));
    b.Set(0, 0, 0);                      // bit 7 of row 0
    b.Set(7, 0, 0);                      // bit 0
    b.Set(8, 0, 0);                      // not packed
    b.Set(11, 1, 0);                     // not packed
    b.Set(6, 1, MakeColour(150, 0, 0));  // red alone decides
    // Filled with 0xEE so that any byte PackGlyph left unwritten would show up in the comparison.
    Bytes packed(2, 0xEE);
    PackGlyph(b, 200, packed);
    // Row 0 has ink at x 0 and 7, giving 0x80 | 0x01; row 1 has red 150 at x 6, giving bit 1,
    // 0x02.
    EXPECT_EQ(packed, (Bytes{0x81, 0x02}));
    // A signed limit: no red value is below 0, every one is below 256.
    PackGlyph(b, 0, packed);
    EXPECT_EQ(packed, (Bytes{0x00, 0x00}));
    PackGlyph(b, 256, packed);
    EXPECT_EQ(packed, (Bytes{0xFF, 0xFF}));
}

TEST(Glyph, OneInkPixelLandsInItsBit) {
    struct Case {
        int fontWidth, fontHeight, rotation;
        bool reverseX, reverseY;
        int x, y;      // the ink pixel as drawn
        size_t index;  // the byte it lands in (npos: none), of Sg bytes
        uint8_t byte;
        size_t glyphBytes;
    };
    // Byte index is row times bytes per row plus x / 8, with bit 7 - x % 8: for 24 wide, (17, 1)
    // lands in 3 + 2 = 5, bit 6, 0x40. Turn 1 sends (x, y) to (15 - y, x); turn 2 sends it to (y,
    // 23 - x).
    const Case kCases[] = {
        {8, 2, 0, false, false, 3, 1, 1, 0x10, 2},
        {24, 2, 0, false, false, 17, 1, 5, 0x40, 6},
        {24, 16, 1, false, false, 0, 0, 1, 0x01, 48},     // to (15, 0): row 0, second byte, bit 0
        {24, 16, 1, false, false, 23, 15, 46, 0x80, 48},  // to (0, 23)
        {24, 16, 2, false, false, 0, 0, 46, 0x80, 48},    // to (0, 23)
        {24, 16, 2, false, false, 23, 0, 0, 0x80, 48},    // to (0, 0)
        {16, 16, 0, true, false, 0, 0, 1, 0x01, 32},
        {16, 16, 0, false, true, 0, 0, 30, 0x80, 32},
        {12, 16, 0, false, false, 9, 0, std::string::npos, 0, 16},  // right of the packed bytes
    };
    for (const Case& c : kCases) {
        // Paints a single ink pixel on whatever size of canvas the maker asks for.
        PatternSource dot([&c](std::u16string_view, Palette palette, Bitmap& canvas) {
            canvas.Set(c.x, c.y, palette.ink);
        });
        GlyphSettings s;
        s.fontWidth = c.fontWidth;
        s.fontHeight = c.fontHeight;
        s.rotationIndex = c.rotation;
        s.reverseX = c.reverseX;
        s.reverseY = c.reverseY;
        GlyphMaker maker;
        ASSERT_EQ(GlyphSizeOf(s).bytes, int64_t(c.glyphBytes));
        Bytes packed(c.glyphBytes, 0xEE);
        PackGlyph(maker.Render(dot, GlyphText{RenderKind::Gray, u"x"}, s), 200, packed);
        Bytes expected(c.glyphBytes, 0);
        if (c.index != std::string::npos) {
            expected[c.index] = c.byte;
        }
        EXPECT_EQ(packed, expected) << c.fontWidth << "x" << c.fontHeight << " r" << c.rotation << " (" << c.x
                                    << ", " << c.y << ")";
    }
}

TEST(Glyph, SizesTurnsAndMirrors) {
    struct Case {
        int fontWidth, fontHeight, rotation;
        int width, height;
        int64_t bytes;
    };
    // A glyph narrower than eight pixels packs to nothing, while turned 7 x 16 becomes 16 wide,
    // two bytes for each of its 7 rows, 14 in all. A negative width counts as 0.
    const Case kCases[] = {
        {16, 16, 0, 16, 16, 32}, {12, 16, 0, 12, 16, 16}, {24, 16, 1, 16, 24, 48}, {24, 16, 2, 16, 24, 48},
        {7, 16, 0, 7, 16, 0},    {7, 16, 1, 16, 7, 14},   {16, 0, 0, 16, 0, 0},    {-16, 16, 0, 0, 16, 0},
    };
    PatternSource source;
    GlyphMaker maker;
    for (const Case& c : kCases) {
        GlyphSettings s;
        s.fontWidth = c.fontWidth;
        s.fontHeight = c.fontHeight;
        s.rotationIndex = c.rotation;
        const GlyphSize size = GlyphSizeOf(s);
        EXPECT_EQ(size.width, c.width) << c.fontWidth << "x" << c.fontHeight << " r" << c.rotation;
        EXPECT_EQ(size.height, c.height);
        EXPECT_EQ(size.bytes, c.bytes);
        // An empty text still gives a bitmap of the computed size.
        const Bitmap& glyph = maker.Render(source, GlyphText{}, s);
        EXPECT_EQ(glyph.width, c.width);
        EXPECT_EQ(glyph.height, c.height);
    }

    // A 3 x 3 drawing with a distinct red per pixel: r = 10 * (y * 3 + x) + 10.
    PatternSource numbered([](std::u16string_view, Palette, Bitmap& canvas) {
        for (int y = 0; y < canvas.height; ++y) {
            for (int x = 0; x < canvas.width; ++x) {
                canvas.Set(x, y, MakeColour(uint8_t(10 * (y * canvas.width + x) + 10), 0, 0));
            }
        }
    });
    auto reds = [](const Bitmap& b) {
        std::vector<int> r;
        for (Colour c : b.pixels) {
            r.push_back(picture::RedOf(c));
        }
        return r;
    };
    GlyphSettings s;
    s.fontWidth = 3;
    s.fontHeight = 3;
    // Coloured text skips the gray step, so each red survives the turning and mirroring and shows
    // where its pixel went.
    GlyphText colour{RenderKind::Coloured, u"x"};  // no gray step: the reds stay readable
    s.reverseX = true;
    EXPECT_EQ(reds(maker.Render(numbered, colour, s)),
              (std::vector<int>{30, 20, 10, 60, 50, 40, 90, 80, 70}));
    s.reverseX = false;
    s.reverseY = true;
    EXPECT_EQ(reds(maker.Render(numbered, colour, s)),
              (std::vector<int>{70, 80, 90, 40, 50, 60, 10, 20, 30}));
    // Turned first, then mirrored: R 90 with both mirrors is L 90 without.
    s.reverseX = true;
    s.rotationIndex = 1;
    const std::vector<int> right = reds(maker.Render(numbered, colour, s));
    s.reverseX = s.reverseY = false;
    s.rotationIndex = 2;
    // Turn 2 sends (x, y) to (y, 2 - x): output (0, 0) comes from (2, 0), whose red is 30.
    EXPECT_EQ(right, reds(maker.Render(numbered, colour, s)));
    EXPECT_EQ(right, (std::vector<int>{30, 60, 90, 20, 50, 80, 10, 40, 70}));
}

TEST(Glyph, ColourRendererPacksByItsReds) {
    // Ink in the left half of every row.
    PatternSource source([](std::u16string_view, Palette palette, Bitmap& canvas) {
        for (int y = 0; y < canvas.height; ++y) {
            for (int x = 0; x < 8; ++x) {
                canvas.Set(x, y, palette.ink);
            }
        }
    });
    GlyphMaker maker;
    GlyphSettings s;
    const Bitmap& glyph = maker.Render(source, GlyphText{RenderKind::Coloured, u"x"}, s);
    EXPECT_EQ(glyph.At(0, 0), MakeColour(0x9C, 0xE0, 0xEF));
    EXPECT_EQ(glyph.At(15, 15), MakeColour(0x49, 0x50, 0x28));
    struct Case {
        int limit;
        uint8_t ink, paper;
    };
    // Ink red is 0x9C = 156 and paper red is 0x49 = 73, and a bit is set only below the limit. At
    // 157 both are set, at 156 only the paper, and at 73 neither.
    for (const Case& c : {Case{200, 0xFF, 0xFF}, Case{157, 0xFF, 0xFF}, Case{156, 0x00, 0xFF},
                          Case{74, 0x00, 0xFF}, Case{73, 0x00, 0x00}}) {
        Bytes packed(32);
        PackGlyph(glyph, c.limit, packed);
        for (int row = 0; row < 16; ++row) {
            EXPECT_EQ(packed[2 * row], c.ink) << c.limit;
            EXPECT_EQ(packed[2 * row + 1], c.paper) << c.limit;
        }
    }
}

TEST(Glyph, Previews) {
    Bitmap glyph(2, 1, MakeColour(200, 200, 200));
    glyph.Set(1, 0, MakeColour(201, 10, 10));
    Bitmap grid;
    DrawSystemPreview(glyph, grid);
    // Each pixel becomes a 3 x 3 cell, with one-pixel lines around and between cells: 2 * 3 + 3 =
    // 9 wide, 1 * 3 + 2 = 5 high.
    ASSERT_EQ(grid.width, 9);
    ASSERT_EQ(grid.height, 5);
    const Colour line = MakeColour(0x77, 0x77, 0x77);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(grid.At(i, 0), line);
        EXPECT_EQ(grid.At(i, 4), line);
    }
    EXPECT_EQ(grid.At(4, 2), line);  // between the two cells
    for (int y = 1; y <= 3; ++y) {
        for (int x = 1; x <= 3; ++x) {
            EXPECT_EQ(grid.At(x, y), MakeColour(200, 200, 200));
            EXPECT_EQ(grid.At(x + 4, y), MakeColour(201, 10, 10));
        }
    }
    // At the limit the preview shows black although the bit is 0.
    DrawPackedPreview(glyph, 200, grid);
    // Red 200 shows black, whereas 201 in the next cell shows white.
    EXPECT_EQ(grid.At(2, 2), MakeColour(0, 0, 0));
    EXPECT_EQ(grid.At(6, 2), MakeColour(255, 255, 255));
    EXPECT_EQ(grid.At(4, 2), line);

    // (200 - 65) / 2 = 67.5 is cut to 67, and (100 - 65) / 2 = 17.5 to 17.
    EXPECT_EQ(CentredIn(200, 100, 65, 65).left, 67);
    EXPECT_EQ(CentredIn(200, 100, 65, 65).top, 17);
    // (50 - 65) / 2 = -7.5 becomes -7, not -8, and (50 - 66) / 2 is exactly -8.
    EXPECT_EQ(CentredIn(50, 50, 65, 66).left, -7);  // toward zero
    EXPECT_EQ(CentredIn(50, 50, 65, 66).top, -8);
}

}  // namespace
}  // namespace korvix::font
