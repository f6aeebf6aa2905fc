/*
 * Builds a window around two list models, the bin list and the command list; each holds the
 * entries and the selection, and a QListWidget only mirrors it. Button handlers change a model
 * first and then redraw its widget through ShowList, while widget selection changes flow back into
 * the models and key and mouse events reach the handlers through eventFilter. Make Bin packs the
 * bins, commands and head size into settings and hands MakeBin hooks that route its save dialogs
 * and messages back through this window.
 */
#include "korvix/flashimage/flash_window.h"

#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QVBoxLayout>

#include <chrono>
#include <thread>

#include "korvix/flashimage/command_list_file.h"
#include "platform/files/files.h"
#include "platform/process/process.h"
#include "platform/ui/ui.h"

using platform::ui::Q;
using platform::ui::U8;
namespace fi = korvix::flashimage;

namespace {

constexpr const char* kFailToOpenMessage = "Fail to Open the file";
constexpr const char* kTerminalProgram = "Serivo_V1.6.exe";
constexpr const char* kBinPattern = "*.bin";

// Every message of this window, including those MakeBin raises through its hook, goes through here
// to the platform message box.
void Say(std::string_view text) { platform::ui::ShowMessage(text); }

// The button starts without a parent and is reparented when the column's layout ends up on a
// widget, which then owns it; the minimum width keeps both button columns at least 150 pixels
// wide.
QPushButton* AddButton(QVBoxLayout* column, const char* caption, const char* name) {
    auto* button = new QPushButton(QString::fromLatin1(caption));
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumWidth(150);
    column->addWidget(button);
    return button;
}

// Single selection means the first selected item in SelectedRow is the only one, which matches the
// single Selected index the models keep.
QListWidget* NewList(const char* name) {
    auto* list = new QListWidget;
    list->setObjectName(QString::fromLatin1(name));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setUniformItemSizes(true);
    return list;
}

// A remembered folder as a dialog's start folder: an empty one means the current folder.
QString StartFolder(const std::string& folder) { return folder.empty() ? QDir::currentPath() : Q(folder); }

// Returns -1 when nothing is selected; a row that is only current, as focus can leave it, is not
// selected and also gives -1.
int SelectedRow(const QListWidget* list) {
    const QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->row(selected.first());
}

// Shows the model's entries and selection in the list box.
void ShowList(QListWidget* list, const fi::ListEntryEditing& model) {
    // Without the blocker, clear() would raise itemSelectionChanged, the handlers would pass -1 to
    // the model's Select and erase the selection this function then restores; it also keeps a
    // pending key move from copying an entry during a redraw.
    const QSignalBlocker blocker(list);
    list->clear();
    QStringList items;
    for (const std::string& entry : model.Entries()) {
        items << Q(entry);
    }
    list->addItems(items);
    // Here setCurrentRow both selects the row and makes it current, so the widget's selection
    // matches the model's Selected index.
    if (model.HasSelection()) {
        list->setCurrentRow(model.Selected());
    }
}

}  // namespace

// Qt::Window keeps it a top-level window even when it is given a parent.
TForm8::TForm8(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Dorvane Tool"));
    // The flags name only the title, the system menu and the close button, so the window shows no
    // minimize or maximize button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(QFont(QStringLiteral("Tahoma")));
    // Sleeps for real by default; the tests replace it with a no-op before Make Bin.
    sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };

    auto* layout = new QVBoxLayout(this);
    BuildBinGroup();
    BuildCommandGroup();
    // ListBox3 is a child of the window but sits in no layout, and it stays hidden.
    ListBox3 = NewList("ListBox3");
    ListBox3->setParent(this);
    ListBox3->hide();
    StatusBar1 = new QStatusBar;
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    // Stretch factors 2 and 3 split any extra height between the groups, so of 500 spare pixels
    // the bin group gets 200 and the command group gets 300.
    layout->addWidget(GroupBox1, 2);
    layout->addWidget(GroupBox3, 3);
    layout->addWidget(StatusBar1);
    // Handlers are connected only after both groups exist, since ConnectHandlers reads the widget
    // pointers the groups set.
    ConnectHandlers();
    // This is the size the window returns to when it leaves the maximized state.
    resize(1024, 700);
    setWindowState(Qt::WindowMaximized);
}

