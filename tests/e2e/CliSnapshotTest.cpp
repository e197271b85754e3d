// --snapshot through FreeTDS against the protocol test server: every table read in one
// transaction at SNAPSHOT isolation on the one connection, begun before the first read and
// committed after the last; a database that does not allow it refused with a line that names
// the setting, the target left as it was; and --jobs above 1 a usage error.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "CliProcess.h"
#include "E2eSupport.h"

namespace ds::e2e {
namespace {

// "On" allows snapshot isolation, "Off" does not (SQL Server's default); both hold A and B,
// B referencing A.
std::string SnapshotFixture() {
    const auto database = [](const char* name, bool allowed) {
        return nlohmann::json{
            {"name", name},
            {"allowSnapshotIsolation", allowed},
            {"tables",
             {{{"name", "A"}, {"columns", {{{"name", "Id"}, {"type", "int"}}}}, {"rows", {{1}}}},
              {{"name", "B"},
               {"columns", {{{"name", "Id"}, {"type", "int"}}, {{"name", "AId"}, {"type", "int"}}}},
               {"rows", {{5, 1}}},
               {"foreignKeys",
                {{{"name", "FK_B_A"},
                  {"columns", {"AId"}},
                  {"references", "A"},
                  {"referencedColumns", {"Id"}}}}}}}}};
    };
    return nlohmann::json{{"logins", {{{"name", "sa"}, {"password", "pw"}}}},
                          {"databases", {database("On", true), database("Off", false)}}}
        .dump();
}

class CliSnapshot : public ServedFixtureTest {
protected:
    void SetUp() override { serve(SnapshotFixture(), {"--verbose"}); }

    CliResult run(const std::string& database, const std::vector<std::string>& arguments) {
        std::vector<std::string> all = {"-S", server_->dataSource(), "-U", "sa", "-d", database};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return RunCliProgram(folder(), all, {"DATASCRIPT_PASSWORD=pw"});
    }
};

TEST_F(CliSnapshot, EveryTableIsReadInOneSnapshotTransaction) {
    if (IsSkipped()) {
        return;
    }
    const CliResult plain = run("On", {"insert-script", "-q", "B"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const std::size_t before = server().log().size();
    const CliResult snapshot = run("On", {"insert-script", "--snapshot", "B"});
    EXPECT_EQ(snapshot.exitCode, 0) << snapshot.err;
    EXPECT_EQ(snapshot.out, plain.out);
    // On the one connection: isolation, transaction, every read, then the commit.
    const std::string log = server().log().substr(before);
    const std::size_t isolation = log.find("SET TRANSACTION ISOLATION LEVEL SNAPSHOT");
    const std::size_t begin = log.find("BEGIN TRANSACTION");
    const std::size_t firstRead = log.find("sys.tables");
    const std::size_t lastRead = log.rfind("select * from [B]");
    const std::size_t commit = log.find("COMMIT TRANSACTION");
    ASSERT_NE(commit, std::string::npos) << log;
    EXPECT_LT(isolation, begin);
    EXPECT_LT(begin, firstRead);
    EXPECT_LT(lastRead, commit);
    EXPECT_EQ(log.find("login", log.find("login") + 1), std::string::npos)
        << "one connection: " << log;
}

TEST_F(CliSnapshot, ADatabaseThatDoesNotAllowItIsRefusedByItsSetting) {
    if (IsSkipped()) {
        return;
    }
    const auto file = folder() / "out.sql";
    std::ofstream(file, std::ios::binary) << "old\r\n";
    const CliResult refused =
        run("Off", {"insert-script", "--snapshot", "--all", "-o", file.string()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("--snapshot: the database [Off] does not allow snapshot isolation "
                               "(its setting ALLOW_SNAPSHOT_ISOLATION is OFF); ALTER DATABASE "
                               "[Off] SET ALLOW_SNAPSHOT_ISOLATION ON allows it"),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("native error 3952"), std::string::npos) << refused.err;
    EXPECT_EQ(ReadFile(file), "old\r\n");

    const CliResult jobs = run("On", {"insert-script", "--snapshot", "--jobs", "2", "--all"});
    EXPECT_EQ(jobs.exitCode, 2);
    EXPECT_NE(jobs.err.find("SQL Server cannot share one snapshot between connections"),
              std::string::npos)
        << jobs.err;
}

}  // namespace
}  // namespace ds::e2e
