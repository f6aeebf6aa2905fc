#include "korvix/picture/bmp_header.h"

#include <algorithm>
#include <bit>
#include <vector>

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

constexpr const char* kEndsEarly = "BMP data ends early";
constexpr const char* kUncoded = "BMP run-length data leaves pixels uncoded";

// The reader decodes a run-length stream into a picture of one byte a pixel, rows `stride` bytes
// apart (whole 32-bit words), the stream's first row last in memory. This walks the stream code
// by code as the reader does and calls `store(at, n)` for each stretch of n pixels it writes from
// byte `at` on; empty when the stream holds every byte the reader asks for, else why not. The
// reader's quirks decide which pixels get a value, so they are followed:
// - a run or literal run is cut only where it would pass the end of the picture's memory (the end
//   of the stream's first row); on any other row it runs on, through the row's padding, into the
//   row stored before it;
// - a cut literal run takes only the bytes of the pixels it keeps, padded to 16 bits, and the
//   bytes behind are read as codes;
// - a jump past the row's last pixel, or past the last row, stops there; the column counts every
//   pixel the row's runs stored, so a jump behind a run that ran on lands on the last pixel.
template <class Store>
std::string WalkRunLength(std::span<const uint8_t> data, const BmpHeader& h, Store store) {
    const bool nibbles = h.compression == BmpCompression::Rle4;
    const int64_t w = h.width;
    const int64_t rows = h.Rows();
    const int64_t stride = (w + 3) / 4 * 4;
    const int64_t end = (rows - 1) * stride + w;
    int64_t x = 0;
    int64_t y = 0;
    int64_t at = (rows - 1) * stride;
    size_t next = 0;
    auto storePixels = [&](int64_t n) {
        store(at, n);
        at += n;
        x += n;
    };
    while (y < rows) {
        if (data.size() - next < 2) {
            return kEndsEarly;
        }
        const uint8_t count = data[next];
        const uint8_t code = data[next + 1];
        next += 2;
        if (count != 0) {
            storePixels(std::min<int64_t>(count, end - at));
        } else if (code == 0) {
            x = 0;
            ++y;
            at = (rows - 1 - y) * stride;
        } else if (code == 1) {
            break;
        } else if (code == 2) {
            if (data.size() - next < 2) {
                return kEndsEarly;
            }
            x = std::min<int64_t>(x + data[next], w - 1);
            y = std::min<int64_t>(y + data[next + 1], rows - 1);
            at = (rows - 1 - y) * stride + x;
            next += 2;
        } else {
            // A literal run: the pixels it keeps, one byte or half a byte each, padded to 16 bits.
            const int64_t kept = std::min<int64_t>(code, end - at);
            size_t bytes = nibbles ? size_t(kept + 1) / 2 : size_t(kept);
            bytes += bytes & 1;
            if (data.size() - next < bytes) {
                return kEndsEarly;
            }
            next += bytes;
            storePixels(kept);
        }
    }
    return {};
}

// Which pixels of a picture have a value, by their index in memory order.
class PixelMarks {
public:
    explicit PixelMarks(int64_t pixels) : words_(size_t((pixels + 63) / 64), 0) {}
    int64_t Marked() const { return marked_; }
    void Mark(int64_t from, int64_t to) {
        while (from < to) {
            const int64_t bit = from % 64;
            const int64_t n = std::min<int64_t>(64 - bit, to - from);
            const uint64_t mask = (n == 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1) << bit;
            uint64_t& word = words_[size_t(from / 64)];
            marked_ += std::popcount(mask & ~word);
            word |= mask;
            from += n;
        }
    }

private:
    std::vector<uint64_t> words_;
    int64_t marked_ = 0;
};

// Why a run-length stream does not give every pixel a value, or empty when it does. A first walk
// counts the pixels stored, which refuses a short stream before any marks are made (so a tiny
// file claiming a huge picture costs nothing); when there are enough, a second walk marks them,
// since a pixel may be stored twice and another never.
std::string CheckRunLengthData(std::span<const uint8_t> data, const BmpHeader& h) {
    int64_t stored = 0;
    if (std::string why = WalkRunLength(data, h, [&](int64_t, int64_t n) { stored += n; }); !why.empty()) {
        return why;
    }
    const int64_t w = h.width;
    const int64_t pixels = w * h.Rows();
    if (stored < pixels) {
        return kUncoded;
    }
    // A byte of the reader's picture as a pixel index: its padding counts as the next row's start.
    const int64_t stride = (w + 3) / 4 * 4;
    auto pixel = [&](int64_t at) { return at / stride * w + std::min(at % stride, w); };
    PixelMarks marks(pixels);
    // The same walk as above, which cannot fail now. Stretches that follow on are marked as one.
    int64_t from = 0;
    int64_t to = 0;
    WalkRunLength(data, h, [&](int64_t at, int64_t n) {
        if (at != to) {
            marks.Mark(pixel(from), pixel(to));
            from = at;
        }
        to = at + n;
    });
    marks.Mark(pixel(from), pixel(to));
    return marks.Marked() < pixels ? kUncoded : "";
}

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
