#include "korvix/font/font_controls.h"

#include "platform/text/text.h"

#include <algorithm>

namespace korvix::font {

namespace {

constexpr size_t kListingBytesPerLine = 8;
constexpr int kMaxGrayLimit = 255;

}  // namespace

std::vector<std::string> GlyphListing(std::span<const uint8_t> packed) {
    std::vector<std::string> lines;
    lines.reserve((packed.size() + kListingBytesPerLine - 1) / kListingBytesPerLine);
    for (size_t i = 0; i < packed.size(); ++i) {
        if (i % kListingBytesPerLine == 0) {
            lines.emplace_back();
        }
        lines.back() += "0x" + platform::HexUpper(packed[i], 2) + ", ";
    }
    return lines;
}

int CappedGrayLimit(int value) { return std::min(value, kMaxGrayLimit); }

int OffsetAfterScroll(int offset, int position, int lastPosition) {
    return position > lastPosition ? offset + 1 : offset - 1;
}

GlyphText FreeTestText(std::u16string_view text) {
    const int codePage = platform::AnsiCodePage();
    return {RenderKind::Gray, platform::CodePageToUtf16(platform::Utf16ToCodePage(text, codePage), codePage)};
}

}  // namespace korvix::font
