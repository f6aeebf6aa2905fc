// Font library window: a system font drawn into glyphs of a chosen size, turned, mirrored and
// packed by a gray limit, tried on single codes and texts with magnified previews and a listing of
// the packed bytes, and made into font library bins and string font bins. Close only hides it, so
// the settings, previews and listing stay.
#pragma once

#include "korvix/font/font_library.h"
#include "korvix/font/glyph_renderer.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/font_dialog.h"

#include <QWidget>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollBar;

namespace platform::ui {
class RadioGroup;
}

class TForm4 : public QWidget {
  public:
    explicit TForm4(QWidget* parent = nullptr);
    ~TForm4() override;

    // A key released in a code edit (Edit1, Edit3, EditUNIS, EditUNIE): four hexadecimal digits.
    void Edit1KeyUp(QLineEdit* edit);
    // A key released in the gray limit: a decimal value, at most 255.
    void EditCTLimitKeyUp();
    void ButtonTestClick();     // "Test Code"
    void ButtonCHINPUTClick();  // "测  试"
    void Button2Click();        // "UniCode"
    void ButtonSFontClick();    // "Select Font"
    void ButtonMakeBinClick();  // "Make Bin"
    void Button1Click();        // "String Bin"
    void ButtonCloseClick();    // "Close": ends a run, waits, hides
    void ScrollBar1Change(int position);
    void ScrollBar2Change(int position);

    // The glyph last drawn for a preview or a test.
    const korvix::font::Bitmap& Glyph() const { return renderer_.Glyph(); }
    bool TraditionalMode() const { return traditionalMode_; }
    bool Running() const { return generator_.Running(); }
    // Ends a run at its next glyph, writing nothing (the program is ending).
    void AbortRun() { generator_.Abort(); }

    QComboBox* ComboBoxCode = nullptr;
    QPushButton* ButtonSFont = nullptr;  // "Select Font"
    QScrollBar* ScrollBar1 = nullptr;    // "H Position:  "
    QScrollBar* ScrollBar2 = nullptr;    // "V Position:  "
    QLineEdit* EditFW = nullptr;         // "Font Width  "
    QLineEdit* EditFH = nullptr;         // "Font Height"
    QLineEdit* EditCTLimit = nullptr;    // "Gray Limit:   "
    QLineEdit* Edit3 = nullptr;          // Unicode test code
    QPushButton* Button2 = nullptr;      // "UniCode"
    QLineEdit* Edit1 = nullptr;          // two-byte test code
    QPushButton* ButtonTest = nullptr;   // "Test Code"
    QLineEdit* Edit2 = nullptr;          // free test text
    QPushButton* ButtonCHINPUT = nullptr;
    QPushButton* ButtonMakeBin = nullptr;
    QLineEdit* EditUNIS = nullptr;  // "Start Code  "
    QLineEdit* EditUNIE = nullptr;  // "End Code   "
    QCheckBox* CheckBoxWhole = nullptr;
    QPushButton* Button1 = nullptr;  // "String Bin"
    QPushButton* ButtonClose = nullptr;
    platform::ui::RadioGroup* RadioGroup2 = nullptr;  // "Rotation"
    QCheckBox* CheckBoxX = nullptr;                   // "ReverseX"
    QCheckBox* CheckBoxY = nullptr;                   // "ReverseY"
    QGroupBox* GroupBoxParameter = nullptr;           // "Font Parameter"
    QGroupBox* GroupBoxSyst = nullptr;                // "System Font Bmp"
    QLabel* Image2 = nullptr;                         // the drawn glyph, magnified
    QGroupBox* GroupBoxUser = nullptr;                // "User Font Bmp"
    QLabel* Image1 = nullptr;                         // the packed glyph, magnified
    QPlainTextEdit* Memo1 = nullptr;                  // listing and Unicode range lines
    QPlainTextEdit* Memo2 = nullptr;                  // hidden: the string font's text
    QProgressBar* ProgressBar1 = nullptr;

    // Tests answer the dialogs through their responders.
    platform::ui::FontDialog FontDialog1;
    platform::ui::FileDialog SaveDialog1{platform::ui::FileDialog::Kind::Save};
    platform::ui::FileDialog OpenDialog1{platform::ui::FileDialog::Kind::Open};

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    class Host;

    void BuildParameterControls();
    void BuildParameterColumn();
    void BuildPreviews();
    void BuildLayout();
    void ConnectHandlers();

    // The glyph settings of the controls; a non-numeric size or limit raises the conversion error.
    korvix::font::GlyphSettings ReadSettings() const;
    korvix::font::CodeTable ChosenTable() const;
    // Draws the text and shows both previews; false (after a message) for a glyph too large to draw.
    bool RenderAndShow(const korvix::font::GlyphText& text, const korvix::font::GlyphSettings& settings);
    // The sample of the current table, for the font choice and the position scroll bars.
    void SampleRefresh();
    // A test button: the previews and the listing of the packed glyph.
    void ShowTestGlyph(const korvix::font::GlyphText& text);
    // A position scroll bar moved: the text offset moves one pixel along it, then the sample.
    void MoveTextOffset(int position, int& lastPosition, Qt::Orientation along);
    void ShowGlyphPreview(int grayLimit);
    void PlacePreview(QLabel* image, QGroupBox* box);
    void SetRunButtonsEnabled(bool enabled);

    korvix::font::GlyphRenderer renderer_;
    std::unique_ptr<Host> host_;
    korvix::font::FontGenerator generator_;
    bool traditionalMode_ = false;
    int lastPosition1_ = 50;
    int lastPosition2_ = 50;
    korvix::font::Bitmap grid_;
    std::vector<uint8_t> packed_;
};
