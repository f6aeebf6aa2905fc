/*
 * Turns a text and the window's settings into a glyph bitmap, packs that bitmap into bits, and
 * draws two magnified previews of it. GlyphMaker::Render has the source draw into drawn_, swaps a
 * wrongly sized result for a blank paper bitmap, and, for a quarter turn, rotates it into turned_.
 * It then mirrors and grays whichever of the two bitmaps holds the result. PackGlyph and both
 * preview functions only read a finished glyph.
 */
#include "korvix/font/glyph.h"

#include "korvix/picture/rotation.h"

#include <algorithm>
#include <utility>

namespace korvix::font {

namespace {

// The single-precision numbers nearest to 0.299, 0.587 and 0.114. Their sum is slightly above 1,
// so a neutral gray never drops by one under the truncation, as it would with double weights.
constexpr double kRedWeight = double(0.299f);
constexpr double kGreenWeight = double(0.587f);
constexpr double kBlueWeight = double(0.114f);

constexpr Colour kWhite = picture::MakeColour(255, 255, 255);
constexpr Colour kBlack = picture::MakeColour(0, 0, 0);

// Fills the 3 x 3 block of cell (x, y). For example, cell (2, 1) covers columns 9 to 11 of rows 5
// to 7. The grid must already have been sized by DrawGrid.
void PaintCell(Bitmap& grid, int x, int y, Colour colour) {
    for (int row = 0; row < 3; ++row) {
        Colour* cell = grid.Row(4 * y + 1 + row) + 4 * x + 1;
        std::fill(cell, cell + 3, colour);
    }
}

// Sizes the grid to (4W+1) x (4H+1): gray lines, white cells.
void DrawGrid(int width, int height, Bitmap& grid) {
    grid.width = 4 * width + 1;
    grid.height = 4 * height + 1;
    // assign reuses the vector's capacity. Every pixel starts in the line colour, and the cells
    // are whitened afterwards.
    grid.pixels.assign(size_t(grid.width) * size_t(grid.height), kGridLineColour);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            PaintCell(grid, x, y, kWhite);
        }
    }
}

// The grid is sized from the glyph itself, so each glyph pixel maps to exactly one cell.
template <class CellColour>
void DrawPreview(const Bitmap& glyph, Bitmap& grid, CellColour cellColour) {
    DrawGrid(glyph.width, glyph.height, grid);
    for (int y = 0; y < glyph.height; ++y) {
        const Colour* row = glyph.Row(y);
        for (int x = 0; x < glyph.width; ++x) {
            PaintCell(grid, x, y, cellColour(row[x]));
        }
    }
}

}  // namespace

GlyphSize GlyphSizeOf(const GlyphSettings& settings) {
    GlyphSize size;
    size.width = std::max(settings.fontWidth, 0);
    size.height = std::max(settings.fontHeight, 0);
    // A quarter turn exchanges the sides, so a 24 x 16 font turned 90 degrees gives a 16 x 24
    // glyph.
    if (picture::IsQuarterTurn(settings.rotationIndex)) {
        std::swap(size.width, size.height);
    }
    // The integer division drops a partial byte. A width of 20 gives 2 bytes per row, so 16 rows
    // make 32 bytes.
    size.bytes = int64_t(size.height) * (size.width / 8);
    return size;
}

bool GlyphFits(const GlyphSettings& settings) {
    // Only the upper bound is checked; negative sizes pass here and count as 0 elsewhere.
    return settings.fontWidth <= kMaxGlyphSide && settings.fontHeight <= kMaxGlyphSide;
}

void ReverseX(Bitmap& bitmap) {
    for (int y = 0; y < bitmap.height; ++y) {
        Colour* row = bitmap.Row(y);
        std::reverse(row, row + bitmap.width);
    }
}

void ReverseY(Bitmap& bitmap) {
    // Stops at half the height so each pair of rows is exchanged only once.
    for (int y = 0; y < bitmap.height / 2; ++y) {
        std::swap_ranges(bitmap.Row(y), bitmap.Row(y) + bitmap.width, bitmap.Row(bitmap.height - 1 - y));
    }
}

