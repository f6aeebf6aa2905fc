/*
 * Builds the main window's widgets and hands the picture work to a PictureConverter, which reaches
 * the window only through the nested Host. The Host reads the conversion settings from the control
 * widgets whenever the converter asks. Its shared batch widgets (list, preview, memo, progress
 * bar, timer, save dialog) are filled in by the constructor only after the widgets exist. A batch
 * converts one block per Timer1 tick. While a block runs, ListLocked keeps the list and Input
 * Picture still, and closeEvent puts off closing until the block's scan returns. The menu items
 * only show the tool windows that CreateForms made.
 */
#include "korvix/app/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "korvix/app/forms.h"
#include "korvix/picture/batch_widgets.h"
#include "platform/ui/radio_group.h"
#include "platform/ui/ui.h"

namespace picture = korvix::picture;
using platform::ui::Connect;
using platform::ui::Q;
using platform::ui::U8;

namespace {

// Description and pattern pairs joined by '|'. The first pair gathers every accepted extension
// into one choice.
constexpr const char* kPictureFilter =
    "All (*.gif;*.jpg;*.jpeg;*.png;*.bmp;*.tif;*.tiff;*.ico;*.emf;*.wmf)|"
    "*.gif;*.jpg;*.jpeg;*.png;*.bmp;*.tif;*.tiff;*.ico;*.emf;*.wmf|"
    "JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|"
    "Portable Network Graphics (*.png)|*.png|Bitmaps (*.bmp)|*.bmp";

// The pointer is null when CreateForms has not run or ClearForms has reset the globals, as for a
// TForm1 built on its own. In that case the menu item does nothing.
void ShowToolWindow(QWidget* window) {
    if (window == nullptr) {
        return;
    }
    // raise and activateWindow bring a window that is already shown to the front, so it does not
    // stay hidden behind the maximised main window.
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace

// The window's side of the picture converter: its settings and the list moves; the list, preview,
// memo, timer, dialogs and message boxes are the shared batch widgets.
class TForm1::Host : public picture::WidgetBatchHost<picture::ConverterHost> {
public:
    explicit Host(TForm1& form) : f_(form) {}

    // Read from the widgets on every call rather than cached, so the values are those of the
    // moment the converter asks. The list-click test relies on this when it changes the rotation
    // just before a click.
    picture::PictureSettings Settings() override {
        picture::PictureSettings s;
        s.formatItemIndex = f_.ComboBox1->currentIndex();
        s.argbPng = f_.CheckBoxVNPng->isChecked();
        s.rotationIndex = f_.RadioGroup2->ItemIndex();
        s.alphaThreshold = U8(f_.EditAPNG->text());
        s.scan.channelOrder = picture::ChannelOrderFromIndex(f_.RadioGroup1->ItemIndex());
        s.scan.reverseX = f_.CheckBoxX->isChecked();
        s.scan.reverseY = f_.CheckBoxY->isChecked();
        s.scan.rowPadding = f_.CheckBoxNBin->isChecked();
        return s;
    }
    // Swaps the two rows through the shared list helper over the same batch widgets the converter
    // uses.
    void ExchangeEntries(int first, int second) override { picture::ExchangeListEntries(widgets, first, second); }
    std::string MemoText() override { return U8(f_.Memo1->toPlainText()); }

private:
    TForm1& f_;
};

// host_ is declared before converter_, so it already exists when the converter takes a reference
// to it. The member order in the header must keep it that way.
TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent),
      host_(std::make_unique<Host>(*this)),
      converter_(std::make_unique<picture::PictureConverter>(*host_, &picture::DecodeBmpFile)) {
    setWindowTitle(QStringLiteral("Dorvane Tool V1.641"));
    BuildMenu();
    auto* central = new QWidget(this);
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(BuildPictureArea(), 1);
    layout->addWidget(BuildControlColumn());
    setCentralWidget(central);

    OpenPictureDialog1.filter = QString::fromLatin1(kPictureFilter);
    // Single-shot, so each tick has to re-arm it. The tests see 500 ms before the first block and
    // 50 ms after each later one. A batch that is not re-armed leaves the timer idle.
    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    // This can only be filled after both Build calls have created the widgets. The save dialog's
    // callback sets dialogAccepted, and the ListClicks flag is shared by pointer, so the batch
    // code and the click filter read the same value.
    host_->widgets = {ListBox1, Image1, Memo1, ProgressBar1, Timer1, &SaveDialog1, this,
                      [this] { SaveDialog1CanClose(); }, &dialogAccepted, &listClicks_.selectingByCode};
    ConnectHandlers();

    // The folder always ends in '/'; for example, "/work" becomes "/work/".
    converter_->SetPictureFolder(U8(QDir::currentPath()) + "/");
    // The menu bar's height is added so the area below it keeps 637 pixels of height.
    resize(1124, 637 + menuBar()->sizeHint().height());
    // The centred place is where the window returns to from its maximised state.
    platform::ui::CenterOnScreen(this);
    setWindowState(Qt::WindowMaximized);
}

// Stops any pending batch tick first. The globals are cleared only when this is the window that
// CreateForms registered, so a TForm1 built on its own, as in most tests, leaves them untouched.
TForm1::~TForm1() {
    Timer1->stop();
    if (Form1 == this) {
        ClearForms();
    }
}

// The actions sit straight on the menu bar with no submenus. The start-up test checks their order.
void TForm1::BuildMenu() {
    QMenuBar* MainMenu1 = menuBar();
    File1 = MainMenu1->addAction(QStringLiteral("Exit"));
    Bootloader1 = MainMenu1->addAction(QStringLiteral("Bootloader"));
    ICON1 = MainMenu1->addAction(QStringLiteral("Cursor"));
    Font1 = MainMenu1->addAction(QStringLiteral("Font"));
    BinFile1 = MainMenu1->addAction(QStringLiteral("BinFile"));
    GIFTool1 = MainMenu1->addAction(QStringLiteral("GIFTool"));
    WAVTool1 = MainMenu1->addAction(QStringLiteral("WAVTool"));
    Dorvane1 = MainMenu1->addAction(QStringLiteral("Dorvane"));
}

QGroupBox* TForm1::BuildControlColumn() {
    GroupBox1 = new QGroupBox(QStringLiteral("Control"), this);
    GroupBox1->setFixedWidth(202);
    auto* column = new QVBoxLayout(GroupBox1);
    column->setSpacing(4);
    // The lambda captures column by reference and is reused for the two move buttons after the
    // check boxes, so widgets appear in the order they are added.
    auto addButton = [&](const char* caption) {
        auto* button = new QPushButton(QString::fromLatin1(caption), GroupBox1);
        column->addWidget(button);
        return button;
    };
    BtnInputPicture = addButton("Input Picture");
    BtnSConvert = addButton("Single Convert");
    BtnMConvert = addButton("All Convert");
    BtnExit = addButton("Exit");

    ComboBox1 = new QComboBox(GroupBox1);
    // The index goes to Settings as formatItemIndex: 0 is R5G6B5, 1 is R8G8B8, 2 is Black_White.
    ComboBox1->addItems({QStringLiteral("R5G6B5"), QStringLiteral("R8G8B8"), QStringLiteral("Black_White")});
    ComboBox1->setCurrentIndex(0);
    column->addWidget(ComboBox1);
    RadioGroup1 = new platform::ui::RadioGroup(QStringLiteral("RGB"), {QStringLiteral("RGB"), QStringLiteral("BGR")},
                                               0, GroupBox1);
    column->addWidget(RadioGroup1);
    RadioGroup2 = new platform::ui::RadioGroup(
        QStringLiteral("Rotation"),
        {QStringLiteral("0 Degree"), QStringLiteral("R 90 Degree"), QStringLiteral("L 90 Degree")}, 0, GroupBox1);
    column->addWidget(RadioGroup2);

    auto* alphaRow = new QHBoxLayout();
    Label1 = new QLabel(QStringLiteral("PNG  Alpha     "), GroupBox1);
    // Read by Settings as the PNG alpha threshold. FormShow limits the field to digits.
    EditAPNG = new QLineEdit(QStringLiteral("150"), GroupBox1);
    alphaRow->addWidget(Label1);
    alphaRow->addWidget(EditAPNG, 1);
    column->addLayout(alphaRow);

    auto addCheckBox = [&](const char* caption) {
        auto* box = new QCheckBox(QString::fromLatin1(caption), GroupBox1);
        column->addWidget(box);
        return box;
    };
    CheckBoxY = addCheckBox("ReverseY");
    CheckBoxX = addCheckBox("ReverseX");
    CheckBoxNBin = addCheckBox("NandFlash BIN   ");
    CheckBoxVNPng = addCheckBox("aRGB PNG  ");
    BtnBmpUP = addButton("Picture UP");
    BtnBmpDown = addButton("Picture Down");

    // The batch appends one address line per converted picture here, or a fail line. No wrapping
    // keeps each entry on one row.
    Memo1 = new QPlainTextEdit(GroupBox1);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    column->addWidget(Memo1, 1);
    return GroupBox1;
}

QGroupBox* TForm1::BuildPictureArea() {
    GroupBox2 = new QGroupBox(QStringLiteral("Picture"), this);
    auto* area = new QVBoxLayout(GroupBox2);
    GroupBox3 = new QGroupBox(GroupBox2);
    auto* inner = new QVBoxLayout(GroupBox3);

    ScrollBox1 = new QScrollArea(GroupBox3);
    ScrollBox1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ScrollBox1->setBackgroundRole(QPalette::Dark);
    QPalette dark = ScrollBox1->palette();
    dark.setColor(QPalette::Dark, Qt::black);  // the desktop colour behind the preview
    ScrollBox1->setPalette(dark);
    // Created without a parent; setWidget makes the scroll area its owner.
    Image1 = new QLabel();
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ScrollBox1->setWidget(Image1);
    inner->addWidget(ScrollBox1, 1);

    ListBox1 = new QListWidget(GroupBox3);
    ListBox1->setFixedHeight(154);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    QPalette info = ListBox1->palette();
    info.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xE1));  // tooltip yellow
    ListBox1->setPalette(info);
    // Mouse events arrive at the viewport and key events at the list itself, so both are filtered
    // to lock the list during a block.
    ListBox1->installEventFilter(this);
    ListBox1->viewport()->installEventFilter(this);
    inner->addWidget(ListBox1);
    area->addWidget(GroupBox3, 1);

    ProgressBar1 = new QProgressBar(GroupBox2);
    // The bar runs from 0 to 100; a finished batch leaves it at 100.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    area->addWidget(ProgressBar1);
    return GroupBox2;
}

