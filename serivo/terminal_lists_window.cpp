// The main window's list handlers: activation, editing, "Add to Loop", clearing, list files.
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>

#include "platform/text/text.h"
#include "platform/ui/ui.h"
#include "serivo/clear_window.h"
#include "serivo/list_files.h"
#include "serivo/terminal_window.h"

using serivo::ListId;

namespace {

// Reads the edit's text as UTF-16 for the list model.
std::u16string EditText(const QLineEdit* edit) {
    return edit->text().toStdU16String();
}

}  // namespace

// Filters mouse events on both list viewports, key presses on both lists, and Tab on Edit1; every
// other event goes to the base filter.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    const bool onList1 = watched == ListBox1->viewport();
    if ((onList1 || watched == ListBox2->viewport()) &&
        (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
         type == QEvent::MouseButtonRelease)) {
        // Press and double click, but not release, call the list's MouseDown handler before the
        // list widget itself sees the event.
        if (type != QEvent::MouseButtonRelease) {
            platform::ui::Guarded(this, [this, onList1] { onList1 ? ListBox1MouseDown() : ListBox2MouseDown(); });
        }
        // Only the left button selects and clicks; any other button, also the right one that opens
        // the popup menu, leaves the selection where the user put it.
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) {
            return true;
        }
    }
    if ((watched == ListBox1 || watched == ListBox2) && type == QEvent::KeyPress) {
        // The list handles the key here and now, so only a selection moved by the key itself acts
        // as a click; one set meanwhile by the program (while the key is still held) does not.
        // A key the list does not take still goes on to its parent.
        keyMovingList_ = watched;
        // Delivering the event straight to the list makes its selection change, and so
        // SelectionMoved, happen while keyMovingList_ is set. Returning true keeps the event from
        // being delivered a second time.
        static_cast<QObject*>(watched)->event(event);
        keyMovingList_ = nullptr;
        return true;
    }
    // Tab is consumed here, so focus does not leave Edit1 and a message box is shown instead.
    if (watched == Edit1 && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab) {
        platform::ui::Guarded(this, [this] { Edit1Tab(); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::ListBox1Click() {
    // Click yields an entry only when the click picked one, and that entry is copied to Edit1.
    // Both lists are recoloured because the active list may have changed.
    if (auto entry = lists_.Click(ListId::Main)) {
        Edit1->setText(QString::fromStdU16String(*entry));
    }
    ColourLists();
}

void TForm1::ListBox2Click() {
    if (auto entry = lists_.Click(ListId::Loop)) {
        Edit1->setText(QString::fromStdU16String(*entry));
    }
    ColourLists();
}

// Every row change, from the user or the program, updates the model's selection. Only a change
// during that list's own key press counts as a click, and clearing keyMovingList_ means one key
// press gives at most one click.
void TForm1::SelectionMoved(QListWidget* list, int row) {
    lists_.Get(list == ListBox1 ? ListId::Main : ListId::Loop).selected = row;
    if (keyMovingList_ != list) {
        return;
    }
    keyMovingList_ = nullptr;
    platform::ui::Guarded(this, [this, list] { list == ListBox1 ? ListBox1Click() : ListBox2Click(); });
}

void TForm1::ListBox1MouseDown() {
    lists_.MouseDown(ListId::Main);
}

void TForm1::ListBox2MouseDown() {
    lists_.MouseDown(ListId::Loop);
}

// Each edit handler follows the same order: change the model, rebuild the active list's widget if
// there is one, then show the result's Edit1 text and message.
void TForm1::BtnInsertClick() {
    const serivo::EditResult result = lists_.Insert(EditText(Edit1));
    if (lists_.activeList != ListId::None) {
        RefreshList(lists_.activeList);
    }
    ShowEditResult(result);
}

void TForm1::BtnDeleteClick() {
    const serivo::EditResult result = lists_.Delete();
    if (lists_.activeList != ListId::None) {
        RefreshList(lists_.activeList);
    }
    ShowEditResult(result);
}

void TForm1::BtnUPClick() {
    const serivo::EditResult result = lists_.MoveUp();
    if (lists_.activeList != ListId::None) {
        RefreshList(lists_.activeList);
    }
    ShowEditResult(result);
}

void TForm1::BtnDNClick() {
    const serivo::EditResult result = lists_.MoveDown();
    if (lists_.activeList != ListId::None) {
        RefreshList(lists_.activeList);
    }
    ShowEditResult(result);
}

void TForm1::Edit1Enter() {
    const serivo::EditResult result = lists_.Enter(EditText(Edit1));
    if (lists_.activeList != ListId::None) {
        RefreshList(lists_.activeList);
    }
    ShowEditResult(result);
}

void TForm1::Edit1Tab() {
    platform::ui::ShowMessage(std::string_view("VK_TAB"));
}

void TForm1::AddtoLoop1Click() {
    // The entry goes to the loop list whichever list is active, so the loop widget is rebuilt;
    // RefreshList also copies the entries to the loop worker's state.
    const serivo::EditResult result = lists_.AddToLoop();
    RefreshList(ListId::Loop);
    ShowEditResult(result);
}

void TForm1::BtnClearClick() {
    // Only shows and raises the clearing window; no list is changed here.
    Form3->show();
    Form3->raise();
}

void TForm1::ClearActiveList() {
    const serivo::EditResult result = lists_.ClearActive();
    if (lists_.activeList != ListId::None) {
        RefreshList(lists_.activeList);
    }
    ShowEditResult(result);
}

void TForm1::BtnOpenCommandClick() {
    // The dialog starts on a *.txt pattern. The active-list check comes before the dialog, and its
    // message carries the numeric value of ListId::None.
    OpenDialog1.fileName = QStringLiteral("*.txt");
    OpenDialog1.filter = QStringLiteral("*.txt");
    if (lists_.activeList == ListId::None) {
        platform::ui::ShowMessage("Please select a list box for input files! " +
                                  std::to_string(static_cast<int>(lists_.activeList)));
        return;
    }
    // Cancelling the dialog, or leaving the name empty, changes nothing.
    if (!OpenDialog1.Execute(this) || OpenDialog1.fileName.isEmpty()) {
        return;
    }
    serivo::ListFileRead read = serivo::ReadListFile(platform::ui::U8(OpenDialog1.fileName), platform::AnsiCodePage());
    // Nothing and Failed leave the list alone. Refused puts the file-kind report in the memo
    // before the message. Only Loaded reaches the list.
    switch (read.outcome) {
        case serivo::ListFileRead::Outcome::Nothing: return;
        case serivo::ListFileRead::Outcome::Failed: platform::ui::ShowMessage(read.message); return;
        case serivo::ListFileRead::Outcome::Refused:
            SetMemoText(QString::fromUtf8(serivo::ListFileKindReport(read.kind)));
            platform::ui::ShowMessage(read.message);
            return;
        case serivo::ListFileRead::Outcome::Loaded: break;
    }
    // The UTF-16 readers empty the memo again before they read.
    const bool utf16 = read.kind == serivo::ListFileKind::Utf16Le || read.kind == serivo::ListFileKind::Utf16Be;
    SetMemoText(utf16 ? QString() : QString::fromUtf8(serivo::ListFileKindReport(read.kind)));
    // The read entries replace the active list's entries, and that list's widget is rebuilt.
    lists_.LoadActive(std::move(read.list.entries), read.list.selectFirst);
    RefreshList(lists_.activeList);
}

void TForm1::SaveOneList(ListId id) {
    serivo::CommandList& list = lists_.Get(id);
    // The list is turned into one text before the dialog; the message box names which list the
    // following save dialog is for.
    const std::u16string text = serivo::BuildListText(list.entries);
    platform::ui::ShowMessage(std::string_view(id == ListId::Main ? "You will save main list." : "You will save loop list."));
    const int result = SaveListFile(text);
    // Only a list that is on disk, or that the user chose not to save, stops counting as changed;
    // a failed save leaves the flag as it was.
    if (result == serivo::kSaved || result == serivo::kSaveCancelled) {
        list.changed = false;
    }
}

void TForm1::BtnSaveCommandClick() {
    // Changed lists are saved first, main then loop, each with its own dialog. The active list is
    // saved only when neither list is changed.
    const bool mainChanged = lists_.main.changed;
    const bool loopChanged = lists_.loop.changed;
    if (mainChanged || loopChanged) {
        if (mainChanged) {
            SaveOneList(ListId::Main);
        }
        if (loopChanged) {
            SaveOneList(ListId::Loop);
        }
        return;
    }
    if (lists_.activeList == ListId::None) {
        platform::ui::ShowMessage(std::string_view("No select list to save"));
        return;
    }
    SaveOneList(lists_.activeList);
}

// Returns kSaveCancelled when the dialog is dismissed, otherwise WriteListFile's result; any
// message WriteListFile filled in is shown first.
int TForm1::SaveListFile(const std::u16string& text) {
    SaveDialog1.fileName = QStringLiteral("*.txt");
    SaveDialog1.filter = QStringLiteral("*.txt");
    if (!SaveDialog1.Execute(this)) {
        return serivo::kSaveCancelled;
    }
    std::string message;
    const int result = serivo::WriteListFile(platform::ui::U8(SaveDialog1.fileName), text, message);
    if (!message.empty()) {
        platform::ui::ShowMessage(message);
    }
    return result;
}
