// The main window on a database whose tables sit mostly outside schema dbo: every listed table
// ordered and scripted with its schema through the buttons, and a name that two schemas share
// refused with its reason.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "SchemasFixture.h"
#include "WindowTestSupport.h"

namespace ds {
namespace {

using Texts = std::vector<std::string>;

// Drives the window by button clicks against fixture data, with the database chosen by its name in
// the connection string. show opens the window; the tests then go from adding tables through
// ordering to writing, and read lists, messages and files back from the shared world.
// chooser.answer supplies the path of a script, so it must be set before a write button is
// clicked.
class MainWindowSchemas : public ::testing::Test {
protected:
    // EXPECT is used because a fatal ASSERT cannot stand in a method that returns a value. No
    // start-up message may be left over, so later comparisons see just the commands' own messages.
    MainWindow& show(const std::string& database) {
        world.writeConnIni(LoginConnectionString("sa", "pw", database));
        MainWindow& form = world.showWindow();
        EXPECT_TRUE(world.messages.messages.empty());
        return form;
    }
    static void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    MainWindowWorld world{SchemasFixtureJson};
};

TEST_F(MainWindowSchemas, EveryListedTableIsOrderedAndScriptedWithItsSchema) {
    MainWindow& form = show("Shop");
    EXPECT_EQ(ListTexts(*form.databaseTables), SchemasShopTables);
    click(form.addAllButton);
    click(form.buildInsertOrderButton);
    click(form.buildDeleteOrderButton);
    EXPECT_EQ(ListTexts(*form.insertOrder), SchemasShopInsertOrder);
    EXPECT_EQ(ListTexts(*form.deleteOrder), SchemasShopDeleteOrder);

    world.chooser.answer = world.path("insert.sql");
    click(form.writeInsertScriptButton);
    world.chooser.answer = world.path("delete.sql");
    click(form.writeDeleteScriptButton);
    EXPECT_EQ(world.messages.texts(), (Texts{"数据已成功导出到脚本文件insert.sql",
                                             "删除脚本已成功导出到脚本文件delete.sql"}));
    EXPECT_EQ(world.readFile("insert.sql"), SchemasShopInsertScript);
    EXPECT_EQ(world.readFile("delete.sql"), SchemasShopDeleteScript);
}

TEST_F(MainWindowSchemas, SharedNameIsRefusedWithItsReasonAndNothingChanges) {
    MainWindow& form = show("Twins");
    // The name Item is listed twice, side by side, once for each schema.
    EXPECT_EQ(ListTexts(*form.databaseTables), (Texts{"Basket", "Item", "Item", "Parent"}));
    click(form.addAllButton);
    // The order lists are filled by hand so that a refused build has contents to leave alone and
    // the write commands have a table to work on.
    SetTexts(*form.insertOrder, {"Parent", Separator, "Item", Separator});
    SetTexts(*form.deleteOrder, {"Item", Separator});
    click(form.buildInsertOrderButton);
    click(form.buildDeleteOrderButton);
    const RecordedMessage report{MessageKind::Report, std::string(TwinsItemReason) + "."};
    EXPECT_EQ(world.messages.messages, (std::vector<RecordedMessage>{report, report}));
    EXPECT_EQ(ListTexts(*form.insertOrder), (Texts{"Parent", Separator, "Item", Separator}));
    EXPECT_EQ(ListTexts(*form.deleteOrder), (Texts{"Item", Separator}));

    world.messages.clear();
    world.chooser.answer = world.path("out.sql");
    click(form.writeInsertScriptButton);
    click(form.writeDeleteScriptButton);
    // Checked fatally, since the two entries are indexed next.
    ASSERT_EQ(world.messages.messages.size(), 2u);
    EXPECT_EQ(world.messages.messages[0],
              (RecordedMessage{MessageKind::Information, "导出数据到脚本文件失败"}));
    EXPECT_EQ(world.messages.messages[1],
              (RecordedMessage{MessageKind::Information, "导出删除脚本到脚本文件失败"}));
    for (const RecordedMessage& shown : world.messages.messages) {
        EXPECT_EQ(shown.detail, TwinsItemReason);
    }
    EXPECT_FALSE(world.exists("out.sql"));
    // The label keeps the text of the last command. The delete order holds Item and a separator,
    // and the separator is not counted, hence 1/1.
    EXPECT_EQ(form.progressLabel->text(), QStringLiteral("正在生成表[Item]的删除脚本（1/1）"));
}

}  // namespace
}  // namespace ds