uint8_t GrayValue(Colour colour) {
    const double g = picture::RedOf(colour) * kRedWeight + picture::GreenOf(colour) * kGreenWeight +
                     picture::BlueOf(colour) * kBlueWeight;
    // Truncates the weighted sum. RGB(100, 150, 200) gives about 140.75, which becomes 140.
    return static_cast<uint8_t>(g);
}

void GrayStep(Bitmap& bitmap) {
    for (Colour& pixel : bitmap.pixels) {
        if (pixel != kWhite) {
            const uint8_t g = GrayValue(pixel);
            pixel = picture::MakeColour(g, g, g);
        }
    }
}

const Bitmap& GlyphMaker::Render(GlyphSource& source, const GlyphText& text, const GlyphSettings& settings) {
    const int width = std::max(settings.fontWidth, 0);
    const int height = std::max(settings.fontHeight, 0);
    source.DrawText(text.text, width, height, PaletteOf(text.kind), drawn_);
    // A mismatched size is replaced by blank paper, so the later steps and PackGlyph always see
    // width x height.
    if (drawn_.width != width || drawn_.height != height) {
        drawn_ = Bitmap(width, height, PaletteOf(text.kind).paper);  // a source that could not draw
    }
    // Recorded so that Glyph() returns the same bitmap as the last Render.
    turnedLast_ = picture::IsQuarterTurn(settings.rotationIndex);
    if (turnedLast_) {
        picture::RotateBitmapInto(drawn_, settings.rotationIndex, turned_);
    }
    // Mirroring comes after the turn, so reverseX flips the columns of the turned glyph.
    Bitmap* glyph = turnedLast_ ? &turned_ : &drawn_;
    if (settings.reverseX) {
        ReverseX(*glyph);
    }
    if (settings.reverseY) {
        ReverseY(*glyph);
    }
    if (text.kind == RenderKind::Gray) {
        GrayStep(*glyph);
    }
    return *glyph;
}

void PackGlyph(const Bitmap& glyph, int grayLimit, std::span<uint8_t> destination) {
    const int rowBytes = glyph.width / 8;
    // A row count of 0 when the width is below 8 avoids dividing by zero. With 2 bytes per row and
    // a 30-byte destination, 15 rows are packed.
    const int rows = rowBytes == 0
                         ? 0
                         : int(std::min<size_t>(size_t(glyph.height), destination.size() / size_t(rowBytes)));
    uint8_t* out = destination.data();
    for (int y = 0; y < rows; ++y) {
        const Colour* pixel = glyph.Row(y);
        for (int k = 0; k < rowBytes; ++k, pixel += 8) {
            uint8_t byte = 0;
            for (int l = 0; l < 8; ++l) {
                // Each step shifts left, so pixel l ends in bit 7 - l. With a limit of 200, red
                // 199 packs as 1 and red 200 as 0.
                byte = uint8_t(byte << 1 | (int(picture::RedOf(pixel[l])) < grayLimit ? 1 : 0));
            }
            *out++ = byte;
        }
    }
}

void DrawSystemPreview(const Bitmap& glyph, Bitmap& grid) {
    DrawPreview(glyph, grid, [](Colour pixel) { return pixel; });
}

void DrawPackedPreview(const Bitmap& glyph, int grayLimit, Bitmap& grid) {
    DrawPreview(glyph, grid, [grayLimit](Colour pixel) {
        return int(picture::RedOf(pixel)) <= grayLimit ? kBlack : kWhite;
    });
}

PreviewOrigin CentredIn(int boxWidth, int boxHeight, int imageWidth, int imageHeight) {
    // A box of 100 around an image of 121 gives -10, because -21 / 2 truncates toward zero.
    return {(boxWidth - imageWidth) / 2, (boxHeight - imageHeight) / 2};
}

}  // namespace korvix::font
