// The window toolkit's BMP reader, reading into a picture that starts zero-filled (window library).
#pragma once

#include <QImage>
#include <QImageReader>
#include <QSize>

#include "korvix/picture/picture_decode.h"

namespace korvix::picture {

// Reads the picture of `reader` (its header read, `size` its width and row count) into `image`,
// which starts zero-filled, so a pixel the reader leaves unwritten is 0, never what the heap held.
// When the reader makes a picture of its own instead (of a format other than it reported), the
// device is read once more from its start, into a zero-filled picture of the format it made.
DecodeResult ReadZeroFilled(QImageReader& reader, QSize size, QImage& image);

}  // namespace korvix::picture
