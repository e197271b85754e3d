// The table list among thousands of tables: the filter line in the list's own frame narrows it
// as the user types (fast enough for every keystroke), ">>" and ">" take what is shown, and
// every list names its tables in full: the schema beside a name outside dbo, and a tooltip with
// "[schema].[name]" and the catalogue's row count.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <algorithm>
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "SampleFixture.h"
#include "TableEntryDelegate.h"
#include "WindowTestSupport.h"

namespace ds {
namespace {

using Texts = std::vector<std::string>;

constexpr int ManyTables = 3001;

// Db with Table0001 ... Table3001, one column each.
std::string ManyTablesFixture() {
    nlohmann::json tables = nlohmann::json::array();
    for (int i = 1; i <= ManyTables; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Table%04d", i);
        tables.push_back({{"name", name}, {"columns", {{{"name", "Id"}, {"type", "int"}}}}});
    }
    return OneDatabaseFixture(std::move(tables));
}

std::vector<std::string> ShownTexts(const QListWidget& list) {
    std::vector<std::string> shown;
    for (int row = 0; row < list.count(); ++row) {
        if (!list.isRowHidden(row)) {
            shown.push_back(list.item(row)->text().toStdString());
        }
    }
    return shown;
}

TEST(MainWindowFilter, NarrowsThreeThousandTablesWithinFiftyMillisecondsAKeystroke) {
    MainWindowWorld world(ManyTablesFixture());
    world.writeConnIni(LoginConnectionString("sa", "pw", "Db"));
    MainWindow& form = world.showWindow();
    ASSERT_EQ(form.databaseTables->count(), ManyTables);
    EXPECT_EQ(form.tableFilterCount->text(), QStringLiteral("3001/3001"));
    // The list keeps its place; the filter line sits inside its frame, above the entries.
    EXPECT_EQ(form.databaseTables->geometry(), QRect(6, 25, 180, 550));
    EXPECT_EQ(form.tableFilterBox->parentWidget(), form.databaseTables);
    EXPECT_LE(form.tableFilterBox->geometry().bottom(),
              form.databaseTables->viewport()->geometry().top());

    form.activateWindow();
    form.tableFilterBox->setFocus();
    // The window as it is on the screen, laid out and painted once.
    QCoreApplication::processEvents();
    form.databaseTables->viewport()->repaint();
    // Each keystroke until the list has been laid out and painted anew.
    const auto keystroke = [&](auto key) {
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(form.tableFilterBox, key);
        QCoreApplication::processEvents();
        form.databaseTables->viewport()->repaint();
        return clock.nsecsElapsed() / 1e6;
    };
    struct Step {
        std::variant<char, Qt::Key> key;
        int shown;
    };
    const Step steps[] = {
        {'t', 3001},
        {'a', 3001},
        {'b', 3001},
        {'l', 3001},
        {'e', 3001},
        {'2', 1000},
        {'9', 100},
        {'9', 10},
        {'9', 1},
        {Qt::Key_Backspace, 10},
        {'*', 10},
        {'1', 1},
        {Qt::Key_Backspace, 10},
        {Qt::Key_Backspace, 10},
        {Qt::Key_Backspace, 100},
        {Qt::Key_Backspace, 1000},
        {Qt::Key_Backspace, 3001},
    };
    double slowest = 0;
    double total = 0;
    for (const Step& step : steps) {
        const double ms = std::visit([&](auto key) { return keystroke(key); }, step.key);
        slowest = std::max(slowest, ms);
        std::printf("  %-12s %7.1f ms\n", form.tableFilterBox->text().toStdString().c_str(), ms);
        total += ms;
        EXPECT_EQ(static_cast<int>(ShownTexts(*form.databaseTables).size()), step.shown)
            << form.tableFilterBox->text().toStdString();
    }
    std::printf("filter over %d tables: %zu keystrokes, slowest %.1f ms, mean %.1f ms\n",
                ManyTables, std::size(steps), slowest, total / std::size(steps));
    RecordProperty("slowest_keystroke_ms", static_cast<int>(slowest + 0.5));
    EXPECT_LT(slowest, 50.0);
}

class MainWindowFilterSemantics : public ::testing::Test {
protected:
    void SetUp() override {
        world.writeConnIni(LoginConnectionString("sa", "secret", "Shop"));
        form = &world.showWindow();
        ASSERT_TRUE(world.messages.messages.empty());
    }
    void filter(const char* pattern) { form->tableFilterBox->setText(QString::fromUtf8(pattern)); }

