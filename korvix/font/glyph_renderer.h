// The glyph renderers of the font window on Qt: text drawn with a system font into one image by
// one painter that lives as long as the glyph size stays, then finished by the core's glyph steps.
#pragma once

#include "korvix/font/glyph.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QString>

#include <memory>
#include <optional>
#include <string_view>

namespace korvix::font {

// The font dialog's default face and character height in pixels.
inline constexpr const char* kDefaultFace = "宋体";
inline constexpr int kDefaultPixelSize = 14;

// "宋体" at 14 pixels. When that face is not installed, an installed CJK face stands in for it
// (set up once per program as a font substitution, so a font dialog shows the same); glyph sources
// draw it from the bitmap strikes of an installed face at the sizes that have them.
QFont DefaultGlyphFont();

// Draws text into an image: a GlyphSource for the core. A font given in points is drawn at its
// size in pixels at 96 dots per inch, and always fully hinted, so glyphs never depend on the screen.
// The stand-in for a missing default face is drawn black and white from bitmap strikes where it can;
// a character that must show ink but comes out blank from the strike is drawn by the second face.
class QtGlyphSource : public GlyphSource {
public:
    QtGlyphSource(const QFont& font, QPoint textOffset);
    ~QtGlyphSource() override;
    QtGlyphSource(const QtGlyphSource&) = delete;
    QtGlyphSource& operator=(const QtGlyphSource&) = delete;

    void SetFont(const QFont& font);
    void SetTextOffset(QPoint textOffset) { offset_ = textOffset; }
    const QFont& Font() const { return font_; }
    QPoint TextOffset() const { return offset_; }

    void DrawText(std::u16string_view text, int width, int height, Palette palette, Bitmap& canvas) override;

private:
    void Resize(int width, int height);
    // Draws text_ on the paper; false when no pixel differs from it.
    bool Paint(int width, int height, Palette palette, Bitmap& canvas);
    bool SecondFaceDraws(std::u16string_view text) const;

    QFont font_;
    QFont drawn_;                                // font_, or the bitmap strikes that stand in for it
    bool strike_ = false;                        // drawn_ is the strikes
    QFont second_;                               // the strikes' second face alone, for what they draw blank
    std::optional<QFontMetrics> secondMetrics_;  // while strike_
    QPoint offset_;
    int ascent_ = 0;
    QString text_;
    QImage image_;
    std::unique_ptr<QPainter> painter_;  // active on image_ while its size stays
};

// The glyph bitmap of the font window and its two renderers.
class GlyphRenderer {
public:
    GlyphRenderer(const QFont& font, QPoint textOffset) : source_(font, textOffset) {}

    // Black on white, then turned, mirrored and turned gray.
    const Bitmap& RenderGlyphGray(std::u16string_view text, const GlyphSettings& settings);
    // The text read in the ANSI code page, drawn RGB(0x9C, 0xE0, 0xEF) on RGB(0x49, 0x50, 0x28),
    // turned and mirrored; no gray step.
    const Bitmap& RenderGlyphColour(std::string_view ansiText, const GlyphSettings& settings);
    // The renderer the text asks for.
    const Bitmap& Render(const GlyphText& text, const GlyphSettings& settings);

    // The last rendered glyph.
    const Bitmap& Glyph() const { return maker_.Glyph(); }
    QtGlyphSource& Source() { return source_; }

private:
    QtGlyphSource source_;
    GlyphMaker maker_;
};

}  // namespace korvix::font
