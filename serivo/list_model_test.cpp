/*
 * Tests TerminalLists through its public fields and operations. With builds a model whose chosen
 * list is already active and holds the given entries and selection, while the other list keeps its
 * constructor contents. EditingRules runs a table of EditCase rows. Each row applies one operation
 * and checks that list's entries, selection, changed flag and message afterwards. Separate tests
 * cover the edit-line text from Delete, Click and MouseDown, repeated moves, and the blank
 * handling of AddToLoop.
 */
#include "serivo/list_model.h"

#include <gtest/gtest.h>

#include <functional>

namespace serivo {
namespace {

using Entries = std::vector<std::u16string>;

// Only the chosen list is touched, and its changed flag keeps its false default, so a row's
// expected flag shows what the operation itself set.
TerminalLists With(ListId id, Entries entries, int selected) {
    TerminalLists lists;
    lists.activeList = id;
    lists.Get(id).entries = std::move(entries);
    lists.Get(id).selected = selected;
    return lists;
}

TEST(TerminalListsTest, StartsWithPlaceholderAndBlankAndNoActiveList) {
    TerminalLists lists;
    EXPECT_EQ(lists.main.entries, Entries{kMainListPlaceholder});
    EXPECT_EQ(lists.main.selected, 0);
    EXPECT_EQ(lists.loop.entries, Entries{u" "});
    EXPECT_EQ(lists.loop.selected, 0);
    EXPECT_EQ(lists.activeList, ListId::None);
    // These four take no argument and are called through member pointers; with no active list each
    // only reports kSelectListFirst.
    for (auto op : {&TerminalLists::Delete, &TerminalLists::MoveUp, &TerminalLists::MoveDown,
                    &TerminalLists::ClearActive}) {
        EXPECT_EQ((lists.*op)().message, kSelectListFirst);
    }
    EXPECT_EQ(lists.Insert(u"X").message, kSelectListFirst);
    EXPECT_EQ(lists.Enter(u"X").message, kSelectListFirst);
    // The refused Insert and Enter leave the main list and its flag untouched.
    EXPECT_EQ(lists.main.entries, Entries{kMainListPlaceholder});
    EXPECT_FALSE(lists.main.changed);
}

struct EditCase {
    const char* name;
    ListId list;
    Entries before;
    int selected;
    // The operation takes the whole model, so a row can call any operation with its own argument.
    std::function<EditResult(TerminalLists&)> op;
    Entries after;
    int selectedAfter;
    bool changed;
    std::string message;
};

TEST(TerminalListsTest, EditingRules) {
    const Entries abc = {u"A", u"B", u"C"};
    const EditCase cases[] = {
        {"insert before B", ListId::Main, abc, 1, [](auto& l) { return l.Insert(u"X"); },
         {u"A", u"X", u"B", u"C"}, 2, true, ""},
        {"insert before first marks changed only", ListId::Main, abc, 0, [](auto& l) { return l.Insert(u"X"); },
         abc, 0, true, ""},
        {"insert into one entry does nothing", ListId::Loop, {u" "}, 0, [](auto& l) { return l.Insert(u"X"); },
         {u" "}, 0, false, ""},
        {"delete on one blank does nothing", ListId::Loop, {u" "}, 0, [](auto& l) { return l.Delete(); },
         {u" "}, 0, false, ""},
        {"delete last selects the one before", ListId::Main, abc, 2, [](auto& l) { return l.Delete(); },
         {u"A", u"B"}, 1, true, ""},
        {"delete may remove the first", ListId::Main, abc, 0, [](auto& l) { return l.Delete(); },
         {u"B", u"C"}, 0, true, ""},
        {"delete without selection", ListId::Main, abc, -1, [](auto& l) { return l.Delete(); },
         abc, -1, false, kListIndexError},
        {"up at the top marks changed", ListId::Loop, abc, 0, [](auto& l) { return l.MoveUp(); },
         abc, 0, true, ""},
        {"down moves with the selection", ListId::Loop, abc, 0, [](auto& l) { return l.MoveDown(); },
         {u"B", u"A", u"C"}, 1, true, ""},
        {"down without selection", ListId::Loop, abc, -1, [](auto& l) { return l.MoveDown(); },
         abc, -1, false, kListIndexError},
        {"enter replaces the selected", ListId::Main, abc, 1, [](auto& l) { return l.Enter(u"X"); },
         {u"A", u"X", u"C"}, 1, true, ""},
        {"enter without selection marks changed", ListId::Main, abc, -1, [](auto& l) { return l.Enter(u"X"); },
         abc, -1, true, ""},
        {"enter on a one-entry main list replaces it", ListId::Main, {u"P"}, 0,
         [](auto& l) { return l.Enter(u"X"); }, {u"X"}, 0, false, ""},
        {"enter on a one-blank loop list goes above", ListId::Loop, {u" "}, 0,
         [](auto& l) { return l.Enter(u"X"); }, {u"X", u" "}, 0, false, ""},
        {"enter on an emptied loop list", ListId::Loop, {}, -1, [](auto& l) { return l.Enter(u"X"); },
         {u"X"}, 0, false, ""},
        {"clear empties without marking", ListId::Loop, abc, 1, [](auto& l) { return l.ClearActive(); },
         {}, -1, false, ""},
    };
    for (const EditCase& c : cases) {
        // Names the row in any failure output, since all rows share one test.
        SCOPED_TRACE(c.name);
        TerminalLists lists = With(c.list, c.before, c.selected);
        EditResult result = c.op(lists);
        EXPECT_EQ(lists.Get(c.list).entries, c.after);
        EXPECT_EQ(lists.Get(c.list).selected, c.selectedAfter);
        EXPECT_EQ(lists.Get(c.list).changed, c.changed);
        EXPECT_EQ(result.message, c.message);
    }
}

TEST(TerminalListsTest, DeleteCopiesTheNewSelectionIntoTheEditLine) {
    TerminalLists lists = With(ListId::Main, {u"A", u"B", u"C"}, 2);
    // Deleting the last of A,B,C selects index 1, so B goes to the edit line.
    EXPECT_EQ(lists.Delete().edit1, u"B");
}

// Each MoveUp swaps the selected entry with the one above and follows it: A,B,C at 2 becomes A,C,B
// at 1, then C,A,B at 0.
TEST(TerminalListsTest, RepeatedUpCarriesTheSameEntry) {
    TerminalLists lists = With(ListId::Loop, {u"A", u"B", u"C"}, 2);
    lists.MoveUp();
    lists.MoveUp();
    EXPECT_EQ(lists.loop.entries, (Entries{u"C", u"A", u"B"}));
    EXPECT_EQ(lists.loop.selected, 0);
}

TEST(TerminalListsTest, ClickActivatesAndCopiesTheSelection) {
    TerminalLists lists = With(ListId::Loop, {u"A", u"B"}, 1);
    // Clearing what With set shows that Click itself activates the list.
    lists.activeList = ListId::None;
    EXPECT_EQ(lists.Click(ListId::Loop), u"B");
    EXPECT_EQ(lists.activeList, ListId::Loop);
    lists.loop.selected = -1;
    // With no selection the list still activates, but nothing goes to the edit line.
    EXPECT_EQ(lists.Click(ListId::Loop), std::nullopt);
    lists.MouseDown(ListId::Main);
    EXPECT_EQ(lists.activeList, ListId::Main);
}

TEST(TerminalListsTest, AddToLoopKeepsTheFillerBlanksLast) {
    struct Case {
        Entries loop;
        Entries expected;
    };
    // In the first row the three trailing blanks go and come back after X; the last row shows an
    // empty loop list getting X and three blanks.
    const Case cases[] = {
        {{u"A", u" ", u" ", u" "}, {u"A", u"X", u" ", u" ", u" "}},
        // Only the last three places are looked at; a blank between others there goes too.
        {{u" ", u"A", u" ", u"B", u" "}, {u" ", u"A", u"B", u"X", u" ", u" ", u" "}},
        {{}, {u"X", u" ", u" ", u" "}},
    };
    for (const Case& c : cases) {
        TerminalLists lists;
        lists.main.entries = {u"X"};
        lists.main.selected = 0;
        lists.loop.entries = c.loop;
        // Starting unselected shows AddToLoop selecting the first entry.
        lists.loop.selected = -1;
        EXPECT_EQ(lists.AddToLoop().message, "");
        EXPECT_EQ(lists.loop.entries, c.expected);
        EXPECT_EQ(lists.loop.selected, 0);
        EXPECT_TRUE(lists.loop.changed);
    }
}

TEST(TerminalListsTest, AddToLoopWithoutMainSelectionFailsAfterRemovingBlanks) {
    TerminalLists lists;
    lists.main.selected = -1;
    lists.loop.entries = {u"A", u" ", u" ", u" "};
    EXPECT_EQ(lists.AddToLoop().message, kListIndexError);
    // The blanks are removed before the main selection is checked, and none are added back.
    EXPECT_EQ(lists.loop.entries, Entries{u"A"});
}

}  // namespace
}  // namespace serivo
