/*
 * Draws characters of a system font into glyph bitmaps and shows them, and builds font library
 * bins and string font bins from them. Each preview or test reads the controls into GlyphSettings,
 * has renderer_ draw the text, and then paints two magnified previews through the shared scratch
 * bitmap grid_. The test buttons also pack the glyph into packed_ and list its bytes in Memo1.
 * "Make Bin" and "String Bin" give generator_ its own copy of the font and offset. generator_ then
 * reports back through the nested Host: progress, message passes, messages, file dialogs, memo
 * lines and whether a run is going on.
 */
#include "korvix/font/font_window.h"

#include "korvix/font/code_tables.h"
#include "korvix/font/font_controls.h"
#include "korvix/font/hex_code.h"
#include "korvix/picture/bitmap_image.h"
#include "korvix/picture/output_file.h"
#include "platform/text/text.h"
#include "platform/ui/progress.h"
#include "platform/ui/radio_group.h"
#include "platform/ui/ui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

namespace font = korvix::font;
using platform::ui::Q;
using platform::ui::U8;

namespace {

// The text offset when the window is built: the character cell's top-left in the glyph bitmap.
constexpr QPoint kInitialTextOffset(2, 1);
// Matches the 50 that lastPosition1_ and lastPosition2_ start at, so the first change of either
// bar is measured from where the bar really starts.
constexpr int kInitialScrollPosition = 50;
// "Close" waits this long before it hides the window.
constexpr unsigned long kCloseWaitMs = 500;
// The save dialog is given this long to close before the bin is opened.
constexpr unsigned long kDialogCloseWaitMs = 50;

// Copies the UTF-16 code units unchanged; the length counts code units, so a surrogate pair stays
// two units.
std::u16string ToU16(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
}
// The reverse of ToU16, again unit for unit with no conversion.
QString FromU16(const std::u16string& text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}
// An edit's text as bytes of the ANSI code page, the form the hexadecimal code helpers read.
std::string AnsiText(const QLineEdit* edit) { return platform::Utf8ToAnsi(U8(edit->text())); }

// Writes a corrected text back into an edit, leaving the caret where the user was typing.
void ReplaceKeepingCaret(QLineEdit* edit, const QString& text) {
    // Unchanged text is left alone, so the caret and any selection keep their place.
    if (edit->text() == text) {
        return;
    }
    // The caret is clamped to the new length. Typing a fifth digit into "BBAA" leaves the caret at
    // 5; the text is cut back to four digits, so the caret goes to 4.
    const int caret = std::min(edit->cursorPosition(), int(text.size()));
    edit->setText(text);
    // setText puts the caret at the end, so it is set again afterwards.
    edit->setCursorPosition(caret);
}

// The object names repeat the member names; the tests print them to tell failing edits apart.
QLineEdit* NewEdit(const char* text, const char* name) {
    auto* edit = new QLineEdit(QString::fromUtf8(text));
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

QPushButton* NewButton(const char* caption, const char* name) {
    auto* button = new QPushButton(QString::fromUtf8(caption));
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// Only changes of the value matter: MoveTextOffset compares each new value with the last one, so
// the range just gives room to move both ways.
QScrollBar* NewPositionBar(const char* name) {
    auto* bar = new QScrollBar(Qt::Horizontal);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setRange(0, 100);
    bar->setValue(kInitialScrollPosition);
    return bar;
}

// The label is a child of the box but is placed in no layout, so PlacePreview gives it its
// geometry by hand; the label comes back through the reference parameter.
QGroupBox* NewPreviewBox(const char* caption, const char* name, QLabel*& image, const char* imageName) {
    auto* box = new QGroupBox(QString::fromLatin1(caption));
    box->setObjectName(QString::fromLatin1(name));
    image = new QLabel(box);
    image->setObjectName(QString::fromLatin1(imageName));
    return box;
}

}  // namespace

// The window's side of the runs: progress bar, message pump, boxes, dialogs and the listing memo.
class TForm4::Host : public font::FontHost {
  public:
    // Built in the constructor's initializer list, before any widget exists; it only reaches the
    // widgets later, when generator_ calls it.
    explicit Host(TForm4& form) : f_(form) {}

    void SetProgress(int position) override { platform::ui::SetProgressPosition(f_.ProgressBar1, position); }
    void ProcessMessages() override { pump_.Run(); }
    void ShowMessage(const std::string& text) override { platform::ui::ShowMessage(Q(text)); }
    void AddMemoLine(const std::string& line) override {
        // A listing ends in a line break: the line goes into the empty line behind it.
        if (f_.Memo1->toPlainText().endsWith(QLatin1Char('\n'))) {
            // insertPlainText writes at the cursor, so the cursor is moved to the end first. Range
            // lines therefore follow a listing without a blank line.
            f_.Memo1->moveCursor(QTextCursor::End);
            f_.Memo1->insertPlainText(Q(line));
        } else {
            // Without a trailing line break, appendPlainText starts the line in a new paragraph.
            f_.Memo1->appendPlainText(Q(line));
        }
    }
    std::optional<std::string> AskOutputFile(const std::string& proposedName,
                                             const std::string& filter) override {
        const std::optional<QString> chosen = f_.SaveDialog1.Ask(&f_, Q(proposedName), Q(filter));
        // Cancel reaches the generator as an empty optional.
        if (!chosen) {
            return std::nullopt;
        }
        platform::ui::ProcessMessages();
        QThread::msleep(kDialogCloseWaitMs);
        return U8(*chosen);
    }
    std::string AskTextFile() override {
        // The name the dialog holds counts, confirmed or not: after Cancel the last choice.
        f_.OpenDialog1.Execute(&f_);
        return U8(f_.OpenDialog1.fileName);
    }
    // Close is not among the run buttons, so it stays usable and can abort a run.
    void RunningChanged(bool running) override { f_.SetRunButtonsEnabled(!running); }

  private:
    TForm4& f_;
    platform::ui::MessagePump pump_;  // after each glyph
};

TForm4::TForm4(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      renderer_(font::DefaultGlyphFont(), kInitialTextOffset),
      host_(std::make_unique<Host>(*this)),
      generator_(*host_) {
    setWindowTitle(QStringLiteral("Creat Chinese Font Lib "));
    BuildParameterColumn();
    BuildPreviews();
    BuildLayout();
    // The font dialog opens on the font the renderer draws with.
    FontDialog1.font = renderer_.Source().Font();
    resize(1045, 596);
    platform::ui::CenterOnScreen(this);

    // A traditional locale fixes the table to BIG5 and locks the combo box; the first test code is
    // chosen to match the mode.
    traditionalMode_ = font::IsTraditionalLocale();
    ComboBoxCode->setCurrentIndex(int(traditionalMode_ ? font::CodeTable::BIG5 : font::CodeTable::GB2312));
    ComboBoxCode->setEnabled(!traditionalMode_);
    Edit1->setText(Q(font::InitialTestCode(traditionalMode_)));
    // The first sample reads the defaults filled in by BuildParameterControls: 16 x 16 with limit
    // 200.
    RenderAndShow(font::SampleCharacter(ChosenTable(), traditionalMode_), ReadSettings());
    Memo1->clear();
    // The handlers are connected last, so neither the setValue of the bars nor the first render
    // calls them.
    ConnectHandlers();
}

TForm4::~TForm4() = default;

void TForm4::BuildParameterControls() {
    ComboBoxCode = new QComboBox;
    ComboBoxCode->setObjectName(QStringLiteral("ComboBoxCode"));
    // Item i is the table that CodeTableFromIndex(i) returns; the constructor relies on this when
    // it sets the index from the table value.
    for (const char* name : font::kCodeTableNames) {
        ComboBoxCode->addItem(QString::fromUtf8(name));
    }
    ButtonSFont = NewButton("Select Font", "ButtonSFont");
    ScrollBar1 = NewPositionBar("ScrollBar1");
    ScrollBar2 = NewPositionBar("ScrollBar2");
    EditFW = NewEdit("16", "EditFW");
    EditFH = NewEdit("16", "EditFH");
    EditCTLimit = NewEdit("200", "EditCTLimit");
    RadioGroup2 = new platform::ui::RadioGroup(
        QStringLiteral("Rotation"),
        {QStringLiteral("0 Degree"), QStringLiteral("R 90 Degree"), QStringLiteral("L 90 Degree")}, 0);
    RadioGroup2->setObjectName(QStringLiteral("RadioGroup2"));
    CheckBoxX = new QCheckBox(QStringLiteral("ReverseX"));
    CheckBoxY = new QCheckBox(QStringLiteral("ReverseY"));
    Edit3 = NewEdit("AC00", "Edit3");
    Button2 = NewButton("UniCode", "Button2");
    Edit1 = NewEdit("", "Edit1");
    ButtonTest = NewButton("Test Code", "ButtonTest");
    Edit2 = NewEdit("汉", "Edit2");
    ButtonCHINPUT = NewButton("测  试", "ButtonCHINPUT");
    EditUNIS = NewEdit("AC00", "EditUNIS");
    EditUNIE = NewEdit("D7A3", "EditUNIE");
    CheckBoxWhole = new QCheckBox(QStringLiteral("Whole Code"));
    CheckBoxWhole->setEnabled(false);
    ButtonMakeBin = NewButton("Make Bin", "ButtonMakeBin");
    Button1 = NewButton("String Bin", "Button1");
    ButtonClose = NewButton("Close", "ButtonClose");
}

void TForm4::BuildParameterColumn() {
    BuildParameterControls();
    GroupBoxParameter = new QGroupBox(QStringLiteral("Font Parameter"));
    auto* grid = new QGridLayout(GroupBoxParameter);
    grid->setVerticalSpacing(5);
    int row = 0;
    // Each pair takes its own grid row; the rotation row further down advances row by itself.
    auto addPair = [&](QWidget* left, QWidget* right) {
        grid->addWidget(left, row, 0);
        grid->addWidget(right, row++, 1);
    };
    auto addLabelled = [&](const char* label, QWidget* field) {
        addPair(new QLabel(QString::fromUtf8(label)), field);
    };
    addPair(ComboBoxCode, ButtonSFont);
    addLabelled("H Position:  ", ScrollBar1);
    addLabelled("V Position:  ", ScrollBar2);
    addLabelled("Font Width  ", EditFW);
    addLabelled("Font Height", EditFH);
    addLabelled("Gray Limit:   ", EditCTLimit);
    auto* mirrors = new QVBoxLayout;
    mirrors->addWidget(CheckBoxX);
    mirrors->addWidget(CheckBoxY);
    mirrors->addStretch(1);
    grid->addWidget(RadioGroup2, row, 0);
    grid->addLayout(mirrors, row++, 1);
    addPair(Edit3, Button2);
    addPair(Edit1, ButtonTest);
    addPair(Edit2, ButtonCHINPUT);
    addLabelled("Start Code  ", EditUNIS);
    addLabelled("End Code   ", EditUNIE);
    addPair(CheckBoxWhole, ButtonMakeBin);
    addPair(Button1, ButtonClose);
    // The extra row takes the spare height, so the controls stay packed at the top.
    grid->setRowStretch(row, 1);
}

void TForm4::BuildPreviews() {
    GroupBoxSyst = NewPreviewBox("System Font Bmp", "GroupBoxSyst", Image2, "Image2");
    GroupBoxUser = NewPreviewBox("User Font Bmp", "GroupBoxUser", Image1, "Image1");
    Memo1 = new QPlainTextEdit;
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Parented to the window but placed in no layout, and hidden. It receives the string font's
    // text after "String Bin".
    Memo2 = new QPlainTextEdit(QStringLiteral("Memo2"), this);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->hide();
    ProgressBar1 = new QProgressBar;
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // A finished run leaves the bar at 100.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
}

void TForm4::BuildLayout() {
    auto* previews = new QHBoxLayout;
    previews->addWidget(GroupBoxSyst, 1);
    previews->addWidget(GroupBoxUser, 1);

    auto* left = new QVBoxLayout;
    // The previews take three parts of the height and the listing two.
    left->addLayout(previews, 3);
    left->addWidget(Memo1, 2);

    auto* top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addWidget(GroupBoxParameter);

    auto* column = new QVBoxLayout(this);
    column->addLayout(top, 1);
    column->addWidget(ProgressBar1);
}

void TForm4::ConnectHandlers() {
    using platform::ui::Connect;
    Connect(ButtonTest, &QPushButton::clicked, this, &TForm4::ButtonTestClick);
    Connect(ButtonCHINPUT, &QPushButton::clicked, this, &TForm4::ButtonCHINPUTClick);
    Connect(Button2, &QPushButton::clicked, this, &TForm4::Button2Click);
    Connect(ButtonSFont, &QPushButton::clicked, this, &TForm4::ButtonSFontClick);
    Connect(ButtonMakeBin, &QPushButton::clicked, this, &TForm4::ButtonMakeBinClick);
    Connect(Button1, &QPushButton::clicked, this, &TForm4::Button1Click);
    Connect(ButtonClose, &QPushButton::clicked, this, &TForm4::ButtonCloseClick);
    Connect(ScrollBar1, &QScrollBar::valueChanged, this, &TForm4::ScrollBar1Change);
    Connect(ScrollBar2, &QScrollBar::valueChanged, this, &TForm4::ScrollBar2Change);
    // The key filters cover only the code edits and the gray limit; EditFW and EditFH get only the
    // digits-only style in showEvent. The group boxes are filtered for resizes, so their previews
    // stay centred.
    for (QLineEdit* edit : {Edit1, Edit3, EditUNIS, EditUNIE, EditCTLimit}) {
        edit->installEventFilter(this);
    }
    GroupBoxSyst->installEventFilter(this);
    GroupBoxUser->installEventFilter(this);
}

void TForm4::showEvent(QShowEvent* event) {
    // FormShow: the digits-only style on every showing.
    for (QLineEdit* edit : {EditCTLimit, EditFW, EditFH}) {
        platform::ui::SetDigitsOnly(edit);
    }
    QWidget::showEvent(event);
}

bool TForm4::eventFilter(QObject* watched, QEvent* event) {
    // A held key is corrected once, on its release. Guarded wraps each handler, and the tests show
    // a conversion error raised there reaching the user as an error message.
    if (event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
        // Checked first because EditCTLimit is a QLineEdit too and would otherwise get the
        // hexadecimal correction.
        if (watched == EditCTLimit) {
            platform::ui::Guarded(this, [this] { EditCTLimitKeyUp(); });
        } else if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
            platform::ui::Guarded(this, [this, edit] { Edit1KeyUp(edit); });
        }
    } else if (event->type() == QEvent::Resize) {
        if (watched == GroupBoxSyst) {
            PlacePreview(Image2, GroupBoxSyst);
        } else if (watched == GroupBoxUser) {
            PlacePreview(Image1, GroupBoxUser);
        }
    }
    // The event is passed on, not eaten, so the edit still handles the key itself.
    return QWidget::eventFilter(watched, event);
}

font::GlyphSettings TForm4::ReadSettings() const {
    font::GlyphSettings settings;
    settings.fontWidth = platform::ui::ReadIntegerText(EditFW);
    settings.fontHeight = platform::ui::ReadIntegerText(EditFH);
    settings.grayLimit = platform::ui::ReadIntegerText(EditCTLimit);
    settings.rotationIndex = RadioGroup2->ItemIndex();
    settings.reverseX = CheckBoxX->isChecked();
    settings.reverseY = CheckBoxY->isChecked();
    return settings;
}

font::CodeTable TForm4::ChosenTable() const { return font::CodeTableFromIndex(ComboBoxCode->currentIndex()); }

bool TForm4::RenderAndShow(const font::GlyphText& text, const font::GlyphSettings& settings) {
    // A size that is too large is refused before drawing, and the previews keep the last glyph. In
    // the tests a width of 1025 is refused.
    if (!font::GlyphFits(settings)) {
        platform::ui::ShowMessage(Q(font::kMsgGlyphTooLarge));
        return false;
    }
    renderer_.Render(text, settings);
    ShowGlyphPreview(settings.grayLimit);
    return true;
}

void TForm4::ShowGlyphPreview(int grayLimit) {
    const font::Bitmap& glyph = renderer_.Glyph();
    // grid_ serves both previews in turn, so the system preview is turned into a pixmap before
    // grid_ is overwritten with the packed one.
    font::DrawSystemPreview(glyph, grid_);
    Image2->setPixmap(QPixmap::fromImage(korvix::picture::ToImage(grid_)));
    PlacePreview(Image2, GroupBoxSyst);
    font::DrawPackedPreview(glyph, grayLimit, grid_);
    Image1->setPixmap(QPixmap::fromImage(korvix::picture::ToImage(grid_)));
    PlacePreview(Image1, GroupBoxUser);
}

void TForm4::PlacePreview(QLabel* image, QGroupBox* box) {
    // A 16 x 16 glyph gives a 65 x 65 pixmap. In a box 300 wide it would start at x = (300 - 65) /
    // 2 = 117.
    const QSize size = image->pixmap().size();
    const font::PreviewOrigin origin =
        font::CentredIn(box->width(), box->height(), size.width(), size.height());
    image->setGeometry(origin.left, origin.top, size.width(), size.height());
}

void TForm4::SampleRefresh() {
    // A refused size has already shown its message, so the result is ignored.
    RenderAndShow(font::SampleCharacter(ChosenTable(), traditionalMode_), ReadSettings());
}

void TForm4::ShowTestGlyph(const font::GlyphText& text) {
    const font::GlyphSettings settings = ReadSettings();
    if (!RenderAndShow(text, settings)) {
        return;
    }
    // The buffer is sized from the settings before packing: 32 bytes for 16 x 16 and 48 for 24 x
    // 16 turned.
    packed_.resize(size_t(font::GlyphSizeOf(settings).bytes));
    font::PackGlyph(renderer_.Glyph(), settings.grayLimit, packed_);
    // The listing replaces whatever the memo held.
    Memo1->setPlainText(Q(font::GlyphListing(packed_)));
}

void TForm4::SetRunButtonsEnabled(bool enabled) {
    for (QPushButton* button : {ButtonMakeBin, Button1, ButtonTest, Button2, ButtonCHINPUT}) {
        button->setEnabled(enabled);
    }
}

void TForm4::Edit1KeyUp(QLineEdit* edit) {
    // The text is read as ANSI bytes and cut or padded to four hexadecimal digits. A Backspace on
    // "BBAA" leaves "BBA", which becomes "BBA0" with the caret kept at 3.
    ReplaceKeepingCaret(edit, Q(font::NormalizeHexCode(AnsiText(edit))));
}

void TForm4::EditCTLimitKeyUp() {
    // "300" becomes 255. An empty edit raises the conversion error, and the text stays empty.
    const int limit = font::CappedGrayLimit(platform::ui::ReadIntegerText(EditCTLimit));
    ReplaceKeepingCaret(EditCTLimit, QString::number(limit));
}

void TForm4::ButtonTestClick() {
    // A run passes messages for each glyph, so this click can arrive in the middle of a run; it is
    // then ignored.
    if (generator_.Running()) {
        return;
    }
    const uint16_t code = font::ReadHexCode(AnsiText(Edit1)).Code();
    ShowTestGlyph(font::TestCodeCharacter(ChosenTable(), traditionalMode_, code));
}

void TForm4::ButtonCHINPUTClick() {
    if (generator_.Running()) {
        return;
    }
    ShowTestGlyph(font::FreeTestText(ToU16(Edit2->text())));
}

void TForm4::Button2Click() {
    if (generator_.Running()) {
        return;
    }
    // The one code unit, drawn with the gray renderer also in the traditional-locale mode.
    const uint16_t code = font::ReadHexCode(AnsiText(Edit3)).Code();
    ShowTestGlyph(font::CharacterForCode(font::CodeTable::UniCode, false, code));
}

void TForm4::ButtonSFontClick() {
    // On Cancel the font stays, but the sample is drawn again either way.
    if (FontDialog1.Execute(this)) {
        renderer_.Source().SetFont(FontDialog1.font);
    }
    SampleRefresh();
}

void TForm4::ScrollBar1Change(int position) { MoveTextOffset(position, lastPosition1_, Qt::Horizontal); }

void TForm4::ScrollBar2Change(int position) { MoveTextOffset(position, lastPosition2_, Qt::Vertical); }

void TForm4::MoveTextOffset(int position, int& lastPosition, Qt::Orientation along) {
    QPoint offset = renderer_.Source().TextOffset();
    // A reference into the copied point, so one code path moves either x or y.
    int& coordinate = along == Qt::Horizontal ? offset.rx() : offset.ry();
    // In the tests a page step up from 50 moves x from 2 to 3, and a single step down moves it
    // back to 2. A step of one or of ten counts the same.
    coordinate = font::OffsetAfterScroll(coordinate, position, lastPosition);
    lastPosition = position;
    renderer_.Source().SetTextOffset(offset);
    SampleRefresh();
}

void TForm4::ButtonMakeBinClick() {
    if (generator_.Running()) {
        return;
    }
    const font::GlyphSettings settings = ReadSettings();
    // The run draws with its own copy of the font and offset, so the previews may change meanwhile.
    font::QtGlyphSource source(renderer_.Source().Font(), renderer_.Source().TextOffset());
    // The run happens inside this call: the clicks and timers during the run are handled by the
    // Host's message passes, and the call returns only when the run has ended.
    generator_.GenerateFontLibrary(ChosenTable(), traditionalMode_, settings, AnsiText(EditUNIS),
                                   AnsiText(EditUNIE), source);
}

void TForm4::Button1Click() {
    if (generator_.Running()) {
        return;
    }
    const font::GlyphSettings settings = ReadSettings();
    font::QtGlyphSource source(renderer_.Source().Font(), renderer_.Source().TextOffset());
    generator_.MakeStringFontBin(settings, source);
    // Memo2 is filled only after the run has returned.
    Memo2->setPlainText(FromU16(generator_.StringText()));
}

void TForm4::ButtonCloseClick() {
    // When clicked during a run, this handler is reached through the run's message pass; the run
    // stops at its next glyph once the handler returns, and it writes nothing.
    generator_.Abort();
    // Blocks the thread for the whole wait; the tests measure at least 500 ms.
    QThread::msleep(kCloseWaitMs);
    close();
}
