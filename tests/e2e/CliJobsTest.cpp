// datascript-cli insert-script --jobs 4 through FreeTDS against the protocol test server: the
// same bytes, exit code and failure line as --jobs 1, on standard output and in a file, for many
// small tables, a big one, an empty one and one whose connection breaks; Ctrl-C stops every
// connection and leaves the target as it was.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "CliProcess.h"
#include "E2eFixtures.h"
#include "E2eSupport.h"

namespace ds::e2e {
namespace {

const std::string PasswordEnvironment = std::string("DATASCRIPT_PASSWORD=") + FixturePassword;

// Database "Jobs": Small0 to Small11 with up to three rows each (every other one with an
// identity column), Empty, and Drop, whose connection the server breaks after one row; Big
// (20,000 generated rows) comes from the server's --generated-table.
std::string JobsFixture() {
    nlohmann::json tables = nlohmann::json::array();
    for (int t = 0; t < 12; ++t) {
        nlohmann::json rows = nlohmann::json::array();
        for (int r = 0; r < t % 4; ++r) {
            rows.push_back({r + 1, "行 " + std::to_string(r) + " it's"});
        }
        tables.push_back({{"name", "Small" + std::to_string(t)},
                          {"columns",
                           {{{"name", "Id"}, {"type", "int"}, {"identity", t % 2 == 0}},
                            {{"name", "Name"}, {"type", "nvarchar(20)"}}}},
                          {"rows", rows}});
    }
    tables.push_back({{"name", "Empty"}, {"columns", {{{"name", "Id"}, {"type", "int"}}}}});
    tables.push_back({{"name", "Drop"},
                      {"columns", {{{"name", "Id"}, {"type", "int"}}}},
                      {"rows", {{1}, {2}, {3}}}});
    return nlohmann::json{{"logins", {{{"name", FixtureUser}, {"password", FixturePassword}}}},
                          {"databases", {{{"name", "Jobs"}, {"tables", tables}}}}}
        .dump();
}

std::string LastLine(const std::string& text) {
    const std::size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos) {
        return "";
    }
    const std::size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start + 1));
}

class CliJobs : public ServedFixtureTest {
protected:
    void SetUp() override {
        serve(JobsFixture(), {"--generated-table", "Big:20000", "--drop-on-table", "Drop:1"});
    }

    std::vector<std::string> arguments(const std::vector<std::string>& tables, int jobs) const {
        std::vector<std::string> all = {
            "-S", server_->dataSource(), "-U",     FixtureUser,          "-d",          "Jobs",
            "-q", "insert-script",       "--jobs", std::to_string(jobs), "--as-ordered"};
        all.push_back("--");
        all.insert(all.end(), tables.begin(), tables.end());
        return all;
    }

    CliResult run(const std::vector<std::string>& tables, int jobs,
                  const std::vector<std::string>& extra = {}) {
        std::vector<std::string> all = arguments(tables, jobs);
        all.insert(all.end() - static_cast<std::ptrdiff_t>(tables.size()) - 1, extra.begin(),
                   extra.end());
        return RunCliProgram(folder(), all, {PasswordEnvironment});
    }
};

std::vector<std::string> Tables(bool failing) {
    std::vector<std::string> list = {"Small0", "Small1", "Small2", "Big", "Small3", "Empty"};
    if (failing) {
        list.push_back("Drop");
    }
    for (int t = 4; t < 12; ++t) {
        list.push_back("Small" + std::to_string(t));
    }
    return list;
}

TEST_F(CliJobs, FourJobsGiveTheBytesOfOne) {
    if (IsSkipped()) {
        return;
    }
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "with the broken table" : "all tables read");
        const CliResult one = run(Tables(failing), 1);
        const CliResult four = run(Tables(failing), 4);
        EXPECT_EQ(one.exitCode, failing ? 1 : 0) << one.err;
        EXPECT_EQ(four.exitCode, one.exitCode) << four.err;
        ASSERT_GT(one.out.size(), 20000u * 200u);
        if (failing) {
            // The failure cuts the other tables short: what was written is a start of the
            // script of one job, whole blocks only, and the failure names the table.
            EXPECT_TRUE(one.out.starts_with(four.out)) << "standard output differs";
            EXPECT_TRUE(four.out.empty() ||
                        four.out.ends_with(std::string(GroupSeparator) + "\r\n"));
            EXPECT_NE(LastLine(four.err).find("table [Drop]: "), std::string::npos) << four.err;
        } else {
            EXPECT_TRUE(four.out == one.out) << "standard output differs";
        }
        EXPECT_EQ(LastLine(four.err), LastLine(one.err));

        // Into a file: the same bytes, and nothing else left beside it, also after a failure.
        for (const int jobs : {1, 4}) {
            const auto output =
                folder() / ("out-" + std::to_string(failing) + "-" + std::to_string(jobs));
            std::filesystem::create_directory(output);
            const auto target = output / "seed.sql";
            const CliResult written = run(Tables(failing), jobs, {"-o", target.string()});
            EXPECT_EQ(written.exitCode, one.exitCode) << written.err;
            if (failing) {
                EXPECT_TRUE(Entries(output).empty());
            } else {
                EXPECT_EQ(Entries(output), std::vector<std::string>{"seed.sql"});
                EXPECT_TRUE(ReadFile(target) == one.out) << jobs << " jobs, the file differs";
            }
        }
    }
}

