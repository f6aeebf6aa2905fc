#include "korvix/picture/bmp_header.h"

#include <algorithm>

namespace korvix::picture {

namespace {

constexpr int64_t kFileHeaderBytes = 14;
constexpr uint32_t kCoreHeaderBytes = 12;  // the old header: 16-bit sizes, 3-byte colour entries
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kOs2HeaderBytes = 64;   // the masks of a bit-field file follow this one
constexpr uint32_t kV4HeaderBytes = 108;   // from this size on the masks are in the header

uint16_t Little16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Little32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool FullInfoHeader(uint32_t size) {
    return size == kInfoHeaderBytes || size == kOs2HeaderBytes || size == kV4HeaderBytes || size == 124;
}

// The 40-byte header followed by the red, green and blue masks (52 bytes), and alpha's (56). The
// reader takes these as the old header; only our own decoder reads them, at 16 and 32 bits.
bool MaskInfoHeader(std::span<const uint8_t> file, uint32_t size) {
    if ((size != 52 && size != 56) || file.size() < size_t(kFileHeaderBytes) + kInfoHeaderBytes) {
        return false;
    }
    const uint16_t bits = Little16(file.data() + 28);
    return bits == 16 || bits == 32;
}

// Decoded from masks in our own code: bit-field files and every 16-bit one (uncompressed as
// 5-5-5), and 32-bit files with a 52 or 56-byte header (`maskHeader`), which the reader does not
// know. The masks follow the first 40 bytes of the info header (inside all longer ones but the
// 64-byte one, which they follow); an alpha mask, last, is not kept.
void ReadMasks(std::span<const uint8_t> file, uint32_t infoSize, bool maskHeader, BmpHeader& h, int64_t& end) {
    const bool fields = h.compression == BmpCompression::BitFields || h.compression == BmpCompression::AlphaBitFields;
    if ((h.bitCount != 16 && h.bitCount != 32) || (!fields && h.bitCount == 32 && !maskHeader)) {
        return;
    }
    h.bitFields = true;
    if (!fields) {
        h.masks = h.bitCount == 16 ? std::array<uint32_t, 3>{0x7C00, 0x3E0, 0x1F}
                                   : std::array<uint32_t, 3>{0xFF0000, 0xFF00, 0xFF};
        return;
    }
    const int64_t at = kFileHeaderBytes + (infoSize == kOs2HeaderBytes ? kOs2HeaderBytes : kInfoHeaderBytes);
    const int64_t count = h.compression == BmpCompression::AlphaBitFields ? 4 : 3;
    end = std::max(end, at + 4 * count);
    if (int64_t(file.size()) >= at + 12) {
        for (size_t i = 0; i < 3; ++i) {
            h.masks[i] = Little32(file.data() + at + 4 * int64_t(i));
        }
    }
}

// Why a run-length stream does not code its picture, or empty when it does. Walks the codes as
// the reader takes them: runs and literal runs code pixels, end of line moves to the next row,
// a jump moves ahead without coding, end of bitmap stops. Pixels past a row's end code nothing.
std::string CheckRunLengthData(std::span<const uint8_t> data, const BmpHeader& h) {
    const bool nibbles = h.compression == BmpCompression::Rle4;
    const int64_t w = h.width;
    const int64_t rows = h.Rows();
    int64_t x = 0;
    int64_t y = 0;
    int64_t coded = 0;
    size_t at = 0;
    auto codePixels = [&](int64_t n) {
        coded += std::clamp<int64_t>(w - x, 0, n);
        x += n;
    };
    while (y < rows) {
        if (data.size() - at < 2) {
            return "BMP data ends early";
        }
        const uint8_t count = data[at];
        const uint8_t code = data[at + 1];
        at += 2;
        if (count != 0) {
            codePixels(count);
        } else if (code == 0) {
            x = 0;
            ++y;
        } else if (code == 1) {
            break;
        } else if (code == 2) {
            if (data.size() - at < 2) {
                return "BMP data ends early";
            }
            // Right and up; pixels the jump lands past (beyond the row's end) code nothing, and a
            // jump past the last row ends the picture.
            x += data[at];
            y += data[at + 1];
            at += 2;
        } else {
            // A literal run: its pixels, one byte or half a byte each, padded to 16 bits.
            size_t bytes = nibbles ? (size_t(code) + 1) / 2 : size_t(code);
            bytes += bytes & 1;
            if (data.size() - at < bytes) {
                return "BMP data ends early";
            }
            at += bytes;
            codePixels(code);
        }
    }
    if (coded < w * rows) {
        return "BMP run-length data leaves pixels uncoded";
    }
    return {};
}

}  // namespace

namespace {

// The headers read in full (as the 40-byte header and what follows it) or as the old header.
std::optional<BmpHeader> ReadHeaders(std::span<const uint8_t> file, uint32_t infoSize, bool full) {
    const uint8_t* p = file.data();
    if (file.size() < size_t(kFileHeaderBytes) + (full ? kInfoHeaderBytes : kCoreHeaderBytes)) {
        return std::nullopt;
    }
    BmpHeader h;
    uint32_t colourCount = 0;
    int planes = 0;
    if (full) {
        h.width = int32_t(Little32(p + 18));
        h.height = int32_t(Little32(p + 22));
        planes = Little16(p + 26);
        h.bitCount = Little16(p + 28);
        const uint32_t compression = Little32(p + 30);
        if (compression > 3 && compression != 6) {
            return std::nullopt;
        }
        h.compression = BmpCompression(compression);
        colourCount = Little32(p + 46);
        if (infoSize >= kV4HeaderBytes && int64_t(file.size()) < kFileHeaderBytes + int64_t(infoSize)) {
            return std::nullopt;
        }
    } else {
        h.width = int16_t(Little16(p + 18));
        h.height = int16_t(Little16(p + 20));
        planes = Little16(p + 22);
        h.bitCount = Little16(p + 24);
    }
    const int bits = h.bitCount;
    const BmpCompression c = h.compression;
    const bool known = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    const bool fits = c == BmpCompression::None || (bits == 4 && c == BmpCompression::Rle4) ||
                      (bits == 8 && c == BmpCompression::Rle8) ||
                      ((bits == 16 || bits == 32) &&
                       (c == BmpCompression::BitFields || c == BmpCompression::AlphaBitFields));
    if (!known || !fits || planes != 1 || h.width <= 0 || h.height == 0 || h.height == INT32_MIN) {
        return std::nullopt;
    }
    // The colour table (or the masks of a bit-field file with a short header) follows the info
    // header; the data starts after it, or further on where the file header says so.
    int64_t end = kFileHeaderBytes + infoSize;
    if (bits <= 8) {
        const int64_t colours = colourCount != 0 ? colourCount : int64_t(1) << bits;
        if (colours > 256) {
            return std::nullopt;
        }
        end += colours * (infoSize == kCoreHeaderBytes ? 3 : 4);
    } else {
        ReadMasks(file, infoSize, full && !FullInfoHeader(infoSize), h, end);
    }
    const int64_t offBits = int32_t(Little32(p + 10));
    h.dataStart = std::max(end, offBits);
    return h;
}

}  // namespace

std::optional<BmpHeader> ReadBmpHeader(std::span<const uint8_t> file) {
    if (file.size() < kFileHeaderBytes + 4 || file[0] != 'B' || file[1] != 'M') {
        return std::nullopt;
    }
    const uint32_t infoSize = Little32(file.data() + 14);
    // A 52 or 56-byte header that does not read in full is read as the old one, as the reader
    // reads it, so that the data check weighs what the reader allocates.
    if (MaskInfoHeader(file, infoSize)) {
        if (std::optional<BmpHeader> h = ReadHeaders(file, infoSize, true)) {
            return h;
        }
    }
    return ReadHeaders(file, infoSize, FullInfoHeader(infoSize));
}

std::string CheckBmpData(std::span<const uint8_t> file) {
    const std::optional<BmpHeader> h = ReadBmpHeader(file);
    if (!h) {
        return {};
    }
    const int64_t size = int64_t(file.size());
    if (h->dataStart >= size) {
        return "BMP data ends early";
    }
    if (h->compression == BmpCompression::Rle4 || h->compression == BmpCompression::Rle8) {
        return CheckRunLengthData(file.subspan(size_t(h->dataStart)), *h);
    }
    // Divided: the stride times the rows of a huge claim need not fit 64 bits.
    if (h->RowStride() > (size - h->dataStart) / h->Rows()) {
        return "BMP data ends early";
    }
    return {};
}

}  // namespace korvix::picture
