// A server that stops answering: the command ends with the driver's timeout error instead of
// freezing the window, both in the middle of a result (the test server stalls on cue) and at
// login (the server process stopped with SIGSTOP). The timeouts are short ones here.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>

#include "E2eFixtures.h"
#include "E2eSupport.h"
#include "ScriptExport.h"

namespace ds::e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr OdbcTimeouts Short{3, 2};

class Timeouts : public ServedFixtureTest {
protected:
    // The served fixture's database, through an engine with short timeouts.
    DataModule& shortTimeoutModule() {
        target_ = std::make_unique<DataModule>(engine_);
        target_->connection.setConnectionString(
            servedConnectionString(FixtureUser, FixturePassword, "Types"));
        return *target_;
    }

private:
    OdbcEngine engine_{Short};
    std::unique_ptr<DataModule> target_;
};

TEST_F(Timeouts, StalledResultEndsTheExportWithTheFailureMessage) {
    serve(EveryTypeFixture(), {"--stall-on-table", "All Types]表:1"});
    if (IsSkipped()) {
        return;
    }
    DataModule& target = shortTimeoutModule();
    const auto file = folder() / "out.sql";
    FixedFileChooser chooser(file);
    RecordingProgressSink progress;
    RecordingMessageSink messages;
    const auto start = Clock::now();
    ExportInsertScript({"Plain", "All Types]表"}, target, chooser, progress, messages, folder());
    const auto waited = Clock::now() - start;
    ASSERT_EQ(messages.texts(), std::vector<std::string>{"导出数据到脚本文件失败"});
    EXPECT_NE(messages.messages[0].detail.find("HYT00"), std::string::npos)
        << messages.messages[0].detail;
    EXPECT_GE(waited, std::chrono::seconds(Short.statement));
    EXPECT_LT(waited, std::chrono::seconds(4 * Short.statement + 5));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_NE(server().log().find("stalled on cue"), std::string::npos) << server().log();

    // The cancelled statement leaves the connection usable: the next export works.
    messages.clear();
    ExportInsertScript({"Plain"}, target, chooser, progress, messages, folder());
    EXPECT_EQ(messages.texts(), std::vector<std::string>{"数据已成功导出到脚本文件out.sql"});
}

TEST_F(Timeouts, ServerThatNeverAnswersTheLoginEndsTheConnect) {
    serve(EveryTypeFixture());
    if (IsSkipped()) {
        return;
    }
    DataModule& target = shortTimeoutModule();
    // The kernel still accepts the connection; nothing answers it.
    ASSERT_EQ(::kill(server().pid(), SIGSTOP), 0);
    const auto start = Clock::now();
    EXPECT_THROW(target.connection.connect(), DatabaseError);
    const auto waited = Clock::now() - start;
    ::kill(server().pid(), SIGCONT);
    EXPECT_GE(waited, std::chrono::seconds(Short.login) - std::chrono::milliseconds(500));
    EXPECT_LT(waited, std::chrono::seconds(3 * Short.login + 5));

    // Answering again, the server lets the same data module in. On a loaded machine the resumed
    // server may first need longer than the short login timeout to answer: a connection with
    // the default timeouts waits for that, then the same data module connects.
    OdbcEngine patientEngine;
    DataModule patient(patientEngine);
    patient.connection.setConnectionString(
        servedConnectionString(FixtureUser, FixturePassword, "Types"));
    patient.connection.connect();
    target.connection.connect();
    EXPECT_TRUE(target.connection.connected());
}

}  // namespace
}  // namespace ds::e2e
