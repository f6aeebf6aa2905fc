// The decoded picture every converter reads: 8-bit RGB pixels, row after row, top row first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvix::picture {

// A colour as one 24-bit number, red in the low byte, green in the middle, blue in the high byte
// (0x080408 is R 0x08, G 0x04, B 0x08), the order the module's colour masks are written in.
using Colour = uint32_t;

constexpr Colour MakeColour(uint8_t r, uint8_t g, uint8_t b) {
    return Colour(r) | (Colour(g) << 8) | (Colour(b) << 16);
}
constexpr uint8_t RedOf(Colour c) { return uint8_t(c); }
constexpr uint8_t GreenOf(Colour c) { return uint8_t(c >> 8); }
constexpr uint8_t BlueOf(Colour c) { return uint8_t(c >> 16); }

struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<Colour> pixels;  // width * height, row-major

    Bitmap() = default;
    Bitmap(int w, int h, Colour fill = 0) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}

    Colour At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    void Set(int x, int y, Colour c) { pixels[size_t(y) * size_t(width) + size_t(x)] = c; }
    const Colour* Row(int y) const { return pixels.data() + size_t(y) * size_t(width); }
    Colour* Row(int y) { return pixels.data() + size_t(y) * size_t(width); }
};

// One cap on width x height for every decoder, far above any module's screen, so a corrupt header
// never makes us allocate gigabytes.
constexpr int64_t kMaxPicturePixels = int64_t(1) << 28;

}  // namespace korvix::picture
