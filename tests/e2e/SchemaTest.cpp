// Tables outside schema dbo through FreeTDS and the protocol: the table list, both order lists
// and both scripts of a database whose tables sit mostly in other schemas, and a name that two
// schemas share, refused with its reason.
#include <gtest/gtest.h>

#include "E2eSupport.h"
#include "OrderLists.h"
#include "SchemasFixture.h"
#include "ScriptExport.h"
#include "TableNameResolver.h"
#include "UserTables.h"

namespace ds::e2e {
namespace {

// Checks table listing, ordering and script export on databases whose tables sit in several
// schemas. SetUp starts a server from the schemas fixture, then each test connects to one
// database, Shop or Twins, and works through dm. Results are compared with fixed expected lists,
// scripts and reasons rather than with a second run on the double.
class Schemas : public ServedFixtureTest {
protected:
    void SetUp() override { serve(SchemasFixtureJson); }

    // Runs one script command into `name` of the test's folder; returns the box it showed.
    RecordedMessage exportScript(bool insert, DataModule& target,
                                 const std::vector<std::string>& list, const std::string& name) {
        FixedFileChooser chooser(folder() / name);
        RecordingProgressSink progress;
        RecordingMessageSink messages;
        if (insert) {
            ExportInsertScript(list, target, chooser, progress, messages, folder());
        } else {
            ExportDeleteScript(list, target, chooser, progress, messages, folder());
        }
        // EXPECT rather than ASSERT, because ASSERT macros return without a value and this helper
        // returns one. The next line therefore has to handle an empty list itself, since front()
        // on an empty vector is undefined.
        EXPECT_EQ(messages.messages.size(), 1u);
        return messages.messages.empty() ? RecordedMessage{} : messages.messages.front();
    }
};

TEST_F(Schemas, EveryTableIsOrderedAndScriptedWithItsSchema) {
    if (IsSkipped()) {
        return;
    }
    connectBoth("sa", "pw", "Shop");
    const UserTablesResult tables = ReadUserTables(*dm);
    // Fatal on failure, since the table list read here feeds both order builders below.
    ASSERT_TRUE(tables.opened);
    EXPECT_EQ(tables.tables, SchemasShopTables);

    RecordingProgressSink progress;
    RecordingMessageSink messages;
    EXPECT_EQ(BuildInsertOrderList(tables.tables, *dm, progress, messages), SchemasShopInsertOrder);
    EXPECT_EQ(BuildDeleteOrderList(tables.tables, *dm, progress, messages), SchemasShopDeleteOrder);
    EXPECT_TRUE(messages.messages.empty());

    // The exports take the expected order, not the lists built above, so an ordering mistake fails
    // there without also changing the scripts compared here.
    EXPECT_EQ(exportScript(true, *dm, SchemasShopInsertOrder, "insert.sql").text,
              "数据已成功导出到脚本文件insert.sql");
    EXPECT_EQ(ReadFile(folder() / "insert.sql"), SchemasShopInsertScript);
    EXPECT_EQ(exportScript(false, *dm, SchemasShopDeleteOrder, "delete.sql").text,
              "删除脚本已成功导出到脚本文件delete.sql");
    EXPECT_EQ(ReadFile(folder() / "delete.sql"), SchemasShopDeleteScript);
}

TEST_F(Schemas, SharedNameFailsEveryCommandWithItsReason) {
    if (IsSkipped()) {
        return;
    }
    connectBoth("sa", "pw", "Twins");
    RecordingProgressSink progress;
    RecordingMessageSink messages;
    // The order builders let the exception reach the caller and show no message, while the script
    // commands below report the same clash in a message box.
    EXPECT_THROW(BuildInsertOrderList({"Basket"}, *dm, progress, messages), AmbiguousTableName);
    EXPECT_THROW(BuildDeleteOrderList({"Item"}, *dm, progress, messages), AmbiguousTableName);
    EXPECT_TRUE(messages.messages.empty());

    for (const bool insert : {true, false}) {
        const RecordedMessage shown = exportScript(insert, *dm, {"Parent", "Item"}, "out.sql");
        EXPECT_EQ(shown.text, insert ? "导出数据到脚本文件失败" : "导出删除脚本到脚本文件失败");
        EXPECT_EQ(shown.detail, TwinsItemReason);
    }
    EXPECT_FALSE(std::filesystem::exists(folder() / "out.sql"));
}

TEST_F(Schemas, TwoPartNameTypedByHandIsTheAllRowsQuery) {
    if (IsSkipped()) {
        return;
    }
    connectBoth("sa", "pw", "Shop");
    dm->rowQuery.setSql({"select * from [Sales].[Orders];"});
    dm->rowQuery.open();
    EXPECT_EQ(ReadRows(dm->rowQuery),
              (std::vector<std::vector<std::string>>{{"10", "1", "1"}, {"11", "2", "1"}}));
    // Of the rows 10 and 11 only 11 has CustomerId 2, and the spaces around the final semicolon
    // must not matter.
    dm->rowQuery.setSql({"select * from [Sales].[Orders] where CustomerId = 2 ; "});
    dm->rowQuery.open();
    EXPECT_EQ(ReadRows(dm->rowQuery), (std::vector<std::vector<std::string>>{{"11", "2", "1"}}));
    // Still the server's errors for what follows the name, filtered or not.
    for (const char* text : {"select * from [Sales].[Orders] where Nope = 2",
                             "select * from [Sales].[Orders]; select 1"}) {
        // Kept outside EXPECT_THROW, so the error has to come from open(). A closing semicolon is
        // accepted above, but a second statement after it is an error.
        dm->rowQuery.setSql({text});
        EXPECT_THROW(dm->rowQuery.open(), DatabaseError) << text;
    }
}

}  // namespace
}  // namespace ds::e2e
