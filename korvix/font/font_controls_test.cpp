#include "korvix/font/font_controls.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>
#include <vector>

namespace korvix::font {
namespace {

TEST(FontControls, GlyphListingWritesEightBytesToALine) {
    std::vector<uint8_t> glyph(32);
    for (size_t i = 0; i < glyph.size(); ++i) {
        glyph[i] = uint8_t(i * 0x11 + 0x0A);  // upper-case digits and a wrap past 0xFF
    }
    // A line break (CR LF) follows every eighth byte's ", ", the last one's too.
    EXPECT_EQ(GlyphListing(glyph),
              "0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 0x70, 0x81, \r\n"
              "0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8, 0x09, \r\n"
              "0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x80, 0x91, \r\n"
              "0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0xF7, 0x08, 0x19, \r\n");
    // A count that is no multiple of eight ends in a shorter line without a break; no bytes list
    // nothing.
    const std::vector<uint8_t> three{0x00, 0xFF, 0x80};
    EXPECT_EQ(GlyphListing(three), "0x00, 0xFF, 0x80, ");
    EXPECT_EQ(GlyphListing(std::vector<uint8_t>(9, 1)),
              "0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, \r\n0x01, ");
    EXPECT_TRUE(GlyphListing({}).empty());
}

TEST(FontControls, GrayLimitCapAndScrollStep) {
    for (auto [value, capped] : {std::pair{300, 255}, {256, 255}, {255, 255}, {200, 200}, {0, 0}, {-7, -7}}) {
        EXPECT_EQ(CappedGrayLimit(value), capped) << value;
    }
    struct Case {
        int position, last, offset;
    };
    // One pixel whatever the step; a position that did not grow counts as a move back.
    for (const Case& c : {Case{51, 50, 3}, Case{60, 50, 3}, Case{100, 0, 3}, Case{49, 50, 1}, Case{40, 50, 1},
                          Case{50, 50, 1}}) {
        EXPECT_EQ(OffsetAfterScroll(2, c.position, c.last), c.offset) << c.position << " from " << c.last;
    }
}

TEST(FontControls, FreeTestTextKeepsWhatTheCodePageHolds) {
    setenv("LC_ALL", "zh_CN.UTF-8", 1);
    const GlyphText text = FreeTestText(u"\u6C49A\uAC00\u0E01\u00E9");  // 汉, A, 가, ก, é
    EXPECT_EQ(text.kind, RenderKind::Gray);
    EXPECT_EQ(text.text, u"\u6C49A??\u00E9");  // é is a pinyin letter of GB2312
    EXPECT_TRUE(FreeTestText(u"").text.empty());
    unsetenv("LC_ALL");
}

}  // namespace
}  // namespace korvix::font
