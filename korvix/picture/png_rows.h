// The image data of a PNG decoded in one piece, for the common pictures: 8-bit samples, not
// interlaced. It is the decoder's fast road; libpng stays the one that decides what a file holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "korvix/picture/picture_decode.h"

namespace korvix::picture {

// Largest chunk libpng is let allocate (an ICC profile, a palette table), and the largest image
// data chunk the fast road takes.
inline constexpr uint32_t kMaxPngChunkBytes = 8 * 1000 * 1000;

// Samples per pixel of a colour type as the file stores it; 0 for a type PNG does not have.
int SamplesPerPixel(int colourType);
// A big-endian 32-bit number, as PNG stores lengths and checksums.
uint32_t BigEndian32(const uint8_t* p);

// Colours the colour plane must have room for (its capacity, a little more than width * height)
// so that DecodePngRowsAtOnce can inflate the filtered rows into the plane itself.
size_t RowsAtOnceCapacity(int colourType, int w, int h);

// Decodes the rows of the (not interlaced) picture whose planes `target` already has sized (colour
// type, width, height, alpha plane) from the image data chunks that start at `firstChunk` in
// `file`. The rows are inflated into the colour plane and unfiltered there, so no other buffer of
// the picture's size is made; the plane needs the capacity RowsAtOnceCapacity gives. True when
// every row was decoded. False, with nothing of the file taken for true, whenever anything is out
// of the ordinary (another layout, a bad checksum, a stream that is not exactly the rows); the
// caller then decodes the same data through libpng, which gives its own result and message.
// `packed` (the compressed data in one piece) and `zeroRow` are working storage, reused from
// picture to picture.
bool DecodePngRowsAtOnce(std::span<const uint8_t> file, size_t firstChunk, int bitDepth,
                         const Colour* palette, DecodedPng& target, std::vector<uint8_t>& packed,
                         std::vector<uint8_t>& zeroRow);

}  // namespace korvix::picture
