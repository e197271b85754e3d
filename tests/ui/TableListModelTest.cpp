// The list model: its primitives' effect on the selection marks, and the eight editing commands
// over a table of cases.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TableListModel.h"

namespace ds {
namespace {

using Texts = std::vector<std::string>;
using Marks = std::vector<std::size_t>;

// A list's entries with the positions of its selected ones, counted from 0 in rising order.
struct ListState {
    Texts texts;
    Marks marks;
};

ListState StateOf(const TableListModel& model) {
    return {model.texts(), model.markedPositions()};
}

void ExpectState(const TableListModel& model, const ListState& expected) {
    EXPECT_EQ(model.texts(), expected.texts);
    EXPECT_EQ(model.markedPositions(), expected.marks);
}

// Marks belong to entries, not to positions. With 1 and 2 marked, an insert at 1 shifts them to 2
// and 3; with 1 and 3 marked, removing 1 leaves only 2, where the entry from 3 now stands.
// Replacing is the exception: the new text does not inherit the mark.
TEST(TableListModel, PrimitivesTreatMarksAsTheListBoxDoes) {
    struct Case {
        const char* name;
        ListState before;
        std::function<void(TableListModel&)> operation;
        ListState after;
    };
    const Case cases[] = {
        {"append adds an unmarked last entry",
         {{"a", "b"}, {0, 1}},
         [](TableListModel& m) { m.append("c"); },
         {{"a", "b", "c"}, {0, 1}}},
        {"insert moves later entries down with their marks",
         {{"a", "b", "c"}, {1, 2}},
         [](TableListModel& m) { m.insert(1, "x"); },
         {{"a", "x", "b", "c"}, {2, 3}}},
        {"insert at the end",
         {{"a"}, {0}},
         [](TableListModel& m) { m.insert(1, "x"); },
         {{"a", "x"}, {0}}},
        {"remove takes its mark along; later marks move up",
         {{"a", "b", "c", "d"}, {1, 3}},
         [](TableListModel& m) { m.remove(1); },
         {{"a", "c", "d"}, {2}}},
        {"replace unmarks the entry",
         {{"a", "b", "c"}, {0, 1}},
         [](TableListModel& m) { m.replace(1, "x"); },
         {{"a", "x", "c"}, {0}}},
        {"replace of an unmarked entry",
         {{"a", "b"}, {0}},
         [](TableListModel& m) { m.replace(1, "x"); },
         {{"a", "x"}, {0}}},
        {"mark changes no other mark",
         {{"a", "b", "c"}, {2}},
         [](TableListModel& m) { m.mark(0); },
         {{"a", "b", "c"}, {0, 2}}},
        {"clear drops entries and marks",
         {{"a", "b"}, {0, 1}},
         [](TableListModel& m) { m.clear(); },
         {{}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew from the case's own start, so no operation sees the result of another.
        TableListModel model(c.before.texts, c.before.marks);
        c.operation(model);
        ExpectState(model, c.after);
    }
}

TEST(TableListModel, FindComparesWholeTextsIgnoringLetterCase) {
    const TableListModel model({"Orders", "Kunden", "orders", "Straße", "Ärzte", ""});
    // "orders" at 2 matches too; the first position wins.
    EXPECT_EQ(model.find("ORDERS"), 0u);
    EXPECT_EQ(model.find("kunden"), 1u);
    // Letters outside ASCII are folded as well.
    EXPECT_EQ(model.find("äRZTE"), 4u);
    // The empty text finds only the entry that is itself empty, not the first entry as a search
    // for beginnings would.
    EXPECT_EQ(model.find(""), 5u);
    EXPECT_EQ(model.find("Order"), std::nullopt);
    // A trailing space counts here, unlike in the table catalogue, where "orders  " finds Orders.
    EXPECT_EQ(model.find("Orders "), std::nullopt);
    EXPECT_EQ(model.find("Kunden2"), std::nullopt);
}

TEST(TableListModel, PositionsOutOfRangeAreRefused) {
    TableListModel model({"a"});
    // Inserting at the count is allowed and appends, so with one entry 2 is the first position
    // refused. The other operations need an existing entry and already refuse 1.
    EXPECT_THROW(model.insert(2, "x"), std::out_of_range);
    EXPECT_THROW(model.remove(1), std::out_of_range);
    EXPECT_THROW(model.replace(1, "x"), std::out_of_range);
    EXPECT_THROW(model.mark(1), std::out_of_range);
    // A refused call must leave entries and marks as they were.
    ExpectState(model, {{"a"}, {}});
}

// The case names below use signs for these: ">>" is CopyAll, ">" AddSelected, "<" RemoveSelected,
// "<<" RemoveAll, 最前 Top, 向上 Up, 向下 Down and 最后 Bottom.
enum class Command { CopyAll, AddSelected, RemoveSelected, RemoveAll, Top, Up, Down, Bottom };

// Gives the eight commands one form, so that the cases can list them as data. Only the two that
// add tables read the table list.
void RunCommand(Command command, const TableListModel& tables, TableListModel& chosen) {
    switch (command) {
        case Command::CopyAll:
            // Replaces the chosen list as a whole: its old entries and order are lost, names that
            // differ only in letter case are all taken over, and nothing is selected afterwards.
            return CopyAllTables(tables, chosen);
        case Command::AddSelected:
            // Each name is looked for in the chosen list as it grows. With a, b, A and the two
            // outer ones selected, "a" is added first, so "A" is then found and skipped. New
            // entries come unmarked, and old marks stay.
            return AddSelectedTables(tables, chosen);
        case Command::RemoveSelected:
            return RemoveSelectedTables(chosen);
        case Command::RemoveAll:
            return RemoveAllTables(chosen);
        case Command::Top:
            // Moves only the first selected entry. With 2 and 5 of six selected, t2 goes to 0 and
            // keeps its mark, while t5 stays marked at 5. A second run finds t2 already on top and
            // changes nothing.
            return MoveSelectedToTop(chosen);
        case Command::Up:
            // Takes the first selected entry below the top and exchanges it with the one above,
            // which loses its mark. With 0 and 1 of a, b, c selected, b rises to 0 and a drops to
            // 1, leaving only 0 marked.
            return MoveSelectedUp(chosen);
        case Command::Down:
            // Exchanges the first selected entry with the one below, which loses its mark: with 2
            // and 3 of five selected, c moves to 3 and d to 2, leaving only 3 marked. A second run
            // therefore moves c again, to 4. The last entry stays where it is.
            return MoveSelectedDown(chosen);
        case Command::Bottom:
            // Again only the first selected entry moves. With 2 and 5 of six selected, t2 leaves
            // 2, so t5 slides from 5 to 4 with its mark, and t2 lands marked at 5.
            return MoveSelectedToBottom(chosen);
    }
}

TEST(TableListCommands, EditTheChosenListAsSpecifiedForEveryCase) {
    struct Case {
        const char* name;
        // An empty pair of braces in a case stands for a list with neither entries nor marks.
        ListState tables;
        ListState chosen;
        // They share one chosen list and nothing is selected anew in between, so a second command
        // starts from the marks the first one left.
        std::vector<Command> commands;  // run in order
        ListState expected;
    };
    // Long enough for two selected entries with others before and between them, so that moving the
    // wrong one would show.
    const Texts six = {"t0", "t1", "t2", "t3", "t4", "t5"};
    const Case cases[] = {
        // An empty chosen list.
        {"< on an empty list", {{"a"}, {0}}, {}, {Command::RemoveSelected}, {}},
        {"<< on an empty list", {{"a"}, {0}}, {}, {Command::RemoveAll}, {}},
        {"最前 on an empty list", {}, {}, {Command::Top}, {}},
        {"最后 on an empty list", {}, {}, {Command::Bottom}, {}},
        {"向上 on an empty list", {}, {}, {Command::Up}, {}},
        {"向下 on an empty list", {}, {}, {Command::Down}, {}},
        // Nothing selected.
        {"> with nothing selected in the table list",
         {{"a", "b"}, {}},
         {{"x"}, {0}},
         {Command::AddSelected},
         {{"x"}, {0}}},
        {"< with nothing selected",
         {},
         {{"a", "b"}, {}},
         {Command::RemoveSelected},
         {{"a", "b"}, {}}},
        {"最前 with nothing selected", {}, {{"a", "b"}, {}}, {Command::Top}, {{"a", "b"}, {}}},
        {"最后 with nothing selected", {}, {{"a", "b"}, {}}, {Command::Bottom}, {{"a", "b"}, {}}},
        {"向上 with nothing selected", {}, {{"a", "b"}, {}}, {Command::Up}, {{"a", "b"}, {}}},
        {"向下 with nothing selected", {}, {{"a", "b"}, {}}, {Command::Down}, {{"a", "b"}, {}}},
        {">> ignores every selection",
         {{"a", "b"}, {}},
         {{"x"}, {0}},
         {Command::CopyAll},
         {{"a", "b"}, {}}},
        {"<< ignores every selection", {}, {{"a", "b"}, {}}, {Command::RemoveAll}, {}},
        // ">>".
        {">> of an empty table list leaves the chosen list empty",
         {},
         {{"x", "y"}, {1}},
         {Command::CopyAll},
         {}},
        {">> drops a hand-made order",
         {{"a", "b", "c"}, {1}},
         {{"c", "a"}, {0, 1}},
         {Command::CopyAll},
         {{"a", "b", "c"}, {}}},
        {">> copies duplicates",
         {{"a", "A", "b"}, {0, 1}},
         {},
         {Command::CopyAll},
         {{"a", "A", "b"}, {}}},
        // ">".
        {"> appends the selected tables in table-list order",
         {{"a", "b", "c", "d"}, {1, 3}},
         {{"x"}, {0}},
         {Command::AddSelected},
         {{"x", "b", "d"}, {0}}},
        {"> skips a name held in another letter case",
         {{"Orders", "Items"}, {0, 1}},
         {{"ORDERS"}, {}},
         {Command::AddSelected},
         {{"ORDERS", "Items"}, {}}},
        {"> appends only the first of two equal selected names",
         {{"a", "b", "A"}, {0, 2}},
         {},
         {Command::AddSelected},
         {{"a"}, {}}},
        // "<".
        {"< removes the selected entries",
         {},
         {{"a", "b", "c", "d"}, {0, 2}},
         {Command::RemoveSelected},
         {{"b", "d"}, {}}},
        {"< with every entry selected empties the list",
         {},
         {{"a", "b", "c"}, {0, 1, 2}},
         {Command::RemoveSelected},
         {}},
        // "最前".
        {"最前 with entries 2 and 5 of six",
         {},
         {six, {2, 5}},
         {Command::Top},
         {{"t2", "t0", "t1", "t3", "t4", "t5"}, {0, 5}}},
        {"最前 twice changes nothing more",
         {},
         {six, {2, 5}},
         {Command::Top, Command::Top},
         {{"t2", "t0", "t1", "t3", "t4", "t5"}, {0, 5}}},
        {"最前 on the top entry", {}, {{"a", "b"}, {0}}, {Command::Top}, {{"a", "b"}, {0}}},
        // "最后".
        {"最后 with entries 2 and 5 of six",
         {},
         {six, {2, 5}},
         {Command::Bottom},
         {{"t0", "t1", "t3", "t4", "t5", "t2"}, {4, 5}}},
        {"最后 on the last entry", {}, {{"a", "b"}, {1}}, {Command::Bottom}, {{"a", "b"}, {1}}},
        // "向上".
        {"向上 with only the top entry selected",
         {},
         {{"a", "b", "c"}, {0}},
         {Command::Up},
         {{"a", "b", "c"}, {0}}},
        {"向上 with entries 0 and 1: only the new top stays selected",
         {},
         {{"a", "b", "c"}, {0, 1}},
         {Command::Up},
         {{"b", "a", "c"}, {0}}},
        {"向上 with entries 0 and 3",
         {},
         {{"a", "b", "c", "d"}, {0, 3}},
         {Command::Up},
         {{"a", "b", "d", "c"}, {0, 2}}},
        {"向上 moves the first selected below the top",
         {},
         {{"a", "b", "c", "d"}, {2, 3}},
         {Command::Up},
         {{"a", "c", "b", "d"}, {1, 3}}},
        // "向下".
        {"向下 with only the last entry selected",
         {},
         {{"a", "b", "c"}, {2}},
         {Command::Down},
         {{"a", "b", "c"}, {2}}},
        {"向下 with entries 2 and 3: only position 3 stays selected",
         {},
         {{"a", "b", "c", "d", "e"}, {2, 3}},
         {Command::Down},
         {{"a", "b", "d", "c", "e"}, {3}}},
        {"向下 twice moves the same entry on",
         {},
         {{"a", "b", "c", "d", "e"}, {2, 3}},
         {Command::Down, Command::Down},
         {{"a", "b", "d", "e", "c"}, {4}}},
        {"向下 on a one-entry list", {}, {{"a"}, {0}}, {Command::Down}, {{"a"}, {0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TableListModel tables(c.tables.texts, c.tables.marks);
        TableListModel chosen(c.chosen.texts, c.chosen.marks);
        for (Command command : c.commands) {
            RunCommand(command, tables, chosen);
        }
        ExpectState(chosen, c.expected);
        // The table list is only read.
        EXPECT_EQ(StateOf(tables).texts, c.tables.texts);
        // Adding tables must not clear the selection in the table list either.
        EXPECT_EQ(StateOf(tables).marks, c.tables.marks);
    }
}

}  // namespace
}  // namespace ds
