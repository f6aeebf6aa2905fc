// A BMP file's headers read the way the window toolkit's BMP reader reads them (and the colour
// masks of the files our own decoder reads), and the check that the file holds data for every
// pixel they claim, made before the picture is allocated.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace korvix::picture {

enum class BmpCompression { None = 0, Rle8 = 1, Rle4 = 2, BitFields = 3, AlphaBitFields = 6 };

struct BmpHeader {
    int64_t width = 0;
    int64_t height = 0;  // as stored: negative for a top-down file
    int bitCount = 0;    // 1, 4, 8, 16, 24 or 32
    BmpCompression compression = BmpCompression::None;
    int64_t dataStart = 0;  // where the reader starts on the pixel data
    // Pixels of 16 or 32 bits decoded from their colour masks in our own code, not by the
    // reader: bit-field files, 16-bit uncompressed ones (5-5-5) and those with a 52 or 56-byte
    // header. `masks` holds red, green and blue as stored (zero when the file ends before them),
    // or the 5-5-5 and 8-8-8 layouts of uncompressed files; zero when bitFields is false.
    bool bitFields = false;
    std::array<uint32_t, 3> masks{};

    int64_t Rows() const { return height < 0 ? -height : height; }
    // Bytes of one stored row: rows are padded to whole 32-bit words.
    int64_t RowStride() const { return (width * bitCount + 31) / 32 * 4; }
};

// The headers of `file`. Empty when they are not ones the reader takes (the decoder refuses those
// before it allocates anything): no "BM", a cut header, an unknown bit depth or compression, no
// width or height, a colour table of more than 256 entries. A header of a size other than 40, 64,
// 108 or 124 bytes is read as the old 12-byte one, as the reader does, except the 52 and 56-byte
// ones (40 bytes and the masks) of 16 and 32-bit files, which our own decoder reads. The masks
// of a bit-field file are read behind a 64-byte header, else from behind the first 40 bytes on.
std::optional<BmpHeader> ReadBmpHeader(std::span<const uint8_t> file);

// Empty when the file holds data for every pixel its header claims; else why not. Uncompressed
// rows must all be there, to the end of the last one. A run-length stream is walked code by code
// as the reader decodes it, without decoding it: the reader must give every pixel a value, so a
// stream that ends the bitmap, or jumps ahead, before all pixels have one is refused like a cut
// file, and so is a literal run that passes its row's end where the reader cuts it and reads the
// bytes behind as codes.
// A header that ReadBmpHeader does not take passes: the reader refuses it.
std::string CheckBmpData(std::span<const uint8_t> file);

}  // namespace korvix::picture
