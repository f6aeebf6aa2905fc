/*
 * Drives a real TForm4 through its widgets and public handlers, first under a simplified Chinese
 * locale. Every message is collected, errors with a prefix, and answered Ok; the save and open
 * dialogs are answered from fixture fields. Listed() parses Memo1's listing back into bytes and
 * checks its form, so most checks compare packed glyph bytes; bins written into a temporary folder
 * are read back. Runs start with click() and end before it returns. Anything that must happen
 * during a run is queued with a zero-delay QTimer, which fires from the run's own message passes.
 */
#include "korvix/font/font_window.h"

#include "korvix/picture/picture_fixtures.h"
#include "platform/files/files.h"
#include "platform/ui/progress.h"
#include "platform/ui/radio_group.h"
#include "platform/ui/test_application.h"
#include "platform/ui/ui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <stdlib.h>
#include <string>
#include <vector>

namespace korvix::font {
namespace {

using Bytes = std::vector<uint8_t>;
using picture::testing::ReadBytes;
using picture::testing::TempFolder;
using picture::testing::WriteBytes;
using platform::ui::FileDialog;
using platform::ui::MessageEvent;

// Sends a key press and its release, as typing into the edit does.
void Type(QLineEdit* edit, int key, const QString& text = QString()) {
    // The press lets the edit change its text; the window's filter acts only on the release that
    // follows.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(edit, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(edit, &release);
}

// The colour of a preview cell (x, y): its 3 x 3 square starts at (4x + 1, 4y + 1).
QRgb Cell(const QLabel* image, int x, int y) { return image->pixmap().toImage().pixel(4 * x + 2, 4 * y + 2); }

class FontWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Set before the form is built, because the constructor reads the traditional mode from
        // the locale.
        setenv("LC_ALL", "zh_CN.UTF-8", 1);
        // Error messages get the "error: " prefix, so the tests can tell conversion errors from
        // plain notices.
        platform::ui::SetMessageHandler([this](const MessageEvent& e) {
            messages.push_back((e.kind == platform::ui::MessageKind::Error ? "error: " : "") +
                               e.text.toStdString());
            return platform::ui::Answer::Ok;
        });
        form = NewForm();
    }
    void TearDown() override {
        // The form goes first, so no message from its destruction reaches a cleared handler.
        form.reset();
        platform::ui::SetMessageHandler({});
        unsetenv("LC_ALL");
    }

    std::unique_ptr<TForm4> NewForm() {
        auto f = std::make_unique<TForm4>();
        // Records the proposed name and filter as "name|filter". An unset saveAnswer answers
        // Cancel.
        f->SaveDialog1.responder = [this](const FileDialog& d) -> std::optional<QString> {
            saved.push_back((d.fileName + '|' + d.filter).toStdString());
            return saveAnswer;
        };
        f->OpenDialog1.responder = [this](const FileDialog&) { return openAnswer; };
        return f;
    }

    // The bytes of the listing memo, which must be "0xHH, " items with a line break behind every
    // eighth, the last one's too.
    Bytes Listed() const {
        // The anchored pattern accepts only full lines of eight items, each ending in a line
        // break, and then at most seven items with none.
        static const QRegularExpression item(QStringLiteral("0x([0-9A-F]{2}), "));
        static const QRegularExpression listing(
            QStringLiteral("^((0x[0-9A-F]{2}, ){8}\n)*(0x[0-9A-F]{2}, ){0,7}$"));
        const QString text = form->Memo1->toPlainText();
        EXPECT_TRUE(listing.match(text).hasMatch()) << text.toStdString();
        Bytes bytes;
        // The bytes come from every item, in the order listed.
        for (const QRegularExpressionMatch& m : item.globalMatch(text)) {
            bytes.push_back(uint8_t(m.captured(1).toUInt(nullptr, 16)));
        }
        return bytes;
    }
    // The table is set before the click, so the code is read in that table.
    Bytes TestCode(int table, const char* code) {
        form->ComboBoxCode->setCurrentIndex(table);
        form->Edit1->setText(QString::fromLatin1(code));
        form->ButtonTest->click();
        return Listed();
    }
    Bytes TestText(const char* utf8) {
        form->Edit2->setText(QString::fromUtf8(utf8));
        form->ButtonCHINPUT->click();
        return Listed();
    }
    // Counts the set bits of a packed glyph as a rough measure of its ink.
    static int Ink(const Bytes& packed) {
        int bits = 0;
        for (uint8_t b : packed) {
            bits += __builtin_popcount(b);
        }
        return bits;
    }

