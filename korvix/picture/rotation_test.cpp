/*
 * Checks the quarter turns on a 3 by 2 bitmap whose pixels all differ, through RotateBitmap and
 * through RotateBitmapInto with a target that held a larger picture. It also checks that a right
 * turn scanned with both reverses converts to the same bytes as a left turn, and that RotatePlane
 * turns an alpha plane as the bitmap turns.
 */
#include "korvix/picture/rotation.h"

#include <gtest/gtest.h>

#include "korvix/picture/pixel_formats.h"

namespace korvix::picture {
namespace {

// 3 wide, 2 high; pixel value 10 * y + x + 1 so every pixel differs.
Bitmap ThreeByTwo() {
    Bitmap b(3, 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            b.Set(x, y, Colour(10 * y + x + 1));
        }
    }
    return b;
}

TEST(Rotation, QuarterTurnsOfThreeByTwo) {
    struct Case {
        int index;
        int width, height;
        std::vector<Colour> pixels;  // row-major
    };
    // Source rows: 1 2 3 / 11 12 13.
    const Case cases[] = {
        {kRotate0, 3, 2, {1, 2, 3, 11, 12, 13}},
        {kRotateRight90, 2, 3, {11, 1, 12, 2, 13, 3}},  // top left ends top right
        {kRotateLeft90, 2, 3, {3, 13, 2, 12, 1, 11}},   // top left ends bottom left
        {7, 3, 2, {1, 2, 3, 11, 12, 13}},               // unknown index: unchanged
    };
    for (const Case& c : cases) {
        Bitmap b = ThreeByTwo();
        RotateBitmap(b, c.index);
        EXPECT_EQ(b.width, c.width) << c.index;
        EXPECT_EQ(b.height, c.height) << c.index;
        EXPECT_EQ(b.pixels, c.pixels) << c.index;
        // Into a target that held a larger picture before: same result, whatever it held.
        Bitmap target(5, 4);
        RotateBitmapInto(ThreeByTwo(), c.index, target);
        EXPECT_EQ(target.width, c.width) << c.index;
        EXPECT_EQ(target.height, c.height) << c.index;
        EXPECT_EQ(target.pixels, c.pixels) << c.index;
    }
    // A 1 by 1 turn exchanges equal sizes and keeps the one pixel.
    Bitmap one(1, 1, 42);
    RotateBitmap(one, kRotateRight90);
    EXPECT_EQ(one.pixels, std::vector<Colour>{42});
}

TEST(Rotation, RightTurnScannedWithBothReversesEqualsLeftTurn) {
    const Bitmap right = RotatedBitmap(ThreeByTwo(), kRotateRight90);
    const Bitmap left = RotatedBitmap(ThreeByTwo(), kRotateLeft90);
    ScanOptions both;
    both.reverseX = true;
    both.reverseY = true;
    std::vector<uint8_t> a(size_t(BlockSize(PixelFormat::R8G8B8, 2, 3, false)));
    std::vector<uint8_t> b(a.size());
    ASSERT_TRUE(ConvertR8G8B8(right, both, a));
    ASSERT_TRUE(ConvertR8G8B8(left, {}, b));
    // Reversing both axes of the right turn is a half turn of it, which equals the left turn.
    EXPECT_EQ(a, b);
}

TEST(Rotation, AlphaPlaneTurnsLikeTheBitmap) {
    std::vector<uint8_t> plane = {1, 2, 3, 11, 12, 13};
    int w = 3;
    int h = 2;
    RotatePlane(plane, w, h, kRotateLeft90);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(plane, (std::vector<uint8_t>{3, 13, 2, 12, 1, 11}));
}

}  // namespace
}  // namespace korvix::picture
