// The catalogue reads behind the window's tooltips: the table list's object ids, and each user
// table's schema and row count by object id, as the test double answers them.
#include <gtest/gtest.h>

#include <algorithm>

#include "DataModule.h"
#include "SampleFixture.h"
#include "TableDetails.h"
#include "TestFixtures.h"
#include "UserTables.h"

namespace ds {
namespace {

class TableDetails : public ::testing::Test {
protected:
    TableDetails() : engine_(LoadFixture(SampleFixtureJson)), dm_(*engine_) {
        dm_.connection.setConnectionString(LoginConnectionString("sa", "secret", "Shop"));
    }
    std::unique_ptr<DoubleEngine> engine_;
    DataModule dm_;
};

TEST_F(TableDetails, EveryListedTableHasItsSchemaAndRowsByObjectId) {
    const UserTablesResult listed = ReadUserTables(dm_);
    ASSERT_FALSE(listed.failed) << listed.failureCause;
    ASSERT_EQ(listed.objectIds.size(), listed.tables.size());
    const std::vector<TableDetail> details = ReadTableDetails(dm_);
    EXPECT_EQ(engine_->statementLog().back(), std::string(statements::TableDetails));

    // The two tables named Orders are told apart by their ids.
    std::vector<std::pair<std::string, std::uint64_t>> orders;
    for (std::size_t row = 0; row < listed.tables.size(); ++row) {
        const auto detail = std::find_if(details.begin(), details.end(), [&](const TableDetail& d) {
            return d.objectId == listed.objectIds[row];
        });
        ASSERT_NE(detail, details.end()) << listed.tables[row];
        ASSERT_TRUE(detail->rows) << listed.tables[row];
        if (listed.tables[row] == "Orders") {
            orders.emplace_back(detail->schema, *detail->rows);
        }
        if (listed.tables[row] == "Customers") {
            EXPECT_EQ(detail->schema, "dbo");
            EXPECT_EQ(*detail->rows, 1u);
        }
    }
    EXPECT_EQ(orders,
              (std::vector<std::pair<std::string, std::uint64_t>>{{"dbo", 2}, {"archive", 1}}));
    // Tables the list leaves out (sysdiagrams, shipped, published) are among the details too.
    EXPECT_GT(details.size(), listed.tables.size());
}

TEST_F(TableDetails, FailingQueryThrows) {
    engine_->failStatementsContaining("sys.partitions", "permission denied");
    EXPECT_THROW(ReadTableDetails(dm_), DatabaseError);
}

}  // namespace
}  // namespace ds
