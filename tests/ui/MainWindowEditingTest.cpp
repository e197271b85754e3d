// Editing the chosen list through the real buttons: the list boxes' items and selections go
// into the model and come back.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <string>
#include <vector>

#include "WindowTestSupport.h"

namespace ds {
namespace {

using Texts = std::vector<std::string>;
using Rows = std::vector<int>;

// Drives the chosen list with real mouse events on the buttons and entries, then reads both list
// boxes back. Each test starts from a connected window that lists tables A, B and C and has t0 to
// t5 chosen. Tests set entries and selections directly, click, and compare texts and marked rows,
// because a command must put both back into the widgets. The table list is only a source, so
// commands leave its entries alone.
class MainWindowEditing : public ::testing::Test {
protected:
    // Both files have to exist before the window is shown, since it fills its lists from them at
    // start-up.
    void SetUp() override {
        world.writeConnIni(ChainConnectionString());
        world.writeList("TablesList.ini", {"t0", "t1", "t2", "t3", "t4", "t5"});
        form = &world.showWindow();
        ASSERT_EQ(ListTexts(*form->databaseTables), (Texts{"A", "B", "C"}));
    }
    void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // A double-click with the mouse on the entry at `row`, as the window system delivers it:
    // press, release, double-click, release.
    void doubleClick(QListWidget* listBox, int row) {
        // Entries may have changed since the last paint, and visualItemRect needs a current
        // layout. Its rectangle is in viewport coordinates, so the events go to the viewport.
        // `row` must name an existing entry.
        listBox->doItemsLayout();
        const QPoint at = listBox->visualItemRect(listBox->item(row)).center();
        QTest::mouseClick(listBox->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(listBox->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(listBox->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    MainWindowWorld world;
    MainWindow* form = nullptr;
};

TEST_F(MainWindowEditing, ButtonsRunTheirCommandsOnTheListBoxes) {
    struct Case {
        const char* name;
        QPushButton* MainWindow::*button;
        Rows sourceSelection;
        Rows chosenSelection;
        Texts chosen;
        Rows selected;
    };
    const Texts six = {"t0", "t1", "t2", "t3", "t4", "t5"};
    // The marks after a move show which entry was taken. Down with rows 2 and 3 marked moves only
    // t2: it trades places with t3, and row 3 alone stays marked. Moving 2 and 5 to the bottom
    // puts t2 behind t5, which slides to row 4, and both keep their marks.
    const Case cases[] = {
        {">> copies the table list", &MainWindow::addAllButton, {}, {1}, {"A", "B", "C"}, {}},
        {"> appends the selected tables",
         &MainWindow::addSelectedButton,
         {0, 2},
         {3},
         {"t0", "t1", "t2", "t3", "t4", "t5", "A", "C"},
         {3}},
        {"< removes the selected entries",
         &MainWindow::removeSelectedButton,
         {},
         {0, 5},
         {"t1", "t2", "t3", "t4"},
         {}},
        {"<< empties the list", &MainWindow::removeAllButton, {0}, {1}, {}, {}},
        {"最前 with entries 2 and 5",
         &MainWindow::moveToTopButton,
         {},
         {2, 5},
         {"t2", "t0", "t1", "t3", "t4", "t5"},
         {0, 5}},
        {"向上 with entries 0 and 3",
         &MainWindow::moveUpButton,
         {},
         {0, 3},
         {"t0", "t1", "t3", "t2", "t4", "t5"},
         {0, 2}},
        {"向下 with entries 2 and 3",
         &MainWindow::moveDownButton,
         {},
         {2, 3},
         {"t0", "t1", "t3", "t2", "t4", "t5"},
         {3}},
        {"最后 with entries 2 and 5",
         &MainWindow::moveToBottomButton,
         {},
         {2, 5},
         {"t0", "t1", "t3", "t4", "t5", "t2"},
         {4, 5}},
        {"向上 with nothing selected", &MainWindow::moveUpButton, {0}, {}, six, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Refilling the list keeps the cases independent of each other. Rows are selected
        // afterwards because they refer to the new entries.
        SetTexts(*form->chosenTables, six);
        SelectRows(*form->databaseTables, c.sourceSelection);
        SelectRows(*form->chosenTables, c.chosenSelection);
        click(form->*c.button);
        EXPECT_EQ(ListTexts(*form->chosenTables), c.chosen);
        EXPECT_EQ(SelectedRows(*form->chosenTables), c.selected);
        // The table list keeps its entries and its selection.
        EXPECT_EQ(ListTexts(*form->databaseTables), (Texts{"A", "B", "C"}));
        EXPECT_EQ(SelectedRows(*form->databaseTables), c.sourceSelection);
    }
    EXPECT_TRUE(world.messages.messages.empty());
}

// The first press leaves t2 at row 3 as the only marked entry, so the second carries it on to row
// 4. If t3 had kept its mark, at row 2 by then, the second press could take t3 instead.
TEST_F(MainWindowEditing, PressingAgainKeepsMovingTheSameEntry) {
    SelectRows(*form->chosenTables, {2, 3});
    click(form->moveDownButton);
    click(form->moveDownButton);
    EXPECT_EQ(ListTexts(*form->chosenTables), (Texts{"t0", "t1", "t3", "t4", "t2", "t5"}));
    EXPECT_EQ(SelectedRows(*form->chosenTables), Rows{4});
    // Editing leaves the order lists as they were built.
    EXPECT_EQ(form->insertOrder->count(), 0);
}

// The steps share one chosen list, so each expected list builds on the step before. A and C are
// both marked in the table list, yet double-clicking C adds C alone.
TEST_F(MainWindowEditing, DoubleClickMovesTheOneTableItLandsOn) {
    SetTexts(*form->chosenTables, {"t0", "b", "t2"});
    SelectRows(*form->databaseTables, {0, 2});
    SelectRows(*form->chosenTables, {2});
    struct Step {
        const char* name;
        QListWidget* MainWindow::*listBox;
        int row;
        Texts chosen;
        Rows chosenSelected;
    };
    const Step steps[] = {
        // ">" for the table clicked; the chosen list keeps its marks.
        {"table list: C is appended", &MainWindow::databaseTables, 2, {"t0", "b", "t2", "C"}, {2}},
        {"table list: B is held already as b",
         &MainWindow::databaseTables,
         1,
         {"t0", "b", "t2", "C"},
         {2}},
        // "<" for the entry clicked; no mark is left.
        {"chosen list: t0 is removed", &MainWindow::chosenTables, 0, {"b", "t2", "C"}, {}},
        {"chosen list: the last entry", &MainWindow::chosenTables, 2, {"b", "t2"}, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Marking rows first gives the expected empty selection something to clear. In the last
        // step b and t2 are marked, yet the clicked C is what goes.
        if (step.listBox == &MainWindow::chosenTables) {
            SelectRows(*form->chosenTables, {0, 1});
        }
        doubleClick(form->*step.listBox, step.row);
        EXPECT_EQ(ListTexts(*form->chosenTables), step.chosen);
        EXPECT_EQ(SelectedRows(*form->chosenTables), step.chosenSelected);
        EXPECT_EQ(ListTexts(*form->databaseTables), (Texts{"A", "B", "C"}));
    }
    EXPECT_TRUE(world.messages.messages.empty());
}

// The second click works on the same selection, since adding leaves the marks in the table list.
TEST_F(MainWindowEditing, AddingASelectedTableTwiceAddsItOnce) {
    click(form->removeAllButton);
    SelectRows(*form->databaseTables, {1});
    click(form->addSelectedButton);
    click(form->addSelectedButton);
    EXPECT_EQ(ListTexts(*form->chosenTables), Texts{"B"});
}

}  // namespace
}  // namespace ds
