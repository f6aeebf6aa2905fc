// The GIF window as the converter sees it, recording what it is told; GIFs written to a temporary
// folder. Shared by the converter and flash image tests.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "korvix/gif/gif_converter.h"
#include "korvix/gif/gif_fixtures.h"
#include "korvix/picture/picture_fixtures.h"

namespace korvix::gif::testing {

class FakeHost : public GifHost {
public:
    GifSettings settings;
    std::vector<std::string> entries;
    int selected = -1;
    std::vector<std::string> memo;
    std::vector<std::string> messages;
    std::vector<std::string> errorBoxes;
    std::vector<int> timerStarts;
    bool timerActive = false;
    int dialogs = 0;
    std::optional<std::string> outputAnswer;
    int progress = -1;
    std::vector<picture::Bitmap> previews;
    std::function<void()> onPump;  // runs inside the message pump of a frame

    GifSettings Settings() override { return settings; }
    void SetEntries(const std::vector<std::string>& e) override {
        entries = e;
        selected = -1;
    }
    int EntryCount() override { return int(entries.size()); }
    std::string Entry(int index) override { return entries.at(size_t(index)); }
    int SelectedEntry() override { return selected; }
    void SelectEntry(int index) override { selected = index < EntryCount() ? index : -1; }
    void ShowPreview(const picture::Bitmap& bitmap) override { previews.push_back(bitmap); }
    void ClearMemo() override { memo.clear(); }
    void AddMemoLine(const std::string& line) override { memo.push_back(line); }
    void SetProgress(int position) override { progress = position; }
    void ProcessMessages() override {
        if (onPump) {
            onPump();
        }
    }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void ShowErrorBox(const std::string& text) override { errorBoxes.push_back(text); }
    std::optional<std::string> AskOutputFile(const std::string& proposed, const std::string& filter) override {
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

    std::string proposedName;
    std::string proposedFilter;
};

// Runs ticks while the run timer is armed.
inline void RunTicks(GifConverter& converter, FakeHost& host) {
    for (int guard = 0; host.timerActive && guard < 1000; ++guard) {
        converter.Tick();
    }
}

inline std::string ReadText(const std::string& path) {
    const std::vector<uint8_t> bytes = picture::testing::ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace korvix::gif::testing
