/*
 * Builds the main window as a fixed-size layout of panels, group boxes, lists, memo, buttons and
 * check boxes at absolute positions. It then connects the signals to their handlers and puts the
 * controls into their starting state. UpdateControls derives the buttons' enabled states and
 * captions from portOpen, loopRunning, uploading_ and sendAllOnceKept_, and handlers call it after
 * each change. RefreshList rebuilds a list widget from the model and, for the loop list,
 * republishes the entries to the shared state, as PublishLoopOptions does for the check boxes.
 * Closing goes through BtnCloseClick, and closeEvent routes window-manager closes through it too.
 */
#include "serivo/terminal_window.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QTextBlock>
#include <QThread>
#include <QTimer>

#include "platform/ui/text_combo_box.h"
#include "platform/ui/ui.h"
#include "serivo/serial_port_adapter.h"

// Global pointer to the main window; it is null until assigned.
TForm1* Form1 = nullptr;

namespace {

using platform::ui::Connect;

// Used for the window background and for the list that is not active.
const QColor kSilver(192, 192, 192);
// Client area of the window, fixed: with a usual frame the window is 1088 x 746.
constexpr int kClientWidth = 1076;
constexpr int kClientHeight = 712;

// Labels are 22 pixels high at the given position, and the parent widget owns and deletes them.
QLabel* MakeLabel(const char* text, QWidget* parent, int x, int y, int w = 120) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setGeometry(x, y, w, 22);
    return label;
}

// Buttons are 28 pixels high; the default width 116 is also the column step of the Panel4 grid.
QPushButton* MakeButton(const char* text, QWidget* parent, int x, int y, int w = 116) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setGeometry(x, y, w, 28);
    return button;
}

QFrame* MakePanel(QWidget* parent, int x, int y, int w, int h) {
    auto* panel = new QFrame(parent);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Raised);
    panel->setGeometry(x, y, w, h);
    return panel;
}

void SetListColour(QListWidget* list, const QColor& colour) {
    QPalette palette = list->palette();
    // Sets the Base role, which is the background behind the list items.
    palette.setColor(QPalette::Base, colour);
    list->setPalette(palette);
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint) {
    setWindowTitle(QStringLiteral("Serivo V1.6 D0 Unicode"));
    setFixedSize(kClientWidth, kClientHeight);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kSilver);
    setPalette(palette);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(8);
    setFont(font);

    // The widgets are built before ConnectHandlers and StartingState, which use them. Timer1 is
    // made before both and started last, so the first scan runs 500 ms after setup.
    BuildTop();
    BuildSendGroup();
    BuildRecGroup();
    BuildRightColumn();
    Timer1 = new QTimer(this);
    Timer1->setInterval(500);
    ConnectHandlers();
    StartingState();
    Timer1->start();
}

TForm1::~TForm1() {
    // StopWorkers sets closing even when there are no workers; the port is then closed.
    StopWorkers();
    serivo::ClosePort(state_);
}

void TForm1::BuildTop() {
    Panel1 = MakePanel(this, 0, 0, kClientWidth, 34);
    MakeLabel("File:   ", Panel1, 8, 6, 40);
    EditFiles = new QLineEdit(Panel1);
    EditFiles->setGeometry(50, 5, 660, 24);
    EditFiles->setReadOnly(true);
    MakeLabel("checkSum(0x):   ", Panel1, 730, 6, 110);
    EditCRC = new QLineEdit(Panel1);
    EditCRC->setGeometry(842, 5, 120, 24);
    EditCRC->setReadOnly(true);
}

