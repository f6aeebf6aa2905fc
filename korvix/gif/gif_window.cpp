/*
 * Builds the GIF window's Qt widgets and routes their signals to a GifConverter. The converter
 * reaches the window only through Host, which reads the combo box, radio groups and check boxes
 * into GifSettings each time it is asked. The shared batch widgets handle the list, preview, memo,
 * bar, timer and save dialog. The constructor makes host_, then the converter bound to it, then
 * the widgets, then hands the widgets to the host and connects the handlers. Button and timer
 * handlers call the converter and then grey or enable the input controls by whether a run is going
 * on.
 */
#include "korvix/gif/gif_window.h"

#include "korvix/picture/batch_widgets.h"
#include "platform/ui/radio_group.h"
#include "platform/ui/ui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace gif = korvix::gif;
namespace picture = korvix::picture;
using platform::ui::Connect;

namespace {

// Caption and pattern pairs separated by '|'.
constexpr const char* kGifFilter =
    "All(*.gif;*.GIF)|*.gif;*.GIF|gif Image File (*.gif)|*.gif|GIF Image File (*.GIF)|*.GIF";

}  // namespace

// The window's side of the GIF converter: its settings; the list, preview, memo, timer, dialogs
// and message boxes are the shared batch widgets.
class TForm6::Host : public picture::WidgetBatchHost<gif::GifHost> {
public:
    // Holds a reference to the form. The form owns the host, so the host does not outlive it.
    explicit Host(TForm6& form) : f_(form) {}

    // Built anew on each call, so the converter sees the controls as they are at that moment.
    gif::GifSettings Settings() override {
        gif::GifSettings s;
        s.formatItemIndex = f_.ComboBox1->currentIndex();
        s.rotationIndex = f_.RadioGroup2->ItemIndex();
        // Radio index 0 is labelled RGB and 1 BGR.
        s.scan.channelOrder = picture::ChannelOrderFromIndex(f_.RadioGroup1->ItemIndex());
        s.scan.reverseX = f_.CheckBoxX->isChecked();
        s.scan.reverseY = f_.CheckBoxY->isChecked();
        s.scan.rowPadding = f_.CheckBoxNBin->isChecked();
        return s;
    }

private:
    TForm6& f_;
};

// host_ is declared before converter_, so the converter receives a host that is already
// constructed.
TForm6::TForm6(QWidget* parent)
    : QWidget(parent, Qt::Window),
      host_(std::make_unique<Host>(*this)),
      converter_(std::make_unique<gif::GifConverter>(*host_)) {
    setWindowTitle(QStringLiteral("GIF Tool"));
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(BuildPictureGroup(), 1);
    layout->addWidget(BuildControlGroup());

    OpenDialog1.filter = QString::fromLatin1(kGifFilter);
    // Single shot: each timeout gives one Tick, and the timer runs again only if started again.
    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    // This needs the widget pointers, so it must follow both Build calls. The callback marks the
    // save dialog as accepted, and listClicks_.selectingByCode is shared with the host.
    host_->widgets = {ListBox1,        Image1,           Memo1, ProgressBar1,
                      Timer1,          &SaveDialog1,     this,  [this] { SaveDialog1CanClose(); },
                      &dialogAccepted, &listClicks_.selectingByCode};
    ConnectHandlers();

    resize(1024, 640);
    // Opens maximised, not centred.
    setWindowState(Qt::WindowMaximized);
}

// The converter and host are destroyed before the QWidget base deletes the timer, so the timer is
// stopped first.
TForm6::~TForm6() { Timer1->stop(); }

QGroupBox* TForm6::BuildControlGroup() {
    GroupBox1 = new QGroupBox(QStringLiteral("Ctrl"), this);
    GroupBox1->setFixedWidth(300);
    // The window's height alone decides the group's; the list takes half of it (FormResize).
    GroupBox1->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    auto* column = new QVBoxLayout(GroupBox1);
    column->setSpacing(4);

    ListBox1 = new QListWidget(GroupBox1);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Presses on the list's viewport reach eventFilter, where they are recorded in listClicks_.
    ListBox1->viewport()->installEventFilter(this);
    column->addWidget(ListBox1);

    auto* buttons = new QGridLayout();
    // The four buttons form a 2×2 grid.
    auto addButton = [&](const char* caption, int row, int col) {
        auto* button = new QPushButton(QString::fromLatin1(caption), GroupBox1);
        buttons->addWidget(button, row, col);
        return button;
    };
    Button1 = addButton("Input Picture", 0, 0);
    BtnSConvert = addButton("Single Convert", 0, 1);
    BtnAConvert = addButton("All Convert", 1, 0);
    Button2 = addButton("Close", 1, 1);
    column->addLayout(buttons);

    ComboBox1 = new QComboBox(GroupBox1);
    // The current index is passed on as formatItemIndex: 0 for R5G6B5, 1 for R8G8B8.
    ComboBox1->addItems({QStringLiteral("R5G6B5"), QStringLiteral("R8G8B8")});
    ComboBox1->setCurrentIndex(0);
    column->addWidget(ComboBox1);

    auto* groups = new QHBoxLayout();
    RadioGroup1 = new platform::ui::RadioGroup(QStringLiteral("RGB"),
                                               {QStringLiteral("RGB"), QStringLiteral("BGR")}, 0, GroupBox1);
    RadioGroup2 = new platform::ui::RadioGroup(
        QStringLiteral("Rotation"),
        {QStringLiteral("0 Degree"), QStringLiteral("R 90 Degree"), QStringLiteral("L 90 Degree")}, 0,
        GroupBox1);
    groups->addWidget(RadioGroup1);
    groups->addWidget(RadioGroup2);
    column->addLayout(groups);

    auto* checks = new QGridLayout();
    CheckBoxX = new QCheckBox(QStringLiteral("ReverseX"), GroupBox1);
    CheckBoxY = new QCheckBox(QStringLiteral("ReverseY"), GroupBox1);
    // The trailing spaces are part of the caption.
    CheckBoxNBin = new QCheckBox(QStringLiteral("NandFlash BIN   "), GroupBox1);
    checks->addWidget(CheckBoxX, 0, 0);
    checks->addWidget(CheckBoxY, 0, 1);
    checks->addWidget(CheckBoxNBin, 1, 0, 1, 2);
    column->addLayout(checks);

    // The address list is written from what the run logged, so the memo only shows it.
    Memo1 = new QPlainTextEdit(GroupBox1);
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    // With a minimum height of 0, the memo, stretched with factor 1, takes whatever height the
    // list leaves.
    Memo1->setMinimumHeight(0);
    column->addWidget(Memo1, 1);
    return GroupBox1;
}

