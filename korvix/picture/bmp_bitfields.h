// BMPs whose pixels are bit fields (16 or 32 bits a pixel, each colour in the bits of its mask),
// decoded from their masks: every field, however wide, at full range.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "korvix/picture/bitmap.h"
#include "korvix/picture/bmp_header.h"
#include "korvix/picture/picture_decode.h"

namespace korvix::picture {

// Why the header's colour masks cannot be decoded, or empty when they can: each mask is one run
// of contiguous bits (or empty) inside the pixel's bits, no two masks share a bit, and not all
// three are empty.
std::string CheckBitFieldMasks(const BmpHeader& header);

// Decodes `file`, whose header (read by ReadBmpHeader) has bitFields set. A field of n bits
// holding v becomes v x 255 / (2^n - 1) rounded to nearest; an empty mask gives 0, the alpha
// field is dropped. The picture is refused before anything is allocated when it has more than
// kMaxPicturePixels pixels, when the file does not hold its rows (CheckBmpData) or when its
// masks cannot be decoded. The pixels are written into `out`'s own storage; a failed decode
// leaves `out` as it was.
DecodeResult DecodeBitFieldBmp(std::span<const uint8_t> file, const BmpHeader& header, Bitmap& out);

}  // namespace korvix::picture
