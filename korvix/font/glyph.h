// How every glyph of the font window is made: drawn by a glyph source (the Qt renderer), turned by
// the "Rotation" choice, mirrored, turned gray, and packed into one bit per pixel by a gray limit;
// and the two magnified previews of a glyph.
#pragma once

#include "korvix/picture/bitmap.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace korvix::font {

using picture::Bitmap;
using picture::Colour;

// The glyph settings of the font window, read once when a render or a run starts.
struct GlyphSettings {
    int fontWidth = 16;     // "Font Width"
    int fontHeight = 16;    // "Font Height"
    int rotationIndex = 0;  // "0 Degree", "R 90 Degree", "L 90 Degree"
    bool reverseX = false;
    bool reverseY = false;
    int grayLimit = 200;  // a pixel packs as 1 when its red value is below the limit
};

// Wg x Hg, the glyph bitmap's size after the turn, and Sg = Hg x (Wg div 8) bytes.
struct GlyphSize {
    int width = 0;
    int height = 0;
    int64_t bytes = 0;
};
// Negative font sizes count as 0.
GlyphSize GlyphSizeOf(const GlyphSettings& settings);

// The largest font width and height drawn: far beyond any screen of the module, and small enough
// that a glyph bitmap and its magnified previews fit in memory.
inline constexpr int kMaxGlyphSide = 1024;
bool GlyphFits(const GlyphSettings& settings);

// The gray renderer draws black on white and turns the glyph gray; the colour renderer (BIG5
// glyphs in the traditional-locale mode) draws a light colour on a dark one and skips the gray step.
enum class RenderKind { Gray, Coloured };

struct Palette {
    Colour paper;  // the fill and the text background
    Colour ink;    // the text
};
inline constexpr Palette kGrayPalette{picture::MakeColour(255, 255, 255), picture::MakeColour(0, 0, 0)};
inline constexpr Palette kColourPalette{picture::MakeColour(0x49, 0x50, 0x28),
                                        picture::MakeColour(0x9C, 0xE0, 0xEF)};
constexpr Palette PaletteOf(RenderKind kind) {
    return kind == RenderKind::Gray ? kGrayPalette : kColourPalette;
}

// The text drawn for one glyph and the renderer that draws it.
struct GlyphText {
    RenderKind kind = RenderKind::Gray;
    std::u16string text;
};

// Draws text with the chosen font: the Qt renderer in the window library, fakes in tests.
class GlyphSource {
public:
    virtual ~GlyphSource() = default;
    // Makes `canvas` width x height (sizes below 0 count as 0), fills it with the paper colour and
    // draws the text in the ink colour with its character cell's top-left at the text offset;
    // whatever falls outside is clipped. Called once per glyph: no per-pixel calls.
    virtual void DrawText(std::u16string_view text, int width, int height, Palette palette,
                          Bitmap& canvas) = 0;
};

// Exchanges the pixels (x, y) and (width-1-x, y); the middle column of an odd width stays.
void ReverseX(Bitmap& bitmap);
// Exchanges the pixels (x, y) and (x, height-1-y); the middle row of an odd height stays.
void ReverseY(Bitmap& bitmap);
// R x 0.299f + G x 0.587f + B x 0.114f in double precision, truncated; the single-precision
// weights keep every neutral gray at its value.
uint8_t GrayValue(Colour colour);
// Every pixel but pure white becomes (g, g, g) with g = GrayValue.
void GrayStep(Bitmap& bitmap);

// Makes glyphs one after another, keeping its bitmaps from one glyph to the next.
class GlyphMaker {
public:
    // Draws the text, turns it by the rotation choice, applies ReverseX and ReverseY and, for the
    // gray renderer, the gray step. The result is valid until the next call.
    const Bitmap& Render(GlyphSource& source, const GlyphText& text, const GlyphSettings& settings);
    const Bitmap& Glyph() const { return turnedLast_ ? turned_ : drawn_; }

private:
    Bitmap drawn_;
    Bitmap turned_;
    bool turnedLast_ = false;
};

// Packs the glyph: Hg rows, top row first, of Wg div 8 bytes, the leftmost pixel in bit 7; a bit
// is 1 when the pixel's red value is below the limit. The rightmost Wg mod 8 columns are not
// packed. Writes Sg bytes; a shorter destination gets only the rows that fit.
void PackGlyph(const Bitmap& glyph, int grayLimit, std::span<uint8_t> destination);

// The previews: a (4W+1) x (4H+1) grid of 3 x 3 cells, cell (x, y) at (4x+1, 4y+1), separated by
// one-pixel lines of RGB(0x77, 0x77, 0x77). The system preview paints each cell in its pixel's
// colour; the packed preview black when the red value is at most the limit (so a pixel exactly at
// the limit shows black while it packs as 0), white otherwise. `grid` keeps its storage.
inline constexpr Colour kGridLineColour = picture::MakeColour(0x77, 0x77, 0x77);
void DrawSystemPreview(const Bitmap& glyph, Bitmap& grid);
void DrawPackedPreview(const Bitmap& glyph, int grayLimit, Bitmap& grid);

// Where a preview image sits in its group box: centred, halves truncated toward zero.
struct PreviewOrigin {
    int left = 0;
    int top = 0;
};
PreviewOrigin CentredIn(int boxWidth, int boxHeight, int imageWidth, int imageHeight);

}  // namespace korvix::font
