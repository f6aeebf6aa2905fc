// Test fixtures: tiny pictures encoded in the tests themselves, and a temporary folder.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace korvix::picture::testing {

// A PNG to encode. `samples` holds width * height * channels values at the picture's bit depth
// (palette pictures: one index per pixel), rows top first.
struct PngSpec {
    PngSpec(int w, int h, int type, int depth, std::vector<uint16_t> values, std::vector<uint8_t> entries = {},
            bool trns = false, bool interlace = false)
        : width(w), height(h), colourType(type), bitDepth(depth), samples(std::move(values)),
          palette(std::move(entries)), withTrns(trns), interlaced(interlace) {}

    int width = 1;
    int height = 1;
    int colourType = 2;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGB + alpha
    int bitDepth = 8;
    std::vector<uint16_t> samples;
    std::vector<uint8_t> palette;  // r, g, b per entry
    bool withTrns = false;         // a tRNS chunk marking the first pixel's value (all of a palette) transparent
    bool interlaced = false;
    int filter = -1;               // one PNG_FILTER_ value for every row; -1: the encoder's choice
    int windowBits = 15;           // the zlib window the image data is compressed with
};

std::vector<uint8_t> EncodePng(const PngSpec& spec);
// An RGB (components 3), grey (1) or CMYK (4, written with an Adobe marker) JPEG; `pixels` holds
// width * height * components.
std::vector<uint8_t> EncodeJpeg(int width, int height, int components, const std::vector<uint8_t>& pixels,
                                int quality = 100, bool progressive = false, bool arithmetic = false);

// Bytes of a fixed pseudo-random sequence (noise that does not compress).
std::vector<uint8_t> NoiseBytes(size_t count, uint32_t seed);
// The JPEG cut a quarter of the way into its first scan's data and closed with an end marker.
std::vector<uint8_t> CutFirstScan(const std::vector<uint8_t>& jpeg);

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::string& path);

// A fresh folder under /tmp, removed with its content at the end of the test.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace korvix::picture::testing