    MainWindowWorld world{SampleFixtureJson};
    MainWindow* form = nullptr;
};

TEST_F(MainWindowFilterSemantics, AddingTakesWhatIsShownAndTheCountSaysHowMuch) {
    // a]b, [c].d 订单 / bonus / Customers / OrderLines / Orders / Orders / Parts / Staff
    filter("ORDER");
    EXPECT_EQ(ShownTexts(*form->databaseTables), (Texts{"OrderLines", "Orders", "Orders"}));
    EXPECT_EQ(form->tableFilterCount->text(), QStringLiteral("3/8"));
    QTest::mouseClick(form->addAllButton, Qt::LeftButton);
    EXPECT_EQ(ListTexts(*form->chosenTables), (Texts{"OrderLines", "Orders", "Orders"}));

    // A selected entry that the filter hides is unselected: ">" takes only what is shown.
    filter("");
    SelectRows(*form->databaseTables, {1, 2, 7});  // bonus, Customers, Staff
    filter("*s");
    EXPECT_EQ(ShownTexts(*form->databaseTables),
              (Texts{"bonus", "Customers", "OrderLines", "Orders", "Orders", "Parts"}));
    EXPECT_EQ(SelectedRows(*form->databaseTables), (std::vector<int>{1, 2}));
    QTest::mouseClick(form->addSelectedButton, Qt::LeftButton);
    EXPECT_EQ(ListTexts(*form->chosenTables),
              (Texts{"OrderLines", "Orders", "Orders", "bonus", "Customers"}));

    // Everything selected (Ctrl+A selects the hidden entries too): ">" still takes only what
    // is shown.
    QTest::mouseClick(form->removeAllButton, Qt::LeftButton);
    filter("o?d*");
    form->databaseTables->selectAll();
    QTest::mouseClick(form->addSelectedButton, Qt::LeftButton);
    EXPECT_EQ(ListTexts(*form->chosenTables), (Texts{"OrderLines", "Orders"}));

    // Without a filter ">>" copies the whole table list, as always.
    filter("");
    EXPECT_EQ(form->tableFilterCount->text(), QStringLiteral("8/8"));
    QTest::mouseClick(form->addAllButton, Qt::LeftButton);
    EXPECT_EQ(ListTexts(*form->chosenTables), ListTexts(*form->databaseTables));
    // Ctrl+F leads to the filter line, Esc there empties it.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    QTest::keyClick(form->chosenTables, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), form->tableFilterBox);
    QTest::keyClicks(form->tableFilterBox, QStringLiteral("staff"));
    EXPECT_EQ(form->tableFilterCount->text(), QStringLiteral("1/8"));
    QTest::keyClick(form->tableFilterBox, Qt::Key_Escape);
    EXPECT_TRUE(form->tableFilterBox->text().isEmpty());
}

TEST_F(MainWindowFilterSemantics, TheFilterStaysAcrossAChangeOfDatabase) {
    filter("o");
    world.dm.connection.disconnect();
    world.dm.connection.setConnectionString(LoginConnectionString("sa", "secret", "Empty"));
    QObject settingsDialog;
    form->refreshLists(&settingsDialog);
    EXPECT_EQ(form->databaseTables->count(), 0);
    EXPECT_EQ(form->tableFilterCount->text(), QStringLiteral("0/0"));
}

// The tooltip that the list's viewport shows at the entry's place.
QString TooltipAt(QListWidget& list, int row) {
    QWidget* viewport = list.viewport();
    const QPoint at = list.visualItemRect(list.item(row)).center();
    QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

TEST_F(MainWindowFilterSemantics, EveryListNamesItsTablesInFull) {
    auto* delegate = qobject_cast<TableEntryDelegate*>(form->databaseTables->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    const auto row = [&](int r) { return form->databaseTables->model()->index(r, 0); };
    // The two Orders, side by side: each row shows its own schema.
    EXPECT_EQ(delegate->suffixOf(row(4)), QStringLiteral("dbo"));
    EXPECT_EQ(delegate->suffixOf(row(5)), QStringLiteral("archive"));
    EXPECT_EQ(delegate->suffixOf(row(2)), QString());  // Customers, of dbo only
    EXPECT_EQ(TooltipAt(*form->databaseTables, 5),
              QStringLiteral("[archive].[Orders]　约 1 行（系统目录）\n"
                             "多个架构中都有这个表名：生成列表和脚本时无法确定是哪一个表"));
    EXPECT_EQ(TooltipAt(*form->databaseTables, 0),
              QStringLiteral("[dbo].[a]]b, [c]].d 订单]　约 1 行（系统目录）"));
    // The entry's text stays the bare name, as the lists and files keep it.
    EXPECT_EQ(form->databaseTables->item(5)->text(), QStringLiteral("Orders"));

    // The other lists know their names as the server compares them.
    SetTexts(*form->chosenTables, {"customers", "Orders", "Gone", Separator});
    auto* chosen = qobject_cast<TableEntryDelegate*>(form->chosenTables->itemDelegate());
    ASSERT_NE(chosen, nullptr);
    const auto entry = [&](int r) { return form->chosenTables->model()->index(r, 0); };
    EXPECT_EQ(chosen->suffixOf(entry(1)), QStringLiteral("dbo, archive"));
    EXPECT_EQ(TooltipAt(*form->chosenTables, 0),
              QStringLiteral("[dbo].[Customers]　约 1 行（系统目录）"));
    EXPECT_EQ(TooltipAt(*form->chosenTables, 2), QStringLiteral("[Gone]\n当前数据库中没有这个表"));
    EXPECT_EQ(chosen->tooltipOf(entry(3)), QString());
    QToolTip::hideText();
}

}  // namespace
}  // namespace ds
