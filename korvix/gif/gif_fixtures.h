// Test fixtures: GIFs encoded in the tests, by giflib's encoder or byte by byte for what the
// encoder refuses to write (no colour map, indexes past a small map, hostile sizes).
#pragma once

#include "korvix/picture/bitmap.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace korvix::gif::testing {

using picture::Colour;

struct FrameSpec {
    FrameSpec() = default;
    FrameSpec(int l, int t, int w, int h, std::vector<uint8_t> values)
        : left(l), top(t), width(w), height(h), indexes(std::move(values)) {}

    int left = 0;
    int top = 0;
    int width = 1;
    int height = 1;
    std::vector<uint8_t> indexes;  // width * height, rows top first
    int transparent = -1;          // -1: no graphic control extension unless disposal is set
    int disposal = 0;              // the disposal method written in the graphic control extension
    bool interlaced = false;
    std::vector<Colour> localPalette;  // empty: none (padded to a power of two)
};

struct GifSpec {
    int width = 1;
    int height = 1;
    std::vector<Colour> globalPalette;  // empty: none
    std::vector<FrameSpec> frames;
};

// Through giflib's encoder; interlaced frames are written in pass order.
std::vector<uint8_t> EncodeGif(const GifSpec& spec);

// Written byte by byte: a screen, an optional global map, one frame with an optional local map,
// its LZW data with every index sent as a literal code of (codeSize + 1) bits after a clear code,
// and the trailer. Maps hold exactly the colours given (their size must be a power of two).
struct RawFrame {
    int left = 0;
    int top = 0;
    int width = 1;
    int height = 1;
    int codeSize = 2;
    std::vector<uint8_t> indexes;
    std::vector<Colour> localPalette;
};
std::vector<uint8_t> RawGif(int screenWidth, int screenHeight, const std::vector<Colour>& globalPalette,
                            const RawFrame& frame);

// Written byte by byte, fast at any size: a screen with a 4-colour global map and, for each index
// given, one frame as wide as the screen and `frameHeight` rows high, every pixel that index (LZW
// coded as giflib's encoder does). Frame k stands at row k * frameHeight, modulo the screen height.
std::vector<uint8_t> FlatFramesGif(int width, int height, int frameHeight, const std::vector<Colour>& palette,
                                   const std::vector<uint8_t>& frameIndexes);

}  // namespace korvix::gif::testing
