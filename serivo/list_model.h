// The terminal's two command lists (the main list and the loop list) with their editing rules,
// the active list and the changed flags. Entries are UTF-16 text, as the encoder sends them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace serivo {

// One list box's content: its entries and the selected index (-1 for none).
struct CommandList {
    std::vector<std::u16string> entries;
    int selected = -1;
    bool changed = false;

    bool HasSelection() const { return selected >= 0 && selected < static_cast<int>(entries.size()); }
    // Removes the entry at `index`, keeping the selection on the entry it was on (none when that
    // entry is the one removed).
    void RemoveAt(int index);
    // Inserts before `index`, keeping the selection on the entry it was on.
    void InsertAt(int index, std::u16string text);
};

// Which list the editing operations act on.
enum class ListId { None = -1, Main = 1, Loop = 2 };

// What an operation asks the window to do beyond redrawing the lists.
struct EditResult {
    std::string message;                  // message box text; empty for none
    std::optional<std::u16string> edit1;  // new text of the edit line
};

inline constexpr const char* kSelectListFirst = "Please select a ListBox first!";
// The class library's error for reading a list entry that does not exist.
inline constexpr const char* kListIndexError = "List index out of bounds (-1)";
inline constexpr const char16_t* kMainListPlaceholder = u"Please click the listbox you want to input files!";

class TerminalLists {
public:
    TerminalLists();

    CommandList main;
    CommandList loop;
    ListId activeList = ListId::None;

    CommandList& Get(ListId id) { return id == ListId::Loop ? loop : main; }
    const CommandList& Get(ListId id) const { return id == ListId::Loop ? loop : main; }

    // A click on a list: it becomes active; its selected entry (when there is one) goes to the edit line.
    std::optional<std::u16string> Click(ListId id);
    // A mouse button pressed on a list: it becomes active, nothing else.
    void MouseDown(ListId id) { activeList = id; }

    EditResult Insert(const std::u16string& edit1);
    EditResult Delete();
    EditResult MoveUp();
    EditResult MoveDown();
    // Enter in the edit line.
    EditResult Enter(const std::u16string& edit1);
    // "Add to Loop": the selected main-list entry goes to the end of the loop list, before three blanks.
    EditResult AddToLoop();
    // "OK" of the clear window: empties the active list.
    EditResult ClearActive();
    // Replaces the active list's entries with a loaded list file.
    void LoadActive(std::vector<std::u16string> entries, bool selectFirst);
};

}  // namespace serivo
