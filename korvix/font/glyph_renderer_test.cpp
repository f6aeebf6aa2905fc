#include "korvix/font/glyph_renderer.h"

#include "korvix/font/code_tables.h"
#include "korvix/font/font_library.h"
#include "platform/text/text.h"
#include "platform/ui/test_application.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>

#include <algorithm>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>
#include <vector>

namespace korvix::font {
namespace {

using Bytes = std::vector<uint8_t>;

// Renders with the installed CJK face standing in for the default one, at the window's defaults.
class RealRender : public ::testing::Test {
protected:
    void SetUp() override { setenv("LC_ALL", "zh_CN.UTF-8", 1); }
    void TearDown() override { unsetenv("LC_ALL"); }

    Bytes Packed(const GlyphText& text, int limit = 200) {
        const Bitmap& glyph = renderer.Render(text, settings);
        Bytes packed(size_t(GlyphSizeOf(settings).bytes));
        PackGlyph(glyph, limit, packed);
        return packed;
    }
    Bytes Code(CodeTable table, uint16_t code) { return Packed(CharacterForCode(table, false, code)); }
    Bytes Text(std::u16string text) { return Packed(GlyphText{RenderKind::Gray, std::move(text)}); }
    static int Ink(const Bytes& packed) {
        int bits = 0;
        for (uint8_t b : packed) {
            bits += __builtin_popcount(b);
        }
        return bits;
    }