void TForm8::BuildBinGroup() {
    GroupBox1 = new QGroupBox(QStringLiteral("Bin Files"));
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    // Passing GroupBox1 installs the row as the group's layout, which takes ownership of the
    // widgets added to it.
    auto* row = new QHBoxLayout(GroupBox1);
    ListBox1 = NewList("ListBox1");
    row->addWidget(ListBox1, 1);
    auto* column = new QVBoxLayout;
    BtnAddAll = AddButton(column, "Input Bin Files", "BtnAddAll");
    BtnRemove = AddButton(column, "Delete", "BtnRemove");
    BtnUP = AddButton(column, "Move UP", "BtnUP");
    BtnDN = AddButton(column, "Move Down", "BtnDN");
    column->addSpacing(12);
    CheckBoxNFBIN = new QCheckBox(QStringLiteral("NandFlash Bin"));
    CheckBoxNFBIN->setObjectName(QStringLiteral("CheckBoxNFBIN"));
    column->addWidget(CheckBoxNFBIN);
    Button1 = AddButton(column, "Make Bin", "Button1");
    BtnSerivo = AddButton(column, "Serivo", "BtnSerivo");
    // The stretch pushes Close to the bottom of the column, apart from the other buttons.
    column->addStretch(1);
    BtnClose = AddButton(column, "Close", "BtnClose");
    row->addLayout(column);
}

void TForm8::BuildCommandGroup() {
    GroupBox3 = new QGroupBox(QStringLiteral("Command List"));
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    auto* row = new QHBoxLayout(GroupBox3);
    auto* left = new QVBoxLayout;
    Edit1 = new QLineEdit;
    Edit1->setObjectName(QStringLiteral("Edit1"));
    ListBox2 = NewList("ListBox2");
    left->addWidget(Edit1);
    left->addWidget(ListBox2, 1);
    row->addLayout(left, 1);
    auto* column = new QVBoxLayout;
    BtnInsert = AddButton(column, "Insert Command", "BtnInsert");
    BtnRemCmd = AddButton(column, "Delete Command", "BtnRemCmd");
    BtnUpCmd = AddButton(column, "Command UP", "BtnUpCmd");
    BtnDnCmd = AddButton(column, "Command Down", "BtnDnCmd");
    column->addSpacing(12);
    BtnInput = AddButton(column, "Input Command List", "BtnInput");
    BtnSave = AddButton(column, "Save Command List", "BtnSave");
    column->addStretch(1);
    row->addLayout(column);
}

