// The test double's cues: failing statements, a lost connection, stalls and cancels, and the
// statement log.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "DataModule.h"
#include "SampleFixture.h"
#include "TestFixtures.h"

namespace ds {
namespace {

using Rows = std::vector<std::vector<std::string>>;

const char* const DatabaseList = "select [name] from master.dbo.sysdatabases";

class DoubleCues : public ::testing::Test {
protected:
    DoubleCues() : engine_(LoadFixture(SampleFixtureJson)), dm_(*engine_) {
        dm_.connection.setConnectionString(LoginConnectionString("sa", "secret", "Shop"));
    }

    Rows allRows(const std::string& table) {
        return RunQuery(dm_.rowQuery, {"select * from " + QuoteName(table)});
    }

    // The error of running `lines` on a fresh query, or nullopt.
    std::optional<DatabaseError> errorOf(std::initializer_list<std::string_view> lines) {
        auto query = dm_.createQuery();
        try {
            RunQuery(*query, lines);
        } catch (const DatabaseError& e) {
            return e;
        }
        return std::nullopt;
    }

    std::unique_ptr<DoubleEngine> engine_;
    DataModule dm_;
};

TEST_F(DoubleCues, FailingStatementsFailUntilCleared) {
    engine_->failStatementsContaining("[Customers]", "deadlock victim");
    const auto error = errorOf({"select * from [Customers]"});
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->what(), "deadlock victim");
    EXPECT_EQ(error->nativeError(), 50000);
    EXPECT_TRUE(errorOf({"select * from [Customers]"}));
    EXPECT_FALSE(errorOf({"select * from [Orders]"}));
    engine_->clearFailures();
    EXPECT_EQ(allRows("Customers"), (Rows{{"7", "Ann"}}));
}

TEST_F(DoubleCues, LostConnectionFailsEverySessionAndConnectUntilRestored) {
    DataModule other(*engine_);
    other.connection.setConnectionString(LoginConnectionString("sa", "secret", "Shop"));
    RunQuery(other.tableQuery, {DatabaseList});  // other's session is open

    engine_->loseConnectionAfter(2);
    EXPECT_FALSE(errorOf({DatabaseList}));
    EXPECT_TRUE(errorOf({"select * from [Nope]"}));  // fails, so it does not count
    EXPECT_FALSE(errorOf({DatabaseList}));
    // Two statements succeeded (a failed one does not count); now everything fails.
    for (DataModule* dm : {&dm_, &other}) {
        try {
            RunQuery(dm->tableQuery, {DatabaseList});
            ADD_FAILURE() << "statement ran";
        } catch (const DatabaseError& e) {
            EXPECT_STREQ(e.what(), "Communication link failure");
            EXPECT_EQ(e.sqlState(), "08S01");
        }
    }
    EXPECT_TRUE(engine_->connectionLost());
    DataModule fresh(*engine_);
    fresh.connection.setConnectionString(LoginConnectionString("sa", "secret", "Shop"));
    try {
        RunQuery(fresh.tableQuery, {DatabaseList});
        ADD_FAILURE() << "connected";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.sqlState(), "08001");
    }

    engine_->restoreConnection();
    EXPECT_FALSE(engine_->connectionLost());
    EXPECT_EQ(RunQuery(other.tableQuery, {DatabaseList}).size(), 6u);
    EXPECT_EQ(RunQuery(fresh.tableQuery, {DatabaseList}).size(), 6u);
}

TEST_F(DoubleCues, LosingTheConnectionBreaksAnOpenForwardOnlyCursor) {
    dm_.rowQuery.setForwardOnly(true);
    dm_.rowQuery.setSql({"select * from [Orders]"});
    dm_.rowQuery.open();
    engine_->loseConnectionAfter(0);
    EXPECT_TRUE(errorOf({DatabaseList}));
    EXPECT_THROW(dm_.rowQuery.next(), DatabaseError);
}

TEST_F(DoubleCues, ConnectionLostAfterSomeRows) {
    dm_.rowQuery.setForwardOnly(true);
    dm_.rowQuery.setSql({"select * from [Orders]"});
    engine_->loseConnectionAfterRows(1);
    dm_.rowQuery.open();  // fetches the first row
    EXPECT_EQ(dm_.rowQuery.field(0).asString(), "1");
    try {
        dm_.rowQuery.next();
        ADD_FAILURE() << "second row fetched";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.sqlState(), "08S01");
    }
    EXPECT_TRUE(engine_->connectionLost());
}

TEST_F(DoubleCues, StatementLogHoldsEveryTextSentInOrder) {
    allRows("Orders");
    EXPECT_TRUE(errorOf({"select * from [Nope]"}));
    engine_->failStatementsContaining("Customers", "no");
    EXPECT_TRUE(errorOf({"select * from [Customers]"}));
    EXPECT_EQ(engine_->statementLog(),
              (std::vector<std::string>{"select * from [Orders]\r\n", "select * from [Nope]\r\n",
                                        "select * from [Customers]\r\n"}));
    EXPECT_EQ(engine_->connectCount(), 1u);

    engine_->clearStatementLog();
    RunQuery(dm_.columnQuery,
             {"select name from syscolumns", "where id=object_id(:TableName) and colstat &1=1"},
             {"Orders"});
    ASSERT_EQ(engine_->parameterLog().size(), 1u);
    EXPECT_EQ(engine_->parameterLog()[0], (SqlParameters{std::string("Orders")}));

    dm_.connection.disconnect();
    allRows("Orders");
    EXPECT_EQ(engine_->connectCount(), 2u);
}

// Waits (at most five seconds) until `engine` holds `count` stalled calls.
bool StalledSoon(const DoubleEngine& engine, std::size_t count) {
    for (int i = 0; i < 500 && engine.stalledCount() != count; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return engine.stalledCount() == count;
}

TEST_F(DoubleCues, StalledStatementWaitsUntilCancelledAsADriverCancels) {
    allRows("Orders");  // connected
    engine_->stallStatementsContaining("[Customers]");
    auto stalled =
        std::async(std::launch::async, [this] { return errorOf({"select * from [Customers]"}); });
    ASSERT_TRUE(StalledSoon(*engine_, 1));
    EXPECT_EQ(stalled.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    engine_->cancelStatements();
    const std::optional<DatabaseError> error = stalled.get();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->sqlState(), "HY008");
    EXPECT_EQ(engine_->stalledCount(), 0u);
    // Refused until resumed, then served again; a cleared stall lets the statement run.
    ASSERT_TRUE(errorOf({"select * from [Orders]"}));
    EXPECT_EQ(errorOf({"select * from [Orders]"})->sqlState(), "HY008");
    engine_->resumeStatements();
    EXPECT_FALSE(errorOf({"select * from [Orders]"}));
    auto released = std::async(std::launch::async, [this] { return allRows("Customers"); });
    ASSERT_TRUE(StalledSoon(*engine_, 1));
    engine_->clearStalls();
    EXPECT_EQ(released.get(), (Rows{{"7", "Ann"}}));
}

TEST_F(DoubleCues, StalledConnectWaitsForTheStallsToClear) {
    engine_->stallConnects();
    auto connecting = std::async(std::launch::async, [this] { dm_.connection.connect(); });
    ASSERT_TRUE(StalledSoon(*engine_, 1));
    // A login cannot be cancelled.
    engine_->cancelStatements();
    EXPECT_EQ(connecting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    engine_->resumeStatements();
    engine_->clearStalls();
    connecting.get();
    EXPECT_TRUE(dm_.connection.connected());
    EXPECT_EQ(engine_->connectCount(), 1u);
}

}  // namespace
}  // namespace ds
