// Small crafted files that claim huge pictures or hide a truncated scan: each is refused with the
// decoder's message, fast and without a large allocation.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "korvix/picture/picture_decode.h"
#include "korvix/picture/picture_fixtures.h"
#include "platform/process/test_child.h"

namespace korvix::picture {
namespace {

using Bytes = std::vector<uint8_t>;

void Put32(Bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(uint8_t(v >> shift));
    }
}

// One chunk with its CRC; `declared` is the length written, which may claim more than `data`.
void PutChunk(Bytes& out, const char* type, const Bytes& data, uint32_t declared, bool withCrc = true) {
    Put32(out, declared);
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    if (withCrc) {
        Put32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
    }
}

Bytes PngStart(uint32_t w, uint32_t h, uint8_t type, bool interlaced) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    Put32(ihdr, w);
    Put32(ihdr, h);
    ihdr.insert(ihdr.end(), {8, type, 0, 0, uint8_t(interlaced ? 1 : 0)});
    PutChunk(out, "IHDR", ihdr, 13);
    return out;
}

// A header for 16384 x 16384 pixels and a few bytes of image data.
Bytes HeaderOnlyPng(bool interlaced) {
    Bytes out = PngStart(16384, 16384, 2, interlaced);
    Bytes zeros(64, 0);
    Bytes packed(128);
    uLongf size = packed.size();
    compress(packed.data(), &size, zeros.data(), zeros.size());
    packed.resize(size);
    PutChunk(out, "IDAT", packed, uint32_t(packed.size()));
    PutChunk(out, "IEND", {}, 0);
    return out;
}

// A text chunk declaring about 2 GB, of which a few bytes are there.
Bytes HugeTextPng(const char* type) {
    Bytes out = PngStart(1, 1, 2, false);
    PutChunk(out, type, {'T', 'i', 't', 'l'}, 0x7FFFFFF0u, false);
    return out;
}

// Sets the frame header's size (any start-of-frame marker).
Bytes WithFrameSize(Bytes jpeg, uint16_t w, uint16_t h) {
    for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2 || jpeg[i + 1] == 0xC9)) {
            jpeg[i + 5] = uint8_t(h >> 8), jpeg[i + 6] = uint8_t(h);
            jpeg[i + 7] = uint8_t(w >> 8), jpeg[i + 8] = uint8_t(w);
            break;
        }
    }
    return jpeg;
}

TEST(DecodeLimits, CraftedFilesAreRefusedFastWithoutLargeAllocations) {
    const Bytes grey(64, 0x80);
    const Bytes cmyk(8 * 8 * 4, 0x40);
    const Bytes noisy = testing::NoiseBytes(64 * 64 * 3, 7);
    struct Case {
        const char* name;
        char kind;  // 'p' PNG, 'j' JPEG
        Bytes bytes;
        const char* error;
    };
    const Case cases[] = {
        {"PNG header for 16384 x 16384", 'p', HeaderOnlyPng(false), "not enough image data for the picture's size"},
        {"interlaced PNG header", 'p', HeaderOnlyPng(true), "not enough image data for the picture's size"},
        {"huge tEXt", 'p', HugeTextPng("tEXt"), "unexpected end of file"},
        {"huge zTXt", 'p', HugeTextPng("zTXt"), "unexpected end of file"},
        {"JPEG header for 16384 x 16384", 'j', WithFrameSize(testing::EncodeJpeg(8, 8, 1, grey), 16384, 16384),
         "not enough image data for the picture's size"},
        {"progressive CMYK header", 'j', WithFrameSize(testing::EncodeJpeg(8, 8, 4, cmyk, 90, true), 16384, 16384),
         "not enough image data for the picture's size"},
        {"scan cut before an end marker", 'j', testing::CutFirstScan(testing::EncodeJpeg(64, 64, 3, noisy, 90)),
         "Corrupt JPEG data: premature end of data segment"},
        {"progressive scan cut", 'j', testing::CutFirstScan(testing::EncodeJpeg(64, 64, 3, noisy, 90, true)),
         "Corrupt JPEG data: premature end of data segment"},
        {"arithmetic coding", 'j', testing::EncodeJpeg(8, 8, 1, grey, 90, false, true),
         "arithmetic-coded JPEG is not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        EXPECT_LT(c.bytes.size(), 2000u);
        const platform::testing::ChildReport report = platform::testing::RunInChild([&](std::string& message) {
            DecodedPng png;
            Bitmap bitmap;
            const DecodeResult r = c.kind == 'p' ? DecodePngMemory(c.bytes, png) : DecodeJpegMemory(c.bytes, bitmap);
            message = r.error;
            return r.ok;
        });
        ASSERT_TRUE(report.ran);
        EXPECT_FALSE(report.ok);
        EXPECT_STREQ(report.text, c.error);
        EXPECT_LT(report.seconds, 1.0);
        EXPECT_LT(report.peakGrowthKb, 64 * 1024);
    }
}

TEST(DecodeLimits, HonestSmallPicturesPassTheDataCheck) {
    const Bytes noisy = testing::NoiseBytes(64 * 64 * 3, 7);
    const Bytes flat(64 * 64 * 3, 0x55);
    for (bool progressive : {false, true}) {
        for (const Bytes* pixels : {&noisy, &flat}) {
            Bitmap b;
            const DecodeResult r = DecodeJpegMemory(testing::EncodeJpeg(64, 64, 3, *pixels, 50, progressive), b);
            EXPECT_TRUE(r.ok) << r.error << " progressive " << progressive;
            EXPECT_EQ(b.pixels.size(), 64u * 64u);
        }
    }
    // A flat picture compresses far, yet its data still passes the inflate bound.
    DecodedPng png;
    const DecodeResult r = DecodePngMemory(testing::EncodePng({512, 512, 0, 8, std::vector<uint16_t>(512 * 512, 9)}), png);
    EXPECT_TRUE(r.ok) << r.error;
}

}  // namespace
}  // namespace korvix::picture
