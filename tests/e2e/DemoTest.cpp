// The bundled demo database (demo/shop.json) through FreeTDS: every table listed (one of them in
// a second schema), the insert-order list of all of them and its insert script as on the double.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "E2eSupport.h"
#include "OrderLists.h"
#include "ScriptExport.h"
#include "UserTables.h"

namespace ds::e2e {
namespace {

using DemoFixture = ServedFixtureTest;

TEST_F(DemoFixture, ScriptOfEveryTableMatchesTheDouble) {
    serve(ReadFile(DS_DEMO_FIXTURE));
    if (IsSkipped()) {
        return;
    }
    connectBoth("demo", "demo", "DemoShop");
    const UserTablesResult tables = ReadUserTables(*dm);
    ASSERT_TRUE(tables.opened);
    EXPECT_EQ(tables.tables,
              (std::vector<std::string>{"Categories", "Customers", "Departments", "Employees",
                                        "Order Lines", "Orders", "Products", "Reviews"}));

    RecordingProgressSink progress;
    RecordingMessageSink messages;
    const auto list = BuildInsertOrderList(tables.tables, *dm, progress, messages);
    EXPECT_EQ(list, BuildInsertOrderList(tables.tables, *doubleDm, progress, messages));
    // Parents first: the two-table cycle as far as it can be, the rest fully.
    const std::string dash(GroupSeparator);
    EXPECT_EQ(list, (std::vector<std::string>{"Categories", dash, "Customers", dash, "Employees",
                                              "Departments", dash, "Orders", "Products",
                                              "Order Lines", dash, "Reviews", dash}));

    FixedFileChooser servedChooser(folder() / "served.sql");
    FixedFileChooser localChooser(folder() / "local.sql");
    ExportInsertScript(list, *dm, servedChooser, progress, messages, folder());
    ExportInsertScript(list, *doubleDm, localChooser, progress, messages, folder());
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{"数据已成功导出到脚本文件served.sql",
                                                          "数据已成功导出到脚本文件local.sql"}));
    const std::string served = ReadFile(folder() / "served.sql");
    EXPECT_EQ(served, ReadFile(folder() / "local.sql"));
    EXPECT_NE(served.find("INSERT [Order Lines] ([OrderId],[LineNo],[ProductId],[Quantity],"
                          "[UnitPrice]) VALUES (1002,2,2,1,98.5)"),
              std::string::npos);
    // The table of the second schema, named with it.
    EXPECT_NE(served.find("SET IDENTITY_INSERT [Sales].[Reviews] ON\r\n"
                          "INSERT [Sales].[Reviews] ([Id],[ProductId],[CustomerId],[Rating],"
                          "[Comment]) VALUES (1,1,2,5,N'香气清雅，回甘明显')\r\n"),
              std::string::npos);
}

}  // namespace
}  // namespace ds::e2e
