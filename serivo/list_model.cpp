/*
 * Keeps the terminal's two command lists and applies the edit-line operations to whichever one is
 * active. Each TerminalLists operation first checks that a list is active. It then edits that
 * list's entries and selected index, using CommandList's RemoveAt and InsertAt to keep the
 * selection on the same entry, and sets the list's changed flag. Results go back as an EditResult
 * carrying either a message-box text or new edit-line text. Insert and Delete leave a list of
 * fewer than two entries alone, and Enter treats such a list specially.
 */
#include "serivo/list_model.h"

#include <utility>

namespace serivo {

namespace {

// The one-space filler entry; the loop list starts with one, and AddToLoop keeps three of them at
// its end.
const std::u16string kBlank = u" ";

EditResult Message(const char* text) {
    return EditResult{text, std::nullopt};
}

}  // namespace

// Out-of-range indices are ignored. Example: A,B,C with selected 2, RemoveAt(0) gives B,C with
// selected 1, still on C.
void CommandList::RemoveAt(int index) {
    if (index < 0 || index >= static_cast<int>(entries.size())) {
        return;
    }
    entries.erase(entries.begin() + index);
    if (selected == index) {
        selected = -1;
    } else if (selected > index) {
        --selected;
    }
}

// The caller keeps index within 0..size. Example: A,B,C with selected 1, InsertAt(1, X) gives
// A,X,B,C with selected 2, still on B.
void CommandList::InsertAt(int index, std::u16string text) {
    entries.insert(entries.begin() + index, std::move(text));
    if (selected >= index) {
        ++selected;
    }
}

// Both lists start with one selected entry, so a first Enter replaces the placeholder or goes
// above the blank.
TerminalLists::TerminalLists() {
    main.entries = {kMainListPlaceholder};
    main.selected = 0;
    loop.entries = {kBlank};
    loop.selected = 0;
}

// The list becomes active even when nothing is selected in it.
std::optional<std::u16string> TerminalLists::Click(ListId id) {
    activeList = id;
    const CommandList& list = Get(id);
    if (!list.HasSelection()) {
        return std::nullopt;
    }
    return list.entries[static_cast<size_t>(list.selected)];
}

EditResult TerminalLists::Insert(const std::u16string& edit1) {
    if (activeList == ListId::None) {
        return Message(kSelectListFirst);
    }
    CommandList& list = Get(activeList);
    // With one or zero entries nothing is inserted and changed stays false.
    if (list.entries.size() < 2) {
        return {};
    }
    // Nothing goes before the first entry, yet the list counts as edited.
    if (list.HasSelection() && list.selected >= 1) {
        list.InsertAt(list.selected, edit1);
    }
    list.changed = true;
    return {};
}

EditResult TerminalLists::Delete() {
    if (activeList == ListId::None) {
        return Message(kSelectListFirst);
    }
    CommandList& list = Get(activeList);
    if (list.entries.size() < 2) {
        return {};
    }
    if (!list.HasSelection()) {
        return Message(kListIndexError);
    }
    const int index = list.selected;
    // RemoveAt clears the selection because the selected entry is the one removed, so it is set
    // again below. Example: A,B,C with selected 2 gives A,B with selected 1.
    const bool wasLast = index == static_cast<int>(list.entries.size()) - 1;
    list.RemoveAt(index);
    list.selected = wasLast ? index - 1 : index;
    list.changed = true;
    // At least one entry remains here, so the new selection indexes a real entry, whose text goes
    // to the edit line.
    return EditResult{{}, list.entries[static_cast<size_t>(list.selected)]};
}

EditResult TerminalLists::MoveUp() {
    if (activeList == ListId::None) {
        return Message(kSelectListFirst);
    }
    CommandList& list = Get(activeList);
    // At the top (selected 0) nothing moves, yet changed is still set below.
    if (list.entries.size() > 1 && list.HasSelection() && list.selected >= 1) {
        std::swap(list.entries[static_cast<size_t>(list.selected)],
                  list.entries[static_cast<size_t>(list.selected - 1)]);
        --list.selected;
    }
    list.changed = true;
    return {};
}

EditResult TerminalLists::MoveDown() {
    if (activeList == ListId::None) {
        return Message(kSelectListFirst);
    }
    CommandList& list = Get(activeList);
    if (list.entries.size() > 1) {
        if (!list.HasSelection()) {
            return Message(kListIndexError);
        }
        // The bottom entry stays put, but changed is still set.
        if (list.selected + 1 < static_cast<int>(list.entries.size())) {
            std::swap(list.entries[static_cast<size_t>(list.selected)],
                      list.entries[static_cast<size_t>(list.selected + 1)]);
            ++list.selected;
        }
    }
    list.changed = true;
    return {};
}

EditResult TerminalLists::Enter(const std::u16string& edit1) {
    if (activeList == ListId::None) {
        return Message(kSelectListFirst);
    }
    CommandList& list = Get(activeList);
    if (list.entries.size() < 2) {
        // A near-empty list takes the typed line without counting as edited: the main list's
        // only entry is replaced, the loop list gets it above its entry.
        if (activeList == ListId::Main) {
            list.entries = {edit1};
        } else {
            list.entries.insert(list.entries.begin(), edit1);
        }
        list.selected = 0;
        return {};
    }
    if (list.HasSelection()) {
        list.entries[static_cast<size_t>(list.selected)] = edit1;
    }
    list.changed = true;
    return {};
}

EditResult TerminalLists::AddToLoop() {
    // The trailing filler blanks are taken off so the new entry goes before them.
    const int count = static_cast<int>(loop.entries.size());
    // Only the last three places are looked at, going backward so a removal never shifts an index
    // still to visit. Example: blank,A,blank,B,blank loses places 4 and 2 and leaves blank,A,B.
    for (int index = count - 1; index >= 0 && index >= count - 3; --index) {
        if (loop.entries[static_cast<size_t>(index)] == kBlank) {
            loop.RemoveAt(index);
        }
    }
    // This is set before the selection check, so a failed add still marks the loop list as edited
    // after its blanks are gone.
    loop.changed = true;
    if (!main.HasSelection()) {
        return Message(kListIndexError);
    }
    loop.entries.push_back(main.entries[static_cast<size_t>(main.selected)]);
    loop.entries.insert(loop.entries.end(), 3, kBlank);
    // An unselected loop list gets its first entry selected.
    if (!loop.HasSelection()) {
        loop.selected = 0;
    }
    return {};
}

EditResult TerminalLists::ClearActive() {
    if (activeList == ListId::None) {
        return Message(kSelectListFirst);
    }
    CommandList& list = Get(activeList);
    // The changed flag keeps whatever value it had.
    list.entries.clear();
    list.selected = -1;
    return {};
}

void TerminalLists::LoadActive(std::vector<std::u16string> entries, bool selectFirst) {
    // With no list active this acts on main, because Get maps everything except Loop to main.
    CommandList& list = Get(activeList);
    list.entries = std::move(entries);
    list.selected = selectFirst && !list.entries.empty() ? 0 : -1;
}

}  // namespace serivo
