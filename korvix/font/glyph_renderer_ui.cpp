#include "korvix/font/glyph_renderer.h"
#include "platform/text/text.h"

#include <QChar>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace korvix::font {

namespace {

// Dots per inch at which a font given in points becomes pixels.
constexpr double kGlyphDpi = 96.0;

// Installed CJK faces to stand in for the default face, best first.
const char* const kStandInFaces[] = {
    "SimSun", "NSimSun", "WenQuanYi Zen Hei", "Noto Serif CJK SC", "Noto Sans CJK SC", "AR PL UMing CN"};

// The named face draws its small sizes from bitmap strikes, black and white with one-pixel strokes.
// So does this Song face, at 12 to 16 pixels; what it lacks (Hangul), and what its strikes list but
// hold no ink for (ń, ň), comes from the second face, also drawn black and white.
const char* const kStrikeFaces[] = {"WenQuanYi Bitmap Song", "WenQuanYi Zen Hei Sharp"};

// Letters and marks by category that show nothing: Hangul fillers, the grapheme joiner, Khmer
// inherent vowels, Mongolian and the other variation selectors.
struct CodeRange {
    char32_t first;
    char32_t last;
};
constexpr CodeRange kInvisibleLettersAndMarks[] = {{0x034F, 0x034F}, {0x115F, 0x1160}, {0x17B4, 0x17B5},
                                                   {0x180B, 0x180D}, {0x180F, 0x180F}, {0x3164, 0x3164},
                                                   {0xFE00, 0xFE0F}, {0xFFA0, 0xFFA0}, {0xE0100, 0xE01EF}};

// A character any face must draw with ink: not a space, separator, control or format character,
// not private use (no face is bound to draw it), not unassigned and not invisible by nature.
bool MustHaveInk(char32_t c) {
    switch (QChar::category(c)) {
        case QChar::Separator_Space:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Other_PrivateUse:
        case QChar::Other_NotAssigned:
            return false;
        default:
            break;
    }
    return std::none_of(std::begin(kInvisibleLettersAndMarks), std::end(kInvisibleLettersAndMarks),
                        [c](const CodeRange& r) { return c >= r.first && c <= r.last; });
}

// Sets up the stand-in when the default face is missing; true then.
bool SubstituteDefaultFace() {
    const QString face = QString::fromUtf8(kDefaultFace);
    if (QFontDatabase::hasFamily(face)) {
        return false;
    }
    for (const char* standIn : kStandInFaces) {
        if (QFontDatabase::hasFamily(QString::fromLatin1(standIn))) {
            QFont::insertSubstitution(face, QString::fromLatin1(standIn));
            return true;
        }
    }
    const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    if (!chinese.isEmpty()) {
        QFont::insertSubstitution(face, chinese.front());
    }
    return true;
}

bool DefaultFaceStandsIn() {
    static const bool missing = SubstituteDefaultFace();
    return missing;
}

QColor ToQColor(Colour c) { return QColor(picture::RedOf(c), picture::GreenOf(c), picture::BlueOf(c)); }

}  // namespace

QFont DefaultGlyphFont() {
    DefaultFaceStandsIn();
    QFont font(QString::fromUtf8(kDefaultFace));
    font.setPixelSize(kDefaultPixelSize);
    return font;
}

QtGlyphSource::QtGlyphSource(const QFont& font, QPoint textOffset) : offset_(textOffset) { SetFont(font); }

QtGlyphSource::~QtGlyphSource() = default;

