// The main window's caption: the tool's name and where the lists come from.
#include <gtest/gtest.h>

#include "WindowCaption.h"

namespace ds {
namespace {

TEST(WindowCaption, NamesServerAndDatabaseOfTheListedConnection) {
    const struct {
        const char* name;
        std::optional<std::string> listed;
        bool demo;
        const char* caption;
    } cases[] = {
        {"nothing listed yet", std::nullopt, false, "数据脚本生成工具"},
        {"login form",
         "Provider=SQLOLEDB.1;Password=x;Persist Security Info=True;User ID=sa;Initial "
         "Catalog=Shop;Data Source=db1,1433",
         false, "数据脚本生成工具 — db1,1433 / Shop"},
        {"integrated form, its blank before the database",
         "Provider=SQLOLEDB.1; Integrated Security=SSPI;Persist Security Info=False; Initial "
         "Catalog= 订单库;Data Source=.\\SQLEXPRESS",
         false, "数据脚本生成工具 — .\\SQLEXPRESS / 订单库"},
        {"the login's default database", "Provider=SQLOLEDB.1;Data Source=db1", false,
         "数据脚本生成工具 — db1"},
        {"the demo",
         "Provider=SQLOLEDB.1;Password=p;User ID=demo;Initial Catalog=DemoShop;Data "
         "Source=127.0.0.1,40000;Driver=FreeTDS",
         true, "数据脚本生成工具 — 127.0.0.1,40000 / DemoShop（演示数据库）"},
        {"a string that does not read", "Data Source=\"open", false, "数据脚本生成工具"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MainWindowCaption(c.listed, c.demo), c.caption);
    }
}

}  // namespace
}  // namespace ds