void TForm8::ConnectHandlers() {
    using platform::ui::Connect;
    Connect(BtnAddAll, &QPushButton::clicked, this, &TForm8::BtnAddAllClick);
    Connect(BtnRemove, &QPushButton::clicked, this, &TForm8::BtnRemoveClick);
    Connect(BtnUP, &QPushButton::clicked, this, &TForm8::BtnUPClick);
    Connect(BtnDN, &QPushButton::clicked, this, &TForm8::BtnDNClick);
    Connect(BtnClose, &QPushButton::clicked, this, &TForm8::BtnCloseClick);
    Connect(Button1, &QPushButton::clicked, this, &TForm8::Button1Click);
    Connect(BtnSerivo, &QPushButton::clicked, this, &TForm8::BtnSerivoClick);
    Connect(BtnInsert, &QPushButton::clicked, this, &TForm8::BtnInsertClick);
    Connect(BtnRemCmd, &QPushButton::clicked, this, &TForm8::BtnRemCmdClick);
    Connect(BtnUpCmd, &QPushButton::clicked, this, &TForm8::BtnUpCmdClick);
    Connect(BtnDnCmd, &QPushButton::clicked, this, &TForm8::BtnDnCmdClick);
    Connect(BtnInput, &QPushButton::clicked, this, &TForm8::BtnInputClick);
    Connect(BtnSave, &QPushButton::clicked, this, &TForm8::BtnSaveClick);
    // The list boxes' selections are the models' selections (a current row that focus alone set
    // selects nothing).
    connect(ListBox1, &QListWidget::itemSelectionChanged, this, [this] { binList_.Select(SelectedRow(ListBox1)); });
    // A key press in the list sets keyMovingCommand_ before the list moves its selection, so this
    // handler sees the flag only for a selection moved by that key; selections made by code do not
    // copy the entry into the edit line.
    connect(ListBox2, &QListWidget::itemSelectionChanged, this, [this] {
        commands_.Select(SelectedRow(ListBox2));
        // A selection moved by the keyboard counts as a click, as the list's click event does.
        if (keyMovingCommand_ && commands_.HasSelection()) {
            // The flag is cleared before the click handler runs, so one key press copies at most
            // one entry.
            keyMovingCommand_ = false;
            platform::ui::Guarded(this, [this] { ListBox2Click(); });
        }
    });
    // Edit1 is watched for Enter and Tab, and the list itself for its key and focus events. The
    // list's viewport is watched for mouse releases, because an item view receives mouse events on
    // its viewport.
    Edit1->installEventFilter(this);
    ListBox2->installEventFilter(this);
    ListBox2->viewport()->installEventFilter(this);
}

// Only observes events: it always returns the base filter's result, so each event still reaches
// the watched widget. For a Down key in the command list, the press sets keyMovingCommand_, the
// list then moves from row 0 to row 1, and the itemSelectionChanged handler copies row 1 into
// Edit1.
bool TForm8::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Edit1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return and the keypad Enter both replace the selected command; Tab is handed on only for
        // its message and still reaches the line edit.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab) {
            platform::ui::Guarded(this, [&] { Edit1KeyDown(key); });
        }
    } else if (watched == ListBox2 &&
               (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease ||
                event->type() == QEvent::FocusOut)) {
        // True only between a key press and its release or a loss of focus, so a selection that
        // code changes later is not taken for a keyboard move.
        keyMovingCommand_ = event->type() == QEvent::KeyPress;
    } else if (watched == ListBox2->viewport() && event->type() == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The press has already moved the selection; a click anywhere in the list counts.
        platform::ui::Guarded(this, [&] { ListBox2Click(); });
    }
    return QWidget::eventFilter(watched, event);
}

// The names come in the order the list shows, which is the order Make Bin uses.
fi::BinSet TForm8::Bins() const { return fi::BinSet{binFolder_, binList_.Entries()}; }

void TForm8::ShowBins() { ShowList(ListBox1, binList_); }
void TForm8::ShowCommands() { ShowList(ListBox2, commands_); }

void TForm8::BtnAddAllClick() {
    // The pattern is preset as the file name so that an unchanged name after Execute shows that
    // nothing was chosen.
    OpenDialog1.fileName = QString::fromLatin1(kBinPattern);
    OpenDialog1.filter = QString::fromLatin1(kBinPattern);
    OpenDialog1.initialDir = StartFolder(binFolder_);
    (void)OpenDialog1.Execute(this);  // a cancelled dialog leaves the pattern in place
    const std::string chosen = U8(OpenDialog1.fileName);
    // Only the file-name part is searched for the pattern, so a bin chosen inside a folder named
    // like x*.bin still counts.
    if (chosen.empty() || platform::FileNamePart(chosen).find(kBinPattern) != std::string::npos) {
        return;
    }
    bool failed = false;
    try {
        bool listed = false;
        // listed reports whether the folder could be read; only then are the bin folder and the
        // list replaced, and otherwise both stay as they were.
        fi::BinSet bins = fi::ListBinFiles(chosen, &listed);
        if (listed) {
            binFolder_ = bins.folder;
            binList_.Assign(std::move(bins.names));
            ShowBins();
            // The command list dialog then starts in the new bin folder. Cancelling it is no
            // failure, while an unreadable file shows the same message as an unlisted folder.
            failed = !LoadCommandList(true);
        } else {
            failed = true;
        }
    } catch (const std::exception&) {
        failed = true;
    }
    if (failed) {
        Say(kFailToOpenMessage);
    }
}

