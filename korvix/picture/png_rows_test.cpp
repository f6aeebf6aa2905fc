/*
 * Checks that DecodePngMemory returns exactly the encoded samples for every 8-bit colour type, row
 * filter and both zlib window sizes, and that damaged image data is refused with libpng's message.
 * Pictures are made by EncodePng from a PngSpec. The damage test finds the first IDAT chunk by its
 * type bytes, flips one bit in its data or its checksum, then rebuilds the chunk with a correct
 * CRC around rows that carry a filter byte outside 0 to 4.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>

#include "korvix/picture/picture_decode.h"
#include "korvix/picture/picture_fixtures.h"

namespace korvix::picture {
namespace {

using testing::EncodePng;
using testing::PngSpec;

// Noise pictures large enough to be written with the full zlib window, through every row filter
// and every 8-bit colour type, decode to exactly their samples; so does a stream with a small
// window, which the one-piece road hands to libpng.
TEST(PngRows, EveryFilterAndColourTypeGivesTheSamples) {
    constexpr int w = 211;
    constexpr int h = 163;
    std::vector<uint8_t> palette;
    for (int i = 0; i < 256; ++i) {
        palette.insert(palette.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
    }
    const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH,
                           PNG_ALL_FILTERS};
    for (int type : {0, 2, 3, 4, 6}) {
        // Samples per pixel as SamplesPerPixel gives them: 3 for type 2, 2 for type 4, 4 for type
        // 6, 1 for grey and palette.
        const int samples = type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
        const std::vector<uint8_t> noise = testing::NoiseBytes(size_t(w) * h * samples, uint32_t(type + 1));
        // Widened to the uint16_t samples PngSpec takes; each value comes from a byte, so it fits
        // bit depth 8.
        std::vector<uint16_t> values(noise.begin(), noise.end());
        for (int filter : filters) {
            // Window 15 gives the header byte 0x78 that PlainZlibHeader wants; window 9 gives (9 -
            // 8) << 4 | 8 = 0x18, so that stream is refused by the one-piece road.
            for (int windowBits : {15, 9}) {
                SCOPED_TRACE(::testing::Message() << "type " << type << " filter " << filter << " window " << windowBits);
                PngSpec spec{w, h, type, 8, values, type == 3 ? palette : std::vector<uint8_t>{}};
                spec.filter = filter;
                spec.windowBits = windowBits;
                const std::vector<uint8_t> file = EncodePng(spec);
                DecodedPng png;
                const DecodeResult r = DecodePngMemory(file, png);
                ASSERT_TRUE(r.ok) << r.error;
                for (size_t i = 0; i < png.colour.pixels.size(); ++i) {
                    const uint8_t* s = noise.data() + i * size_t(samples);
                    // Grey and grey-with-alpha repeat the first sample; RGB and RGBA take the
                    // first three.
                    Colour expected = samples >= 3 ? MakeColour(s[0], s[1], s[2]) : MakeColour(s[0], s[0], s[0]);
                    if (type == 3) {
                        // Index s[0] picks three palette bytes; index 5 gives (5, 250, 35).
                        expected = MakeColour(palette[3 * s[0]], palette[3 * s[0] + 1], palette[3 * s[0] + 2]);
                    }
                    ASSERT_EQ(png.colour.pixels[i], expected) << i;
                    // Types 4 and 6 carry alpha as their last sample.
                    if (samples % 2 == 0) {
                        ASSERT_EQ(png.alpha[i], s[samples - 1]) << i;
                    }
                }
            }
        }
    }
}

// Damaged image data is refused as libpng refuses it, whichever road met the damage first.
TEST(PngRows, DamagedImageDataIsRefused) {
    // A flat picture: its image data fits one chunk.
    const std::vector<uint8_t> file = EncodePng({200, 200, 2, 8, std::vector<uint16_t>(200 * 200 * 3, 7)});
    size_t idat = 0;
    // The scan starts past the 8-byte signature; a chunk's type sits 4 bytes after its start.
    for (size_t i = 8; i + 8 < file.size(); i += 1) {
        if (std::memcmp(file.data() + i + 4, "IDAT", 4) == 0) {
            idat = i;
            break;
        }
    }
    ASSERT_GT(idat, 0u);
    // The zlib data starts 8 bytes into the chunk, after length and type.
    ASSERT_EQ(file[idat + 8], 0x78) << "written with the full window";
    // Only the low two length bytes are read, which holds while the chunk is under 65536 bytes.
    const size_t length = size_t(file[idat + 2]) << 8 | file[idat + 3];
    struct Case {
        const char* name;
        size_t at;
        const char* error;  // null: any message
    };
    // The data case flips a bit in the middle of the compressed bytes; the crc case flips the
    // first checksum byte, which follows the data at idat + 8 + length.
    const Case cases[] = {
        {"data", idat + 8 + length / 2, nullptr},
        {"crc", idat + 8 + length, "IDAT: CRC error"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = file;
        bad[c.at] ^= 0x20;
        DecodedPng png;
        const DecodeResult r = DecodePngMemory(bad, png);
        EXPECT_FALSE(r.ok) << c.name;
        if (c.error != nullptr) {
            EXPECT_EQ(r.error, c.error) << c.name;
        }
    }
    // A filter type above 4 in a stream whose chunk checksum is made right again.
    std::vector<uint8_t> rows(200 * (1 + 200 * 3));
    uLongf size = rows.size();
    ASSERT_EQ(uncompress(rows.data(), &size, file.data() + idat + 8, uLong(length)), Z_OK);
    // Filter 9 on the first row is one that Unfilter returns false for.
    rows[0] = 9;
    std::vector<uint8_t> packed(compressBound(uLong(rows.size())));
    uLongf packedSize = packed.size();
    // zlib's compress writes the 32 KB window header, so the stream passes the header check and
    // reaches the filter check.
    ASSERT_EQ(compress(packed.data(), &packedSize, rows.data(), uLong(rows.size())), Z_OK);
    // Only the bytes before the IDAT chunk are kept; the rebuilt chunk follows them and nothing
    // after it.
    std::vector<uint8_t> bad(file.begin(), file.begin() + std::ptrdiff_t(idat));
    const uint32_t n = uint32_t(packedSize);
    bad.insert(bad.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n), 'I', 'D', 'A', 'T'});
    bad.insert(bad.end(), packed.begin(), packed.begin() + std::ptrdiff_t(packedSize));
    // The CRC covers type and data, as GatherImageData checks it.
    const uint32_t crc = uint32_t(crc32(0, bad.data() + idat + 4, uInt(4 + packedSize)));
    bad.insert(bad.end(), {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
    DecodedPng png;
    const DecodeResult r = DecodePngMemory(bad, png);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "bad adaptive filter value");
}

}  // namespace
}  // namespace korvix::picture
