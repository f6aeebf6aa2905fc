#include "korvix/gif/frame_canvas.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace korvix::gif {
namespace {

// What a resize keeps, pixel by pixel: the overlapping top-left area, white elsewhere.
picture::Bitmap Resized(const picture::Bitmap& old, int width, int height) {
    picture::Bitmap expected(width, height, kCanvasWhite);
    for (int y = 0; y < std::min(height, old.height); ++y) {
        for (int x = 0; x < std::min(width, old.width); ++x) {
            expected.Set(x, y, old.At(x, y));
        }
    }
    return expected;
}

TEST(FrameCanvas, ResizesKeepTheTopLeftAreaInTheOneBuffer) {
    // Each step from the size before it: wider, narrower, taller, shorter, and both at once.
    const std::vector<std::pair<int, int>> sizes = {{3, 2}, {5, 2}, {2, 2}, {2, 4}, {2, 1}, {6, 3},
                                                    {4, 5}, {7, 1}, {1, 7}, {7, 7}, {7, 7}, {3, 3}};
    picture::Bitmap canvas;
    Colour next = 1;
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(::testing::Message() << width << " x " << height);
        const picture::Bitmap expected = Resized(canvas, width, height);
        ResizeCanvas(canvas, width, height);
        ASSERT_EQ(canvas.width, width);
        ASSERT_EQ(canvas.height, height);
        EXPECT_EQ(canvas.pixels, expected.pixels);
        for (Colour& pixel : canvas.pixels) {
            pixel = next++;  // every pixel distinct for the next step
        }
    }
    // Back to a size it held before: no new buffer.
    const Colour* buffer = canvas.pixels.data();
    ResizeCanvas(canvas, 7, 7);
    EXPECT_EQ(canvas.pixels.data(), buffer);
}

}  // namespace
}  // namespace korvix::gif