    // Initialised before the form exists, so a QApplication is running when SetUp builds the
    // window.
    QApplication& app = platform::ui::TestApplication();
    std::unique_ptr<TForm4> form;
    TempFolder dir;
    std::optional<QString> saveAnswer;
    std::optional<QString> openAnswer;
    std::vector<std::string> saved;
    std::vector<std::string> messages;
};

TEST_F(FontWindowTest, StartsAsDesigned) {
    EXPECT_EQ(form->windowTitle(), "Creat Chinese Font Lib ");
    EXPECT_EQ(form->size(), QSize(1045, 596));
    EXPECT_TRUE(form->windowFlags() & Qt::WindowSystemMenuHint);
    // Only the title, system menu and close hints are set, so the window has no minimize or
    // maximize button.
    EXPECT_FALSE(form->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    QStringList items;
    for (int i = 0; i < form->ComboBoxCode->count(); ++i) {
        items << form->ComboBoxCode->itemText(i);
    }
    EXPECT_EQ(items, (QStringList{"GB2312", "BIG5", "繁体GB2312", "GBK", "UniCode"}));
    EXPECT_EQ(form->ComboBoxCode->currentIndex(), 0);
    EXPECT_TRUE(form->ComboBoxCode->isEnabled());
    EXPECT_FALSE(form->TraditionalMode());
    struct Text {
        QLineEdit* edit;
        const char* text;
    };
    for (const Text& t : {Text{form->EditFW, "16"}, Text{form->EditFH, "16"}, Text{form->EditCTLimit, "200"},
                          Text{form->Edit3, "AC00"}, Text{form->Edit1, "BBAA"}, Text{form->Edit2, "汉"},
                          Text{form->EditUNIS, "AC00"}, Text{form->EditUNIE, "D7A3"}}) {
        EXPECT_EQ(t.edit->text(), QString::fromUtf8(t.text)) << t.edit->objectName().toStdString();
    }
    for (QScrollBar* bar : {form->ScrollBar1, form->ScrollBar2}) {
        EXPECT_EQ(bar->minimum(), 0);
        EXPECT_EQ(bar->maximum(), 100);
        EXPECT_EQ(bar->value(), 50);
    }
    EXPECT_EQ(form->ButtonCHINPUT->text(), "测  试");
    EXPECT_EQ(form->RadioGroup2->ItemIndex(), 0);
    EXPECT_FALSE(form->CheckBoxX->isChecked());
    EXPECT_FALSE(form->CheckBoxWhole->isEnabled());
    EXPECT_EQ(form->GroupBoxSyst->title(), "System Font Bmp");
    EXPECT_EQ(form->GroupBoxUser->title(), "User Font Bmp");
    EXPECT_TRUE(form->Memo1->toPlainText().isEmpty());
    EXPECT_EQ(form->Memo2->toPlainText(), "Memo2");
    EXPECT_EQ(form->ProgressBar1->value(), 0);
    EXPECT_EQ(form->FontDialog1.font.family(), "宋体");
    EXPECT_EQ(form->FontDialog1.font.pixelSize(), 14);
    EXPECT_TRUE(messages.empty());

    // The sample 华, magnified in both previews and centred in its group box.
    form->show();
    EXPECT_FALSE(form->Memo2->isVisible());
    for (QLineEdit* edit : {form->EditFW, form->EditFH, form->EditCTLimit}) {
        EXPECT_TRUE(platform::ui::IsDigitsOnly(edit));
    }
    Type(form->EditFW, Qt::Key_X, QStringLiteral("x"));
    EXPECT_EQ(form->EditFW->text(), "16");
    for (auto [image, box] :
         {std::pair{form->Image2, form->GroupBoxSyst}, {form->Image1, form->GroupBoxUser}}) {
        // 16 cells of 4 pixels each, plus 1.
        EXPECT_EQ(image->pixmap().size(), QSize(65, 65));
        EXPECT_EQ(image->geometry(), QRect((box->width() - 65) / 2, (box->height() - 65) / 2, 65, 65));
        EXPECT_EQ(Cell(image, 0, 0), qRgb(255, 255, 255));
    }
    int black = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Counts the cells of the packed preview that are set; the sample must leave more than
            // 30.
            black += Cell(form->Image1, x, y) == qRgb(0, 0, 0);
        }
    }
    EXPECT_GT(black, 30);
}

