// The editing rules that the builder's command list, its bin list and the main window's picture
// list share: move by exchanging neighbours, insert before the selection, delete, and Enter to
// replace. Each list has its own set of these operations (ListMembers); every operation checks
// the entry count and the selection itself and does nothing outside its conditions.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace korvix::flashimage {

// Which editing operations a list offers.
struct ListMembers {
    bool move = true;                  // up and down
    bool insert = false;               // the edit line's text before the selected entry
    bool remove = false;               // delete the selected entry
    bool reselectAfterRemove = false;  // select the entry now at the deleted index, show it in the edit line
    bool enterReplaces = false;        // Enter in the edit line replaces the selected entry
};

// The command list: every operation.
inline constexpr ListMembers kCommandListMembers{true, true, true, true, true};
// The bin list: moves, and deletes without reselecting or touching the edit line.
inline constexpr ListMembers kBinListMembers{true, false, true, false, false};
// The picture list: moves only.
inline constexpr ListMembers kPictureListMembers{true, false, false, false, false};

// The message a Tab key in the edit line shows.
inline constexpr const char* kTabKeyMessage = "VK_TAB";
// The message a click into a list without a selection shows.
inline constexpr const char* kNoEntryClickedMessage = "Fail to Open the file";

// A list's entries (UTF-8 text) and its selected index (-1 for none).
class ListEntryEditing {
  public:
    explicit ListEntryEditing(ListMembers members = kCommandListMembers) : members_(members) {}

    const ListMembers& Members() const { return members_; }
    const std::vector<std::string>& Entries() const { return entries_; }
    int Count() const { return static_cast<int>(entries_.size()); }
    int Selected() const { return selected_; }
    bool HasSelection() const { return selected_ >= 0 && selected_ < Count(); }

    // Replaces every entry (a load); nothing is selected afterwards.
    void Assign(std::vector<std::string> entries);
    // Selects an entry; an index outside the list selects none.
    void Select(int index);
    // The selected entry's text (a click copies it into the edit line); none without a selection.
    std::optional<std::string> SelectedText() const;

    // With at least two entries: exchanges the selected entry with the one above (not the first)
    // or below (not the last); the selection moves with it. True when something moved.
    bool MoveUp();
    bool MoveDown();
    // With at least two entries and an entry other than the first selected: `text` becomes a new
    // entry right before it, and the selection stays on the entry that was selected.
    bool Insert(const std::string& text);
    // With at least two entries: removes the selected entry unless it is the first. With
    // reselection, the same index is selected again and the entry now there is returned for the
    // edit line (the first entry is returned without being removed); when no entry is at that
    // index, nothing is selected and nothing is returned. Without reselection nothing stays selected.
    std::optional<std::string> Remove();
    // Enter: with at least two entries and one selected, its text becomes `text` taken through
    // the ANSI code page (characters it cannot hold become "?"); the entry stays selected.
    bool ReplaceSelected(const std::string& text);

  private:
    ListMembers members_;
    std::vector<std::string> entries_;
    int selected_ = -1;
};

}  // namespace korvix::flashimage
