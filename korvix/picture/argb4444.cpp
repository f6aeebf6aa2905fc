// A4R4G4B4 blocks, read from the PNG itself rather than from the preview: the preview has lost the
// PNG's alpha to the threshold.
#include <cstring>
#include <utility>

#include "korvix/picture/pixel_formats.h"
#include "korvix/picture/rotation.h"

namespace korvix::picture {

namespace {

// The planes a block is scanned from: the PNG's own, or turned copies of them.
struct ArgbPlanes {
    const Bitmap* colour = nullptr;
    const uint8_t* alpha = nullptr;  // null: fully opaque
    Bitmap turnedColour;
    std::vector<uint8_t> turnedAlpha;
};

void TurnPlanes(const DecodedPng& png, int rotationIndex, ArgbPlanes& planes) {
    planes.colour = &png.colour;
    planes.alpha = png.hasAlpha ? png.alpha.data() : nullptr;
    if (!IsQuarterTurn(rotationIndex)) {
        return;
    }
    planes.turnedColour = RotatedBitmap(png.colour, rotationIndex);
    planes.colour = &planes.turnedColour;
    if (png.hasAlpha) {
        planes.turnedAlpha = png.alpha;
        int w = png.colour.width;
        int h = png.colour.height;
        RotatePlane(planes.turnedAlpha, w, h, rotationIndex);
        planes.alpha = planes.turnedAlpha.data();
    }
}

inline void PutArgb(uint8_t* out, uint32_t a, Colour c) {
    const uint32_t v = (a >> 4) << 12 | uint32_t(RedOf(c) >> 4) << 8 | uint32_t(GreenOf(c) >> 4) << 4 |
                       uint32_t(BlueOf(c) >> 4);
    out[0] = uint8_t(v);
    out[1] = uint8_t(v >> 8);
}

// One row; without alpha plane every pixel is opaque.
template <bool kHasAlpha>
void PutArgbRow(const Colour* row, const uint8_t* alpha, int w, bool reverseX, uint8_t* out) {
    if (reverseX) {
        for (int i = 0; i < w; ++i) {
            PutArgb(out + 2 * size_t(i), kHasAlpha ? alpha[w - 1 - i] : 0xFFu, row[w - 1 - i]);
        }
    } else {
        for (int i = 0; i < w; ++i) {
            PutArgb(out + 2 * size_t(i), kHasAlpha ? alpha[i] : 0xFFu, row[i]);
        }
    }
}

void ScanArgbRows(const ArgbPlanes& planes, const ScanOptions& options, uint8_t* out, int64_t blockSize,
                  ProgressSink progress) {
    const Bitmap& colour = *planes.colour;
    const int w = colour.width;
    const int h = colour.height;
    const int64_t rowBytes = 2 * int64_t(w);
    const size_t fillBytes = size_t(blockSize / h - rowBytes);
    progress(0);
    for (int k = 0; k < h; ++k) {
        const int y = options.reverseY ? h - 1 - k : k;
        const Colour* row = colour.Row(y);
        const uint8_t* alpha = planes.alpha != nullptr ? planes.alpha + size_t(y) * size_t(w) : nullptr;
        if (alpha == nullptr) {
            PutArgbRow<false>(row, alpha, w, options.reverseX, out);
        } else {
            PutArgbRow<true>(row, alpha, w, options.reverseX, out);
        }
        out += size_t(rowBytes);
        std::memset(out, 0xFF, fillBytes);
        out += fillBytes;
        progress(int((k + 1) * rowBytes * 98 / blockSize));
    }
}

}  // namespace

Argb4444Result ConvertArgb4444(const DecodedPng& png, int rotationIndex, const ScanOptions& options,
                               std::span<uint8_t> block, ProgressSink progress) {
    const Bitmap& c = png.colour;
    if (c.width < 0 || c.height < 0 || c.pixels.size() != size_t(c.width) * size_t(c.height) ||
        (png.hasAlpha && png.alpha.size() != c.pixels.size())) {
        return {Argb4444Status::Failed, "inconsistent picture"};
    }
    const bool turned = IsQuarterTurn(rotationIndex);
    const int w = turned ? c.height : c.width;
    const int h = turned ? c.width : c.height;
    const int64_t size = BlockSize(PixelFormat::A4R4G4B4, w, h, options.rowPadding);
    if (int64_t(block.size()) != size) {
        return {Argb4444Status::Failed, "the picture's size differs from the block's"};
    }
    // Without alpha channel the block still gets the PNG's colours, fully opaque, so the bin and
    // its numbering stay whole; the message tells the user.
    Argb4444Result result;
    if (!png.hasAlpha) {
        result = {Argb4444Status::NoAlpha, kMsgPngWithoutAlpha};
    }
    if (size == 0) {
        return result;
    }
    ArgbPlanes planes;
    TurnPlanes(png, rotationIndex, planes);
    ScanArgbRows(planes, options, block.data(), size, progress);
    return result;
}

Argb4444Result ConvertArgb4444(const std::string& pngPath, std::string_view thresholdText, int rotationIndex,
                               const ScanOptions& options, std::span<uint8_t> block, DecodeBuffers& buffers,
                               ProgressSink progress) {
    ScopedPng decoded(buffers);  // the planes go back to the buffers however this ends
    const DecodedPng& png = decoded.png;
    DecodeResult r = DecodePngFile(pngPath, decoded.png, buffers);
    if (!r) {
        return {Argb4444Status::Failed, r.error};
    }
    (void)ParseAlphaThreshold(thresholdText);  // a text that is no number stops the conversion
    return ConvertArgb4444(png, rotationIndex, options, block, progress);
}

Argb4444Result ConvertArgb4444(const std::string& pngPath, std::string_view thresholdText, int rotationIndex,
                               const ScanOptions& options, std::span<uint8_t> block, ProgressSink progress) {
    DecodeBuffers buffers;
    return ConvertArgb4444(pngPath, thresholdText, rotationIndex, options, block, buffers, progress);
}

}  // namespace korvix::picture