TEST_F(FontWindowTest, CodeEditsKeepFourHexadecimalDigitsWhereTheUserTypes) {
    struct Case {
        const char* name;
        void (*edit)(QLineEdit*);
        const char* text;
        int caret;
    };
    // Each case starts from "BBAA" with the caret at the end. A fifth digit is cut off and the
    // caret clamped from 5 to 4. Deleting the last digit pads to "BBA0". Replacing everything with
    // a lower-case b gives "B000". A letter that is not a digit, typed at position 1, leaves
    // "B0BA" with the caret at 2.
    const Case kCases[] = {
        {"fifth character", [](QLineEdit* e) { Type(e, Qt::Key_C, QStringLiteral("C")); }, "BBAA", 4},
        {"last deleted", [](QLineEdit* e) { Type(e, Qt::Key_Backspace); }, "BBA0", 3},
        {"selection replaced",
         [](QLineEdit* e) {
             e->selectAll();
             Type(e, Qt::Key_B, QStringLiteral("b"));
         },
         "B000", 1},
        {"typed behind a deletion",
         [](QLineEdit* e) {
             Type(e, Qt::Key_Backspace);
             Type(e, Qt::Key_E, QStringLiteral("e"));
         },
         "BBAE", 4},
        {"not a digit",
         [](QLineEdit* e) {
             e->setCursorPosition(1);
             Type(e, Qt::Key_Z, QStringLiteral("z"));
         },
         "B0BA", 2},
    };
    // The same corrections hold for each of the four filtered code edits.
    for (QLineEdit* edit : {form->Edit1, form->Edit3, form->EditUNIS, form->EditUNIE}) {
        for (const Case& c : kCases) {
            edit->setText(QStringLiteral("BBAA"));
            c.edit(edit);
            EXPECT_EQ(edit->text().toStdString(), c.text)
                << edit->objectName().toStdString() << ": " << c.name;
            EXPECT_EQ(edit->cursorPosition(), c.caret) << edit->objectName().toStdString() << ": " << c.name;
        }
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(FontWindowTest, GrayLimitIsCappedAndMustBeANumber) {
    struct Case {
        const char* before;
        int key;
        const char* typed;
        const char* after;
        std::vector<std::string> messages;
    };
    // Typing behind "30" gives 300, capped to 255. "020" plus "0" reads as 200. "25" plus "5" is
    // already 255. Deleting the only digit leaves an empty edit and the conversion error.
    const Case kCases[] = {
        {"30", Qt::Key_0, "0", "255", {}},
        {"020", Qt::Key_0, "0", "200", {}},
        {"25", Qt::Key_5, "5", "255", {}},
        {"2", Qt::Key_Backspace, "", "", {"error: '' is not a valid integer value"}},
    };
    for (const Case& c : kCases) {
        messages.clear();
        form->EditCTLimit->setText(QString::fromLatin1(c.before));
        Type(form->EditCTLimit, c.key, QString::fromLatin1(c.typed));
        EXPECT_EQ(form->EditCTLimit->text().toStdString(), c.after) << c.before << c.typed;
        EXPECT_EQ(messages, c.messages) << c.before << c.typed;
    }
}

TEST_F(FontWindowTest, TestButtonsListThePackedGlyph) {
    struct Case {
        int width, height, rotation;
        size_t bytes;
        qsizetype lineBreaks;
    };
    // The byte and line break counts come from the packed size: each listing line holds eight
    // bytes.
    const Case kCases[] = {
        {16, 16, 0, 32, 4},  // four lines of eight, each ending in a line break
        {12, 16, 0, 16, 2},  // one byte a row
        {24, 16, 1, 48, 6},  // turned: 24 rows of 2 bytes
        {8, 3, 0, 3, 0},     // a short last line has no break
    };
    for (const Case& c : kCases) {
        form->EditFW->setText(QString::number(c.width));
        form->EditFH->setText(QString::number(c.height));
        form->RadioGroup2->SetItemIndex(c.rotation);
        EXPECT_EQ(TestCode(0, "BBAA").size(), c.bytes) << c.width << "x" << c.height;
        EXPECT_EQ(form->Memo1->toPlainText().count(QLatin1Char('\n')), c.lineBreaks)
            << c.width << "x" << c.height;
        // A turned glyph swaps its sides, so its width is the font height.
        EXPECT_EQ(form->Glyph().width, c.rotation == 0 ? c.width : c.height);
    }
    form->EditFW->setText(QStringLiteral("16"));
    form->EditFH->setText(QStringLiteral("16"));
    form->RadioGroup2->SetItemIndex(0);

    // Each table draws its character for the test code; "UniCode" reads it as a GB2312 code.
    const Bytes hua = TestText("华");
    EXPECT_GT(Ink(hua), 30);
    const Bytes traditional = TestText("華");
    EXPECT_NE(traditional, hua);
    struct Code {
        int table;
        const char* code;
        const Bytes& drawn;
    };
    // Each table and code pair must draw exactly the bytes of the character given beside it.
    for (const Code& c : {Code{0, "BBAA", hua}, Code{4, "BBAA", hua}, Code{2, "BBAA", traditional},
                          Code{1, "B5D8", traditional}, Code{3, "C841", traditional}}) {
        EXPECT_EQ(TestCode(c.table, c.code), c.drawn) << c.table << " " << c.code;
    }

    // "UniCode" draws the one code unit; "测  试" what the code page holds of its text.
    GlyphRenderer reference(DefaultGlyphFont(), QPoint(2, 1));
    auto expected = [&](std::u16string text) {
        Bytes packed(32);
        PackGlyph(reference.RenderGlyphGray(text, GlyphSettings{}), 200, packed);
        return packed;
    };
    // Code "0000" draws the empty text.
    for (auto [code, unit] : {std::pair{"AC80", u"\uAC80"}, {"00E9", u"\u00E9"}, {"0000", u""}}) {
        form->Edit3->setText(QString::fromLatin1(code));
        form->Button2->click();
        EXPECT_EQ(Listed(), expected(unit)) << code;
    }
    // A character the code page cannot hold reaches the renderer as "?".
    EXPECT_EQ(TestText("가"), expected(u"?"));
    EXPECT_TRUE(messages.empty());
}

TEST_F(FontWindowTest, PositionBarsMoveTheCharacterOnePixelPerChange) {
    const Bitmap start = form->Glyph();
    // Compares b, moved by dx and dy, with a over the area where both are defined.
    auto shifted = [](const Bitmap& a, const Bitmap& b, int dx, int dy) {
        for (int y = 0; y + dy < a.height; ++y) {
            for (int x = 0; x + dx < a.width; ++x) {
                if (b.At(x + dx, y + dy) != a.At(x, y)) {
                    return false;
                }
            }
        }
        return true;
    };
    form->ScrollBar1->triggerAction(QAbstractSlider::SliderPageStepAdd);
    // More than one unit of change still moves the character by only one pixel.
    EXPECT_GT(form->ScrollBar1->value(), 51);
    EXPECT_TRUE(shifted(start, form->Glyph(), 1, 0));
    EXPECT_NE(start.pixels, form->Glyph().pixels);
    form->ScrollBar1->triggerAction(QAbstractSlider::SliderSingleStepSub);
    // One step back restores the start exactly.
    EXPECT_EQ(form->Glyph().pixels, start.pixels);
    form->ScrollBar2->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_TRUE(shifted(start, form->Glyph(), 0, 1));
    form->ScrollBar2->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(form->Glyph().pixels, start.pixels);
    // The tests draw at the moved offset too: a jump to 0 is one pixel to the left.
    const Bytes before = TestCode(0, "BBAA");
    form->ScrollBar1->setValue(0);
    const Bytes moved = TestCode(0, "BBAA");
    // Each 16-pixel row is two bytes, high byte first.
    for (size_t row = 0; row < 16; ++row) {
        const unsigned a = unsigned(before[2 * row]) << 8 | before[2 * row + 1];
        const unsigned b = unsigned(moved[2 * row]) << 8 | moved[2 * row + 1];
        // Moving the character one pixel left shifts each row one bit up; the mask drops the bit
        // pushed out at the left edge.
        EXPECT_EQ((a << 1) & 0xFFFF, b) << "row " << row;
    }
}

TEST_F(FontWindowTest, SelectFontDrawsTheSampleInTheChosenFont) {
    std::optional<int> points;  // the size the dialog returns, or Cancel
    QFont shown;
    // Records the font the dialog would show; an unset points answers Cancel.
    form->FontDialog1.responder = [&](const platform::ui::FontDialog& d) -> std::optional<QFont> {
        shown = d.ShownFont();
        if (!points) {
            return std::nullopt;
        }
        QFont f = shown;
        f.setPointSize(*points);
        return f;
    };
    const Bitmap at14 = form->Glyph();
    // Confirmed as shown (14 pixels show as 11 points): the same glyph.
    points = 11;
    form->ButtonSFont->click();
    EXPECT_TRUE(QFontDatabase::hasFamily(shown.family())) << shown.family().toStdString();
    EXPECT_EQ(form->Glyph().pixels, at14.pixels);
    points = 12;  // 16 pixels
    form->ButtonSFont->click();
    EXPECT_EQ(form->FontDialog1.font.pixelSize(), 16);
    EXPECT_NE(form->Glyph().pixels, at14.pixels);
    const Bitmap at16 = form->Glyph();
    // Cancel keeps the 16 pixel font and its glyph.
    points.reset();
    form->ButtonSFont->click();
    EXPECT_EQ(form->FontDialog1.font.pixelSize(), 16);
    EXPECT_EQ(form->Glyph().pixels, at16.pixels);
    EXPECT_TRUE(messages.empty());
}

TEST_F(FontWindowTest, BadSizesEndTheClickWithAMessage) {
    // A save answer is ready, so a bin would be written if a click got past the size check.
    saveAnswer = QString::fromStdString(dir.File("Font_x"));
    struct Case {
        const char* width;
        QPushButton* TForm4::*button;
        std::string message;
    };
    // An empty width raises the conversion error for each button. 1025 is too large to draw. 7 is
    // refused as too small, and only by "Make Bin".
    const Case kCases[] = {
        {"", &TForm4::ButtonTest, "error: '' is not a valid integer value"},
        {"", &TForm4::ButtonMakeBin, "error: '' is not a valid integer value"},
        {"", &TForm4::Button1, "error: '' is not a valid integer value"},
        {"1025", &TForm4::ButtonTest, kMsgGlyphTooLarge},
        {"1025", &TForm4::ButtonMakeBin, kMsgGlyphTooLarge},
        {"7", &TForm4::ButtonMakeBin, kMsgGlyphTooSmall},
    };
    for (const Case& c : kCases) {
        messages.clear();
        form->EditFW->setText(QString::fromLatin1(c.width));
        (form.get()->*c.button)->click();
        EXPECT_EQ(messages, std::vector<std::string>{c.message}) << c.width;
    }
    form->EditFW->setText(QStringLiteral("1025"));
    messages.clear();
    // Moving a position bar redraws the sample, which also refuses the size.
    form->ScrollBar1->setValue(60);
    EXPECT_EQ(messages, std::vector<std::string>{kMsgGlyphTooLarge});
    // No refused click reached the save dialog or wrote a file.
    EXPECT_TRUE(saved.empty());
    EXPECT_FALSE(platform::PathExists(dir.File("Font_x.bin")));
}

TEST_F(FontWindowTest, MakeBinWritesTheLibraryAndAppendsTheNext) {
    // The GB2312 bytes and the Unicode AC01 bytes are taken first, to compare with the bin later.
    const Bytes hua = TestCode(0, "BBAA");
    form->Edit3->setText(QStringLiteral("AC01"));
    form->Button2->click();
    const Bytes ga1 = Listed();
    form->Memo1->clear();

    // Every setting a glyph depends on, as the user changes them; the font through "Select Font".
    auto setAll = [&](const char* width, const char* height, const char* limit, int turn, bool mirrored,
                      int fontPixels, int table) {
        form->EditFW->setText(QString::fromLatin1(width));
        form->EditFH->setText(QString::fromLatin1(height));
        form->EditCTLimit->setText(QString::fromLatin1(limit));
        form->RadioGroup2->SetItemIndex(turn);
        form->CheckBoxX->setChecked(mirrored);
        form->CheckBoxY->setChecked(mirrored);
        form->ComboBoxCode->setCurrentIndex(table);
        form->FontDialog1.responder = [fontPixels](const platform::ui::FontDialog&) {
            QFont font = DefaultGlyphFont();
            font.setPixelSize(fontPixels);
            return std::optional<QFont>(font);
        };
        form->ButtonSFont->click();
    };
    saveAnswer = QString::fromStdString(dir.File("Font_C1_16"));
    bool greyed = false;
    // Fires from the run's first message pass, while the run is going on.
    QTimer::singleShot(0, form.get(), [&] {
        greyed = form->Running() && !form->ButtonMakeBin->isEnabled() && !form->Button1->isEnabled() &&
                 !form->ButtonTest->isEnabled() && !form->Button2->isEnabled() &&
                 !form->ButtonCHINPUT->isEnabled() && form->ButtonClose->isEnabled();
        // Refused while the run goes on: nothing drawn, no second dialog.
        form->ButtonTestClick();
        form->ButtonMakeBinClick();
        // The previews may move and every setting change meanwhile; the run keeps what it took.
        form->ScrollBar1->setValue(80);
        setAll("24", "12", "100", 1, true, 20, 3);
    });
    form->ButtonMakeBin->click();
    EXPECT_TRUE(greyed);
    // Every setting goes back to the start values before the bin is checked, so the library itself
    // shows that the run kept its own copies.
    setAll("16", "16", "200", 0, false, 14, 0);
    // Only one dialog was asked, proposing the name "Font_" with the filter "*.bin".
    EXPECT_EQ(saved, std::vector<std::string>{"Font_|*.bin"});
    EXPECT_EQ(messages, std::vector<std::string>{"GB2312 Font Lib ok"});
    EXPECT_TRUE(form->Memo1->toPlainText().isEmpty());
    EXPECT_EQ(form->ProgressBar1->value(), 100);
    EXPECT_TRUE(form->ButtonMakeBin->isEnabled() && form->ButtonTest->isEnabled());
    const Bytes library = ReadBytes(dir.File("Font_C1_16.bin"));
    ASSERT_EQ(library.size(), 267264u);
    // The glyph index from the two code bytes: (0xBB - 0xA1) * 94 + (0xAA - 0xA1) = 26 * 94 + 9 =
    // 2453, at byte 2453 * 32 = 78496.
    const size_t huaSlot = (0xBB - 0xA1) * 94 + (0xAA - 0xA1);
    EXPECT_EQ(Bytes(library.begin() + huaSlot * 32, library.begin() + huaSlot * 32 + 32), hua);

    // A second run, here a UniCode range, lands behind the first; its range lines follow the
    // listing in the memo without a blank line.
    form->ScrollBar1->setValue(50);
    form->ComboBoxCode->setCurrentIndex(4);
    form->EditUNIE->setText(QStringLiteral("AC01"));
    form->Button2->click();
    const QString listing = form->Memo1->toPlainText();
    messages.clear();
    form->ButtonMakeBin->click();
    EXPECT_EQ(messages, std::vector<std::string>{"UniCode Font Lib ok"});
    EXPECT_EQ(form->Memo1->toPlainText(), listing + "Unicode start:AC00\nUnicode end:AC01\nUnicode nmuber:2");
    const Bytes both = ReadBytes(dir.File("Font_C1_16.bin"));
    // Two glyphs, AC00 and AC01 of 32 bytes each, are appended behind the first library, which
    // stays unchanged.
    ASSERT_EQ(both.size(), 267264u + 64u);
    EXPECT_EQ(Bytes(both.begin(), both.begin() + 267264), library);
    EXPECT_EQ(Bytes(both.end() - 32, both.end()), ga1);

    // A reversed range stops before any dialog.
    form->EditUNIS->setText(QStringLiteral("D7A3"));
    form->EditUNIE->setText(QStringLiteral("AC00"));
    messages.clear();
    form->ButtonMakeBin->click();
    EXPECT_EQ(messages, std::vector<std::string>{"Error for start code > end code. And stop."});
    // The reversed range stops before the dialog, so the count of asked dialogs stays at two.
    EXPECT_EQ(saved.size(), 2u);
}

TEST_F(FontWindowTest, CloseDuringARunWritesNothingAndHides) {
    form->show();
    saveAnswer = QString::fromStdString(dir.File("Font_C1_16"));
    QElapsedTimer clock;
    qint64 closedAfter = -1;
    // Queued, so the click on Close arrives from within the Make Bin run.
    QTimer::singleShot(0, form.get(), [&] {
        clock.start();
        form->ButtonClose->click();
        closedAfter = clock.elapsed();
    });
    form->ButtonMakeBin->click();
    EXPECT_GE(closedAfter, 500);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->Running());
    // The aborted run asked no dialog, showed no message and wrote no file.
    EXPECT_TRUE(saved.empty());
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(platform::PathExists(dir.File("Font_C1_16.bin")));
    EXPECT_TRUE(form->ButtonMakeBin->isEnabled());

    // The next run goes to its end.
    form->ComboBoxCode->setCurrentIndex(4);
    form->EditUNIE->setText(QStringLiteral("AC00"));
    form->ButtonMakeBin->click();
    EXPECT_EQ(messages, std::vector<std::string>{"UniCode Font Lib ok"});
    EXPECT_EQ(ReadBytes(dir.File("Font_C1_16.bin")).size(), 32u);

    // The title-bar close box only hides the window: the run goes on and is written.
    form->show();
    form->EditUNIE->setText(QStringLiteral("AC01"));
    // close() here only hides the window, so the run goes on and appends two more glyphs.
    QTimer::singleShot(0, form.get(), [&] { form->close(); });
    messages.clear();
    form->ButtonMakeBin->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(messages, std::vector<std::string>{"UniCode Font Lib ok"});
    EXPECT_EQ(ReadBytes(dir.File("Font_C1_16.bin")).size(), 32u + 64u);
}

TEST_F(FontWindowTest, StringBinFromAChosenTextFile) {
    WriteBytes(dir.File("text.txt"), Bytes{0xB2, 0xE2, 0xCA, 0xD4});  // 测试 in code page 936
    openAnswer = QString::fromStdString(dir.File("text.txt"));
    saveAnswer = QString::fromStdString(dir.File("Font_S"));
    form->Button1->click();
    EXPECT_EQ(messages, std::vector<std::string>{"String Font bin ok"});
    EXPECT_EQ(form->Memo2->toPlainText(), "测试");
    const Bytes bin = ReadBytes(dir.File("Font_S.bin"));
    // Twelve header bytes, then two code bytes and 32 glyph bytes for each of the two characters.
    ASSERT_EQ(bin.size(), 12u + 2u * 34u);
    EXPECT_EQ(Bytes(bin.begin(), bin.begin() + 16),
              (Bytes{'N', '5', '9', 'x', 'F', 'o', 'n', 't', 0, 2, 16, 16, 0xB2, 0xE2, 0xCA, 0xD4}));
    // The codes of both characters follow the header, so the first glyph starts at 16 and matches
    // the listing of the same character.
    EXPECT_EQ(Bytes(bin.begin() + 16, bin.begin() + 48), TestText("测"));
}

TEST_F(FontWindowTest, TraditionalLocaleFixesBig5WithTheColourRenderer) {
    setenv("LC_ALL", "zh_TW.UTF-8", 1);
    // A new form, so the constructor reads the traditional locale set just above.
    form = NewForm();
    EXPECT_TRUE(form->TraditionalMode());
    EXPECT_EQ(form->ComboBoxCode->currentText(), "BIG5");
    EXPECT_FALSE(form->ComboBoxCode->isEnabled());
    EXPECT_EQ(form->Edit1->text(), "B5D8");
    const QRgb paper = qRgb(0x49, 0x50, 0x28);
    // The colour renderer paints its own paper colour, not white.
    EXPECT_EQ(Cell(form->Image2, 0, 0), paper);
    int ink = 0;  // the light text colour, partly blended into the dark paper at the edges
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            ink += qRed(Cell(form->Image2, x, y)) > 0x49;
        }
    }
    EXPECT_GT(ink, 30);
    // Both reds are below the default limit: every bit is 1.
    EXPECT_EQ(Cell(form->Image1, 0, 0), qRgb(0, 0, 0));
    form->ButtonTest->click();
    // The 16 x 16 BIG5 test lists all 32 bytes as 0xFF.
    EXPECT_EQ(Listed(), Bytes(32, 0xFF));
    EXPECT_EQ(Cell(form->Image2, 0, 0), paper);

    // "UniCode" and "测  试" draw gray.
    form->Button2->click();
    // The gray renderer draws on white, also in traditional mode.
    EXPECT_EQ(Cell(form->Image2, 0, 0), qRgb(255, 255, 255));
    EXPECT_GT(Ink(Listed()), 15);
    form->EditCTLimit->setText(QStringLiteral("100"));
    form->ButtonTest->click();
    EXPECT_EQ(Listed()[0], 0xFF);  // between the reds the glyph is inverted
    form->ButtonCHINPUT->click();
    EXPECT_EQ(Cell(form->Image2, 0, 0), qRgb(255, 255, 255));

    // "Make Bin" builds BIG5 whatever the combo box says.
    form->ComboBoxCode->setCurrentIndex(4);
    form->EditCTLimit->setText(QStringLiteral("200"));
    saveAnswer = QString::fromStdString(dir.File("Font_T"));
    form->ButtonMakeBin->click();
    EXPECT_EQ(messages, std::vector<std::string>{"BIG5 Font Lib ok"});
    const Bytes library = ReadBytes(dir.File("Font_T.bin"));
    // The fixed BIG5 run at limit 200 packs every byte as 0xFF.
    EXPECT_EQ(library, Bytes(450560, 0xFF));
}

