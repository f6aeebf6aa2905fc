// Memory that a batch keeps from one picture to the next, and the bound that keeps a decoder from
// allocating more than a file's data can fill.
#pragma once

#include <cstdint>
#include <vector>

#include "korvix/picture/bitmap.h"

namespace korvix::picture {

// Storage reused across the pictures of a batch. A decode reads the file into `file`, fills
// `colour` (and `plane` for a byte plane such as a PNG's alpha) and, on success, exchanges them
// with the caller's output; the caller's old storage stays here for the next picture. After a
// picture of the same size nothing is allocated or cleared, so nothing is faulted in again.
struct DecodeBuffers {
    std::vector<uint8_t> file;    // the picture file as read
    Bitmap colour;                // a spare colour plane
    std::vector<uint8_t> plane;   // a spare byte plane
    std::vector<uint8_t> packed;  // a decoder's compressed data gathered in one piece
    std::vector<uint8_t> rows;    // a decoder's working rows
};

// zlib's deflate stream cannot expand more than about 1032:1 (a 258-byte match in 2 bits).
inline constexpr int64_t kMaxInflateRatio = 1032;

// True when `compressedBytes` of data can expand to `rawBytes` at no more than `maxRatio`:1, with
// room for a stream's header and first literals. A decoder refuses a picture whose data fails
// this before it allocates the picture's pixels.
constexpr bool CompressedDataCanHold(int64_t compressedBytes, int64_t rawBytes, int64_t maxRatio) {
    return compressedBytes >= 0 && rawBytes <= compressedBytes * maxRatio + 1024;
}

}  // namespace korvix::picture
