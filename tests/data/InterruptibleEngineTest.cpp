// Connects that can be given up: a cancel ends the caller's wait for a stalled login at once,
// refuses new connects until resumed, and the connect given up ends by itself.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "DatabaseError.h"
#include "InterruptibleEngine.h"
#include "TestFixtures.h"

namespace ds {
namespace {

using namespace std::chrono_literals;

constexpr const char* Fixture = R"({"logins": [{"name": "sa", "password": "pw"}],
                                    "databases": [{"name": "Db"}]})";

class InterruptibleEngineTest : public ::testing::Test {
protected:
    ConnectionString settings(const std::string& password = "pw") const {
        return ConnectionString::parse(LoginConnectionString("sa", password, "Db"));
    }
    bool stalledSoon(std::size_t count) const {
        for (int i = 0; i < 500 && inner->stalledCount() != count; ++i) {
            std::this_thread::sleep_for(10ms);
        }
        return inner->stalledCount() == count;
    }

    std::unique_ptr<DoubleEngine> inner = LoadFixture(Fixture);
    InterruptibleEngine engine{*inner};
};

TEST_F(InterruptibleEngineTest, PassesConnectsAndTheirFailuresThrough) {
    EXPECT_NE(engine.connect(settings()), nullptr);
    try {
        engine.connect(settings("wrong"));
        ADD_FAILURE() << "the wrong password was taken";
    } catch (const DatabaseError& failure) {
        EXPECT_EQ(failure.nativeError(), 18456);
    }
    EXPECT_EQ(inner->connectCount(), 1u);
}

TEST_F(InterruptibleEngineTest, CancelGivesUpAStalledConnectAtOnce) {
    inner->stallConnects();
    auto waiting = std::async(std::launch::async, [this] { return engine.connect(settings()); });
    ASSERT_TRUE(stalledSoon(1));
    const auto start = std::chrono::steady_clock::now();
    engine.cancelStatements();
    try {
        waiting.get();
        ADD_FAILURE() << "the connect was not given up";
    } catch (const DatabaseError& failure) {
        EXPECT_EQ(failure.sqlState(), "HY008");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);

    // Refused until resumed; the connect given up ends once the server answers, unused.
    EXPECT_THROW(engine.connect(settings()), DatabaseError);
    engine.resumeStatements();
    inner->clearStalls();
    EXPECT_NE(engine.connect(settings()), nullptr);
    EXPECT_TRUE(stalledSoon(0));
}

TEST_F(InterruptibleEngineTest, CancelReachesTheInnerEnginesStatements) {
    auto session = engine.connect(settings());
    inner->stallStatementsContaining("sysdatabases");
    auto listing = std::async(std::launch::async, [&] {
        return session->execute(std::string(statements::Databases), {});
    });
    ASSERT_TRUE(stalledSoon(1));
    engine.cancelStatements();
    EXPECT_THROW(listing.get(), DatabaseError);
    engine.resumeStatements();
    inner->clearStalls();
    EXPECT_NE(session->execute(std::string(statements::Databases), {}), nullptr);
}

}  // namespace
}  // namespace ds