// A hundred glyphs move the bar through ~100 positions; the bar is painted only with the passes of
// the message pump (one of them after the save dialog), never once per glyph.
TEST_F(FontWindowTest, MakeBinPaintsTheProgressBarOnlyWithTheMessagePasses) {
    form->show();
    QCoreApplication::processEvents();
    // 4E00 to 4E63 is a range of one hundred codes, the hundred glyphs the bin size below checks.
    form->ComboBoxCode->setCurrentIndex(4);
    form->EditUNIS->setText(QStringLiteral("4E00"));
    form->EditUNIE->setText(QStringLiteral("4E63"));
    saveAnswer = QString::fromStdString(dir.File("Font_U"));
    // Counts the paint events the progress bar receives from here on.
    const platform::ui::PaintCount count(form->ProgressBar1);
    int positions = 0;
    QObject::connect(form->ProgressBar1, &QProgressBar::valueChanged, [&] { ++positions; });

    const auto start = std::chrono::steady_clock::now();
    form->ButtonMakeBin->click();
    const auto took = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(messages, std::vector<std::string>{"UniCode Font Lib ok"});
    EXPECT_EQ(ReadBytes(dir.File("Font_U.bin")).size(), 100u * 32u);
    EXPECT_EQ(form->ProgressBar1->value(), 100);
    EXPECT_GE(positions, 90);
    // At most one paint per message interval of the run's length, plus two for the passes outside
    // the timed loop.
    EXPECT_LE(count.paints, 2 + took / platform::ui::MessagePump::kDefaultInterval);
}

}  // namespace
}  // namespace korvix::font