// Returns true when the dialog is cancelled or its file is read, and false only when a chosen file
// cannot be read; on false the command list keeps its entries.
bool TForm8::LoadCommandList(bool fromBinFolder) {
    OpenDialog1.fileName = QString::fromLatin1(fi::kListFilePattern);
    OpenDialog1.filter = QString::fromLatin1(fi::kListFilePattern);
    // Called from Input Bin Files, the dialog starts in the bin folder; from Input Command List it
    // starts in the last folder a list was opened from, or in the current folder at first.
    OpenDialog1.initialDir = StartFolder(fromBinFolder ? binFolder_ : listOpenFolder_);
    (void)OpenDialog1.Execute(this);
    const std::string chosen = U8(OpenDialog1.fileName);
    if (!fi::IsListFileChosen(chosen)) {
        return true;  // nothing chosen: nothing changes
    }
    // Only the Input Command List path remembers the folder, so loading from the bin folder leaves
    // listOpenFolder_ unchanged.
    if (!fromBinFolder) {
        listOpenFolder_ = platform::FolderOfPath(chosen);
    }
    std::vector<std::string> entries;
    if (fi::LoadCommandListFile(chosen, entries) != fi::kListFileOk) {
        return false;
    }
    commands_.Assign(std::move(entries));
    ShowCommands();
    return true;
}

// Remove's own result is ignored; comparing the counts tells whether anything was deleted, and
// only then is the list redrawn. Deleting the first entry, or deleting with nothing selected,
// leaves the count and the display as they were.
void TForm8::BtnRemoveClick() {
    const int before = binList_.Count();
    (void)binList_.Remove();  // the bin list reselects nothing and leaves the edit line alone
    if (binList_.Count() != before) {
        ShowBins();
    }
}

// MoveUp returns whether the selected entry moved; at the top, or with nothing selected, the list
// is not redrawn.
void TForm8::BtnUPClick() {
    if (binList_.MoveUp()) {
        ShowBins();
    }
}

void TForm8::BtnDNClick() {
    if (binList_.MoveDown()) {
        ShowBins();
    }
}

void TForm8::BtnCloseClick() { close(); }

void TForm8::BtnSerivoClick() { (void)platform::StartDetached(kTerminalProgram); }

void TForm8::SaveDialog1CanClose() { dialogAccepted = 1; }

// dialogAccepted is reset before each dialog, so a confirmation left over from an earlier one
// cannot count; SaveDialog1CanClose sets it only when Execute reports a confirmed dialog.
bool TForm8::ExecuteSaveDialog() {
    dialogAccepted = 0;
    if (SaveDialog1.Execute(this)) {
        SaveDialog1CanClose();
    }
    return dialogAccepted != 0;
}

// Gives MakeBin its save dialog. The proposed name and start folder are always set, but the filter
// only when the request carries one, so otherwise the filter last set stays. A cancelled dialog
// gives MakeBin nullopt instead of a name.
std::optional<std::string> TForm8::AnswerMakeBinDialog(const fi::SaveDialogRequest& request) {
    SaveDialog1.fileName = Q(request.proposedName);
    SaveDialog1.initialDir = StartFolder(request.startFolder);
    if (request.filter) {
        SaveDialog1.filter = Q(*request.filter);
    }
    if (!ExecuteSaveDialog()) {
        return std::nullopt;
    }
    return U8(SaveDialog1.fileName);
}

