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

class MainWindowEditing : public ::testing::Test {
protected:
    void SetUp() override {
        world.writeConnIni(ChainConnectionString());
        world.writeList("TablesList.ini", {"t0", "t1", "t2", "t3", "t4", "t5"});
        form = &world.showWindow();
        ASSERT_EQ(ListTexts(*form->SourceTables), (Texts{"A", "B", "C"}));
    }
    void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    MainWindowWorld world;
    TForm1* form = nullptr;
};

TEST_F(MainWindowEditing, ButtonsRunTheirCommandsOnTheListBoxes) {
    struct Case {
        const char* name;
        QPushButton* TForm1::*button;
        Rows sourceSelection;
        Rows chosenSelection;
        Texts chosen;
        Rows selected;
    };
    const Texts six = {"t0", "t1", "t2", "t3", "t4", "t5"};
    const Case cases[] = {
        {">> copies the table list", &TForm1::BitBtn2, {}, {1}, {"A", "B", "C"}, {}},
        {"> appends the selected tables",
         &TForm1::BitBtn3,
         {0, 2},
         {3},
         {"t0", "t1", "t2", "t3", "t4", "t5", "A", "C"},
         {3}},
        {"< removes the selected entries",
         &TForm1::BitBtn4,
         {},
         {0, 5},
         {"t1", "t2", "t3", "t4"},
         {}},
        {"<< empties the list", &TForm1::BitBtn5, {0}, {1}, {}, {}},
        {"最前 with entries 2 and 5",
         &TForm1::BitBtn6,
         {},
         {2, 5},
         {"t2", "t0", "t1", "t3", "t4", "t5"},
         {0, 5}},
        {"向上 with entries 0 and 3",
         &TForm1::BitBtn7,
         {},
         {0, 3},
         {"t0", "t1", "t3", "t2", "t4", "t5"},
         {0, 2}},
        {"向下 with entries 2 and 3",
         &TForm1::BitBtn8,
         {},
         {2, 3},
         {"t0", "t1", "t3", "t2", "t4", "t5"},
         {3}},
        {"最后 with entries 2 and 5",
         &TForm1::BitBtn9,
         {},
         {2, 5},
         {"t0", "t1", "t3", "t4", "t5", "t2"},
         {4, 5}},
        {"向上 with nothing selected", &TForm1::BitBtn7, {0}, {}, six, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetTexts(*form->TagertTables, six);
        SelectRows(*form->SourceTables, c.sourceSelection);
        SelectRows(*form->TagertTables, c.chosenSelection);
        click(form->*c.button);
        EXPECT_EQ(ListTexts(*form->TagertTables), c.chosen);
        EXPECT_EQ(SelectedRows(*form->TagertTables), c.selected);
        // The table list keeps its entries and its selection.
        EXPECT_EQ(ListTexts(*form->SourceTables), (Texts{"A", "B", "C"}));
        EXPECT_EQ(SelectedRows(*form->SourceTables), c.sourceSelection);
    }
    EXPECT_TRUE(world.messages.messages.empty());
}

TEST_F(MainWindowEditing, PressingAgainKeepsMovingTheSameEntry) {
    SelectRows(*form->TagertTables, {2, 3});
    click(form->BitBtn8);
    click(form->BitBtn8);
    EXPECT_EQ(ListTexts(*form->TagertTables), (Texts{"t0", "t1", "t3", "t4", "t2", "t5"}));
    EXPECT_EQ(SelectedRows(*form->TagertTables), Rows{4});
    // Editing leaves the order lists as they were built.
    EXPECT_EQ(form->InsertTablesList->count(), 0);
}

TEST_F(MainWindowEditing, AddingASelectedTableTwiceAddsItOnce) {
    click(form->BitBtn5);
    SelectRows(*form->SourceTables, {1});
    click(form->BitBtn3);
    click(form->BitBtn3);
    EXPECT_EQ(ListTexts(*form->TagertTables), Texts{"B"});
}

}  // namespace
}  // namespace ds
