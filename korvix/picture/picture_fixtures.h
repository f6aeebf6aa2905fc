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
    uint32_t filterSeed = 0;       // not 0: each row gets a filter drawn from this seed
    int level = -1;                // zlib level 0-9; -1: the encoder's default
    int strategy = -1;             // a Z_ strategy; -1: the encoder's default
    int chunkBytes = 0;            // image data chunk size; 0: the encoder's default
};

std::vector<uint8_t> EncodePng(const PngSpec& spec);
// An RGB (components 3), grey (1) or CMYK (4, written with an Adobe marker) JPEG; `pixels` holds
// width * height * components.
std::vector<uint8_t> EncodeJpeg(int width, int height, int components, const std::vector<uint8_t>& pixels,
                                int quality = 100, bool progressive = false, bool arithmetic = false);

// A JPEG with the encoder's less common settings as well.
struct JpegSpec {
    int width = 1;
    int height = 1;
    int components = 3;
    std::vector<uint8_t> pixels;  // width * height * components
    int quality = 100;
    bool progressive = false;
    bool arithmetic = false;
    bool optimize = false;   // Huffman tables made for the picture
    bool storeRgb = false;   // 3 components stored as RGB rather than YCbCr
    bool storeYcck = false;  // 4 components stored as YCCK rather than CMYK
    int hSampling = 0;       // the first component's sampling factors; 0: the encoder's default
    int vSampling = 0;
    int restartRows = 0;      // a restart marker every this many MCU rows
    int restartInterval = 0;  // or every this many MCUs
    int smoothing = 0;
    bool componentScans = false;  // sequential, one scan per component
};
std::vector<uint8_t> EncodeJpeg(const JpegSpec& spec);

// A BMP to encode: file header, info header, colour table (0xRRGGBB entries; 3 bytes each after
// the 12-byte header, else 4) or bit-field masks, then `data` as stored (rows or a run-length
// stream).
struct BmpSpec {
    int infoSize = 40;  // 12 (the old header), 40, 52, 56, 64, 108 or 124
    int width = 1;
    int height = 1;     // negative: rows stored top first
    int bitCount = 24;
    int compression = 0;             // 1 RLE8, 2 RLE4, 3 bit fields, 6 bit fields with alpha
    std::vector<uint32_t> palette;
    std::vector<uint32_t> masks;     // red, green, blue (alpha): behind a 40 or 64-byte header, inside a longer one
    std::vector<uint8_t> data;
};
std::vector<uint8_t> EncodeBmp(const BmpSpec& spec);
// Rows of stored pixel values (colour indices, or 16, 24 or 32-bit values), top row first, as BMP
// rows of `bitCount` bits a pixel padded to 32 bits: the bottom row first, or the top one when
// `topDown`.
std::vector<uint8_t> BmpRows(int bitCount, const std::vector<std::vector<uint32_t>>& rows, bool topDown);
// The same rows (top first) as an RLE8 (`bitCount` 8) or RLE4 (4) stream, bottom row first, in
// runs and literal runs; every row ends with end of line, and the stream with end of bitmap. With
// `lastEndOfLine` false the last row ends with end of bitmap alone.
std::vector<uint8_t> RunLengthRows(int bitCount, const std::vector<std::vector<uint32_t>>& rows,
                                   bool lastEndOfLine = true);

// A colour field of `bits` bits holding `value` at full range, 0 to 255: value x 255 / (2^bits - 1)
// to the nearest integer (2 x value x 255 and (2^bits - 1) x odd differ in parity: no ties).
constexpr uint8_t FullRange(uint64_t value, int bits) {
    const uint64_t max = (uint64_t(1) << bits) - 1;
    return uint8_t((2 * value * 255 + max) / (2 * max));
}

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

// Output bins whose older address list cannot be removed: a folder stands under the list's name
// (beside an older bin, or with no bin), or the list's name is longer than a file name may be.
// A run must then fail at its first block and leave both files as they were.
struct BlockedList {
    std::string why;
    std::string typed;              // the name the save dialog gives
    std::string bin;                // the bin it names
    std::vector<uint8_t> oldBin;    // the bin's bytes before the run; empty: there was no bin
    std::string listFolder;         // the folder under the list's name; empty for a long name
};
std::vector<BlockedList> MakeBlockedLists(const TempFolder& dir);
// The bin holds its older bytes (or is still missing) and the folder under the list's name stands.
bool LeftAsTheyWere(const BlockedList& blocked);

}  // namespace korvix::picture::testing
