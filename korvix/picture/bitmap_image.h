// The plain bitmap as a Qt image, for the windows that show a converted or magnified picture.
#pragma once

#include "korvix/picture/bitmap.h"

#include <QImage>

namespace korvix::picture {

// An RGB32 image of the bitmap's size and pixels.
QImage ToImage(const Bitmap& bitmap);

}  // namespace korvix::picture
