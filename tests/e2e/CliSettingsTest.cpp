// sqlcmd's settings on the command line, through FreeTDS against the protocol test server:
// SQLCMDSERVER, SQLCMDDBNAME, SQLCMDUSER and SQLCMDPASSWORD as defaults, --password-file and the
// file modes it refuses, -l and -t in place of the fixed 15 s and 30 s (0 for none), -N asking
// the driver for encryption, and -V.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "CliProcess.h"
#include "E2eFixtures.h"
#include "E2eSupport.h"

namespace ds::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Each test calls serve() itself, because the server's options differ between tests. run() adds
// neither connection options nor a password, so a test controls every source the program can take
// them from.
class CliSettings : public ServedFixtureTest {
protected:
    // Needs serve() to have run, as the address comes from the server. The password is left out on
    // purpose of the list: each test gives it its own way.
    std::vector<std::string> connection() const {
        return {"-S", server_->dataSource(), "-U", FixtureUser, "-d", "Keys"};
    }
    CliResult run(std::vector<std::string> arguments,
                  const std::vector<std::string>& environment = {}) {
        return RunCliProgram(folder(), arguments, environment);
    }
    std::vector<std::string> with(const std::vector<std::string>& arguments) const {
        std::vector<std::string> all = connection();
        all.insert(all.end(), arguments.begin(), arguments.end());
        return all;
    }
};

