// Tables built in code, with rows made by a generator and pulled one at a time, and the server
// shared by several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "DataModule.h"
#include "SampleFixture.h"
#include "TestFixtures.h"

namespace ds {
namespace {

// Puts tables whose rows come from a callback behind the server double and checks how they are
// read. The fixture builder counts each generator call in the caller's atomic, so a test can
// compare rows made with rows seen while it reads through the data module. The generator keeps a
// reference to that counter, so the counter must outlive the use of the engine loaded from the
// fixture. The other tests fetch a value of an undeclared kind through a bare session, and run
// queries from four threads against one server.
ServerFixture BigFixture(std::uint64_t rows, std::atomic<std::uint64_t>& made) {
    FixtureTable big;
    big.name = "Big";
    big.columns = {Column("Id", "bigint", true), Column("Label", "nvarchar(20)"),
                   Column("Amount", "decimal(12,2)")};
    big.generatedRowCount = rows;
    big.generator = [&made](std::uint64_t index, std::vector<SqlValue>& row) {
        made.fetch_add(1);
        // Ids run one ahead of the zero-based index: index 0 gives Id 1, "row 0" and Amount
        // "0.50"; index 1 gives Id 2, "row 1" and a NULL Amount.
        row[0].setInteger(static_cast<std::int64_t>(index) + 1);
        row[1].setText(ValueType::Text, "row " + std::to_string(index));
        if (index % 2 == 0) {
            row[2].setText(ValueType::Decimal, std::to_string(index) + ".50");
        } else {
            row[2].setNull();
        }
    };
    ServerFixture fixture;
    fixture.logins = {FixtureLogin{"sa", "secret", "master"}};
    fixture.databases = {FixtureDatabase{"Bench", {std::move(big)}, {}}};
    return fixture;
}

TEST(DoubleGeneratedTable, ForwardOnlyReadPullsRowsOneAtATime) {
    constexpr std::uint64_t count = 200000;
    // Declared before the engine so that it is destroyed after it; the generator handed to the
    // engine refers to this variable.
    std::atomic<std::uint64_t> made = 0;
    auto engine = LoadFixture(BigFixture(count, made));
    DataModule dm(*engine);
    dm.connection.setConnectionString(LoginConnectionString("sa", "secret", "Bench"));

    auto& q = dm.rowQuery;
    q.setForwardOnly(true);
    q.setSql({"select * from [big]"});
    q.open();
    EXPECT_EQ(q.field(0).kind(), FieldKind::ftLargeint);
    EXPECT_EQ(q.field(2).kind(), FieldKind::ftBCD);
    std::uint64_t seen = 0;
    for (; !q.eof(); q.next()) {
        ++seen;
        // Never more than the current row has been made.
        ASSERT_EQ(made.load(), seen);
        if (seen == 1 || seen == count) {
            EXPECT_EQ(q.field(0).asString(), std::to_string(seen));
            EXPECT_EQ(q.field(1).asString(), "row " + std::to_string(seen - 1));
        }
    }
    EXPECT_EQ(seen, count);
    // Reaching the end of the rows must not have called the generator once more.
    EXPECT_EQ(made.load(), count);
    q.close();

    // The catalogue knows the table like any other.
    EXPECT_EQ(
        RunQuery(dm.columnQuery,
                 {"select name from syscolumns", "where id=object_id(:TableName) and colstat &1=1"},
                 {"Big"}),
        (std::vector<std::vector<std::string>>{{"Id"}}));
}

TEST(DoubleGeneratedTable, GeneratorMustFillTheDeclaredKinds) {
    FixtureTable t;
    t.name = "T";
    t.columns = {Column("Id", "int")};
    t.generatedRowCount = 1;
    t.generator = [](std::uint64_t, std::vector<SqlValue>& row) {
        row[0].setText(ValueType::Text, "one");
    };
    ServerFixture fixture;
    fixture.logins = {FixtureLogin{"sa", "", "D"}};
    fixture.databases = {FixtureDatabase{"D", {std::move(t)}, {}}};
    auto engine = LoadFixture(std::move(fixture));
    auto session = engine->connect(ConnectionString::parse(LoginConnectionString("sa", "", "D")));
    auto cursor = session->execute("select * from [T]\r\n", {});
    std::vector<SqlValue> row;
    // The execute above stands outside the check and must succeed: the text value in the int
    // column is noticed when the row is fetched, as a std::logic_error.
    EXPECT_THROW(cursor->fetch(row), std::logic_error);
}

TEST(DoubleGeneratedTable, ServerAnswersSeveralThreadsAtOnce) {
    const auto server = ServerDouble::fromJsonText(SampleFixtureJson);
    const auto login =
        server->login(ConnectionString::parse(LoginConnectionString("sa", "secret", "Shop")));
    std::atomic<int> wrong = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The captured references stay valid because the joins below finish before the server, the
        // login and the count go out of scope. Each round has its own results and row buffer.
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                QueryResult walk =
                    server->execute(login.database, statements::ReferencingTablesWalk,
                                    {std::string("Customers"), std::string("Customers")});
                QueryResult rows =
                    server->execute(login.database, "select * from [Orders]\r\n", {});
                std::vector<SqlValue> row;
                int walkRows = 0;
                while (walk.rows->next(row)) {
                    ++walkRows;
                }
                int tableRows = 0;
                while (rows.rows->next(row)) {
                    ++tableRows;
                }
                // Three key columns reference Customers and dbo.Orders has two rows. A mismatch is
                // counted here and checked once, after the joins.
                if (walkRows != 3 || tableRows != 2) {
                    ++wrong;
                }
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace ds
