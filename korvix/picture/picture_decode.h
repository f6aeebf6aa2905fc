// Picture decoding into the core bitmap, and the two loaders that build the preview of a PNG or a
// JPEG. Every decoder opens only regular files, reads them to memory and refuses pictures above
// kMaxPicturePixels, or whose data is too short to hold their pixels, before it allocates them; a
// file it cannot read gives an error value, never a crash. Each function has a form that takes
// DecodeBuffers, for batches: it reuses their storage and leaves the output's old storage there.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvix/picture/bitmap.h"
#include "korvix/picture/decode_buffers.h"

namespace korvix::picture {

struct DecodeResult {
    bool ok = true;
    std::string error;  // why the picture could not be read (for logs and tests)
    explicit operator bool() const { return ok; }
    static DecodeResult Fail(std::string why) { return {false, std::move(why)}; }
};

// A PNG as decoded: colours (16-bit samples cut to their high byte, palette and grey expanded to
// RGB, no gamma or colour-profile conversion) and, for colour types 4 and 6, one alpha byte per
// pixel. A tRNS chunk is ignored: colour types 0, 2 and 3 have no alpha channel.
struct DecodedPng {
    Bitmap colour;
    std::vector<uint8_t> alpha;  // width * height when hasAlpha, else empty
    int colourType = 0;          // the colour type of the file's header (0, 2, 3, 4 or 6)
    bool hasAlpha = false;       // colour types 4 and 6

    uint8_t AlphaAt(int x, int y) const { return alpha[size_t(y) * size_t(colour.width) + size_t(x)]; }
};

// A decoded PNG whose planes go back to `buffers` when it goes out of scope, however the work
// on it ends, so their storage serves the next picture.
struct ScopedPng {
    explicit ScopedPng(DecodeBuffers& b) : buffers(b) {}
    ~ScopedPng() {
        buffers.colour = std::move(png.colour);
        buffers.plane = std::move(png.alpha);
    }
    ScopedPng(const ScopedPng&) = delete;
    ScopedPng& operator=(const ScopedPng&) = delete;

    DecodeBuffers& buffers;
    DecodedPng png;
};

// A failed decode leaves `out` as it was. Chunks the decode does not use (text, colour
// profiles, suggested palettes and the like) are skipped unread.
DecodeResult DecodePngFile(const std::string& path, DecodedPng& out);
DecodeResult DecodePngFile(const std::string& path, DecodedPng& out, DecodeBuffers& buffers);
DecodeResult DecodePngMemory(std::span<const uint8_t> bytes, DecodedPng& out);
DecodeResult DecodePngMemory(std::span<const uint8_t> bytes, DecodedPng& out, DecodeBuffers& buffers);

// JPEG at full size, accurate integer DCT, no EXIF rotation; grey and CMYK become RGB. Data that
// ends early, also at a marker inside a scan, is an error; arithmetic-coded files are refused.
DecodeResult DecodeJpegFile(const std::string& path, Bitmap& out);
DecodeResult DecodeJpegFile(const std::string& path, Bitmap& out, DecodeBuffers& buffers);
DecodeResult DecodeJpegMemory(std::span<const uint8_t> bytes, Bitmap& out);
DecodeResult DecodeJpegMemory(std::span<const uint8_t> bytes, Bitmap& out, DecodeBuffers& buffers);

// BMP: bit-field files (16 and 32-bit masks, 16-bit uncompressed 5-5-5) decoded from their masks
// (bmp_bitfields.h), every other layout through the window toolkit's reader (lives in the window
// library, korvix_picture_ui).
DecodeResult DecodeBmpFile(const std::string& path, Bitmap& out);

// Largest picture file read into memory.
constexpr int64_t kMaxPictureFileBytes = int64_t(1) << 30;

// Reads a picture file into memory: regular files only (a FIFO or device never blocks), at most
// kMaxPictureFileBytes. The bytes are read straight into `out`, reusing its storage.
DecodeResult ReadPictureFile(const std::string& path, std::vector<uint8_t>& out);

// The alpha threshold text read as a decimal integer (throws platform::EConvertError when it is
// not a number); a value above 255 counts as 255.
int32_t ParseAlphaThreshold(std::string_view text);

// The preview of a decoded PNG. Without alpha channel a plain copy. With alpha, a pixel whose alpha
// is not above the threshold (compared as unsigned 32-bit, so a negative threshold makes every
// pixel transparent) becomes black; a visible pixel that would turn black is lifted: under format
// item 0 (R5G6B5) c with (c & 0xF8FCF8) == 0 becomes c | 0x080408, otherwise c with
// (c & 0xFEFEFE) == 0 becomes c | 0x020202.
Bitmap PngPreview(const DecodedPng& png, int formatItemIndex, int32_t threshold);
// The same on the PNG's own colour plane, in place.
void ApplyPngPreview(DecodedPng& png, int formatItemIndex, int32_t threshold);

// Decodes the PNG and builds its preview. Throws platform::EConvertError when the threshold text
// is not a number (also for a PNG without alpha channel); a file that is no readable PNG gives an
// error value and leaves `out` untouched.
DecodeResult LoadPngPicture(const std::string& path, int formatItemIndex, std::string_view thresholdText,
                            Bitmap& out);
DecodeResult LoadPngPicture(const std::string& path, int formatItemIndex, std::string_view thresholdText,
                            Bitmap& out, DecodeBuffers& buffers);
// The JPEG decoded at full size.
DecodeResult LoadJpegPicture(const std::string& path, Bitmap& out);
DecodeResult LoadJpegPicture(const std::string& path, Bitmap& out, DecodeBuffers& buffers);

}  // namespace korvix::picture
