#include "korvix/picture/pixel_formats.h"

#include <cstring>

namespace korvix::picture {

namespace {

int64_t RoundUp4(int64_t w) { return (w + 3) / 4 * 4; }

bool ValidBitmap(const Bitmap& b) {
    return b.width >= 0 && b.height >= 0 && b.pixels.size() == size_t(b.width) * size_t(b.height);
}

// The scan shared by the 16- and 24-bit formats: rows top to bottom (bottom to top with reverseY),
// pixels left to right (right to left with reverseX), then the row fill. `encode` writes the
// kBytes bytes of one pixel; it is a lambda, so it inlines into the row loop.
template <int kBytes, class Encode>
void ScanPixelRows(const Bitmap& source, const ScanOptions& options, uint8_t* out, int64_t blockSize,
                   ProgressSink progress, Encode encode) {
    const int w = source.width;
    const int h = source.height;
    const int64_t rowBytes = int64_t(w) * kBytes;
    const size_t fillBytes = options.rowPadding ? size_t(RoundUp4(w) - w) * kBytes : 0;
    progress(0);
    for (int k = 0; k < h; ++k) {
        const Colour* row = source.Row(options.reverseY ? h - 1 - k : k);
        if (options.reverseX) {
            const Colour* last = row + w - 1;
            for (int i = 0; i < w; ++i) {
                encode(last[-i], out + size_t(i) * kBytes);
            }
        } else {
            for (int i = 0; i < w; ++i) {
                encode(row[i], out + size_t(i) * kBytes);
            }
        }
        out += size_t(rowBytes);
        std::memset(out, 0xFF, fillBytes);
        out += fillBytes;
        progress(int((k + 1) * rowBytes * 98 / blockSize));
    }
}

// One-bit row: the first pixel of a byte is its top bit; 1 marks an exactly black pixel. A last
// partial byte keeps its low bits 0.
template <bool kReverse>
void PackBlackRow(const Colour* row, int w, uint8_t* out) {
    auto black = [&](int i) -> unsigned { return (row[kReverse ? w - 1 - i : i] & 0xFFFFFF) == 0 ? 1u : 0u; };
    int i = 0;
    for (; i + 8 <= w; i += 8) {
        unsigned v = 0;
        for (int j = 0; j < 8; ++j) {
            v = (v << 1) | black(i + j);
        }
        *out++ = uint8_t(v);
    }
    if (i < w) {
        unsigned v = 0;
        for (int j = 0; j < 8; ++j) {
            v = (v << 1) | (i + j < w ? black(i + j) : 0u);
        }
        *out = uint8_t(v);
    }
}

inline void Put16(uint8_t* out, uint32_t v) {
    out[0] = uint8_t(v);
    out[1] = uint8_t(v >> 8);
}

// The checks every scanning converter makes before it writes: a consistent bitmap and a block of
// exactly the computed size. An empty block is valid and needs no scan.
bool ReadyToScan(const Bitmap& source, PixelFormat format, const ScanOptions& options,
                 std::span<uint8_t> block, int64_t& blockSize) {
    if (!ValidBitmap(source)) {
        return false;
    }
    blockSize = BlockSize(format, source.width, source.height, options.rowPadding);
    return int64_t(block.size()) == blockSize;
}

}  // namespace

int64_t BlockSize(PixelFormat format, int width, int height, bool rowPadding) {
    if (width <= 0 || height <= 0) {
        return 0;
    }
    const int64_t w = width;
    const int64_t h = height;
    const int64_t w4 = rowPadding ? RoundUp4(w) : w;
    switch (format) {
        case PixelFormat::R5G6B5:
        case PixelFormat::A4R4G4B4:
            return 2 * w4 * h;
        case PixelFormat::R8G8B8:
            return 3 * w4 * h;
        case PixelFormat::BlackWhite:
            return rowPadding ? (w + 31) / 32 * 4 * h : (w + 7) / 8 * h;
    }
    return 0;
}

PixelFormat FormatChoice(int pictureKind, bool argbPngChecked, int formatItemIndex) {
    if (pictureKind == 1 && argbPngChecked) {
        return PixelFormat::A4R4G4B4;
    }
    switch (formatItemIndex) {
        case 0:
            return PixelFormat::R5G6B5;
        case 1:
            return PixelFormat::R8G8B8;
        default:
            return PixelFormat::BlackWhite;
    }
}

bool ConvertR5G6B5(const Bitmap& source, const ScanOptions& options, std::span<uint8_t> block,
                   ProgressSink progress) {
    int64_t size = 0;
    if (!ReadyToScan(source, PixelFormat::R5G6B5, options, block, size)) {
        return false;
    }
    if (size == 0) {
        return true;
    }
    // Lower bits of each channel are dropped, never rounded; BGR puts blue in the top field.
    if (options.channelOrder == ChannelOrder::BGR) {
        ScanPixelRows<2>(source, options, block.data(), size, progress, [](Colour c, uint8_t* out) {
            Put16(out, ((c >> 19) & 0x1F) << 11 | ((c >> 10) & 0x3F) << 5 | ((c >> 3) & 0x1F));
        });
    } else {
        ScanPixelRows<2>(source, options, block.data(), size, progress, [](Colour c, uint8_t* out) {
            Put16(out, ((c >> 3) & 0x1F) << 11 | ((c >> 10) & 0x3F) << 5 | ((c >> 19) & 0x1F));
        });
    }
    return true;
}

bool ConvertR8G8B8(const Bitmap& source, const ScanOptions& options, std::span<uint8_t> block,
                   ProgressSink progress) {
    int64_t size = 0;
    if (!ReadyToScan(source, PixelFormat::R8G8B8, options, block, size)) {
        return false;
    }
    if (size == 0) {
        return true;
    }
    // RGB stores the value R*65536 + G*256 + B low byte first: blue, green, red.
    if (options.channelOrder == ChannelOrder::BGR) {
        ScanPixelRows<3>(source, options, block.data(), size, progress, [](Colour c, uint8_t* out) {
            out[0] = RedOf(c);
            out[1] = GreenOf(c);
            out[2] = BlueOf(c);
        });
    } else {
        ScanPixelRows<3>(source, options, block.data(), size, progress, [](Colour c, uint8_t* out) {
            out[0] = BlueOf(c);
            out[1] = GreenOf(c);
            out[2] = RedOf(c);
        });
    }
    return true;
}

bool ConvertBlackWhite(const Bitmap& source, const ScanOptions& options, std::span<uint8_t> block,
                       ProgressSink progress) {
    int64_t size = 0;
    if (!ReadyToScan(source, PixelFormat::BlackWhite, options, block, size)) {
        return false;
    }
    if (size == 0) {
        return true;
    }
    const int w = source.width;
    const int h = source.height;
    const int64_t rowBytes = (int64_t(w) + 7) / 8;
    const size_t fillBytes = size_t(size / h - rowBytes);
    uint8_t* out = block.data();
    progress(0);
    for (int k = 0; k < h; ++k) {
        const Colour* row = source.Row(options.reverseY ? h - 1 - k : k);
        if (options.reverseX) {
            PackBlackRow<true>(row, w, out);
        } else {
            PackBlackRow<false>(row, w, out);
        }
        out += rowBytes;
        std::memset(out, 0xFF, fillBytes);
        out += fillBytes;
        progress(int((k + 1) * rowBytes * 98 / size));
    }
    return true;
}

bool ConvertBitmap(PixelFormat format, const Bitmap& source, const ScanOptions& options,
                   std::span<uint8_t> block, ProgressSink progress) {
    switch (format) {
        case PixelFormat::R5G6B5:
            return ConvertR5G6B5(source, options, block, progress);
        case PixelFormat::R8G8B8:
            return ConvertR8G8B8(source, options, block, progress);
        case PixelFormat::BlackWhite:
            return ConvertBlackWhite(source, options, block, progress);
        case PixelFormat::A4R4G4B4:
            break;
    }
    return false;
}

}  // namespace korvix::picture
