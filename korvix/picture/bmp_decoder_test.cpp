#include <gtest/gtest.h>

#include "korvix/picture/picture_decode.h"
#include "korvix/picture/picture_fixtures.h"

namespace korvix::picture {
namespace {

using Bytes = std::vector<uint8_t>;

void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b.push_back(uint8_t(v >> (8 * i)));
    }
}

// A 24-bit bottom-up BMP; `rows` top first, each pixel r, g, b.
Bytes Bmp24(int w, int h, const std::vector<Bytes>& rows) {
    const uint32_t stride = uint32_t(w * 3 + 3) / 4 * 4;
    Bytes b = {'B', 'M'};
    Put32(b, 54 + stride * uint32_t(h));
    Put32(b, 0);
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, uint32_t(w));
    Put32(b, uint32_t(h));
    b.insert(b.end(), {1, 0, 24, 0});
    for (int i = 0; i < 6; ++i) {
        Put32(b, 0);
    }
    for (int y = int(rows.size()) - 1; y >= 0; --y) {  // no rows: the header alone
        const Bytes& row = rows[size_t(y)];
        for (size_t i = 0; i + 2 < row.size(); i += 3) {
            b.insert(b.end(), {row[i + 2], row[i + 1], row[i]});  // stored blue, green, red
        }
        b.insert(b.end(), stride - row.size(), 0);
    }
    return b;
}

TEST(BmpDecode, PixelsHugeHeaderAndGarbage) {
    testing::TempFolder dir;
    const std::string path = dir.File("p.bmp");
    testing::WriteBytes(path, Bmp24(2, 2, {{255, 0, 0, 0, 255, 0}, {0, 0, 255, 1, 2, 3}}));
    Bitmap b;
    DecodeResult r = DecodeBmpFile(path, b);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(b.pixels, (std::vector<Colour>{MakeColour(255, 0, 0), MakeColour(0, 255, 0),
                                              MakeColour(0, 0, 255), MakeColour(1, 2, 3)}));

    Bytes huge = Bmp24(60000, 60000, {});
    testing::WriteBytes(path, huge);
    b = Bitmap(1, 1, 4);
    r = DecodeBmpFile(path, b);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(b.pixels, std::vector<Colour>{4});

    testing::WriteBytes(path, Bytes{'B', 'M', 1, 2, 3});
    EXPECT_FALSE(DecodeBmpFile(path, b).ok);
    EXPECT_FALSE(DecodeBmpFile(dir.File("missing.bmp"), b).ok);
}

}  // namespace
}  // namespace korvix::picture