void TForm1::BuildSendGroup() {
    GroupBox3 = new QGroupBox(QStringLiteral("Send"), this);
    GroupBox3->setGeometry(4, 38, 820, 446);
    Edit1 = new QLineEdit(GroupBox3);
    Edit1->setGeometry(8, 20, 804, 26);
    ListBox1 = new QListWidget(GroupBox3);
    ListBox1->setGeometry(8, 52, 400, 386);
    ListBox2 = new QListWidget(GroupBox3);
    ListBox2->setGeometry(412, 52, 400, 386);
    ListBox2->verticalScrollBar()->setRange(0, 100);
    PopupMenu1 = new QMenu(this);
    AddtoLoop1 = PopupMenu1->addAction(QStringLiteral("Add to Loop"));
    // Only the main list has the context menu, whose single action is Add to Loop.
    ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    for (QListWidget* list : {ListBox1, ListBox2}) {
        // The list receives key presses and its viewport receives mouse events, as eventFilter
        // expects.
        list->installEventFilter(this);
        list->viewport()->installEventFilter(this);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    Edit1->installEventFilter(this);
}

void TForm1::BuildRecGroup() {
    GroupBox2 = new QGroupBox(QStringLiteral("Rec"), this);
    GroupBox2->setGeometry(4, 488, 820, 220);
    Memo2 = new QPlainTextEdit(GroupBox2);
    Memo2->setGeometry(8, 20, 804, 192);
    Memo2->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void TForm1::BuildRightColumn() {
    GroupBox1 = new QGroupBox(this);
    GroupBox1->setGeometry(828, 38, 244, 670);
    GBComSet = new QGroupBox(QStringLiteral("Comm Para"), GroupBox1);
    GBComSet->setGeometry(6, 6, 232, 164);
    MakeLabel("Comm Number:  ", GBComSet, 8, 22, 100);
    CBCom = new platform::ui::TextComboBox(GBComSet);
    CBCom->setGeometry(110, 20, 114, 26);
    MakeLabel("Baudrate:      ", GBComSet, 8, 52, 100);
    CBBate = new QComboBox(GBComSet);
    CBBate->setGeometry(110, 50, 114, 26);
    auto* can = MakeLabel("CAN Mode:    ", GBComSet, 8, 82, 140);
    can->setStyleSheet(QStringLiteral("color: red;"));
    CheckBoxCAN = new QCheckBox(GBComSet);
    CheckBoxCAN->setGeometry(150, 82, 24, 22);
    MakeLabel("Send Start Index:  ", GBComSet, 8, 108, 140);
    CheckBoxSE = new QCheckBox(GBComSet);
    CheckBoxSE->setGeometry(150, 108, 24, 22);
    MakeLabel("D0-D7 UniCode:    ", GBComSet, 8, 134, 140);
    CheckBoxDUNI = new QCheckBox(GBComSet);
    CheckBoxDUNI->setGeometry(150, 134, 24, 22);

    BtnOpenCom = MakeButton("Open Comm", GroupBox1, 4, 180);
    BtnLoadInfo = MakeButton("Load UserInfo bin", GroupBox1, 124, 180);
    BtnUpdateInfo = MakeButton("Update UserInfo bin", GroupBox1, 4, 214);
    BtnSend = MakeButton("Send Command", GroupBox1, 124, 214);
    Button2 = MakeButton("Clear Recive", GroupBox1, 4, 248);
    BtnClose = MakeButton("Close", GroupBox1, 124, 248);

    Panel4 = MakePanel(GroupBox1, 4, 286, 236, 148);
    const char* panel4[] = {"Input Command List", "Save Commnad List", "Insert Command", "Delete Command",
                            "Command UP",         "Command Down",      "Clear Command",  "CRC Value"};
    QPushButton** buttons[] = {&BtnOpenCommand, &BtnSaveCommand, &BtnInsert, &BtnDelete,
                               &BtnUP,          &BtnDN,          &BtnClear,  &Button1};
    // Eight buttons form a two-column grid. For example, i = 5 (Command Down) lands at x = 2 + 116
    // = 118 and y = 4 + 2 * 35 = 74.
    for (int i = 0; i < 8; ++i) {
        *buttons[i] = MakeButton(panel4[i], Panel4, 2 + (i % 2) * 116, 4 + (i / 2) * 35);
    }

    Panel3 = MakePanel(GroupBox1, 4, 440, 236, 80);
    BtnSendAllOnce = MakeButton("Send All Once ", Panel3, 2, 6);
    BtnSLoop = MakeButton("Start Loop", Panel3, 118, 6);
    MakeLabel("Loop Time(ms):    ", Panel3, 8, 44, 120);
    // Loop period text; BtnSLoopClick reads it into loopPeriodMs.
    Edit_Ltime = new QLineEdit(QStringLiteral("1000"), Panel3);
    Edit_Ltime->setGeometry(130, 42, 98, 26);
    // Edit_Wtime is hidden; StartingState gives it 300 and FormShow limits it to digits.
    Edit_Wtime = new QLineEdit(this);
    Edit_Wtime->hide();
}

void TForm1::ConnectHandlers() {
    Connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    Connect(BtnOpenCom, &QPushButton::clicked, this, &TForm1::BtnOpenComClick);
    Connect(BtnLoadInfo, &QPushButton::clicked, this, &TForm1::BtnLoadInfoClick);
    Connect(BtnUpdateInfo, &QPushButton::clicked, this, &TForm1::BtnUpdateInfoClick);
    Connect(BtnSend, &QPushButton::clicked, this, &TForm1::BtnSendClick);
    Connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    Connect(BtnClose, &QPushButton::clicked, this, &TForm1::BtnCloseClick);
    Connect(BtnOpenCommand, &QPushButton::clicked, this, &TForm1::BtnOpenCommandClick);
    Connect(BtnSaveCommand, &QPushButton::clicked, this, &TForm1::BtnSaveCommandClick);
    Connect(BtnInsert, &QPushButton::clicked, this, &TForm1::BtnInsertClick);
    Connect(BtnDelete, &QPushButton::clicked, this, &TForm1::BtnDeleteClick);
    Connect(BtnUP, &QPushButton::clicked, this, &TForm1::BtnUPClick);
    Connect(BtnDN, &QPushButton::clicked, this, &TForm1::BtnDNClick);
    Connect(BtnClear, &QPushButton::clicked, this, &TForm1::BtnClearClick);
    Connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    Connect(BtnSendAllOnce, &QPushButton::clicked, this, &TForm1::BtnSendAllOnceClick);
    Connect(BtnSLoop, &QPushButton::clicked, this, &TForm1::BtnSLoopClick);
    Connect(Edit1, &QLineEdit::returnPressed, this, &TForm1::Edit1Enter);
    Connect(AddtoLoop1, &QAction::triggered, this, &TForm1::AddtoLoop1Click);
    // itemClicked carries clicks made with the mouse; selection moves made with keys reach the
    // click handlers through SelectionMoved.
    Connect(ListBox1, &QListWidget::itemClicked, this, &TForm1::ListBox1Click);
    Connect(ListBox2, &QListWidget::itemClicked, this, &TForm1::ListBox2Click);
    Connect(ListBox1, &QListWidget::itemDoubleClicked, this, &TForm1::ListBox1DblClick);
    Connect(ListBox1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(ListBox1->viewport()->mapToGlobal(at)); });
    // The model follows the selection the user makes in either list.
    for (QListWidget* list : {ListBox1, ListBox2}) {
        QObject::connect(list, &QListWidget::currentRowChanged, this,
                         [this, list](int row) { SelectionMoved(list, row); });
    }
    for (QCheckBox* box : {CheckBoxCAN, CheckBoxSE, CheckBoxDUNI}) {
        // Any check box change republishes all three options for the loop worker.
        QObject::connect(box, &QCheckBox::toggled, this, [this] { PublishLoopOptions(); });
    }
}

void TForm1::StartingState() {
    Edit_Wtime->setText(QStringLiteral("300"));
    CBBate->addItems({"1200", "2400", "4800", "9600", "14400", "19200", "38400", "56000", "57600", "115200",
                      "230400"});
    // Item 9 is 115200, the starting rate.
    CBBate->setCurrentIndex(9);
    QStringList ports;
    // COM1 to COM32 fill the box until a scan replaces them with the system's ports.
    for (int n = 1; n <= 32; ++n) {
        ports << QStringLiteral("COM%1").arg(n);
    }
    CBCom->SetItemsAndText(ports, QStringLiteral("COM1"));
    // SE and DUNI start checked and CAN clear, matching FrameOptions' defaults.
    CheckBoxSE->setChecked(true);
    CheckBoxDUNI->setChecked(true);
    RefreshList(serivo::ListId::Main);
    // Refreshing the loop list also publishes its entries to the shared state.
    RefreshList(serivo::ListId::Loop);
    PublishLoopOptions();
    ColourLists();
    UpdateControls();
    // When the device monitor starts, each readable event on its descriptor is drained and then
    // triggers a rescan.
    if (deviceMonitor_.Start()) {
        deviceNotifier_ = new QSocketNotifier(deviceMonitor_.Descriptor(), QSocketNotifier::Read, this);
        Connect(deviceNotifier_, &QSocketNotifier::activated, this, [this] {
            deviceMonitor_.DrainEvents();
            ScanPorts();
        });
    }
    platform::ui::CenterOnScreen(this);
}

void TForm1::FormShow() {
    platform::ui::SetDigitsOnly(Edit_Wtime);
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    platform::ui::Guarded(this, [this] { FormShow(); });
}

// With the port open, no loop and no upload, every control here is enabled and the caption reads
// Close Comm. While looping, the loop button stays enabled even if the port has gone, so the loop
// can still be stopped. While uploading, every control set here is disabled.
void TForm1::UpdateControls() {
    const bool open = state_.portOpen;
    const bool looping = state_.loopRunning;
    const bool idle = !uploading_;
    BtnOpenCom->setEnabled(!looping && idle);
    BtnUpdateInfo->setEnabled(open && !looping && idle);
    BtnSend->setEnabled(open && !looping && idle);
    BtnSLoop->setEnabled((open || looping) && idle);
    BtnSendAllOnce->setEnabled((open || sendAllOnceKept_) && idle);
    for (QPushButton* button : {BtnOpenCommand, BtnSaveCommand, BtnInsert, BtnDelete, BtnUP, BtnDN}) {
        button->setEnabled(!looping && idle);
    }
    BtnLoadInfo->setEnabled(idle);
    BtnClose->setEnabled(idle);
    ListBox1->setEnabled(idle);
    ListBox2->setEnabled(idle);
    BtnOpenCom->setText(open ? QStringLiteral("Close Comm") : QStringLiteral("Open Comm"));
    BtnSLoop->setText(looping ? QStringLiteral("Stop Loop") : QStringLiteral("Start Loop"));
}

void TForm1::ColourLists() {
    // With no active list both lists get the Base colour; otherwise the list that is not active
    // turns silver.
    const bool loopActive = lists_.activeList == serivo::ListId::Loop;
    const bool mainActive = lists_.activeList == serivo::ListId::Main;
    const QColor window = palette().color(QPalette::Base);
    SetListColour(ListBox1, mainActive || lists_.activeList == serivo::ListId::None ? window : kSilver);
    SetListColour(ListBox2, loopActive || lists_.activeList == serivo::ListId::None ? window : kSilver);
}

void TForm1::ColourListsForLoop() {
    // During a loop the main list is greyed and the loop list keeps the Base colour.
    SetListColour(ListBox1, kSilver);
    SetListColour(ListBox2, palette().color(QPalette::Base));
}

void TForm1::RefreshList(serivo::ListId id) {
    QListWidget* widget = id == serivo::ListId::Loop ? ListBox2 : ListBox1;
    const serivo::CommandList& list = lists_.Get(id);
    // Signals are blocked during the rebuild, so clear() and setCurrentRow never reach
    // SelectionMoved to change the model's selection or fire a click.
    const QSignalBlocker blocker(widget);
    widget->clear();
    for (const std::u16string& entry : list.entries) {
        widget->addItem(QString::fromStdU16String(entry));
    }
    // When the list has no valid selection, the widget is left with no current row.
    widget->setCurrentRow(list.HasSelection() ? list.selected : -1);
    if (id == serivo::ListId::Loop) {
        serivo::SetLoopEntries(state_, list.entries);
    }
}

void TForm1::PublishLoopOptions() {
    serivo::SetLoopOptions(state_, Options());
}

serivo::FrameOptions TForm1::Options() const {
    serivo::FrameOptions options;
    options.lengthFrame = CheckBoxCAN->isChecked();
    options.markedFrame = CheckBoxSE->isChecked();
    options.d0d7Unicode = CheckBoxDUNI->isChecked();
    return options;
}

void TForm1::AppendMemo(const std::string& text) {
    // Text arrives with CRLF line ends, which become LF so each line is one block, as
    // MemoLineCount counts them. A separate cursor at the end inserts the text, then the view
    // scrolls to the bottom.
    QString add = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    add.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QTextCursor cursor(Memo2->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(add);
    Memo2->verticalScrollBar()->setValue(Memo2->verticalScrollBar()->maximum());
}

void TForm1::SetMemoText(const QString& text) {
    Memo2->setPlainText(text);
}

void TForm1::Button2Click() {
    Memo2->clear();
}

void TForm1::PumpPause(int ms) {
    // A busy pause that keeps the window responsive: messages are processed about every
    // millisecond until ms has elapsed, so 500 gives roughly 500 rounds.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        platform::ui::ProcessMessages();
        QThread::msleep(1);
    }
}

void TForm1::BtnCloseClick() {
    // The pauses below process messages: a second Close meanwhile is the same one.
    if (closeRunning_ || uploading_) {
        return;
    }
    // closeRunning_ is cleared on both ways out, so a later Close can run again.
    closeRunning_ = true;
    StopWorkers();
    // An open port gets a 500 ms pause, with messages processed, before it is closed.
    if (state_.portOpen) {
        Timer1->stop();
        PumpPause(500);
        serivo::ClosePort(state_);
        UpdateControls();
    }
    // Unsaved lists stop the close once: the flags are cleared and a message names the lists. If
    // only the loop list changed, the message reads Repeat list had been changed,please save!, and
    // the next Close goes through.
    if (lists_.main.changed || lists_.loop.changed) {
        std::string message;
        message += lists_.main.changed ? "Command list " : "";
        message += lists_.loop.changed ? "Repeat list " : "";
        message += "had been changed,please save!";
        lists_.main.changed = false;
        lists_.loop.changed = false;
        closeRunning_ = false;
        platform::ui::ShowMessage(message);
        return;
    }
    // A final one-second pause, then closeAccepted_ lets closeEvent accept the close.
    PumpPause(1000);
    closeAccepted_ = true;
    closeRunning_ = false;
    close();
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (closeAccepted_) {
        event->accept();
        // The main window's end is the program's end, whatever other window is still up.
        QCoreApplication::quit();
        return;
    }
    // A close asked by the window manager goes through the Close button's steps.
    event->ignore();
    platform::ui::Guarded(this, [this] { BtnCloseClick(); });
}

void TForm1::ShowEditResult(const serivo::EditResult& result) {
    // Edit1 is replaced only when the result carries text. The list index error is shown as an
    // error box; any other non-empty message is shown as a plain message.
    if (result.edit1) {
        Edit1->setText(QString::fromStdU16String(*result.edit1));
    }
    if (result.message == serivo::kListIndexError) {
        platform::ui::ShowErrorBox(QString::fromUtf8(result.message.c_str()));
    } else if (!result.message.empty()) {
        platform::ui::ShowMessage(result.message);
    }
}
