// The main window without a window, for the picture batch benchmark and its driver: the list, the
// memo and the timer are plain members, and every tick runs at once.
#pragma once

#include "korvix/picture/batch.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace bench {

using namespace korvix::picture;

class HeadlessHost : public ConverterHost {
public:
    std::vector<std::string> entries;
    int selected = -1;
    std::string memo;
    std::string output;
    bool timerArmed = false;
    bool failed = false;

    PictureSettings Settings() override { return {}; }
    void SetEntries(const std::vector<std::string>& e) override { entries = e; }
    int EntryCount() override { return int(entries.size()); }
    std::string Entry(int index) override { return entries.at(size_t(index)); }
    int SelectedEntry() override { return selected; }
    void SelectEntry(int index) override { selected = index; }
    void ExchangeEntries(int, int) override {}
    void ShowPreview(const Bitmap&) override {}
    void ClearMemo() override { memo.clear(); }
    void AddMemoLine(const std::string& line) override {
        failed = failed || line.rfind(kFailToConvert, 0) == 0;
        memo += line + "\n";
    }
    std::string MemoText() override { return memo; }
    void SetProgress(int) override {}
    void ProcessMessages() override {}
    void ShowMessage(const std::string&) override {}
    void ShowErrorBox(const std::string&) override { failed = true; }
    std::optional<std::string> AskOutputFile(const std::string&, const std::string&) override { return output; }
    void StartTimer(int) override { timerArmed = true; }
    void StopTimer() override { timerArmed = false; }
};

// "All Convert" of the list that choosing `firstPicture` makes, into `output`. True when every
// picture was converted.
inline bool RunAllConvert(PictureConverter& converter, HeadlessHost& host) {
    converter.AllConvert();
    while (host.timerArmed) {
        converter.Tick();
    }
    return !host.failed && std::count(host.memo.begin(), host.memo.end(), '\n') == host.EntryCount();
}

}  // namespace bench
