#include "korvix/gif/frame_canvas.h"

#include <algorithm>
#include <utility>

namespace korvix::gif {

// In place: rows move to their new stride within the one pixel buffer, which only grows, so a
// canvas that goes back and forth between GIF sizes allocates only for the largest.
void ResizeCanvas(picture::Bitmap& canvas, int width, int height) {
    if (canvas.pixels.size() != size_t(canvas.width) * size_t(canvas.height)) {
        canvas.width = canvas.height = 0;  // no rows to keep
    }
    if (canvas.width == width && canvas.height == height) {
        return;
    }
    const size_t oldWidth = size_t(canvas.width);
    const size_t newWidth = size_t(width);
    const size_t newSize = newWidth * size_t(height);
    std::vector<Colour>& pixels = canvas.pixels;
    pixels.reserve(newSize);  // exactly, when it grows
    const int keepHeight = std::min(height, canvas.height);
    const size_t keepWidth = std::min(newWidth, oldWidth);
    if (newWidth < oldWidth) {
        // Narrower: rows move towards the start, in order; row 0 stays.
        for (int y = 1; y < keepHeight; ++y) {
            const auto from = pixels.begin() + long(size_t(y) * oldWidth);
            std::copy(from, from + long(keepWidth), pixels.begin() + long(size_t(y) * newWidth));
        }
    } else if (newWidth > oldWidth) {
        // Wider: rows move towards the end, the last first, and each gains white columns.
        pixels.resize(std::max(pixels.size(), size_t(keepHeight) * newWidth));
        for (int y = keepHeight - 1; y >= 0; --y) {
            const auto from = pixels.begin() + long(size_t(y) * oldWidth);
            const auto to = pixels.begin() + long(size_t(y) * newWidth);
            if (y > 0) {
                std::copy_backward(from, from + long(keepWidth), to + long(keepWidth));
            }
            std::fill(to + long(keepWidth), to + long(newWidth), kCanvasWhite);
        }
    }
    // Rows below the kept ones are white.
    const size_t kept = size_t(keepHeight) * newWidth;
    pixels.resize(std::max(pixels.size(), newSize));
    std::fill(pixels.begin() + long(kept), pixels.begin() + long(newSize), kCanvasWhite);
    pixels.resize(newSize);
    canvas.width = width;
    canvas.height = height;
}

void DrawFrame(picture::Bitmap& canvas, const GifFrame& frame) {
    if (frame.left >= canvas.width || frame.top >= canvas.height) {
        return;
    }
    const int width = std::min(frame.visibleWidth, canvas.width - frame.left);
    const int height = std::min(frame.visibleHeight, canvas.height - frame.top);
    const int transparent = frame.transparentIndex;
    const Colour* palette = frame.palette.data();
    for (int y = 0; y < height; ++y) {
        const uint8_t* source = frame.indexes.data() + size_t(y) * size_t(frame.visibleWidth);
        Colour* target = canvas.Row(frame.top + y) + frame.left;
        if (transparent < 0) {
            for (int x = 0; x < width; ++x) {
                target[x] = palette[source[x]];
            }
            continue;
        }
        for (int x = 0; x < width; ++x) {
            if (source[x] != transparent) {
                target[x] = palette[source[x]];
            }
        }
    }
}

}  // namespace korvix::gif
