// Test glyph sources: no fonts, pixels that tell which text was drawn in which order.
#pragma once

#include "korvix/font/glyph.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvix::font::testing {

// Fills the canvas with the paper colour, then lets `ink` paint (nothing when it is empty).
class PatternSource : public GlyphSource {
public:
    using Ink = std::function<void(std::u16string_view text, Palette palette, Bitmap& canvas)>;
    explicit PatternSource(Ink ink = {}) : ink_(std::move(ink)) {}

    void DrawText(std::u16string_view text, int width, int height, Palette palette, Bitmap& canvas) override {
        ++draws;
        canvas = Bitmap(width, height, palette.paper);
        if (ink_) {
            ink_(text, palette, canvas);
        }
    }

    int draws = 0;

private:
    Ink ink_;
};

// Sets pixel x of row y in the ink colour for every bit of `value`, most significant of 16 first.
inline void InkBits(Bitmap& canvas, int y, uint16_t value, Colour ink) {
    for (int x = 0; x < 16 && x < canvas.width && y < canvas.height; ++x) {
        if (value & (0x8000 >> x)) {
            canvas.Set(x, y, ink);
        }
    }
}

// Row 0 shows the text's first UTF-16 unit, row 1 how many glyphs were drawn before this one, so
// a packed 16-pixel-wide glyph starts with the unit's two bytes and the count's two bytes.
class CodeSource : public PatternSource {
public:
    CodeSource()
        : PatternSource([this](std::u16string_view text, Palette palette, Bitmap& canvas) {
              InkBits(canvas, 0, text.empty() ? 0 : text[0], palette.ink);
              InkBits(canvas, 1, uint16_t(draws - 1), palette.ink);
              texts.emplace_back(text);
          }) {}

    std::vector<std::u16string> texts;
};

}  // namespace korvix::font::testing