QGroupBox* TForm6::BuildPictureGroup() {
    GroupBox2 = new QGroupBox(QStringLiteral("GIF Picture"), this);
    auto* area = new QVBoxLayout(GroupBox2);
    ScrollBox1 = new QScrollArea(GroupBox2);
    ScrollBox1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The scroll area takes ownership of the label through setWidget.
    Image1 = new QLabel();
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ScrollBox1->setWidget(Image1);
    area->addWidget(ScrollBox1, 1);

    ProgressBar1 = new QProgressBar(GroupBox2);
    // A percentage.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    area->addWidget(ProgressBar1);
    return GroupBox2;
}

void TForm6::ConnectHandlers() {
    Connect(Button1, &QPushButton::clicked, this, &TForm6::Button1Click);
    Connect(BtnSConvert, &QPushButton::clicked, this, &TForm6::BtnSConvertClick);
    Connect(BtnAConvert, &QPushButton::clicked, this, &TForm6::BtnAConvertClick);
    Connect(Button2, &QPushButton::clicked, this, &TForm6::Button2Click);
    Connect(ListBox1, &QListWidget::currentRowChanged, this, &TForm6::ListRowChanged);
    Connect(ListBox1, &QListWidget::clicked, this, &TForm6::ListItemClicked);
    Connect(Timer1, &QTimer::timeout, this, &TForm6::Timer1Timer);
}

void TForm6::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    platform::ui::Guarded(this, [this] { FormResize(); });
}

// Integer half: a group 501 high gives a list 250 high.
void TForm6::FormResize() { ListBox1->setFixedHeight(GroupBox1->height() / 2); }

// A row change and a click both end in ListBox1Click, but only when listClicks_ passes them, so
// clicking the current row again still reloads the preview.
void TForm6::ListRowChanged() {
    if (listClicks_.RowChanged()) {
        ListBox1Click();
    }
}

void TForm6::ListItemClicked() {
    if (listClicks_.Clicked()) {
        ListBox1Click();
    }
}

bool TForm6::eventFilter(QObject* watched, QEvent* event) {
    // Only presses on the viewport are recorded. Every event is passed on unchanged.
    if (watched == ListBox1->viewport() && event->type() == QEvent::MouseButtonPress) {
        listClicks_.Pressed();
    }
    return QWidget::eventFilter(watched, event);
}

void TForm6::Button1Click() {
    // Ignored while a run is going on.
    if (converter_->Running()) {
        return;
    }
    // The dialog's result is not looked at: it keeps its last name, so a cancel repeats that choice.
    OpenDialog1.Execute(this);
    converter_->InputGif(platform::ui::U8(OpenDialog1.fileName));
}

void TForm6::ListBox1Click() { converter_->ListClick(); }

void TForm6::BtnSConvertClick() {
    // Controls are updated after the call, so a run that has started greys them at once.
    converter_->SingleConvert();
    UpdateRunControls();
}

void TForm6::BtnAConvertClick() {
    converter_->AllConvert();
    UpdateRunControls();
}

void TForm6::Timer1Timer() {
    converter_->Tick();
    UpdateRunControls();
}

// Only hides, so the list, settings and canvas stay.
void TForm6::Button2Click() { hide(); }

// Reached through the callback handed to the host's widgets.
void TForm6::SaveDialog1CanClose() { dialogAccepted = 1; }

void TForm6::UpdateRunControls() {
    const bool idle = !converter_->Running();
    // The casts give the initializer list a single element type.
    for (QWidget* control : {static_cast<QWidget*>(Button1), static_cast<QWidget*>(BtnSConvert),
                             static_cast<QWidget*>(BtnAConvert), static_cast<QWidget*>(ListBox1)}) {
        control->setEnabled(idle);
    }
}