// A table that fails while another is stalled by the server: the failure cancels the stalled
// statement at once, as Ctrl-C does, instead of leaving it to its timeout of 30 s, whichever of
// the two comes first in the list. The stalled table is the biggest, so that it is begun first
// and stalls before the other fails.
class CliJobsStalled : public CliJobs {
protected:
    void SetUp() override {
        serve(JobsFixture(), {"--generated-table", "Big:20000", "--drop-on-table", "Drop:1",
                              "--stall-on-table", "Big:0"});
    }
};

TEST_F(CliJobsStalled, AFailingTableCancelsTheOthersAtOnce) {
    if (IsSkipped()) {
        return;
    }
    for (const auto& tables : {std::vector<std::string>{"Big", "Drop", "Small2"},
                               std::vector<std::string>{"Drop", "Big", "Small2"}}) {
        SCOPED_TRACE(tables.front() + " first");
        const auto started = std::chrono::steady_clock::now();
        const CliResult result = run(tables, 4);
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_NE(LastLine(result.err).find("table [Drop]: "), std::string::npos) << result.err;
        EXPECT_LT(took, std::chrono::seconds(3));
        std::cout << tables.front() << " first: the run ended after "
                  << std::chrono::duration<double>(took).count() << " s\n";
    }
    EXPECT_NE(server().log().find("attention while stalled"), std::string::npos);
}

// The script of one transaction, batched, with every option: each block's batches get their
// guards as they do one table after another.
TEST_F(CliJobs, FourJobsGiveTheBytesOfOneInOneTransaction) {
    if (IsSkipped()) {
        return;
    }
    const std::vector<std::string> shape = {
        "--transaction",      "--batch",           "500", "--nocheck",
        "--disable-triggers", "--rows-per-insert", "7"};
    const CliResult one = run(Tables(false), 1, shape);
    const CliResult four = run(Tables(false), 4, shape);
    EXPECT_EQ(one.exitCode, 0) << one.err;
    EXPECT_EQ(four.exitCode, 0) << four.err;
    EXPECT_TRUE(one.out.starts_with("SET XACT_ABORT ON\r\nBEGIN TRANSACTION\r\n"));
    EXPECT_NE(one.out.find("GO\r\nIF @@ERROR<>0 AND @@TRANCOUNT>0 ROLLBACK TRANSACTION\r\nIF "
                           "@@TRANCOUNT=0 SET NOEXEC ON\r\nGO\r\nINSERT [Big]"),
              std::string::npos);
    EXPECT_NE(one.out.find("COMMIT TRANSACTION\r\nGO\r\n"), std::string::npos);
    EXPECT_TRUE(four.out == one.out) << "standard output differs";
}

// The progress lines without their times: "[k/n] name: N rows".
std::vector<std::string> ProgressLines(const std::string& err) {
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("[")) {
            lines.push_back(line.substr(0, line.rfind(',')));
        }
    }
    return lines;
}

TEST_F(CliJobs, ProgressCountsTheRowsOfEveryTableAsOneJobDoes) {
    if (IsSkipped()) {
        return;
    }
    std::vector<std::vector<std::string>> runs;
    for (const int jobs : {1, 4}) {
        std::vector<std::string> all = arguments(Tables(false), jobs);
        all.erase(std::find(all.begin(), all.end(), "-q"));
        const auto target = folder() / ("progress-" + std::to_string(jobs) + ".sql");
        all.insert(all.end() - static_cast<std::ptrdiff_t>(Tables(false).size()) - 1,
                   {"-o", target.string()});
        const CliResult result = RunCliProgram(folder(), all, {PasswordEnvironment});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        runs.push_back(ProgressLines(result.err));
    }
    ASSERT_EQ(runs[0].size(), Tables(false).size());
    EXPECT_EQ(runs[0][3], "[4/14] Big: 20000 rows");
    EXPECT_EQ(runs[1], runs[0]);
}

TEST_F(CliJobs, CtrlCStopsEveryConnectionAndLeavesTheTarget) {
    if (IsSkipped()) {
        return;
    }
    const auto output = folder() / "out";
    std::filesystem::create_directory(output);
    const auto target = output / "seed.sql";
    { std::ofstream(target, std::ios::binary) << "old\r\n"; }
    std::vector<std::string> all = arguments({"Big", "Big", "Big", "Big", "Big", "Big"}, 4);
    all.insert(all.end() - 7, {"-o", target.string()});
    CliProcess process(folder(), all, {PasswordEnvironment});
    // Until the temporary file of the script holds bytes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool started = false;
    while (!started && std::chrono::steady_clock::now() < deadline &&
           ::kill(process.pid(), 0) == 0) {
        for (const auto& entry : std::filesystem::directory_iterator(output)) {
            started = started || (entry.path() != target && entry.file_size() > 0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(started) << process.err();
    const auto sent = std::chrono::steady_clock::now();
    ::kill(process.pid(), SIGINT);
    EXPECT_EQ(process.wait(std::chrono::seconds(30)), 128 + SIGINT) << process.err();
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(3));
    EXPECT_EQ(ReadFile(target), "old\r\n");
    EXPECT_EQ(Entries(output), std::vector<std::string>{"seed.sql"}) << process.err();
}

}  // namespace
}  // namespace ds::e2e
