// What a window provides to a timer-driven converter (the picture and GIF batches): its list, preview,
// memo, progress bar, message boxes, save dialog and one-shot timer, so a batch runs and is tested
// without a window.
#pragma once

#include "korvix/picture/bitmap.h"

#include <optional>
#include <string>
#include <vector>

namespace korvix::picture {

// Selections made through SelectEntry are the converter's own and must not come back as list clicks.
class BatchHost {
public:
    virtual ~BatchHost() = default;

    // The list of items to convert.
    virtual void SetEntries(const std::vector<std::string>& entries) = 0;
    virtual int EntryCount() = 0;
    virtual std::string Entry(int index) = 0;
    virtual int SelectedEntry() = 0;  // -1 when none
    virtual void SelectEntry(int index) = 0;

    virtual void ShowPreview(const Bitmap& picture) = 0;

    // The memo of address entries.
    virtual void ClearMemo() = 0;
    virtual void AddMemoLine(const std::string& line) = 0;

    virtual void SetProgress(int position) = 0;
    // Lets pending window messages run (once per converted row).
    virtual void ProcessMessages() = 0;
    virtual void ShowMessage(const std::string& text) = 0;
    // The application's standard error box (a handler ended by an error).
    virtual void ShowErrorBox(const std::string& text) = 0;

    // The save dialog with the proposed name and filter; nullopt when it was cancelled.
    virtual std::optional<std::string> AskOutputFile(const std::string& proposedName,
                                                     const std::string& filter) = 0;

    // The one-shot batch timer.
    virtual void StartTimer(int milliseconds) = 0;
    virtual void StopTimer() = 0;
};

}  // namespace korvix::picture
