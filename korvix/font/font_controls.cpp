/*
 * Window-free helpers behind the font window's controls: they list packed glyph bytes as text, cap
 * the gray limit, step the text offset for a scroll bar and round-trip free text through the ANSI
 * code page. None of them keeps state.
 */
#include "korvix/font/font_controls.h"

#include "platform/text/text.h"

#include <algorithm>

namespace korvix::font {

namespace {

constexpr size_t kListingBytesPerLine = 8;
constexpr int kMaxGrayLimit = 255;

}  // namespace

std::string GlyphListing(std::span<const uint8_t> packed) {
    std::string text;
    // Six characters per byte, as in "0xAB, ", plus two for each CR LF behind a full line of
    // eight.
    text.reserve(packed.size() * 6 + packed.size() / kListingBytesPerLine * 2);
    for (size_t i = 0; i < packed.size(); ++i) {
        text += "0x" + platform::HexUpper(packed[i], 2) + ", ";
        if (i % kListingBytesPerLine == kListingBytesPerLine - 1) {
            text += "\r\n";
        }
    }
    return text;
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