void TForm1::ConnectHandlers() {
    Connect(BtnInputPicture, &QPushButton::clicked, this, &TForm1::BtnInputPictureClick);
    Connect(BtnSConvert, &QPushButton::clicked, this, &TForm1::BtnSConvertClick);
    Connect(BtnMConvert, &QPushButton::clicked, this, &TForm1::BtnMConvertClick);
    Connect(BtnExit, &QPushButton::clicked, this, &TForm1::BtnExitClick);
    Connect(BtnBmpUP, &QPushButton::clicked, this, &TForm1::BtnBmpUPClick);
    Connect(BtnBmpDown, &QPushButton::clicked, this, &TForm1::BtnBmpDownClick);
    // A row change (including one from the keyboard) and a click reach ListBox1Click only when
    // listClicks_ allows it. eventFilter reports each mouse press to listClicks_ through Pressed.
    Connect(ListBox1, &QListWidget::currentRowChanged, this, &TForm1::ListRowChanged);
    Connect(ListBox1, &QListWidget::clicked, this, &TForm1::ListItemClicked);
    Connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    Connect(File1, &QAction::triggered, this, &TForm1::File1Click);
    Connect(Bootloader1, &QAction::triggered, this, &TForm1::Bootloader1Click);
    Connect(ICON1, &QAction::triggered, this, &TForm1::ICON1Click);
    Connect(Font1, &QAction::triggered, this, &TForm1::Font1Click);
    Connect(BinFile1, &QAction::triggered, this, &TForm1::BinFile1Click);
    Connect(GIFTool1, &QAction::triggered, this, &TForm1::GIFTool1Click);
    Connect(WAVTool1, &QAction::triggered, this, &TForm1::WAVTool1Click);
    Connect(Dorvane1, &QAction::triggered, this, &TForm1::Dorvane1Click);
}

