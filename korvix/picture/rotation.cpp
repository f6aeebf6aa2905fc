#include "korvix/picture/rotation.h"

#include <utility>

namespace korvix::picture {

namespace {

// One quarter turn of a w x h plane into an h x w plane; every target pixel is a copy of exactly
// one source pixel. Reads run along source rows, writes down target columns. The target's storage
// is reused when it is large enough.
template <class T>
void TurnPlane(const T* source, int w, int h, int rotationIndex, std::vector<T>& target) {
    target.reserve(size_t(w) * size_t(h));  // exactly this, when it grows
    target.resize(size_t(w) * size_t(h));
    const size_t tw = size_t(h);  // target width
    for (int y = 0; y < h; ++y) {
        const T* row = source + size_t(y) * size_t(w);
        if (rotationIndex == kRotateRight90) {
            // target (H-1-y, x) = source (x, y): target row x, column H-1-y
            T* column = target.data() + size_t(h - 1 - y);
            for (int x = 0; x < w; ++x) {
                column[size_t(x) * tw] = row[x];
            }
        } else {
            // target (y, W-1-x) = source (x, y): target row W-1-x, column y
            T* column = target.data() + size_t(y);
            for (int x = 0; x < w; ++x) {
                column[size_t(w - 1 - x) * tw] = row[x];
            }
        }
    }
}

}  // namespace

void RotateBitmapInto(const Bitmap& source, int rotationIndex, Bitmap& target) {
    if (!IsQuarterTurn(rotationIndex) || source.pixels.size() != size_t(source.width) * size_t(source.height)) {
        target.width = source.width;
        target.height = source.height;
        target.pixels.assign(source.pixels.begin(), source.pixels.end());
        return;
    }
    target.width = source.height;
    target.height = source.width;
    TurnPlane(source.pixels.data(), source.width, source.height, rotationIndex, target.pixels);
}

Bitmap RotatedBitmap(const Bitmap& source, int rotationIndex) {
    Bitmap target;
    RotateBitmapInto(source, rotationIndex, target);
    return target;
}

void RotateBitmap(Bitmap& bitmap, int rotationIndex) {
    if (IsQuarterTurn(rotationIndex)) {
        bitmap = RotatedBitmap(bitmap, rotationIndex);
    }
}

void RotateBitmap(Bitmap& bitmap, int rotationIndex, Bitmap& spare) {
    if (IsQuarterTurn(rotationIndex) && bitmap.pixels.size() == size_t(bitmap.width) * size_t(bitmap.height)) {
        RotateBitmapInto(bitmap, rotationIndex, spare);
        std::swap(bitmap, spare);
    }
}

void RotatePlane(std::vector<uint8_t>& plane, int& width, int& height, int rotationIndex) {
    if (!IsQuarterTurn(rotationIndex) || plane.size() != size_t(width) * size_t(height)) {
        return;
    }
    std::vector<uint8_t> turned;
    TurnPlane(plane.data(), width, height, rotationIndex, turned);
    plane = std::move(turned);
    std::swap(width, height);
}

}  // namespace korvix::picture
