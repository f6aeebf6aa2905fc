#include "korvix/picture/bitmap_image.h"

namespace korvix::picture {

QImage ToImage(const Bitmap& bitmap) {
    QImage image(bitmap.width, bitmap.height, QImage::Format_RGB32);
    for (int y = 0; y < bitmap.height; ++y) {
        const Colour* row = bitmap.Row(y);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < bitmap.width; ++x) {
            line[x] = qRgb(RedOf(row[x]), GreenOf(row[x]), BlueOf(row[x]));
        }
    }
    return image;
}

}  // namespace korvix::picture
