#include "korvix/picture/bmp_bitfields.h"

#include <bit>
#include <cstdint>
#include <string>
#include <utility>

namespace korvix::picture {

namespace {

// One colour field, ready for the pixel loop: v x 255 / (2^n - 1), rounded, is computed without
// a division as (v x 255 + (2^n - 2) / 2) x multiplier >> scaleShift. With multiplier the
// quotient 2^scaleShift / (2^n - 1) rounded up and scaleShift = 2n + 8, the error of the
// multiplier times a numerator below 2^(n + 8) stays under one step of the shifted result, so
// the product gives the exact quotient. It stays under 2^(2n + 17): 64 bits hold it for fields
// up to kNarrowFieldBits bits, wider ones take 128.
constexpr int kNarrowFieldBits = 23;

struct Field {
    uint32_t mask = 0;
    int shift = 0;  // of the field's lowest bit
    int bits = 0;
    uint64_t half = 0;
    uint64_t multiplier = 0;
    int scaleShift = 0;
};

Field MakeField(uint32_t mask) {
    Field f;
    if (mask == 0) {
        return f;  // a multiplier of 0 reads every pixel as 0
    }
    f.mask = mask;
    f.shift = std::countr_zero(mask);
    f.bits = std::popcount(mask);
    const uint64_t max = (uint64_t(1) << f.bits) - 1;
    f.half = (max - 1) / 2;
    f.scaleShift = 2 * f.bits + 8;
    const unsigned __int128 scale = static_cast<unsigned __int128>(1) << f.scaleShift;
    f.multiplier = uint64_t((scale + max - 1) / max);
    return f;
}

template <bool kWide>
inline uint8_t FieldByte(uint32_t pixel, const Field& f) {
    const uint64_t v = (pixel & f.mask) >> f.shift;
    if constexpr (kWide) {
        return uint8_t(static_cast<unsigned __int128>(v * 255 + f.half) * f.multiplier >> f.scaleShift);
    } else {
        return uint8_t((v * 255 + f.half) * f.multiplier >> f.scaleShift);
    }
}

bool OneRun(uint32_t mask) {
    const uint32_t run = mask >> std::countr_zero(mask | 0x80000000u);
    return (run & (run + 1)) == 0;
}

// Rows as stored (bottom row first unless the height is negative) into `out`, top row first.
template <int kBytes, bool kWide>
void DecodeRows(const uint8_t* data, const BmpHeader& h, const Field (&fields)[3], Bitmap& out) {
    const int64_t stride = h.RowStride();
    const int w = out.width;
    const int rows = out.height;
    const Field r = fields[0];
    const Field g = fields[1];
    const Field b = fields[2];
    for (int y = 0; y < rows; ++y) {
        const uint8_t* p = data + (h.height < 0 ? y : rows - 1 - y) * stride;
        Colour* row = out.Row(y);
        for (int x = 0; x < w; ++x, p += kBytes) {
            uint32_t pixel = uint32_t(p[0]) | uint32_t(p[1]) << 8;
            if constexpr (kBytes == 4) {
                pixel |= uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
            }
            row[x] = MakeColour(FieldByte<kWide>(pixel, r), FieldByte<kWide>(pixel, g), FieldByte<kWide>(pixel, b));
        }
    }
}

}  // namespace

std::string CheckBitFieldMasks(const BmpHeader& header) {
    const uint32_t r = header.masks[0];
    const uint32_t g = header.masks[1];
    const uint32_t b = header.masks[2];
    if ((r | g | b) == 0) {
        return "BMP bit-field masks are all empty";
    }
    if (!OneRun(r) || !OneRun(g) || !OneRun(b)) {
        return "BMP bit-field mask is not one run of bits";
    }
    if ((r & g) != 0 || (r & b) != 0 || (g & b) != 0) {
        return "BMP bit-field masks overlap";
    }
    if (header.bitCount == 16 && (r | g | b) > 0xFFFF) {
        return "BMP bit-field mask lies outside the pixel";
    }
    return {};
}

DecodeResult DecodeBitFieldBmp(std::span<const uint8_t> file, const BmpHeader& header, Bitmap& out) {
    if (header.width * header.Rows() > kMaxPicturePixels) {
        return DecodeResult::Fail("picture has too many pixels");
    }
    if (std::string refused = CheckBmpData(file); !refused.empty()) {
        return DecodeResult::Fail(std::move(refused));
    }
    if (std::string refused = CheckBitFieldMasks(header); !refused.empty()) {
        return DecodeResult::Fail(std::move(refused));
    }
    const Field fields[3] = {MakeField(header.masks[0]), MakeField(header.masks[1]), MakeField(header.masks[2])};
    // Every pixel is written below: the old storage is reused as it stands.
    out.width = int(header.width);
    out.height = int(header.Rows());
    out.pixels.resize(size_t(out.width) * size_t(out.height));
    const uint8_t* data = file.data() + header.dataStart;
    if (header.bitCount == 16) {
        DecodeRows<2, false>(data, header, fields, out);
    } else if (fields[0].bits <= kNarrowFieldBits && fields[1].bits <= kNarrowFieldBits &&
               fields[2].bits <= kNarrowFieldBits) {
        DecodeRows<4, false>(data, header, fields, out);
    } else {
        DecodeRows<4, true>(data, header, fields, out);
    }
    return {};
}

}  // namespace korvix::picture
