// Turning a picture by the "Rotation" choice. Mirroring is not done here: it is the scan order of
// the converters (ScanOptions::reverseX / reverseY), applied to the turned picture.
#pragma once

#include <cstdint>
#include <vector>

#include "korvix/picture/bitmap.h"

namespace korvix::picture {

enum RotationIndex : int {
    kRotate0 = 0,         // "0 Degree"
    kRotateRight90 = 1,   // "R 90 Degree", a quarter turn clockwise
    kRotateLeft90 = 2,    // "L 90 Degree", a quarter turn counter-clockwise
};

// True for the two quarter turns, which exchange width and height.
constexpr bool IsQuarterTurn(int rotationIndex) {
    return rotationIndex == kRotateRight90 || rotationIndex == kRotateLeft90;
}

// Index 1: target (H-1-y, x) = source (x, y); index 2: target (y, W-1-x) = source (x, y); the
// result is H wide and W high. Any other index leaves the bitmap as it is.
void RotateBitmap(Bitmap& bitmap, int rotationIndex);
// The same, turning into `spare`'s storage; `spare` is left with the bitmap's old storage.
void RotateBitmap(Bitmap& bitmap, int rotationIndex, Bitmap& spare);
Bitmap RotatedBitmap(const Bitmap& source, int rotationIndex);
// The same into `target`, whose storage is reused (a batch turns every frame into one bitmap);
// any other index makes `target` a copy. `target` must not be `source`.
void RotateBitmapInto(const Bitmap& source, int rotationIndex, Bitmap& target);

// The same turn on a plane of one byte per pixel (a PNG's alpha), width x height row-major;
// width and height are exchanged for indexes 1 and 2.
void RotatePlane(std::vector<uint8_t>& plane, int& width, int& height, int rotationIndex);

}  // namespace korvix::picture
