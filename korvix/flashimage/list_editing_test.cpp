/*
 * Drives ListEntryEditing through each list's member set and checks the resulting entries,
 * selected index and returned edit-line text. The table test runs one operation per case on a
 * fresh three-entry command list, so the cases do not affect each other. Further tests cover a
 * single-entry list where every operation is refused, repeated moves of one entry, the restricted
 * bin and picture lists, the ANSI round trip on Enter, and selections outside the list.
 */
#include "korvix/flashimage/list_editing.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace korvix::flashimage {
namespace {

using Entries = std::vector<std::string>;

// Assign clears the selection, so Select must come after it for the given index to stick.
ListEntryEditing MakeList(ListMembers members, Entries entries, int selected) {
    ListEntryEditing list(members);
    list.Assign(std::move(entries));
    list.Select(selected);
    return list;
}

TEST(ListEntryEditing, CommandListOperationsOnThreeEntries) {
    struct Case {
        const char* name;
        int selected;
        char op;  // U up, D down, I insert X, R remove, E enter X
        Entries expected;
        int expectedSelected;
        // edit1 holds what Remove returns for the edit line; the other operations leave it empty.
        std::optional<std::string> edit1;
    };
    // Cases on B, the middle entry, succeed. Cases on A or C hit the first-entry and last-entry
    // limits, and cases with -1 show each operation refusing without a selection.
    const Case cases[] = {
        {"up B", 1, 'U', {"B", "A", "C"}, 0, {}},
        {"insert before B", 1, 'I', {"A", "X", "B", "C"}, 2, {}},
        {"delete B", 1, 'R', {"A", "C"}, 1, "C"},
        {"enter on B", 1, 'E', {"A", "X", "C"}, 1, {}},
        {"up A", 0, 'U', {"A", "B", "C"}, 0, {}},
        {"insert before A", 0, 'I', {"A", "B", "C"}, 0, {}},
        {"delete A only copies it", 0, 'R', {"A", "B", "C"}, 0, "A"},
        {"down C", 2, 'D', {"A", "B", "C"}, 2, {}},
        {"delete C selects none", 2, 'R', {"A", "B"}, -1, {}},
        {"down nothing selected", -1, 'D', {"A", "B", "C"}, -1, {}},
        {"delete nothing selected", -1, 'R', {"A", "B", "C"}, -1, {}},
        {"enter nothing selected", -1, 'E', {"A", "B", "C"}, -1, {}},
    };
    for (const Case& c : cases) {
        // Each case builds a new list, so its outcome depends only on its own operation.
        ListEntryEditing list = MakeList(kCommandListMembers, {"A", "B", "C"}, c.selected);
        std::optional<std::string> edit1;
        switch (c.op) {
            case 'U':
                list.MoveUp();
                break;
            case 'D':
                list.MoveDown();
                break;
            case 'I':
                list.Insert("X");
                break;
            case 'R':
                edit1 = list.Remove();
                break;
            case 'E':
                list.ReplaceSelected("X");
                break;
        }
        EXPECT_EQ(list.Entries(), c.expected) << c.name;
        EXPECT_EQ(list.Selected(), c.expectedSelected) << c.name;
        EXPECT_EQ(edit1, c.edit1) << c.name;
    }
}

TEST(ListEntryEditing, SingleEntryListNeverChanges) {
    // Every operation needs at least two entries, so all are refused and the selection on index 0
    // survives.
    ListEntryEditing list = MakeList(kCommandListMembers, {"A"}, 0);
    EXPECT_FALSE(list.MoveUp());
    EXPECT_FALSE(list.MoveDown());
    EXPECT_FALSE(list.Insert("X"));
    EXPECT_EQ(list.Remove(), std::nullopt);
    EXPECT_FALSE(list.ReplaceSelected("X"));
    EXPECT_EQ(list.Entries(), Entries{"A"});
    EXPECT_EQ(list.Selected(), 0);
}

TEST(ListEntryEditing, RepeatedMovesCarryTheSameEntry) {
    // C moves from index 2 to 0 in two steps, and the third MoveUp fails at the top.
    ListEntryEditing list = MakeList(kCommandListMembers, {"A", "B", "C"}, 2);
    EXPECT_TRUE(list.MoveUp());
    EXPECT_TRUE(list.MoveUp());
    EXPECT_FALSE(list.MoveUp());
    EXPECT_EQ(list.Entries(), (Entries{"C", "A", "B"}));
    EXPECT_EQ(list.SelectedText(), "C");
}

TEST(ListEntryEditing, MemberSetsOfTheBinAndPictureLists) {
    ListEntryEditing bins = MakeList(kBinListMembers, {"A", "B", "C"}, 1);
    EXPECT_FALSE(bins.Insert("X"));
    EXPECT_FALSE(bins.ReplaceSelected("X"));
    EXPECT_EQ(bins.Remove(), std::nullopt);  // no reselect, the edit line is not touched
    // Without reselection B is still removed, but the selection is cleared to -1.
    EXPECT_EQ(bins.Entries(), (Entries{"A", "C"}));
    EXPECT_EQ(bins.Selected(), -1);
    bins.Select(0);
    EXPECT_EQ(bins.Remove(), std::nullopt);  // the first entry is never deleted
    EXPECT_EQ(bins.Entries(), (Entries{"A", "C"}));
    // With A selected at index 0 of two entries, MoveDown gives C, A.
    EXPECT_TRUE(bins.MoveDown());
    EXPECT_EQ(bins.Entries(), (Entries{"C", "A"}));

    ListEntryEditing pictures = MakeList(kPictureListMembers, {"A", "B", "C"}, 1);
    EXPECT_FALSE(pictures.Insert("X"));
    EXPECT_EQ(pictures.Remove(), std::nullopt);
    EXPECT_FALSE(pictures.ReplaceSelected("X"));
    EXPECT_EQ(pictures.Entries(), (Entries{"A", "B", "C"}));
    // Moves stay available when every other operation is off.
    EXPECT_TRUE(pictures.MoveUp());
    EXPECT_EQ(pictures.Entries(), (Entries{"B", "A", "C"}));
}

TEST(ListEntryEditing, EnterTakesTheTextThroughTheAnsiCodePage) {
    // The expectations below depend on the code page this locale selects, so it is set before any
    // conversion.
    setenv("LC_ALL", "zh_CN.UTF-8", 1);
    ListEntryEditing list = MakeList(kCommandListMembers, {"A", "B"}, 1);
    EXPECT_TRUE(
        list.ReplaceSelected("82h:1//\xE4\xB8\xAD\xE2\x82\xAC\xF0\x9F\x98\x80"));  // 中, euro sign, emoji
    // 中 is in code page 936; the emoji is not and becomes "?".
    EXPECT_EQ(list.Entries()[1].substr(0, 10), "82h:1//\xE4\xB8\xAD");
    // The first ten bytes are the seven ASCII characters plus the three-byte 中; the euro sign's
    // converted form is not checked.
    EXPECT_EQ(list.Entries()[1].back(), '?');
}

TEST(ListEntryEditing, ClickWithoutSelectionGivesNoText) {
    ListEntryEditing list(kCommandListMembers);
    // An empty list has no selection, so a click gives no text.
    EXPECT_EQ(list.SelectedText(), std::nullopt);
    list.Assign({"A", "B"});
    list.Select(5);
    // 5 is past the two entries, so Select leaves nothing selected.
    EXPECT_EQ(list.Selected(), -1);
}

}  // namespace
}  // namespace korvix::flashimage