// FormShow runs after the base handler, on every show.
void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    platform::ui::Guarded(this, [this] { FormShow(); });
}

void TForm1::FormShow() { platform::ui::SetDigitsOnly(EditAPNG); }

void TForm1::ListRowChanged() {
    if (listClicks_.RowChanged()) {
        ListBox1Click();
    }
}

void TForm1::ListItemClicked() {
    if (listClicks_.Clicked()) {
        ListBox1Click();
    }
}

// Returning true swallows the event. While the list is locked, presses never reach it. Otherwise
// the press is reported to listClicks_ and passes on to the list.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // Events for any other watched object go to the base handler unchanged.
    if (watched != ListBox1 && watched != ListBox1->viewport()) {
        return QMainWindow::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (!converter_->ListLocked()) {
            listClicks_.Pressed();
            return false;
        }
        return true;
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
        // While a block is converted the list must not move under it.
        return converter_->ListLocked();
    // Paint, focus and every other event type always pass through.
    default:
        return false;
    }
}

// While a block is converting, this returns before the dialog opens, so the busy test sees only
// one open dialog.
void TForm1::BtnInputPictureClick() {
    if (converter_->ListLocked()) {
        return;
    }
    // The dialog's result is not looked at: it keeps its last name, so a cancel repeats that choice.
    OpenPictureDialog1.Execute(this);
    converter_->InputPicture(U8(OpenPictureDialog1.fileName));
}

