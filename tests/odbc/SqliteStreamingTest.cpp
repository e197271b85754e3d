// Forward-only reading of a large table through the data module: memory stays flat, because the
// engine reuses its buffers and the row's values for every row.
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "DataModule.h"
#include "OdbcTestSupport.h"

namespace ds::testing {
namespace {

constexpr int RowCount = 200000;

class OdbcSqliteStreaming : public SqliteTest {
protected:
    void SetUp() override {
        SqliteTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        run("create table big (id integer, name varchar(40), amount double, note text, "
            "created timestamp, data blob)");
        run("with recursive c(x) as (select 1 union all select x + 1 from c where x < " +
            std::to_string(RowCount) +
            ") insert into big select x, 'name ' || x, x * 0.5, printf('%0120d', x), "
            "'2024-01-01 10:00:00.5', randomblob(64) from c");
        dm.connection.setConnectionString(toolConnectionString());
    }
    DataModule dm{engine};
};

TEST_F(OdbcSqliteStreaming, ReadsAWholeTableWithFlatMemory) {
    DbQuery& q = dm.rowQuery;
    q.setForwardOnly(true);
    q.setSql({"select * from big order by id"});
    q.open();

    std::int64_t rows = 0;
    std::size_t textBytes = 0;
    AllocationStats stats;
    {
        AllocationWindow window;
        for (; !q.eof(); q.next()) {
            ++rows;
            if (q.field(0).value().integer != rows) {
                break;
            }
            textBytes += q.field(1).value().text.size() + q.field(3).value().text.size() +
                         q.field(5).value().text.size();
        }
        stats = window.stats();
    }
    EXPECT_EQ(rows, RowCount);
    EXPECT_GT(textBytes, static_cast<std::size_t>(RowCount) * 190);
    // Buffers grow a few times at most; nothing is allocated per row or held per row.
    EXPECT_LT(stats.allocations, 50u);
    EXPECT_LT(stats.peakBytes, 64 * 1024);
    q.close();
}

// The measure itself: reading a result whole holds every row.
TEST_F(OdbcSqliteStreaming, AWholeResultIsSeenHoldingItsRows) {
    DbQuery& q = dm.rowQuery;
    q.setSql({"select * from big where id <= 20000"});
    AllocationWindow window;
    q.open();
    EXPECT_EQ(q.recordCount(), 20000u);
    EXPECT_GT(window.stats().peakBytes, 20000 * 200);
    EXPECT_GT(window.stats().allocations, 20000u);
}

}  // namespace
}  // namespace ds::testing