    QApplication& app = platform::ui::TestApplication();  // before any font
    GlyphSettings settings;
    GlyphRenderer renderer{DefaultGlyphFont(), QPoint(2, 1)};
};

TEST_F(RealRender, DefaultFaceIsAnInstalledCjkFace) {
    const QString family = QFontInfo(DefaultGlyphFont()).family();
    EXPECT_TRUE(QFontDatabase::families(QFontDatabase::SimplifiedChinese).contains(family))
        << family.toStdString();
    // A font chosen in points is drawn at its size in pixels at 96 dots per inch.
    QFont points = DefaultGlyphFont();
    points.setPointSizeF(10.5);
    EXPECT_EQ(QtGlyphSource(points, QPoint()).Font().pixelSize(), 14);
}

TEST_F(RealRender, CodesDrawTheirCharacters) {
    const Bytes hua = Code(CodeTable::GB2312, 0xBBAA);
    EXPECT_GT(Ink(hua), 30);
    EXPECT_EQ(hua, Text(u"\u534E"));
    EXPECT_EQ(Ink(Code(CodeTable::GB2312, 0xA1A1)), 0);  // the ideographic space
    EXPECT_EQ(Ink(Code(CodeTable::UniCode, 0x0000)), 0);

    const Bytes traditional = Text(u"\u83EF");
    EXPECT_NE(traditional, hua);
    EXPECT_EQ(Code(CodeTable::TraditionalGB2312, 0xBBAA), traditional);
    EXPECT_EQ(Code(CodeTable::BIG5, 0xB5D8), traditional);
    EXPECT_EQ(Code(CodeTable::GBK, 0xC841), traditional);
    EXPECT_EQ(Code(CodeTable::BIG5, 0xA145), Text(u"?"));  // not in code page 936
    EXPECT_GT(Ink(Text(u"?")), 5);

    const Bytes hangul = Code(CodeTable::UniCode, 0xAC00);
    EXPECT_GT(Ink(hangul), 15);
    EXPECT_NE(hangul, Text(u"\uAC01"));
}

TEST_F(RealRender, EveryGb2312CharacterAFaceMustDrawShowsInk) {
    std::vector<uint8_t> library;
    ASSERT_EQ(BuildFontLibrary(CodeTable::GB2312, false, UnicodeRange(), settings, renderer.Source(),
                               RunControl(), library),
              BuildResult::Built);
    const auto glyph = [&](int64_t slot) {
        return Bytes(library.begin() + slot * 32, library.begin() + slot * 32 + 32);
    };
    // Every code that code page 936 defines, but the spaces and the private-use characters no face
    // is bound to draw.
    std::string blank;
    int mustDraw = 0;
    const int64_t codes = CodeCount(CodeTable::GB2312, UnicodeRange());
    for (int64_t slot = 0; slot < codes; ++slot) {
        const uint16_t code = CodeInSlot(CodeTable::GB2312, UnicodeRange(), slot);
        const std::string bytes{char(code >> 8), char(code & 0xFF)};
        const QString text = QString::fromStdU16String(CharacterForCode(CodeTable::GB2312, false, code).text);
        if (platform::CodePageToUtf16(bytes, 936) == u"?" ||
            (text.size() == 1 && (text[0].isSpace() || text[0].category() == QChar::Other_PrivateUse))) {
            continue;
        }
        ++mustDraw;
        if (Ink(glyph(slot)) == 0) {
            blank += platform::HexUpper(code, 4) + " ";
        }
    }
    EXPECT_EQ(blank, "");
    EXPECT_GE(mustDraw, 7444);  // GB2312's 7445 characters but the ideographic space, at least

    // ń and ň, which the strikes list without ink, are drawn by the second face at the strikes'
    // baseline, black and white, as 가 is, which they lack.
    if (QFontDatabase::hasFamily(QString::fromUtf8(kDefaultFace))) {
        return;
    }
    QFont second("WenQuanYi Zen Hei Sharp");
    second.setPixelSize(kDefaultPixelSize);
    second.setStyleStrategy(QFont::NoAntialias);
    QFont strike("WenQuanYi Bitmap Song");
    strike.setPixelSize(kDefaultPixelSize);
    const int baseline = 1 + QFontMetrics(strike).ascent();
    GlyphRenderer byName(second, QPoint(2, baseline - QFontMetrics(second).ascent()));
    const auto drawnByName = [&](char16_t c) {
        Bytes packed(32);
        PackGlyph(byName.RenderGlyphGray(std::u16string(1, c), settings), settings.grayLimit, packed);
        return packed;
    };
    EXPECT_EQ(Code(CodeTable::UniCode, 0xAC00), drawnByName(u'\uAC00'));
    const int64_t row8 = (0xA8 - 0xA1) * 94;
    const Bytes acute = glyph(row8 + 0xBD - 0xA1);  // A8BD
    const Bytes caron = glyph(row8 + 0xBE - 0xA1);  // A8BE
    EXPECT_EQ(acute, drawnByName(u'\u0144'));
    EXPECT_EQ(caron, drawnByName(u'\u0148'));
    EXPECT_GT(Ink(acute), 10);
    EXPECT_NE(acute, caron);
}

TEST_F(RealRender, TheCharacterCellStartsAtTheTextOffset) {
    // 华 reaches close to the top of its cell: with the cell at row 1 its ink starts in the first
    // rows, below row 0; one pixel further right moves every bit one column.
    const Bitmap glyph = renderer.RenderGlyphGray(u"\u534E", settings);
    int top = -1;
    for (int y = 0; y < glyph.height && top < 0; ++y) {
        for (int x = 0; x < glyph.width; ++x) {
            if (picture::RedOf(glyph.At(x, y)) < 200) {
                top = y;
                break;
            }
        }
    }
    EXPECT_GE(top, 1);
    EXPECT_LE(top, 4);
    const Bytes left = Text(u"\u534E");
    renderer.Source().SetTextOffset(QPoint(3, 1));
    const Bytes right = Text(u"\u534E");
    for (size_t row = 0; row < 16; ++row) {
        const unsigned a = unsigned(left[2 * row]) << 8 | left[2 * row + 1];
        const unsigned b = unsigned(right[2 * row]) << 8 | right[2 * row + 1];
        EXPECT_EQ(a >> 1, b) << "row " << row;
    }
}

// Dense characters, and some whose ink the antialiased outlines of the stand-in pushed past the
// bottom row (贵, 昊) or the right column (ぜ) of a 16 x 16 glyph at the text offset (2, 1).
const char16_t* const kDenseAndTall[] = {u"\u554A", u"\u8B66", u"\u56CA", u"\uD7A3",
                                         u"\u8D35", u"\u660A", u"\u305C"};  // 啊 警 囊 힣 贵 昊 ぜ

TEST_F(RealRender, TheStandInIsDrawnBlackAndWhiteWithinTheGlyph) {
    if (QFontDatabase::hasFamily(QString::fromUtf8(kDefaultFace))) {
        GTEST_SKIP() << "the default face itself is installed";
    }
    const QString standIn = QFontInfo(DefaultGlyphFont()).family();
    // The same face chosen by name in the font dialog is drawn antialiased, as any chosen face.
    QFont byName(standIn);
    byName.setPixelSize(kDefaultPixelSize);
    GlyphRenderer chosen(byName, QPoint(2, 1));
    const Bitmap& smooth = chosen.RenderGlyphGray(u"\u56CA", settings);
    EXPECT_TRUE(std::any_of(smooth.pixels.begin(), smooth.pixels.end(), [](Colour c) {
        return picture::RedOf(c) != 0 && picture::RedOf(c) != 255;
    })) << standIn.toStdString();

    // Black and white, and the strokes of the dense characters apart: antialiased ink packed at
    // the limit 200 merges them into solid areas (58 to 77 solid 2 x 2 squares in 啊, 警, 囊).
    for (const char16_t* text : kDenseAndTall) {
        const std::u16string character(text);
        SCOPED_TRACE(QString::fromStdU16String(character).toStdString());
        const Bitmap& glyph = renderer.RenderGlyphGray(character, settings);
        EXPECT_TRUE(std::all_of(glyph.pixels.begin(), glyph.pixels.end(), [](Colour c) {
            return c == picture::MakeColour(0, 0, 0) || c == picture::MakeColour(255, 255, 255);
        }));
        const Bytes packed = Text(character);
        EXPECT_GT(Ink(packed), 30);
        const auto bit = [&](int x, int y) { return (packed[size_t(2 * y + x / 8)] >> (7 - x % 8)) & 1; };
        int solid = 0;
        for (int y = 0; y + 1 < 16; ++y) {
            for (int x = 0; x + 1 < 16; ++x) {
                solid += bit(x, y) & bit(x + 1, y) & bit(x, y + 1) & bit(x + 1, y + 1);
            }
        }
        if (character != u"\uD7A3") {
            EXPECT_LE(solid, 4);
        }
    }

    // No ink falls past the 16 x 16 glyph: drawn into 24 x 24, rows and columns from 16 stay white.
    settings.fontWidth = 24;
    settings.fontHeight = 24;
    for (const char16_t* text : kDenseAndTall) {
        const Bitmap& glyph = renderer.RenderGlyphGray(text, settings);
        for (int y = 0; y < glyph.height; ++y) {
            for (int x = 0; x < glyph.width; ++x) {
                if (x >= 16 || y >= 16) {
                    ASSERT_EQ(glyph.At(x, y), picture::MakeColour(255, 255, 255))
                        << QString::fromStdU16String(text).toStdString() << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST_F(RealRender, ColourRenderer) {
    const Bitmap& glyph = renderer.RenderGlyphColour("\xBB\xAA", settings);
    bool ink = false;
    for (Colour c : glyph.pixels) {
        ink = ink || c != picture::MakeColour(0x49, 0x50, 0x28);
    }
    EXPECT_TRUE(ink);
    Bytes packed(32);
    PackGlyph(glyph, 200, packed);
    EXPECT_EQ(packed, Bytes(32, 0xFF));
    // Between the two reds the glyph is inverted: background 1, strokes 0.
    PackGlyph(glyph, 100, packed);
    EXPECT_EQ(packed[0], 0xFF);
    EXPECT_GT(Ink(packed), 100);
    EXPECT_LT(Ink(packed), 256);
}

}  // namespace
}  // namespace korvix::font
