/*
 * Connects the batch host's calls to Qt widgets: list rows hold each entry's text and its raw
 * bytes, the preview label shows a bitmap, the memo and progress bar take lines and positions, and
 * a one-shot timer drives the ticks. Calls that fill or select rows raise the window's by-code
 * flag through a guard, so the list's row-change handling does not take them for user clicks.
 */
#include "korvix/picture/batch_widgets.h"
#include "platform/ui/progress.h"
#include "platform/ui/ui.h"

#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>

#include <utility>

namespace korvix::picture {

namespace {

// Role under which each row keeps its entry's original bytes beside the converted text.
constexpr int kEntryRole = Qt::UserRole;

// Raises the window's by-code flag for the life of the guard.
class ByCode {
public:
    explicit ByCode(const BatchWidgets& w) : flag_(w.selectingByCode) {
        if (flag_ != nullptr) {
            // Keeps the previous value so nested guards restore it correctly; a window without a
            // flag skips the guard.
            was_ = std::exchange(*flag_, true);
        }
    }
    ~ByCode() {
        if (flag_ != nullptr) {
            *flag_ = was_;
        }
    }
    ByCode(const ByCode&) = delete;
    ByCode& operator=(const ByCode&) = delete;

private:
    bool* flag_;
    bool was_ = false;
};

}  // namespace

void SetListEntries(const BatchWidgets& w, const std::vector<std::string>& entries) {
    ByCode byCode(w);
    w.list->clear();
    for (const std::string& entry : entries) {
        auto* item = new QListWidgetItem(platform::ui::Q(entry), w.list);
        // ListEntry reads these bytes back, so a name that fails to convert as text still returns
        // its original bytes.
        item->setData(kEntryRole, QByteArray::fromStdString(entry));
    }
}

int ListCount(const BatchWidgets& w) { return w.list->count(); }

int ListSelection(const BatchWidgets& w) { return w.list->currentRow(); }

std::string ListEntry(const BatchWidgets& w, int index) {
    const QListWidgetItem* item = w.list->item(index);
    // A row out of range yields an empty string.
    return item ? item->data(kEntryRole).toByteArray().toStdString() : std::string();
}

void SelectListEntry(const BatchWidgets& w, int index) {
    ByCode byCode(w);
    // An index past the end clears the current row instead of selecting one.
    w.list->setCurrentRow(index < w.list->count() ? index : -1);
}

void ExchangeListEntries(const BatchWidgets& w, int first, int second) {
    QListWidgetItem* a = w.list->item(first);
    QListWidgetItem* b = w.list->item(second);
    const QString text = a->text();
    const QVariant entry = a->data(kEntryRole);
    a->setText(b->text());
    a->setData(kEntryRole, b->data(kEntryRole));
    b->setText(text);
    b->setData(kEntryRole, entry);
}

void ShowPreviewBitmap(const BatchWidgets& w, const Bitmap& bitmap) {
    w.preview->setPixmap(QPixmap::fromImage(ToImage(bitmap)));
    // Resizes the label to the new picture.
    w.preview->adjustSize();
}

void ClearMemoText(const BatchWidgets& w) { w.memo->clear(); }

void AddMemoText(const BatchWidgets& w, const std::string& line) {
    w.memo->appendPlainText(platform::ui::Q(line));
}

void SetProgressValue(const BatchWidgets& w, int position) {
    platform::ui::SetProgressPosition(w.progress, position);
}

void StartOneShot(const BatchWidgets& w, int milliseconds) { w.timer->start(milliseconds); }

void StopOneShot(const BatchWidgets& w) { w.timer->stop(); }

void ShowMessageText(const std::string& text) { platform::ui::ShowMessage(platform::ui::Q(text)); }

void ShowErrorText(const std::string& text) { platform::ui::ShowErrorBox(platform::ui::Q(text)); }

std::optional<std::string> AskSaveFile(const BatchWidgets& w, const std::string& proposedName,
                                       const std::string& filter) {
    w.saveDialog->fileName = platform::ui::Q(proposedName);
    w.saveDialog->filter = platform::ui::Q(filter);
    *w.dialogAccepted = 0;
    if (w.saveDialog->Execute(w.dialogParent) && w.canClose) {
        w.canClose();
    }
    if (*w.dialogAccepted == 0) {
        return std::nullopt;
    }
    return platform::ui::U8(w.saveDialog->fileName);
}

}  // namespace korvix::picture
