// Connection strings from outside, through the real driver manager and FreeTDS: a hostile
// Conn.ini (a driver given as a library path, a dump file, an entry no SQL Server driver
// documents) loads nothing and writes nothing, in the window and in datascript-cli, and says
// which entry it refused; and the driver's messages reach the user as the driver worded them,
// whatever the password.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CliProcess.h"
#include "ConfigFiles.h"
#include "E2eFixtures.h"
#include "E2eSupport.h"
#include "MainWindow.h"
#include "RecordingSinks.h"

namespace ds::e2e {
namespace {

struct HostileEntry {
    const char* what;
    std::string entries;  // appended to a connection string that works
    std::string refused;  // the entry the failure names
};

class ConnectionSafety : public ServedFixtureTest {
protected:
    void SetUp() override {
        serve(KeysFixture());
        if (IsSkipped()) {
            return;
        }
        marker_ = folder() / "library-was-loaded";
        dump_ = folder() / "freetds.dump";
        ::setenv("DS_LOADED_MARKER", marker_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("DS_LOADED_MARKER");
        ServedFixtureTest::TearDown();
    }

    std::vector<HostileEntry> cases() const {
        return {
            {"a driver given as a library path", ";Driver=" + std::string(DS_LOADED_MARKER_LIBRARY),
             "Driver"},
            {"a dump file", ";Driver=FreeTDS;DumpFile=" + dump_.string(), "DumpFile"},
            {"an entry no SQL Server driver documents", ";Driver=FreeTDS;Bogus=1", "Bogus"},
            {"a file to save the settings in", ";SaveFile=" + dump_.string(), "SaveFile"},
        };
    }

    // A configuration folder of its own holding Conn.ini with `line`.
    std::filesystem::path configuration(const std::string& name, const std::string& line) const {
        const auto directory = folder() / name;
        std::filesystem::create_directory(directory);
        std::ofstream(directory / "Conn.ini", std::ios::binary) << line << "\r\n";
        return directory;
    }

    void expectNothingLoadedOrWritten(const std::string& what) const {
        EXPECT_FALSE(std::filesystem::exists(marker_)) << what << ": the library was loaded";
        EXPECT_FALSE(std::filesystem::exists(dump_)) << what << ": the driver wrote its dump";
    }

    std::string working() const {
        return servedConnectionString(FixtureUser, FixturePassword, "Keys");
    }

    std::filesystem::path marker_;
    std::filesystem::path dump_;
};

TEST_F(ConnectionSafety, TheWindowLoadsNothingAndNamesTheEntry) {
    if (IsSkipped()) {
        return;
    }
    int n = 0;
    for (const HostileEntry& c : cases()) {
        SCOPED_TRACE(c.what);
        const std::string line = working() + c.entries;
        const auto directory = configuration("window" + std::to_string(++n), line);
        RecordingMessageSink messages;
        {
            MainWindow form(*dm, messages, directory);
            form.show();
        }
        ASSERT_FALSE(messages.messages.empty());
        EXPECT_EQ(messages.messages.front(),
                  RecordedMessage(MessageKind::Plain, std::string(ConnectionLoadFailedMessage)));
        EXPECT_NE(messages.messages.front().detail.find('"' + c.refused + '"'), std::string::npos)
            << messages.messages.front().detail;
        EXPECT_EQ(dm->connection.connectionString(), InitialConnectionString);
        EXPECT_EQ(ReadFile(directory / "Conn.ini"), line + "\r\n");
        expectNothingLoadedOrWritten(c.what);
        dm->connection.disconnect();
    }
}

TEST_F(ConnectionSafety, TheCommandLineLoadsNothingAndNamesTheEntry) {
    if (IsSkipped()) {
        return;
    }
    int n = 0;
    for (const HostileEntry& c : cases()) {
        SCOPED_TRACE(c.what);
        const auto directory = configuration("cli" + std::to_string(++n), working() + c.entries);
        const CliResult result = RunCliProgram(folder(), {"--config", directory.string(), "tables"},
                                               {"DS_LOADED_MARKER=" + marker_.string()});
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find('"' + c.refused + '"'), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find(FixturePassword), std::string::npos) << result.err;
        expectNothingLoadedOrWritten(c.what);
    }
}

// The server refuses each of these passwords; its message must come through unchanged, not with
// the password's text masked wherever it occurs (which gave the password away).
TEST_F(ConnectionSafety, DriverMessagesAreShownAsWorded) {
    if (IsSkipped()) {
        return;
    }
    const std::string refused = "[FreeTDS][SQL Server]Login failed for user 'sa'.";
    const char* const passwords[] = {"e", "S", "'", "sa", "failed", "user", "Login failed"};
    for (const char* password : passwords) {
        SCOPED_TRACE(password);
        dm->connection.disconnect();
        dm->connection.setConnectionString(servedConnectionString("sa", password, "Keys"));
        try {
            dm->connection.connect();
            ADD_FAILURE() << "connected";
        } catch (const DatabaseError& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find(refused), std::string::npos) << text;
            EXPECT_EQ(text.find("***"), std::string::npos) << text;
        }
        const CliResult result = RunCliProgram(
            folder(), {"-S", server_->dataSource(), "-U", "sa", "-d", "Keys", "tables"},
            {std::string("DATASCRIPT_PASSWORD=") + password});
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_NE(result.err.find(refused), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("***"), std::string::npos) << result.err;
    }
}

}  // namespace
}  // namespace ds::e2e