void TForm8::Button1Click() {
    fi::MakeBinSettings settings;
    // The checkbox picks between the two head sizes MakeBin knows.
    settings.headSize = CheckBoxNFBIN->isChecked() ? fi::kHeadSizeNand : fi::kHeadSizeNor;
    settings.bins = Bins();
    settings.commandLines = commands_.Entries();
    settings.clock = fi::LocalBuildClock();
    fi::MakeBinHooks hooks;
    // The hooks let MakeBin ask for file names and report through this window; makeBin_ is passed
    // in so that MakeBin can record the run there.
    hooks.askSaveName = [this](const fi::SaveDialogRequest& request) { return AnswerMakeBinDialog(request); };
    hooks.showMessage = [](const std::string& text) { Say(text); };
    hooks.sleep = sleep;
    (void)fi::MakeBin(settings, makeBin_, hooks);  // every outcome has been shown
}

// Tab only shows its message and changes nothing. Enter writes the edit line over the selected
// command, and the list is redrawn only when the model reports a replacement, so with nothing
// selected Enter does nothing.
void TForm8::Edit1KeyDown(int key) {
    if (key == Qt::Key_Tab) {
        Say(fi::kTabKeyMessage);
        return;
    }
    if (commands_.ReplaceSelected(U8(Edit1->text()))) {
        ShowCommands();
    }
}

// With no selected entry, a message is shown and the edit line keeps its text.
void TForm8::ListBox2Click() {
    const std::optional<std::string> text = commands_.SelectedText();
    if (!text) {
        Say(fi::kNoEntryClickedMessage);
        return;
    }
    Edit1->setText(Q(*text));
}

// The model decides where the edit line goes: the tests show that inserting with row 27 selected
// puts the new line at 27 and moves the selection to 28, which is still the entry that was
// selected.
void TForm8::BtnInsertClick() {
    if (commands_.Insert(U8(Edit1->text()))) {
        ShowCommands();
    }
}

// Remove returns the text for the edit line, such as the entry now at the removed row. The list is
// redrawn every time, since the result does not tell whether anything changed.
void TForm8::BtnRemCmdClick() {
    const std::optional<std::string> shown = commands_.Remove();
    if (shown) {
        Edit1->setText(Q(*shown));
    }
    ShowCommands();
}

void TForm8::BtnUpCmdClick() {
    if (commands_.MoveUp()) {
        ShowCommands();
    }
}

void TForm8::BtnDnCmdClick() {
    if (commands_.MoveDown()) {
        ShowCommands();
    }
}

void TForm8::BtnInputClick() {
    // The edit line is cleared first, even when the dialog is then cancelled.
    Edit1->clear();
    if (!LoadCommandList(false)) {
        Say(fi::kOpenFailMessage);
    }
}

void TForm8::BtnSaveClick() {
    // The preset pattern name lets CheckSaveName treat an unchanged name as nothing to save.
    SaveDialog1.fileName = QString::fromLatin1(fi::kListFilePattern);
    SaveDialog1.filter = QString::fromLatin1(fi::kListFilePattern);
    SaveDialog1.initialDir = StartFolder(listSaveFolder_);
    if (!ExecuteSaveDialog()) {
        return;
    }
    std::string name;
    // CheckSaveName turns the dialog's answer into the file to write: the tests show kNothing for
    // the unchanged pattern, kErrorName for an empty name, and otherwise same.ini in name for an
    // answer of same.
    switch (fi::CheckSaveName(U8(SaveDialog1.fileName), name)) {
        case fi::SaveNameCheck::kErrorName:
            Say(fi::kErrorFileNameMessage);
            return;
        case fi::SaveNameCheck::kNothing:
            return;
        case fi::SaveNameCheck::kSave:
            break;
    }
    // The save folder is remembered once the name passes the check, even if the write then fails.
    listSaveFolder_ = platform::FolderOfPath(name);
    if (fi::SaveCommandListFile(name, commands_.Entries()) != fi::kListFileOk) {
        Say(fi::kCreateFileErrorMessage);
    }
}
