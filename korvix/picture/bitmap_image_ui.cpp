#include "korvix/picture/bitmap_image.h"

namespace korvix::picture {

namespace {

// Red and blue change places and the unused byte becomes an opaque alpha, in a loop the compiler
// turns into vector shuffles (a 1080p preview is two million pixels).
void ToRgb32Row(const Colour* __restrict row, QRgb* __restrict line, int width) {
    for (int x = 0; x < width; ++x) {
        const Colour c = row[x];
        line[x] = 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
    }
}

}  // namespace

QImage ToImage(const Bitmap& bitmap) {
    QImage image(bitmap.width, bitmap.height, QImage::Format_RGB32);
    for (int y = 0; y < bitmap.height; ++y) {
        ToRgb32Row(bitmap.Row(y), reinterpret_cast<QRgb*>(image.scanLine(y)), bitmap.width);
    }
    return image;
}

}  // namespace korvix::picture
