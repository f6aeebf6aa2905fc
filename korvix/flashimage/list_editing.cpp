/*
 * Carries out the list edits on a vector of entries and one selected index. Each edit is gated by
 * its ListMembers flag and a count of at least two. The selection follows the entry it points to:
 * moves and inserts shift selected_ along, Assign clears it, and Select maps any out-of-range
 * index to -1.
 */
#include "korvix/flashimage/list_editing.h"

#include "platform/text/text.h"

#include <utility>

namespace korvix::flashimage {

void ListEntryEditing::Assign(std::vector<std::string> entries) {
    entries_ = std::move(entries);
    selected_ = -1;
}

void ListEntryEditing::Select(int index) { selected_ = (index >= 0 && index < Count()) ? index : -1; }

std::optional<std::string> ListEntryEditing::SelectedText() const {
    if (!HasSelection()) {
        return std::nullopt;
    }
    return entries_[selected_];
}

bool ListEntryEditing::MoveUp() {
    if (!members_.move || Count() < 2 || !HasSelection() || selected_ < 1) {
        return false;
    }
    std::swap(entries_[selected_], entries_[selected_ - 1]);
    --selected_;
    return true;
}

bool ListEntryEditing::MoveDown() {
    if (!members_.move || Count() < 2 || !HasSelection() || selected_ >= Count() - 1) {
        return false;
    }
    std::swap(entries_[selected_], entries_[selected_ + 1]);
    ++selected_;
    return true;
}

bool ListEntryEditing::Insert(const std::string& text) {
    if (!members_.insert || Count() < 2 || !HasSelection() || selected_ < 1) {
        return false;
    }
    // Inserting at selected_ pushes the selected entry down one place, so ++selected_ keeps it
    // selected.
    entries_.insert(entries_.begin() + selected_, text);
    ++selected_;
    return true;
}

std::optional<std::string> ListEntryEditing::Remove() {
    if (!members_.remove || Count() < 2) {
        return std::nullopt;
    }
    const int index = selected_;
    // Index 0 is never erased. With reselection the same index is selected again: deleting B from
    // A, B, C returns C; deleting A returns A; deleting C leaves index 2 empty and returns
    // nothing.
    if (HasSelection() && index >= 1) {
        entries_.erase(entries_.begin() + index);
        if (!members_.reselectAfterRemove) {
            selected_ = -1;
            return std::nullopt;
        }
    }
    if (!members_.reselectAfterRemove) {
        return std::nullopt;
    }
    Select(index);
    return SelectedText();
}

bool ListEntryEditing::ReplaceSelected(const std::string& text) {
    if (!members_.enterReplaces || Count() < 2 || !HasSelection()) {
        return false;
    }
    entries_[selected_] = platform::AnsiToUtf8(platform::Utf8ToAnsi(text));
    return true;
}

}  // namespace korvix::flashimage
