// What the window shows of a table beyond its bare name: the schema beside it and the tooltip.
#include <gtest/gtest.h>

#include "TableCatalogue.h"

namespace ds {
namespace {

// Names and ids run in parallel by row, while the details are joined by id and come in another
// order: row 0 is Customers with id 11, which finds dbo and 0 rows. Id 13 has no details, and the
// details of id 99 belong to no row.
class TableCatalogueTest : public ::testing::Test {
protected:
    // The table list: Orders of dbo and of archive, Customers, and a table the details query
    // did not give.
    TableCatalogue catalogue{
        {"Customers", "Orders", "Orders", "Later"},
        {"11", "10", "12", "13"},
        {{"10", "dbo", 1234567}, {"11", "dbo", 0}, {"12", "archive", 5}, {"99", "dbo", 1}}};
};

TEST_F(TableCatalogueTest, RowsAreKnownByPositionAndNamesAsTheServerComparesThem) {
    ASSERT_NE(catalogue.atRow(2), nullptr);
    EXPECT_EQ(catalogue.atRow(2)->schema, "archive");
    // The row exists, but its schema is unknown, which is kept apart from an empty name.
    EXPECT_EQ(catalogue.atRow(3)->schema, std::nullopt);
    EXPECT_EQ(catalogue.atRow(4), nullptr);
    // Letter case and trailing spaces are ignored, and both Orders are returned, as a name alone
    // cannot tell them apart.
    EXPECT_EQ(catalogue.named("orders  ").size(), 2u);
    EXPECT_EQ(catalogue.named("CUSTOMERS").size(), 1u);
    EXPECT_TRUE(catalogue.named("Nope").empty());
}

TEST_F(TableCatalogueTest, TooltipNamesTheTablesInFullWithTheirRows) {
    EXPECT_EQ(EntryTooltip("Customers", catalogue.named("Customers"), true),
              "[dbo].[Customers]　约 0 行（系统目录）");
    EXPECT_EQ(EntryTooltip("Orders", catalogue.named("Orders"), true),
              "[dbo].[Orders]　约 1,234,567 行（系统目录）\n"
              "[archive].[Orders]　约 5 行（系统目录）\n"
              "多个架构中都有这个表名：生成列表和脚本时无法确定是哪一个表");
    // Without details the tooltip falls back to the bare name in brackets, with neither schema nor
    // row count.
    EXPECT_EQ(EntryTooltip("Later", catalogue.named("Later"), true), "[Later]");
    // The last argument decides whether an empty result may be reported as a missing table; with
    // false, the same name gets no such line. A closing bracket in the name is doubled.
    EXPECT_EQ(EntryTooltip("a]b", {}, true), "[a]]b]\n当前数据库中没有这个表");
    EXPECT_EQ(EntryTooltip("a]b", {}, false), "[a]]b]");
}

TEST_F(TableCatalogueTest, SchemaShowsBesideNamesOutsideDbo) {
    EXPECT_EQ(SchemaSuffix(catalogue.named("Customers")), "");
    EXPECT_EQ(SchemaSuffix({catalogue.atRow(2)}), "archive");
    // One table outside dbo is enough to list all the schemas, dbo included.
    EXPECT_EQ(SchemaSuffix(catalogue.named("Orders")), "dbo, archive");
    EXPECT_EQ(SchemaSuffix(catalogue.named("Later")), "");
    EXPECT_EQ(SchemaSuffix({}), "");
}

TEST(GroupedDigits, PutsACommaBetweenGroupsOfThree) {
    EXPECT_EQ(GroupedDigits(0), "0");
    EXPECT_EQ(GroupedDigits(999), "999");
    EXPECT_EQ(GroupedDigits(1000), "1,000");
    // The largest 64-bit value has 20 digits, so the first group holds two of them.
    EXPECT_EQ(GroupedDigits(18446744073709551615u), "18,446,744,073,709,551,615");
}

}  // namespace
}  // namespace ds
