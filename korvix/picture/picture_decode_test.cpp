/*
 * Checks the picture decoders against fixtures encoded in memory by the fixture helpers: PNG
 * colour types and bit depths, cut or oversized PNG and JPEG data, FIFOs and folders passed as
 * picture files, and the threshold and lift of the PNG preview. Each failure case hands the
 * decoder an output that already holds a marker value (a colour type of 99, or a 1 x 1 bitmap of 7
 * or 5). It then checks that the marker is still there, because a failed decode or a thrown parse
 * error must leave the output alone. Files are written into a TempFolder, so each test that needs
 * a file gets a fresh folder that is removed when the test ends.
 */
#include "korvix/picture/picture_decode.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>

#include "korvix/picture/picture_fixtures.h"
#include "platform/text/text.h"

namespace korvix::picture {
namespace {

using testing::EncodeJpeg;
using testing::EncodePng;
using testing::PngSpec;
using testing::TempFolder;
using testing::WriteBytes;

// Decodes the spec's encoded bytes. It uses EXPECT_TRUE rather than ASSERT_TRUE because gtest's
// ASSERT macros only work in functions that return void. On a failed decode the caller gets the
// untouched, default-constructed DecodedPng, so its own checks then fail as well.
DecodedPng MustDecode(const PngSpec& spec) {
    DecodedPng png;
    DecodeResult r = DecodePngMemory(EncodePng(spec), png);
    EXPECT_TRUE(r.ok) << r.error;
    return png;
}

TEST(PngDecode, ColourTypesDepthsAndIgnoredTrns) {
    struct Case {
        const char* name;
        PngSpec spec;
        std::vector<Colour> colours;
        std::vector<uint8_t> alpha;  // empty: no alpha channel
    };
    // Two entries, red then blue, so index 0 decodes to red and index 1 to blue.
    const std::vector<uint8_t> palette = {255, 0, 0, 0, 0, 255};
    // The expected colours follow the header's rules. The 2-bit grey value 1 scales to 1 x 255 / 3
    // = 85 (0x55) per channel, and 3 scales to 0xFF. The 16-bit 0xABCD keeps its high byte 0xAB,
    // and the 16-bit alpha 0x7FFF becomes 0x7F. Each tRNS case expects the same colours as its
    // plain twin and an empty alpha plane.
    const Case cases[] = {
        {"grey", {2, 1, 0, 8, {0x10, 0xF0}}, {0x101010, 0xF0F0F0}, {}},
        {"grey tRNS", {2, 1, 0, 8, {0x10, 0xF0}, {}, true}, {0x101010, 0xF0F0F0}, {}},
        {"grey 2-bit", {2, 1, 0, 2, {1, 3}}, {0x555555, 0xFFFFFF}, {}},
        {"grey 16-bit", {1, 1, 0, 16, {0xABCD}}, {0xABABAB}, {}},
        {"rgb", {1, 1, 2, 8, {1, 2, 3}}, {MakeColour(1, 2, 3)}, {}},
        {"rgb tRNS", {1, 1, 2, 8, {1, 2, 3}, {}, true}, {MakeColour(1, 2, 3)}, {}},
        {"rgb 16-bit", {1, 1, 2, 16, {0x12FF, 0x3400, 0x56AA}}, {MakeColour(0x12, 0x34, 0x56)}, {}},
        {"palette", {2, 1, 3, 8, {1, 0}, palette}, {MakeColour(0, 0, 255), MakeColour(255, 0, 0)}, {}},
        {"palette 1-bit tRNS", {2, 1, 3, 1, {0, 1}, palette, true}, {MakeColour(255, 0, 0), MakeColour(0, 0, 255)}, {}},
        {"grey alpha", {1, 1, 4, 8, {0x40, 0x80}}, {0x404040}, {0x80}},
        {"grey alpha 16-bit", {1, 1, 4, 16, {0x4000, 0x80FF}}, {0x404040}, {0x80}},
        {"rgba", {2, 1, 6, 8, {255, 0, 0, 0x80, 0, 0, 0, 0}}, {0x0000FF, 0}, {0x80, 0}},
        {"rgba 16-bit", {1, 1, 6, 16, {0xFF00, 0, 0, 0x7FFF}}, {0x0000FF}, {0x7F}},
        {"rgba interlaced", {3, 3, 6, 8, std::vector<uint16_t>(36, 9), {}, false, true},
         std::vector<Colour>(9, 0x090909), std::vector<uint8_t>(9, 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedPng png = MustDecode(c.spec);
        EXPECT_EQ(png.colourType, c.spec.colourType);
        EXPECT_EQ(png.colour.width, c.spec.width);
        EXPECT_EQ(png.colour.height, c.spec.height);
        EXPECT_EQ(png.colour.pixels, c.colours);
        // An empty expected alpha list stands for "no alpha channel", so the flag and the plane
        // are checked against the same list.
        EXPECT_EQ(png.hasAlpha, !c.alpha.empty());
        EXPECT_EQ(png.alpha, c.alpha);
    }
}

TEST(PngDecode, BadFilesAreErrorValues) {
    PngSpec spec{32, 32, 6, 8, std::vector<uint16_t>(32 * 32 * 4, 200)};
    std::vector<uint8_t> bytes = EncodePng(spec);
    // Cut inside the image data, right after the header, and inside the signature.
    for (size_t keep : {bytes.size() / 2, size_t(40), size_t(5)}) {
        DecodedPng png;
        // 99 is not a PNG colour type, so finding it after the call shows the decoder never wrote
        // to `png`.
        png.colourType = 99;
        DecodeResult r = DecodePngMemory({bytes.data(), keep}, png);
        EXPECT_FALSE(r.ok) << keep;
        EXPECT_FALSE(r.error.empty());
        EXPECT_EQ(png.colourType, 99) << "a failed decode leaves the output alone";
    }
    // A header of 60000 x 60000 pixels is refused before anything is allocated.
    DecodedPng png;
    // With no samples the encoder writes the header alone. The exact error text shows that the
    // pixel cap refused the file, not the missing image data.
    DecodeResult r = DecodePngMemory(EncodePng({60000, 60000, 2, 8, {}}), png);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "picture has too many pixels");
    // JPEG bytes fed to the PNG decoder must also give an error value.
    EXPECT_FALSE(DecodePngMemory(EncodeJpeg(1, 1, 1, {0}), png).ok);
}

// A FIFO with no writer blocks a reader that opens it. The two-second limit over all four calls
// shows that the file decoders turn it down without waiting, and that a missing file and a folder
// fail just as quickly.
TEST(PictureFiles, FifoAndMissingFilesFailFast) {
    TempFolder dir;
    const std::string fifo = dir.File("x.png");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    DecodedPng png;
    EXPECT_FALSE(DecodePngFile(fifo, png).ok);
    Bitmap b;
    EXPECT_FALSE(DecodeJpegFile(fifo, b).ok);
    EXPECT_FALSE(LoadPngPicture(dir.File("missing.png"), 0, "150", b).ok);
    EXPECT_FALSE(DecodePngFile(dir.Path(), png).ok);  // a folder named like a picture
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(JpegDecode, SolidColourGreyAndBadFiles) {
    std::vector<uint8_t> red;
    // 16 x 8 pixels of pure red. JPEG is lossy, so the checks allow a margin of 5 from 255 and
    // from 0.
    for (int i = 0; i < 16 * 8; ++i) {
        red.insert(red.end(), {255, 0, 0});
    }
    Bitmap b;
    DecodeResult r = DecodeJpegMemory(EncodeJpeg(16, 8, 3, red), b);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(b.width, 16);
    ASSERT_EQ(b.height, 8);
    for (Colour c : b.pixels) {
        EXPECT_GE(RedOf(c), 250);
        EXPECT_LE(GreenOf(c), 5);
        EXPECT_LE(BlueOf(c), 5);
    }
    // A flat grey of 0x80 decodes back exactly, with each channel at 0x80.
    r = DecodeJpegMemory(EncodeJpeg(8, 8, 1, std::vector<uint8_t>(64, 0x80)), b);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(b.At(3, 3), 0x808080u);

    // CMYK with an Adobe marker is stored inverted: C M Y K = 255 0 0 255 is no cyan, full
    // magenta and yellow, no black: red.
    std::vector<uint8_t> cmyk;
    for (int i = 0; i < 64; ++i) {
        cmyk.insert(cmyk.end(), {255, 0, 0, 255});
    }
    r = DecodeJpegMemory(EncodeJpeg(8, 8, 4, cmyk), b);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_GE(RedOf(b.At(4, 4)), 250);
    EXPECT_LE(GreenOf(b.At(4, 4)), 5);
    EXPECT_LE(BlueOf(b.At(4, 4)), 5);

    // The bytes i x 37 + i / 7 change from one to the next and barely compress, so the scan data
    // fills most of the file that the 60 % cut is taken from.
    std::vector<uint8_t> noisy(64 * 64 * 3);
    for (size_t i = 0; i < noisy.size(); ++i) {
        noisy[i] = uint8_t(i * 37 + i / 7);
    }
    const std::vector<uint8_t> jpeg = EncodeJpeg(64, 64, 3, noisy, 90);
    // The bitmap holds a single pixel of 7 as a marker, which must still be there after the failed
    // decode.
    b = Bitmap(1, 1, 7);
    EXPECT_FALSE(DecodeJpegMemory({jpeg.data(), jpeg.size() * 6 / 10}, b).ok) << "truncated";
    EXPECT_EQ(b.pixels, std::vector<Colour>{7});
    // 20 bytes hold little more than the start of the file's headers.
    EXPECT_FALSE(DecodeJpegMemory({jpeg.data(), 20}, b).ok);
    EXPECT_FALSE(DecodeJpegMemory(EncodePng({1, 1, 0, 8, {0}}), b).ok);

    // The frame header patched to 60000 x 60000 pixels is refused by the cap.
    std::vector<uint8_t> huge = EncodeJpeg(8, 8, 1, std::vector<uint8_t>(64, 0));
    // Finds the baseline frame header (0xFF 0xC0). After its two length bytes and one precision
    // byte come the height (bytes 5-6) and the width (bytes 7-8), both big-endian, and both pairs
    // are overwritten.
    for (size_t i = 0; i + 8 < huge.size(); ++i) {
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = 0xEA, huge[i + 6] = 0x60, huge[i + 7] = 0xEA, huge[i + 8] = 0x60;
            break;
        }
    }
    r = DecodeJpegMemory(huge, b);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "picture has too many pixels");
}

// A picture file of one RGBA row: opaque black, alpha 0x80 red, transparent white, alpha 1 near
// black.
std::string WriteAlphaRow(const TempFolder& dir) {
    const std::string path = dir.File("a.png");
    WriteBytes(path, EncodePng({4, 1, 6, 8, {0, 0, 0, 255, 255, 0, 0, 0x80, 255, 255, 255, 0, 1, 1, 1, 1}}));
    return path;
}

TEST(LoadPngPicture, ThresholdAndLift) {
    TempFolder dir;
    const std::string path = WriteAlphaRow(dir);
    struct Case {
        int formatIndex;
        const char* threshold;
        std::vector<Colour> expected;
    };
    const Colour red = MakeColour(255, 0, 0);
    // Trace for threshold 150 under item 0. The opaque black pixel (alpha 255 > 150) is visible,
    // and 0 & 0xF8FCF8 is 0, so it becomes 0x080408. Red (alpha 128), white (alpha 0) and
    // near-black (alpha 1) are not above 150, so they turn black. Threshold 127 lets red through,
    // and red has bits inside 0xF8FCF8, so it is not lifted.
    const Case cases[] = {
        {0, "150", {0x080408, 0, 0, 0}},                 // R5G6B5: opaque black lifted to 0x0821's colour
        {2, "150", {0x020202, 0, 0, 0}},                 // other formats: 0x020202
        {1, "0", {0x020202, red, 0, 0x030303}},          // alpha >= 1 visible; 1,1,1 -> 3,3,3
        {0, "127", {0x080408, red, 0, 0}},
        {0, "255", {0, 0, 0, 0}},
        {0, "1000", {0, 0, 0, 0}},                       // above 255 counts as 255
        {0, "-1", {0, 0, 0, 0}},                         // unsigned comparison: nothing visible
    };
    for (const Case& c : cases) {
        Bitmap b;
        DecodeResult r = LoadPngPicture(path, c.formatIndex, c.threshold, b);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(b.pixels, c.expected) << c.formatIndex << " " << c.threshold;
    }
    // The throw must leave the bitmap's single pixel of 5 as it was.
    Bitmap b(1, 1, 5);
    EXPECT_THROW(LoadPngPicture(path, 0, "abc", b), platform::EConvertError);
    EXPECT_EQ(b.pixels, std::vector<Colour>{5});
}

TEST(LoadPngPicture, NoLiftWithoutAlphaChannel) {
    TempFolder dir;
    const std::string path = dir.File("rgb.png");
    // The tRNS chunk marks the first pixel's value (black) transparent, but the decoder ignores
    // it. With no alpha channel neither the threshold nor the lift applies, so 0 and 0x010101 come
    // through unchanged.
    WriteBytes(path, EncodePng({2, 1, 2, 8, {0, 0, 0, 1, 1, 1}, {}, true}));
    Bitmap b;
    ASSERT_TRUE(LoadPngPicture(path, 0, "150", b).ok);
    EXPECT_EQ(b.pixels, (std::vector<Colour>{0, 0x010101}));
    // The threshold is still read, and must be a number.
    EXPECT_THROW(LoadPngPicture(path, 0, "", b), platform::EConvertError);
}

}  // namespace
}  // namespace korvix::picture
