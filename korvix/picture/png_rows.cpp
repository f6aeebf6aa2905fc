#include "korvix/picture/png_rows.h"

#include <libdeflate.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

namespace korvix::picture {

namespace {

static_assert(std::endian::native == std::endian::little, "colours are read from bytes in memory order");

// The consecutive image data chunks from `at` on, each checked against its CRC, in one piece.
bool GatherImageData(std::span<const uint8_t> file, size_t at, std::vector<uint8_t>& packed) {
    packed.clear();
    while (at + 12 <= file.size() && std::memcmp(file.data() + at + 4, "IDAT", 4) == 0) {
        const uint32_t length = BigEndian32(file.data() + at);
        if (length > kMaxPngChunkBytes || length > file.size() - at - 12) {
            return false;
        }
        const uint8_t* typeAndData = file.data() + at + 4;
        if (libdeflate_crc32(0, typeAndData, 4 + size_t(length)) != BigEndian32(typeAndData + 4 + length)) {
            return false;
        }
        packed.insert(packed.end(), typeAndData + 4, typeAndData + 4 + length);
        at += 12 + size_t(length);
    }
    return !packed.empty();
}

// A zlib header with the 32 KB window every large picture is written with and no preset
// dictionary; other streams go through libpng, whose zlib may judge them differently.
bool PlainZlibHeader(const std::vector<uint8_t>& packed) {
    return packed.size() >= 2 && packed[0] == 0x78 && (packed[1] & 0x20) == 0;
}

// The Paeth predictor: of a, b and c the one nearest to a + b - c, ties going to a, then b. This
// form gives the same value for every input, with short dependencies and no branches.
uint8_t Paeth(int a, int b, int c) {
    const int threshold = c * 3 - (a + b);
    const int lo = a < b ? a : b;
    const int hi = a < b ? b : a;
    const int nearer = hi <= threshold ? lo : c;
    return uint8_t(threshold <= lo ? hi : nearer);
}

// Undoes one row's filter in place; `prior` is the row above, unfiltered (zeros for the first).
// The left neighbours a and c are carried in locals, one per channel, so a pixel never waits for
// the store of the one before.
template <int kBpp>
bool Unfilter(uint8_t filter, uint8_t* x, const uint8_t* prior, size_t n) {
    uint8_t a[kBpp] = {};
    uint8_t c[kBpp] = {};
    switch (filter) {
        case 0:
            return true;
        case 1:
            for (size_t i = 0; i < n; i += kBpp) {
                for (int k = 0; k < kBpp; ++k) {
                    a[k] = x[i + k] = uint8_t(x[i + k] + a[k]);
                }
            }
            return true;
        case 2:
            for (size_t i = 0; i < n; ++i) {
                x[i] = uint8_t(x[i] + prior[i]);
            }
            return true;
        case 3:
            for (size_t i = 0; i < n; i += kBpp) {
                for (int k = 0; k < kBpp; ++k) {
                    a[k] = x[i + k] = uint8_t(x[i + k] + ((unsigned(a[k]) + prior[i + k]) >> 1));
                }
            }
            return true;
        case 4:
            for (size_t i = 0; i < n; i += kBpp) {
                for (int k = 0; k < kBpp; ++k) {
                    const uint8_t b = prior[i + k];
                    a[k] = x[i + k] = uint8_t(x[i + k] + Paeth(a[k], b, c[k]));
                    c[k] = b;
                }
            }
            return true;
        default:
            return false;
    }
}

// One unfiltered row of 8-bit samples into colours (and alpha), as the libpng road stores them.
void StoreRow(int colourType, const uint8_t* in, int w, const Colour* palette, Colour* out, uint8_t* alpha) {
    switch (colourType) {
        case 0:
            for (int x = 0; x < w; ++x) {
                out[x] = MakeColour(in[x], in[x], in[x]);
            }
            break;
        case 2:
            // Four bytes read per pixel, the fourth dropped: the row buffer has slack behind it.
            for (int x = 0; x < w; ++x, in += 3) {
                uint32_t v;
                std::memcpy(&v, in, 4);
                out[x] = Colour(v & 0xFFFFFF);
            }
            break;
        case 3:
            for (int x = 0; x < w; ++x) {
                out[x] = palette[in[x]];
            }
            break;
        case 4:
            for (int x = 0; x < w; ++x, in += 2) {
                out[x] = MakeColour(in[0], in[0], in[0]);
                alpha[x] = in[1];
            }
            break;
        default:
            for (int x = 0; x < w; ++x, in += 4) {
                out[x] = MakeColour(in[0], in[1], in[2]);
                alpha[x] = in[3];
            }
            break;
    }
}

// Unfilters the rows in place and stores each as colours from the start of the plane they lie in
// (see LeadBytes); `zeroRow` stands for the row above the first.
template <int kBpp>
bool UnfilterAndStore(DecodedPng& target, const Colour* palette, uint8_t* filtered, const uint8_t* zeroRow) {
    const int w = target.colour.width;
    const size_t n = size_t(w) * kBpp;
    const uint8_t* prior = zeroRow;
    uint8_t* line = filtered;
    for (int y = 0; y < target.colour.height; ++y, line += n + 1) {
        uint8_t* x = line + 1;
        if (!Unfilter<kBpp>(line[0], x, prior, n)) {
            return false;
        }
        uint8_t* alpha = target.hasAlpha ? target.alpha.data() + size_t(y) * size_t(w) : nullptr;
        StoreRow(target.colourType, x, w, palette, target.colour.Row(y), alpha);
        prior = x;
    }
    return true;
}

// The filtered rows (n bytes and a filter byte each) are inflated into the colour plane behind
// this many bytes, so that the colour rows stored from the plane's start (4 bytes a pixel) never
// reach a filtered row not yet read, nor the unfiltered row above, which the next row's filter
// reads: the first k colour rows end at 4wk, and filtered row k-1 starts its pixels at
// lead + (k-1)(n+1) + 1, for every k up to h.
int64_t LeadBytes(int64_t w, int64_t h, int64_t n) {
    const int64_t gainPerRow = 4 * w - (n + 1);
    return std::max(gainPerRow, gainPerRow * h) + n;
}

// Bytes of the plane the one-piece road uses: the lead, the filtered rows, and four bytes of
// slack for the four-byte reads of the last row.
int64_t RowsAtOnceBytes(int64_t w, int64_t h, int64_t n) { return LeadBytes(w, h, n) + (n + 1) * h + 4; }

struct FreeDecompressor {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

}  // namespace

int SamplesPerPixel(int colourType) {
    switch (colourType) {
        case 0:
        case 3:
            return 1;
        case 2:
            return 3;
        case 4:
            return 2;
        case 6:
            return 4;
        default:
            return 0;
    }
}

uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

size_t RowsAtOnceCapacity(int colourType, int w, int h) {
    const int64_t bytes = RowsAtOnceBytes(w, h, int64_t(w) * SamplesPerPixel(colourType));
    return size_t(std::max<int64_t>(int64_t(w) * h, (bytes + 3) / 4));
}

bool DecodePngRowsAtOnce(std::span<const uint8_t> file, size_t firstChunk, int bitDepth,
                         const Colour* palette, DecodedPng& target, std::vector<uint8_t>& packed,
                         std::vector<uint8_t>& zeroRow) {
    // At 8 bits a sample, the bytes of a pixel.
    const int bpp = SamplesPerPixel(target.colourType);
    const int w = target.colour.width;
    const int h = target.colour.height;
    std::vector<Colour>& plane = target.colour.pixels;
    const size_t room = RowsAtOnceCapacity(target.colourType, w, h);
    // The plane is never grown here: that would copy a whole picture.
    if (bpp == 0 || bitDepth != 8 || w <= 0 || h <= 0 || plane.capacity() < room ||
        !GatherImageData(file, firstChunk, packed) || !PlainZlibHeader(packed)) {
        return false;
    }
    const size_t n = size_t(w) * size_t(bpp);
    const size_t raw = (n + 1) * size_t(h);
    zeroRow.assign(n, 0);
    plane.resize(room);
    uint8_t* filtered = reinterpret_cast<uint8_t*>(plane.data()) + LeadBytes(w, h, int64_t(n));
    std::unique_ptr<libdeflate_decompressor, FreeDecompressor> d(libdeflate_alloc_decompressor());
    bool ok = d && libdeflate_zlib_decompress(d.get(), packed.data(), packed.size(), filtered, raw, nullptr) ==
                       LIBDEFLATE_SUCCESS;
    if (ok) {
        switch (bpp) {
            case 1:
                ok = UnfilterAndStore<1>(target, palette, filtered, zeroRow.data());
                break;
            case 2:
                ok = UnfilterAndStore<2>(target, palette, filtered, zeroRow.data());
                break;
            case 3:
                ok = UnfilterAndStore<3>(target, palette, filtered, zeroRow.data());
                break;
            default:
                ok = UnfilterAndStore<4>(target, palette, filtered, zeroRow.data());
                break;
        }
    }
    plane.resize(size_t(w) * size_t(h));
    return ok;
}

}  // namespace korvix::picture
