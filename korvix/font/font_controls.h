// Rules of the font window's controls that need no window: the hexadecimal listing of a packed
// glyph, the gray limit edit's cap, the position scroll bars' one-pixel step and the free test text.
#pragma once

#include "korvix/font/glyph.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace korvix::font {

// The listing memo's text: every byte as "0x", two upper-case hexadecimal digits and ", " (the
// last byte too), with CR LF behind every eighth byte's ", "; a last line of fewer bytes, when
// the count is no multiple of eight, has no break.
std::string GlyphListing(std::span<const uint8_t> packed);

// The gray limit edit after a key release: 256 and more become 255, anything else stays.
int CappedGrayLimit(int value);

// A position scroll bar moved from `lastPosition` to `position`: the text offset moves one pixel,
// toward larger values when the position grew and toward smaller ones otherwise, whatever the step.
int OffsetAfterScroll(int offset, int position, int lastPosition);

// "测  试": the text as the ANSI code page holds it (characters it lacks become "?"), drawn whole
// with the gray renderer in every mode.
GlyphText FreeTestText(std::u16string_view text);

}  // namespace korvix::font
