// Small crafted files that claim huge pictures or hide a truncated scan: each is refused with the
// decoder's message, fast and without a large allocation.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "korvix/picture/picture_decode.h"
#include "korvix/picture/picture_fixtures.h"
#include "korvix/picture/png_rows.h"
#include "platform/process/test_child.h"

namespace korvix::picture {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::PngSpec;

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

// A chunk of the type declaring about 2 GB, of which a few bytes are there.
Bytes HugeChunkPng(const char* type) {
    Bytes out = PngStart(1, 1, 2, false);
    PutChunk(out, type, {'T', 'i', 't', 'l'}, 0x7FFFFFF0u, false);
    return out;
}

// A header for 16384 x 16384 pixels followed by `rest`, then the end chunk unless `rest` is cut.
Bytes HugePngWith(const std::function<void(Bytes&)>& rest) {
    Bytes out = PngStart(16384, 16384, 2, false);
    rest(out);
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
        char kind;  // 'p' PNG, 'j' JPEG, 'b' BMP
        Bytes bytes;
        const char* error;
    };
    std::vector<Case> cases = {
        {"PNG header for 16384 x 16384", 'p', HeaderOnlyPng(false), "not enough image data for the picture's size"},
        {"interlaced PNG header", 'p', HeaderOnlyPng(true), "not enough image data for the picture's size"},
        {"huge tEXt", 'p', HugeChunkPng("tEXt"), "unexpected end of file"},
        {"huge zTXt", 'p', HugeChunkPng("zTXt"), "unexpected end of file"},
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
        {"only zero-length image data chunks", 'p',
         HugePngWith([](Bytes& out) {
             for (int i = 0; i < 50; ++i) {
                 PutChunk(out, "IDAT", {}, 0);
             }
             PutChunk(out, "IEND", {}, 0);
         }),
         "not enough image data for the picture's size"},
        {"image data chunk claiming 2 GB", 'p',
         HugePngWith([](Bytes& out) { PutChunk(out, "IDAT", {0x78, 0x9C, 1, 2, 3}, 0x7FFFFFF0u, false); }),
         "not enough image data for the picture's size"},
        {"image data after the end chunk", 'p',
         HugePngWith([](Bytes& out) {
             PutChunk(out, "IEND", {}, 0);
             PutChunk(out, "IDAT", Bytes(1500, 0), 1500);
         }),
         "not enough image data for the picture's size"},
        {"huge colour profile", 'p',
         [] {
             Bytes out = PngStart(1, 1, 2, false);
             PutChunk(out, "iCCP", {'p', 0, 0, 0x78, 0x9C}, 0x7FFFFFF0u, false);
             return out;
         }(),
         "unexpected end of file"},
        {"huge unknown chunk", 'p',
         [] {
             Bytes out = PngStart(1, 1, 2, false);
             PutChunk(out, "prVt", {1, 2, 3}, 0x7FFFFFF0u, false);
             return out;
         }(),
         "unexpected end of file"},
    };
    // Every other chunk libpng knows, at the same length, is skipped unread as well.
    for (const char* type : {"bKGD", "cHRM", "eXIf", "gAMA", "hIST", "iTXt", "oFFs", "pCAL", "pHYs", "sBIT", "sCAL",
                             "sPLT", "sRGB", "sTER", "tIME"}) {
        cases.push_back({type, 'p', HugeChunkPng(type), "unexpected end of file"});
    }
    // A 1 x 1 RGBA picture whose suggested palette declares about 2 GB: 47 bytes.
    cases.push_back({"47-byte sPLT", 'p',
                     [] {
                         Bytes out = PngStart(1, 1, 6, false);
                         PutChunk(out, "sPLT", {'p', 'a', 'l', 0, 8, 0}, 0x7FFFFFF0u, false);
                         return out;
                     }(),
                     "unexpected end of file"});
    // BMP headers claiming far more pixels than their data holds.
    const char* uncoded = "BMP run-length data leaves pixels uncoded";
    auto bmp = [](int w, int h, int bits, int compression, Bytes data) {
        const std::vector<uint32_t> colours(bits == 4 ? 16 : bits == 8 ? 256 : 0, 0x336699);
        return testing::EncodeBmp({40, w, h, bits, compression, colours, {}, std::move(data)});
    };
    Bytes jumps;
    for (int i = 0; i < 70; ++i) {
        jumps.insert(jumps.end(), {0, 2, 255, 255});
    }
    jumps.insert(jumps.end(), {0, 1});
    const Case bmps[] = {
        {"RLE4 ending at once, 16384 x 16384", 'b', bmp(16384, 16384, 4, 2, {0, 1}), uncoded},
        {"RLE8 ending at once, 16384 x 16384", 'b', bmp(16384, 16384, 8, 1, {0, 1}), uncoded},
        {"RLE4 of a few runs, 10944516 x 2", 'b',
         bmp(10944516, 2, 4, 2, {255, 0x11, 255, 0x22, 255, 0x33, 0, 0, 0, 0, 0, 1, 5, 0x44, 0}), uncoded},
        {"RLE8 jumping over every row, 16384 x 16384", 'b', bmp(16384, 16384, 8, 1, jumps), uncoded},
        {"top-down 24-bit, 16 x 16777216", 'b', bmp(16, -16777216, 24, 0, Bytes(64, 0)), "BMP data ends early"},
        {"top-down 24-bit, 6 x 13893635", 'b', bmp(6, -13893635, 24, 0, Bytes(1, 0)), "BMP data ends early"},
        {"bottom-up 8-bit, 16384 x 16384", 'b', bmp(16384, 16384, 8, 0, Bytes(700, 0)), "BMP data ends early"},
        {"top-down 32-bit fields, 16384 x 16384", 'b',
         testing::EncodeBmp({56, 16384, -16384, 32, 3, {}, {0x3FF00000, 0xFFC00, 0x3FF, 0}, Bytes(64, 0)}),
         "BMP data ends early"},
        {"16-bit, 16384 x 16384", 'b', bmp(16384, 16384, 16, 0, Bytes(700, 0)), "BMP data ends early"},
        {"8-bit with 257 colours, 16384 x 16384", 'b',
         testing::EncodeBmp({40, 16384, 16384, 8, 0, std::vector<uint32_t>(257, 0x336699), {}, Bytes(64, 0)}),
         "not a readable BMP file"},
    };
    cases.insert(cases.end(), std::begin(bmps), std::end(bmps));
    testing::TempFolder dir;
    const std::string bmpPath = dir.File("p.bmp");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        EXPECT_LT(c.bytes.size(), 2000u);
        if (c.kind == 'b') {
            testing::WriteBytes(bmpPath, c.bytes);
        }
        const platform::testing::ChildReport report = platform::testing::RunInChild([&](std::string& message) {
            DecodedPng png;
            Bitmap bitmap;
            const DecodeResult r = c.kind == 'p'   ? DecodePngMemory(c.bytes, png)
                                   : c.kind == 'j' ? DecodeJpegMemory(c.bytes, bitmap)
                                                   : DecodeBmpFile(bmpPath, bitmap);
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

// Bytes of image data in all IDAT chunks.
int64_t ImageDataBytes(const Bytes& png) {
    int64_t total = 0;
    for (size_t at = 8; at + 12 <= png.size();) {
        const size_t length = BigEndian32(png.data() + at);
        total += std::memcmp(png.data() + at + 4, "IDAT", 4) == 0 ? int64_t(length) : 0;
        at += 12 + length;
    }
    return total;
}

// Bytes from the first scan's data to the end, which is what the data check weighs.
int64_t ScanBytes(const Bytes& jpeg) {
    for (size_t i = 2; i + 3 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) {
            return int64_t(jpeg.size() - (i + 2 + (size_t(jpeg[i + 2]) << 8 | jpeg[i + 3])));
        }
    }
    return 0;
}

// The flattest honest pictures, which compress about as far as their formats allow, still pass
// the data checks: zlib reaches about 1028:1 against the bound of 1032:1; a baseline JPEG codes a
// flat block in exactly the 2 bits its check asks for, a progressive one in 2 against 1.
TEST(DecodeLimits, LargeFlatPicturesCompressedToTheLimitAreAccepted) {
    constexpr int n = 2048;
    struct PngCase {
        const char* name;
        PngSpec spec;
        int64_t rawBytes;  // the filtered rows the image data inflates to
    };
    auto black = [](int w, int h, int type, int depth, bool interlaced) {
        const size_t samples = size_t(w) * size_t(h) * (type == 6 ? 4 : 1);
        PngSpec spec{w, h, type, depth, std::vector<uint16_t>(samples, 0), {}, false, interlaced};
        spec.level = 9;
        spec.filter = PNG_FILTER_NONE;
        spec.chunkBytes = 1 << 24;
        return spec;
    };
    const PngCase pngs[] = {
        {"grey", black(n, n, 0, 8, false), int64_t(n) * (n + 1)},
        {"grey 16-bit", black(n / 2, n, 0, 16, false), int64_t(n) * (n + 1)},
        {"grey interlaced", black(n, n, 0, 8, true), int64_t(n) * (n + 1)},
        {"RGB and alpha", black(n / 2, n / 2, 6, 8, false), int64_t(n / 2) * (4 * n / 2 + 1)},
    };
    for (const PngCase& c : pngs) {
        SCOPED_TRACE(c.name);
        const Bytes file = testing::EncodePng(c.spec);
        const double ratio = double(c.rawBytes) / double(ImageDataBytes(file));
        EXPECT_GT(ratio, 1000.0) << "near the inflate bound";
        DecodedPng png;
        const DecodeResult r = DecodePngMemory(file, png);
        EXPECT_TRUE(r.ok) << r.error << ", ratio " << ratio;
    }
    struct JpegCase {
        const char* name;
        testing::JpegSpec spec;
        int64_t blocks;
    };
    auto flat = [](int components, bool progressive, int sampling) {
        testing::JpegSpec spec;
        spec.width = n;
        spec.height = n;
        spec.components = components;
        spec.pixels.assign(size_t(n) * n * size_t(components), 128);  // a zero DC difference everywhere
        spec.quality = 75;
        spec.optimize = true;
        spec.progressive = progressive;
        spec.hSampling = sampling;
        spec.vSampling = sampling;
        return spec;
    };
    const int64_t blocks = int64_t(n / 8) * (n / 8);
    const JpegCase jpegs[] = {
        {"grey baseline", flat(1, false, 1), blocks},
        {"colour 4:4:4 baseline", flat(3, false, 1), 3 * blocks},
        {"colour 4:2:0 baseline", flat(3, false, 2), blocks + 2 * blocks / 4},
        {"grey progressive", flat(1, true, 1), blocks},
        {"colour 4:2:0 progressive", flat(3, true, 2), blocks + 2 * blocks / 4},
    };
    for (const JpegCase& c : jpegs) {
        SCOPED_TRACE(c.name);
        const Bytes file = testing::EncodeJpeg(c.spec);
        const double bitsPerBlock = double(ScanBytes(file)) * 8 / double(c.blocks);
        EXPECT_LT(bitsPerBlock, 2.05) << "near the data bound";
        Bitmap bitmap;
        const DecodeResult r = DecodeJpegMemory(file, bitmap);
        EXPECT_TRUE(r.ok) << r.error << ", bits per block " << bitsPerBlock;
    }
}

// A large flat picture of the kind the one-piece road takes (8-bit, not interlaced, the full zlib
// window) is inflated into its colour plane: the decode holds the colour and alpha planes and
// little more, not a second buffer of the picture's rows.
TEST(DecodeLimits, OnePieceRoadHoldsNoSecondPictureBuffer) {
    constexpr int n = 2048;
    // A first row of 0x40 and every other row the same by filter Up.
    constexpr size_t stride = 1 + 4 * size_t(n);
    Bytes rows(stride * n, 0);
    std::fill(rows.begin() + 1, rows.begin() + stride, 0x40);
    for (size_t y = 1; y < size_t(n); ++y) {
        rows[y * stride] = 2;
    }
    Bytes packed(compressBound(uLong(rows.size())));
    uLongf size = packed.size();
    ASSERT_EQ(compress2(packed.data(), &size, rows.data(), uLong(rows.size()), 1), Z_OK);
    packed.resize(size);
    Bytes file = PngStart(n, n, 6, false);
    PutChunk(file, "IDAT", packed, uint32_t(packed.size()));
    PutChunk(file, "IEND", {}, 0);
    const int64_t planeKb = int64_t(n) * n * (4 + 1) / 1024;
    const platform::testing::ChildReport report = platform::testing::RunInChild([&](std::string& message) {
        DecodedPng png;
        const DecodeResult r = DecodePngMemory(file, png);
        message = r.error;
        return r.ok && png.colour.pixels.back() == MakeColour(0x40, 0x40, 0x40) && png.alpha.back() == 0x40;
    });
    ASSERT_TRUE(report.ran);
    EXPECT_TRUE(report.ok) << report.text;
    // The filtered rows alone would add four fifths of the planes.
    EXPECT_LT(report.peakGrowthKb, planeKb * 3 / 2) << "planes " << planeKb << " KB";
}

}  // namespace
}  // namespace korvix::picture
