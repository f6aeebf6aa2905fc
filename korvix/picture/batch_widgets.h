// The window side of a timer-driven converter: a BatchHost over a list box, a preview label, a
// memo, a progress bar, a save dialog and a one-shot timer, shared by the main window and the GIF
// window. Each window adds what only it has (its settings) in a class derived from the host.
#pragma once

#include "korvix/picture/batch_host.h"
#include "korvix/picture/bitmap_image.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/progress.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QTimer;
class QWidget;

namespace korvix::picture {

// How a batch window's list turns row changes and clicks into "show this entry": a user's change
// of the row (mouse or keyboard) shows it, a click on the row that is already current shows it again
// (after a change of the rotation, say), and rows the batch itself fills or selects do not count.
struct ListClicks {
    bool selectingByCode = false;
    bool rowChangedSincePress = false;

    // The list's current row changed: true when the entry is to be shown.
    bool RowChanged() {
        if (selectingByCode) {
            return false;
        }
        rowChangedSincePress = true;
        return true;
    }
    // The list was clicked: true when the click left the row as it was, so the entry is shown again.
    bool Clicked() const { return !rowChangedSincePress; }
    // A mouse press on the list starts a new click.
    void Pressed() { rowChangedSincePress = false; }
};

// The controls a batch works on, filled in once the window has built them.
struct BatchWidgets {
    QListWidget* list = nullptr;
    QLabel* preview = nullptr;  // sizes itself to its picture
    QPlainTextEdit* memo = nullptr;
    QProgressBar* progress = nullptr;
    QTimer* timer = nullptr;
    platform::ui::FileDialog* saveDialog = nullptr;
    QWidget* dialogParent = nullptr;
    // The save dialog's OnCanClose handler (it sets *dialogAccepted).
    std::function<void()> canClose;
    int* dialogAccepted = nullptr;
    // Raised while the batch itself fills or selects list rows, so they do not count as clicks.
    bool* selectingByCode = nullptr;
};

// The list keeps each entry's own bytes beside its shown text, so a name that is no valid UTF-8
// still opens.
void SetListEntries(const BatchWidgets& w, const std::vector<std::string>& entries);
std::string ListEntry(const BatchWidgets& w, int index);
void SelectListEntry(const BatchWidgets& w, int index);
void ExchangeListEntries(const BatchWidgets& w, int first, int second);
void ShowPreviewBitmap(const BatchWidgets& w, const Bitmap& bitmap);
void AddMemoText(const BatchWidgets& w, const std::string& line);
std::optional<std::string> AskSaveFile(const BatchWidgets& w, const std::string& proposedName,
                                       const std::string& filter);
int ListCount(const BatchWidgets& w);
int ListSelection(const BatchWidgets& w);
void ClearMemoText(const BatchWidgets& w);
void SetProgressValue(const BatchWidgets& w, int position);
void StartOneShot(const BatchWidgets& w, int milliseconds);
void StopOneShot(const BatchWidgets& w);
void ShowMessageText(const std::string& text);
void ShowErrorText(const std::string& text);

// The BatchHost part of a window's host; `Base` is BatchHost or an interface derived from it.
template <class Base>
class WidgetBatchHost : public Base {
public:
    BatchWidgets widgets;
    // The pump after each converted row or frame.
    platform::ui::MessagePump pump;

    void SetEntries(const std::vector<std::string>& entries) override { SetListEntries(widgets, entries); }
    int EntryCount() override { return ListCount(widgets); }
    std::string Entry(int index) override { return ListEntry(widgets, index); }
    int SelectedEntry() override { return ListSelection(widgets); }
    void SelectEntry(int index) override { SelectListEntry(widgets, index); }
    void ShowPreview(const Bitmap& bitmap) override { ShowPreviewBitmap(widgets, bitmap); }
    void ClearMemo() override { ClearMemoText(widgets); }
    void AddMemoLine(const std::string& line) override { AddMemoText(widgets, line); }
    void SetProgress(int position) override { SetProgressValue(widgets, position); }
    void ProcessMessages() override { pump.Run(); }
    void ShowMessage(const std::string& text) override { ShowMessageText(text); }
    void ShowErrorBox(const std::string& text) override { ShowErrorText(text); }
    std::optional<std::string> AskOutputFile(const std::string& proposedName,
                                             const std::string& filter) override {
        return AskSaveFile(widgets, proposedName, filter);
    }
    void StartTimer(int milliseconds) override { StartOneShot(widgets, milliseconds); }
    void StopTimer() override { StopOneShot(widgets); }
};

}  // namespace korvix::picture
