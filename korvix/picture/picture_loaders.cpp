#include "platform/files/files.h"
#include "platform/text/text.h"

#include "korvix/picture/picture_decode.h"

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

int32_t ParseAlphaThreshold(std::string_view text) {
    const int32_t value = platform::StrToInt(text);
    return value > 255 ? 255 : value;
}

Bitmap PngPreview(const DecodedPng& png, int formatItemIndex, int32_t threshold) {
    if (!png.hasAlpha || png.alpha.size() != png.colour.pixels.size()) {
        return png.colour;
    }
    // Unsigned on purpose: a negative threshold is above every alpha, so all pixels vanish.
    const uint32_t limit = uint32_t(threshold);
    // Under R5G6B5 a visible pixel whose 5/6/5 fields would all be 0 gets 1 in each (0x0821);
    // otherwise channels of 0 or 1 get bit 1, so no visible pixel equals the transparent black.
    const Colour liftMask = formatItemIndex == 0 ? 0xF8FCF8 : 0xFEFEFE;
    const Colour liftBits = formatItemIndex == 0 ? 0x080408 : 0x020202;
    Bitmap out(png.colour.width, png.colour.height);
    const size_t count = out.pixels.size();
    const Colour* in = png.colour.pixels.data();
    const uint8_t* alpha = png.alpha.data();
    Colour* dst = out.pixels.data();
    for (size_t i = 0; i < count; ++i) {
        Colour c = kTransparent;
        if (uint32_t(alpha[i]) > limit) {
            c = in[i];
            if ((c & liftMask) == 0) {
                c |= liftBits;
            }
        }
        dst[i] = c;
    }
    return out;
}

DecodeResult LoadPngPicture(const std::string& path, int formatItemIndex, std::string_view thresholdText,
                            Bitmap& out) {
    DecodedPng png;
    DecodeResult r = DecodePngFile(path, png);
    if (!r) {
        return r;
    }
    const int32_t threshold = ParseAlphaThreshold(thresholdText);
    out = PngPreview(png, formatItemIndex, threshold);
    return {};
}

DecodeResult LoadJpegPicture(const std::string& path, Bitmap& out) { return DecodeJpegFile(path, out); }

}  // namespace korvix::picture