void TForm1::ListBox1Click() { converter_->ListClick(); }

// SingleConvert may start or refuse a batch, so the buttons are refreshed afterwards.
void TForm1::BtnSConvertClick() {
    converter_->SingleConvert();
    UpdateBatchButtons();
}

void TForm1::BtnMConvertClick() {
    converter_->AllConvert();
    UpdateBatchButtons();
}

// Runs one step of the batch. If closeEvent put off a close, the window closes on the first tick
// where no block is converting, which comes right after the abandoned block's scan returns.
void TForm1::Timer1Timer() {
    converter_->Tick();
    UpdateBatchButtons();
    if (closeAfterBlock_ && !converter_->Converting()) {
        closeAfterBlock_ = false;
        close();
    }
}

// The batch code reads this flag through the pointer it was given in the constructor.
void TForm1::SaveDialog1CanClose() { dialogAccepted = 1; }

void TForm1::BtnBmpUPClick() { converter_->MoveUp(); }

void TForm1::BtnBmpDownClick() { converter_->MoveDown(); }

// A start is refused while a batch runs; the buttons say so.
void TForm1::UpdateBatchButtons() {
    const bool idle = !converter_->BatchRunning();
    BtnSConvert->setEnabled(idle);
    BtnMConvert->setEnabled(idle);
}

// The timer is stopped before StopBatch so no tick can start a block in between. msleep blocks the
// event loop for exitWaitMs; the tests set it to 0.
void TForm1::BtnExitClick() {
    Timer1->stop();
    converter_->StopBatch();
    UpdateBatchButtons();
    QThread::msleep(static_cast<unsigned long>(exitWaitMs));
    close();
}

void TForm1::File1Click() { close(); }

void TForm1::closeEvent(QCloseEvent* event) {
    if (converter_->StopBatch()) {
        // Called from the message pump of a block being converted: the block is abandoned when its
        // scan returns, and the window closes right after (Timer1Timer).
        closeAfterBlock_ = true;
        event->ignore();
        return;
    }
    // The batch has stopped here, so the convert buttons are enabled again.
    UpdateBatchButtons();
    // A font library run pumps messages while it draws; it must end unwritten with the program
    // rather than open its save dialog afterwards.
    if (Form4 != nullptr) {
        // Form4 is null when this TForm1 was built on its own rather than by CreateForms.
        Form4->AbortRun();
    }
    event->accept();
    // The main window ends the program, even with tool windows still open.
    QCoreApplication::quit();
}

// Each menu item shows its matching global window and creates nothing. A second choice shows the
// same window again.
void TForm1::Bootloader1Click() { ShowToolWindow(Form2); }
void TForm1::ICON1Click() { ShowToolWindow(Form3); }
void TForm1::Font1Click() { ShowToolWindow(Form4); }
void TForm1::BinFile1Click() { ShowToolWindow(Form5); }
void TForm1::GIFTool1Click() { ShowToolWindow(Form6); }
void TForm1::WAVTool1Click() { ShowToolWindow(Form7); }
void TForm1::Dorvane1Click() { ShowToolWindow(Form8); }