TEST_F(CliSettings, SqlcmdsVariablesAreTheDefaults) {
    serve(KeysFixture());
    // A skip raised inside a helper ends only that helper, so the test has to return by itself.
    if (IsSkipped()) {
        return;
    }
    // The run with flags gives the output that the runs below must repeat.
    const CliResult flags =
        run(with({"tables"}), {std::string("DATASCRIPT_PASSWORD=") + FixturePassword});
    ASSERT_EQ(flags.exitCode, 0) << flags.err;
    const CliResult variables =
        run({"tables"}, {"SQLCMDSERVER=" + server_->dataSource(), "SQLCMDDBNAME=Keys",
                         "SQLCMDUSER=sa", std::string("SQLCMDPASSWORD=") + FixturePassword});
    EXPECT_EQ(variables.exitCode, 0) << variables.err;
    EXPECT_EQ(variables.out, flags.out);
    // The tool's own variable wins over sqlcmd's, a flag over both.
    const CliResult both =
        run({"-d", "Keys", "tables"},
            {"SQLCMDSERVER=" + server_->dataSource(), "SQLCMDDBNAME=Nowhere", "SQLCMDUSER=sa",
             "SQLCMDPASSWORD=wrong", std::string("DATASCRIPT_PASSWORD=") + FixturePassword});
    // SQLCMDDBNAME and SQLCMDPASSWORD both hold values that would make the run fail, so success
    // shows that the flag and DATASCRIPT_PASSWORD were taken instead.
    EXPECT_EQ(both.exitCode, 0) << both.err;
    EXPECT_EQ(both.out, flags.out);

    // No server, login or password is given here: the version must not need them.
    const CliResult version = run({"-V"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.starts_with("datascript-cli ")) << version.out;
}

TEST_F(CliSettings, APasswordFileOnlyItsOwnerMayRead) {
    serve(KeysFixture());
    if (IsSkipped()) {
        return;
    }
    const auto file = folder() / "password";
    // The login works only if the password ends before the "\r\n". The temporary stream is closed
    // at the end of the statement, so the file is complete before the program reads it.
    std::ofstream(file, std::ios::binary) << FixturePassword << "\r\nthe rest is not read\n";
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    const CliResult read = run(with({"--password-file", file.string(), "tables"}));
    EXPECT_EQ(read.exitCode, 0) << read.err;
    EXPECT_NE(read.out.find("A\r\n"), std::string::npos);

    const auto target = folder() / "tables.txt";
    // The owner's rights stay the same while one right too many is added: reading for the group,
    // reading for others, reading and writing for the group. All three modes start with 6, which
    // the message check below relies on. A failure prints the mode in decimal: 0640 appears as
    // 416.
    for (const mode_t mode : {0640, 0604, 0660}) {
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        const CliResult refused =
            run(with({"--password-file", file.string(), "-o", target.string(), "tables"}));
        EXPECT_EQ(refused.exitCode, 1) << mode;
        EXPECT_NE(refused.err.find("others may read or change it (mode 6"), std::string::npos)
            << refused.err;
        // The refusal must come before the output file is created.
        EXPECT_FALSE(std::filesystem::exists(target));
    }
    const CliResult folderGiven = run(with({"--password-file", folder().string(), "tables"}));
    EXPECT_EQ(folderGiven.exitCode, 1);
    EXPECT_NE(folderGiven.err.find("it is not a regular file"), std::string::npos)
        << folderGiven.err;
}

TEST_F(CliSettings, StatementTimeoutOfTheCommandLine) {
    // The server stops answering at table B, so the runs below end only by the timeout or by a
    // signal.
    serve(KeysFixture(), {"--stall-on-table", "B:0"});
    if (IsSkipped()) {
        return;
    }
    const std::vector<std::string> password = {std::string("DATASCRIPT_PASSWORD=") +
                                               FixturePassword};
    const auto start = Clock::now();
    const CliResult timedOut =
        run(with({"-t", "1", "insert-script", "-q", "--as-ordered", "A", "B"}), password);
    const auto waited = Clock::now() - start;
    // HYT00 is ODBC's state for an expired timeout. Table A is read first without trouble, so the
    // message has to name B.
    EXPECT_EQ(timedOut.exitCode, 1);
    EXPECT_NE(timedOut.err.find("HYT00"), std::string::npos) << timedOut.err;
    EXPECT_NE(timedOut.err.find("table [B]"), std::string::npos) << timedOut.err;
    EXPECT_GE(waited, std::chrono::seconds(1));
    // Half of the fixed 30 s, so a run that ignored -t 1 would not pass.
    EXPECT_LT(waited, std::chrono::seconds(15));

    // -t 0 waits for ever: still waiting after three seconds, until Ctrl-C.
    CliProcess waiting(folder(), with({"-t", "0", "insert-script", "-q", "--as-ordered", "B"}),
                       password);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    // That the signal can be sent does not show the program was still running, as an ended child
    // keeps its pid until it is reaped. The exit code 130 (128 + 2 for SIGINT) does.
    ASSERT_EQ(::kill(waiting.pid(), SIGINT), 0);
    EXPECT_EQ(waiting.wait(std::chrono::seconds(30)), 130) << waiting.err();
}

TEST_F(CliSettings, LoginTimeoutOfTheCommandLine) {
    serve(KeysFixture());
    if (IsSkipped()) {
        return;
    }
    // The kernel still accepts the connection; nothing answers it.
    ASSERT_EQ(::kill(server().pid(), SIGSTOP), 0);
    const auto start = Clock::now();
    const CliResult result =
        run(with({"-l", "1", "tables"}), {std::string("DATASCRIPT_PASSWORD=") + FixturePassword});
    const auto waited = Clock::now() - start;
    ::kill(server().pid(), SIGCONT);
    // Checked only after SIGCONT, so that no failed check leaves the server stopped.
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    // Below the fixed 15 s, so it was -l that ended the wait; the lower bound leaves 100 ms for
    // inexact timers.
    EXPECT_LT(waited, std::chrono::seconds(10));
}

// -N reaches the driver: FreeTDS then requires encryption, which the test server does not
// offer, so the login fails; without -N the same command works. FreeTDS cannot encrypt strictly.
TEST_F(CliSettings, EncryptionAskedOfTheDriver) {
    serve(KeysFixture());
    if (IsSkipped()) {
        return;
    }
    const std::vector<std::string> password = {std::string("DATASCRIPT_PASSWORD=") +
                                               FixturePassword};
    // These two runs must succeed, or the failures that follow would say nothing about -N and -Ns.
    EXPECT_EQ(run(with({"tables"}), password).exitCode, 0);
    EXPECT_EQ(run(with({"-No", "tables"}), password).exitCode, 0);
    const CliResult required = run(with({"-N", "tables"}), password);
    EXPECT_EQ(required.exitCode, 1);
    EXPECT_NE(required.err.find("connecting to the database failed"), std::string::npos)
        << required.err;
    const CliResult strict = run(with({"-Ns", "tables"}), password);
    EXPECT_EQ(strict.exitCode, 1);
    EXPECT_NE(strict.err.find("FreeTDS cannot encrypt strictly"), std::string::npos) << strict.err;
}

}  // namespace
}  // namespace ds::e2e