void QtGlyphSource::SetFont(const QFont& font) {
    font_ = font;
    if (font_.pixelSize() <= 0 && font_.pointSizeF() > 0) {
        font_.setPixelSize(int(std::lround(font_.pointSizeF() * kGlyphDpi / 72.0)));
    }
    // The default hinting follows the screen (none on a scaled one); a fixed one keeps every
    // glyph's bits the same on any screen.
    font_.setHintingPreference(QFont::PreferFullHinting);
    drawn_ = font_;
    strike_ = false;
    secondMetrics_.reset();
    // The missing default face is drawn as it draws its small sizes, from bitmap strikes where a
    // face with a strike of this size is installed. A face chosen by name is drawn as it is.
    if (font_.family() == QString::fromUtf8(kDefaultFace) && DefaultFaceStandsIn()) {
        QFont strike = font_;
        strike.setFamilies({QString::fromLatin1(kStrikeFaces[0]), QString::fromLatin1(kStrikeFaces[1])});
        strike.setStyleStrategy(QFont::StyleStrategy(strike.styleStrategy() | QFont::NoAntialias));
        // A bitmap face matches its nearest strike; only one of this very size will do.
        const QFontInfo matched(strike);
        if (matched.family() == QString::fromLatin1(kStrikeFaces[0]) &&
            matched.pixelSize() == font_.pixelSize()) {
            drawn_ = strike;
            strike_ = true;
            // The second face as the strikes fall back to it, but alone: what it lacks stays blank.
            second_ = strike;
            second_.setFamilies({QString::fromLatin1(kStrikeFaces[1])});
            second_.setStyleStrategy(QFont::StyleStrategy(strike.styleStrategy() | QFont::NoFontMerging));
            secondMetrics_.emplace(second_);
        }
    }
    if (painter_) {
        painter_->setFont(drawn_);
    }
    // Pixel-sized, so the metrics are the same on every device.
    ascent_ = QFontMetrics(drawn_).ascent();
}

void QtGlyphSource::Resize(int width, int height) {
    painter_.reset();
    image_ = QImage(width, height, QImage::Format_RGB32);
    if (image_.isNull()) {
        return;
    }
    painter_ = std::make_unique<QPainter>(&image_);
    painter_->setFont(drawn_);
}

void QtGlyphSource::DrawText(std::u16string_view text, int width, int height, Palette palette,
                             Bitmap& canvas) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    canvas.width = width;
    canvas.height = height;
    // Every pixel is copied from the image below, so the canvas is only sized.
    canvas.pixels.resize(size_t(width) * size_t(height));
    if (width == 0 || height == 0) {
        return;
    }
    if (image_.width() != width || image_.height() != height || !painter_) {
        Resize(width, height);
        if (!painter_) {
            std::fill(canvas.pixels.begin(), canvas.pixels.end(), palette.paper);  // no image of that size
            return;
        }
    }
    text_.setUnicode(reinterpret_cast<const QChar*>(text.data()),
                     qsizetype(text.size()));  // keeps its storage
    if (Paint(width, height, palette, canvas) || !strike_ || !SecondFaceDraws(text)) {
        return;
    }
    // The strikes list some characters without ink for them, so Qt never falls back for those.
    painter_->setFont(second_);
    Paint(width, height, palette, canvas);
    painter_->setFont(drawn_);
}

bool QtGlyphSource::Paint(int width, int height, Palette palette, Bitmap& canvas) {
    painter_->fillRect(QRect(0, 0, width, height), ToQColor(palette.paper));
    painter_->setPen(ToQColor(palette.ink));
    // The text's character cell starts at the offset; Qt draws at the baseline, which stays that of
    // the strikes when the second face draws, as when Qt falls back to it.
    painter_->drawText(QPoint(offset_.x(), offset_.y() + ascent_), text_);
    Colour differs = 0;  // the bits in which some pixel differs from the paper
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image_.constScanLine(y));
        Colour* row = canvas.Row(y);
        for (int x = 0; x < width; ++x) {
            row[x] = picture::MakeColour(uint8_t(qRed(line[x])), uint8_t(qGreen(line[x])),
                                         uint8_t(qBlue(line[x])));
            differs |= row[x] ^ palette.paper;
        }
    }
    return differs != 0;
}

// Some character of the text must show ink and the second face has it.
bool QtGlyphSource::SecondFaceDraws(std::u16string_view text) const {
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1])) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (MustHaveInk(c) && secondMetrics_->inFontUcs4(c)) {
            return true;
        }
    }
    return false;
}

const Bitmap& GlyphRenderer::RenderGlyphGray(std::u16string_view text, const GlyphSettings& settings) {
    return Render(GlyphText{RenderKind::Gray, std::u16string(text)}, settings);
}

const Bitmap& GlyphRenderer::RenderGlyphColour(std::string_view ansiText, const GlyphSettings& settings) {
    return Render(
        GlyphText{RenderKind::Coloured, platform::CodePageToUtf16(ansiText, platform::AnsiCodePage())},
        settings);
}

const Bitmap& GlyphRenderer::Render(const GlyphText& text, const GlyphSettings& settings) {
    return maker_.Render(source_, text, settings);
}

}  // namespace korvix::font
