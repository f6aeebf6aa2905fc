// For tests: the BatchHost part of a window as a converter sees it, recording what it is told.
// `Base` is BatchHost or an interface derived from it; the test adds that interface's own calls.
#pragma once

#include "korvix/picture/batch_host.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvix::picture::testing {

// Each override only records into a public field that a test reads afterwards or sets beforehand;
// only ProcessMessages runs test code, through onPump.
template <class Base>
class FakeBatchHost : public Base {
public:
    std::vector<std::string> entries;
    // -1 means no entry selected; SetEntries resets it, and SelectEntry stores -1 for any index at
    // or past the entry count.
    int selected = -1;
    std::vector<std::string> memo;
    std::vector<std::string> messages;
    std::vector<std::string> errorBoxes;
    std::vector<int> timerStarts;
    // Set by StartTimer and cleared by StopTimer, while timerStarts keeps every requested interval
    // in call order.
    bool timerActive = false;
    int dialogs = 0;
    // Every AskOutputFile call returns this as it stands; left empty, each call returns no file.
    std::optional<std::string> outputAnswer;
    std::string proposedName;
    std::string proposedFilter;
    // Stays -1 until SetProgress is first called.
    int progress = -1;
    int shownPreviews = 0;
    Bitmap lastPreview;
    std::function<void()> onPump;  // runs inside the per-row message pump

    void SetEntries(const std::vector<std::string>& e) override {
        entries = e;
        selected = -1;
    }
    int EntryCount() override { return int(entries.size()); }
    // at() throws std::out_of_range for a bad index instead of reading past the list.
    std::string Entry(int index) override { return entries.at(size_t(index)); }
    int SelectedEntry() override { return selected; }
    void SelectEntry(int index) override { selected = index < EntryCount() ? index : -1; }
    void ShowPreview(const Bitmap& bitmap) override {
        ++shownPreviews;
        // Only the latest bitmap is kept; shownPreviews counts every call.
        lastPreview = bitmap;
    }
    void ClearMemo() override { memo.clear(); }
    void AddMemoLine(const std::string& line) override { memo.push_back(line); }
    void SetProgress(int position) override { progress = position; }
    // Without onPump the pump does nothing; with it, a test can change state in the middle of a
    // run.
    void ProcessMessages() override {
        if (onPump) {
            onPump();
        }
    }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void ShowErrorBox(const std::string& text) override { errorBoxes.push_back(text); }
    std::optional<std::string> AskOutputFile(const std::string& proposed,
                                             const std::string& filter) override {
        proposedName = proposed;
        proposedFilter = filter;
        ++dialogs;
        return outputAnswer;
    }
    void StartTimer(int ms) override {
        timerStarts.push_back(ms);
        timerActive = true;
    }
    void StopTimer() override { timerActive = false; }
};

}  // namespace korvix::picture::testing
