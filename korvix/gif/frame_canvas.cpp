#include "korvix/gif/frame_canvas.h"

#include <algorithm>
#include <utility>

namespace korvix::gif {

void ResizeCanvas(picture::Bitmap& canvas, int width, int height) {
    if (canvas.width == width && canvas.height == height &&
        canvas.pixels.size() == size_t(width) * size_t(height)) {
        return;
    }
    picture::Bitmap resized(width, height, kCanvasWhite);
    const int keepWidth = std::min(width, canvas.width);
    const int keepHeight = std::min(height, canvas.height);
    for (int y = 0; y < keepHeight; ++y) {
        std::copy_n(canvas.Row(y), keepWidth, resized.Row(y));
    }
    canvas = std::move(resized);
}

void DrawFrame(picture::Bitmap& canvas, const GifFrame& frame) {
    if (frame.left >= canvas.width || frame.top >= canvas.height) {
        return;
    }
    const int width = std::min(frame.visibleWidth, canvas.width - frame.left);
    const int height = std::min(frame.visibleHeight, canvas.height - frame.top);
    const int transparent = frame.transparentIndex;
    for (int y = 0; y < height; ++y) {
        const uint8_t* source = frame.indexes.data() + size_t(y) * size_t(frame.visibleWidth);
        Colour* target = canvas.Row(frame.top + y) + frame.left;
        for (int x = 0; x < width; ++x) {
            if (source[x] != transparent) {
                target[x] = frame.palette[source[x]];
            }
        }
    }
}

}  // namespace korvix::gif
