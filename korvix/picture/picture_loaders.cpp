#include "platform/files/files.h"
#include "platform/text/text.h"

#include "korvix/picture/picture_decode.h"

#include <utility>

namespace korvix::picture {

namespace {

constexpr Colour kTransparent = 0;  // transparent pixels become black

}  // namespace

DecodeResult ReadPictureFile(const std::string& path, std::vector<uint8_t>& out) {
    platform::File file;
    platform::Status s = file.Open(path, platform::OpenMode::ReadOnly, false);
    if (s) {
        s = file.ReadToEnd(out, kMaxPictureFileBytes);
    }
    if (!s) {
        out.clear();
        return DecodeResult::Fail(s.reason.empty() ? "cannot read the file" : s.reason);
    }
    return {};
}

namespace {

// A picture file read into the buffers, then decoded from there.
template <class Out, class DecodeMemory>
DecodeResult DecodeFile(const std::string& path, Out& out, DecodeBuffers& buffers, DecodeMemory decode) {
    DecodeResult r = ReadPictureFile(path, buffers.file);
    if (!r) {
        return r;
    }
    return decode(std::span<const uint8_t>(buffers.file), out, buffers);
}

}  // namespace

DecodeResult DecodePngFile(const std::string& path, DecodedPng& out, DecodeBuffers& buffers) {
    return DecodeFile(path, out, buffers, [](auto bytes, DecodedPng& o, DecodeBuffers& b) {
        return DecodePngMemory(bytes, o, b);
    });
}

DecodeResult DecodePngFile(const std::string& path, DecodedPng& out) {
    DecodeBuffers buffers;
    return DecodePngFile(path, out, buffers);
}

DecodeResult DecodeJpegFile(const std::string& path, Bitmap& out, DecodeBuffers& buffers) {
    return DecodeFile(path, out, buffers, [](auto bytes, Bitmap& o, DecodeBuffers& b) {
        return DecodeJpegMemory(bytes, o, b);
    });
}

DecodeResult DecodeJpegFile(const std::string& path, Bitmap& out) {
    DecodeBuffers buffers;
    return DecodeJpegFile(path, out, buffers);
}

int32_t ParseAlphaThreshold(std::string_view text) {
    const int32_t value = platform::StrToInt(text);
    return value > 255 ? 255 : value;
}

void ApplyPngPreview(DecodedPng& png, int formatItemIndex, int32_t threshold) {
    if (!png.hasAlpha || png.alpha.size() != png.colour.pixels.size()) {
        return;
    }
    // Unsigned on purpose: a negative threshold is above every alpha, so all pixels vanish.
    const uint32_t limit = uint32_t(threshold);
    // Under R5G6B5 a visible pixel whose 5/6/5 fields would all be 0 gets 1 in each (0x0821);
    // otherwise channels of 0 or 1 get bit 1, so no visible pixel equals the transparent black.
    const Colour liftMask = formatItemIndex == 0 ? 0xF8FCF8 : 0xFEFEFE;
    const Colour liftBits = formatItemIndex == 0 ? 0x080408 : 0x020202;
    const size_t count = png.colour.pixels.size();
    const uint8_t* alpha = png.alpha.data();
    Colour* c = png.colour.pixels.data();
    for (size_t i = 0; i < count; ++i) {
        Colour v = kTransparent;
        if (uint32_t(alpha[i]) > limit) {
            v = c[i];
            if ((v & liftMask) == 0) {
                v |= liftBits;
            }
        }
        c[i] = v;
    }
}

Bitmap PngPreview(const DecodedPng& png, int formatItemIndex, int32_t threshold) {
    DecodedPng copy = png;
    ApplyPngPreview(copy, formatItemIndex, threshold);
    return std::move(copy.colour);
}

DecodeResult LoadPngPicture(const std::string& path, int formatItemIndex, std::string_view thresholdText,
                            Bitmap& out, DecodeBuffers& buffers) {
    // The decoded planes go back to the buffers however this ends, the preview's old plane with them.
    ScopedPng decoded(buffers);
    DecodedPng& png = decoded.png;
    DecodeResult r = DecodePngFile(path, png, buffers);
    if (!r) {
        return r;
    }
    const int32_t threshold = ParseAlphaThreshold(thresholdText);
    ApplyPngPreview(png, formatItemIndex, threshold);
    std::swap(png.colour, out);
    return {};
}

DecodeResult LoadPngPicture(const std::string& path, int formatItemIndex, std::string_view thresholdText,
                            Bitmap& out) {
    DecodeBuffers buffers;
    return LoadPngPicture(path, formatItemIndex, thresholdText, out, buffers);
}

DecodeResult LoadJpegPicture(const std::string& path, Bitmap& out, DecodeBuffers& buffers) {
    return DecodeJpegFile(path, out, buffers);
}

DecodeResult LoadJpegPicture(const std::string& path, Bitmap& out) { return DecodeJpegFile(path, out); }

}  // namespace korvix::picture
