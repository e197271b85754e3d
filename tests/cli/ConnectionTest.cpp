// The connection string of a run: the settings dialog's forms built from the flags, over the
// one of Conn.ini; where the password comes from.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "CliConnection.h"
#include "CliErrors.h"
#include "ConnectionForm.h"
#include "PasswordFile.h"

namespace ds::cli {
namespace {

// Sets or unsets an environment variable for one test.
class ScopedVariable {
public:
    // The old value is copied into a string before the variable changes, since the pointer from
    // getenv may not survive a setenv. A null value unsets the variable, which is not the same as
    // setting it to "".
    ScopedVariable(std::string name, const char* value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) {
            old_ = old;
        }
        value ? ::setenv(name_.c_str(), value, 1) : ::unsetenv(name_.c_str());
    }
    // Guards for the same name may nest: they are destroyed in reverse order, so an inner one puts
    // back what the outer one had set.
    ~ScopedVariable() {
        old_ ? ::setenv(name_.c_str(), old_->c_str(), 1) : ::unsetenv(name_.c_str());
    }

private:
    std::string name_;
    // Empty when the variable was not set before, so that the destructor removes it instead of
    // leaving it set to "".
    std::optional<std::string> old_;
};

// A nullopt stands for a flag that was not given, which ConnectionStringFor may fill from the
// loaded string.
ConnectionOptions Options(std::optional<std::string> server, std::optional<std::string> user,
                          bool integrated = false) {
    ConnectionOptions options;
    options.server = std::move(server);
    options.user = std::move(user);
    options.integrated = integrated;
    return options;
}

// Most expected strings come from the dialog's own builders, so the test holds the flags to the
// same form and quoting as the dialog without spelling it out. What the dialog has no field for
// (driver, certificate trust, encryption) is appended as literal text.
TEST(CliConnection, BuildsTheSettingsDialogsFormsFromTheFlags) {
    // The semicolon would end the password early if it went into the connection string unquoted.
    const ScopedVariable password("DATASCRIPT_PASSWORD", "p;w");
    ConnectionOptions login = Options("db1,1433", "loader");
    login.database = "Shop";
    ConnectionOptions integrated = Options("db1", std::nullopt, true);
    integrated.database = "Shop";
    ConnectionOptions withDriver = login;
    // The semicolon makes the driver's value need quotes: the expected text has it in double
    // quotes.
    withDriver.driver = "ODBC Driver 18; for SQL Server";
    // Stands for the contents of Conn.ini. The equals sign in its password has to survive being
    // read and written again when one part, such as the database, is replaced.
    const std::string loaded =
        BuildConnectionString({LoginMode::Login, "saved", "sa", "s=cret", "Old"});
    ConnectionOptions trusting = login;
    trusting.trustServerCertificate = true;
    ConnectionOptions encrypting = login;
    encrypting.encrypt = "strict";
    // With just the database changed, the saved password "s=cret" stays. A case below names
    // another user instead, and there the password comes from the environment ("p;w"), as the
    // saved one belongs to "sa".
    ConnectionOptions otherDatabase;
    otherDatabase.database = "New";

    const struct {
        const char* what;
        ConnectionOptions options;
        std::optional<std::string> loaded;
        // Asks for the string that lists the server's databases: the expected one has an empty
        // database although the flags say "Shop".
        bool listing;
        std::string expected;
    } cases[] = {
        {"login",
         login,
         {},
         false,
         BuildConnectionString({LoginMode::Login, "db1,1433", "loader", "p;w", "Shop"})},
        {"login, for listing the databases",
         login,
         {},
         true,
         BuildListingConnectionString({LoginMode::Login, "db1,1433", "loader", "p;w", ""})},
        {"integrated security",
         integrated,
         {},
         false,
         BuildConnectionString({LoginMode::Integrated, "db1", "", "", "Shop"})},
        {"a driver",
         withDriver,
         {},
         false,
         BuildConnectionString({LoginMode::Login, "db1,1433", "loader", "p;w", "Shop"}) +
             ";Driver=\"ODBC Driver 18; for SQL Server\""},
        {"trusting the server's certificate",
         trusting,
         {},
         false,
         BuildConnectionString({LoginMode::Login, "db1,1433", "loader", "p;w", "Shop"}) +
             ";Trust Server Certificate=True"},
        {"encryption asked for",
         encrypting,
         {},
         false,
         BuildConnectionString({LoginMode::Login, "db1,1433", "loader", "p;w", "Shop"}) +
             ";Encrypt=strict"},
        {"Conn.ini alone", {}, loaded, false, loaded},
        {"Conn.ini with another database", otherDatabase, loaded, false,
         BuildConnectionString({LoginMode::Login, "saved", "sa", "s=cret", "New"})},
        {"Conn.ini with another login", Options(std::nullopt, "other"), loaded, false,
         BuildConnectionString({LoginMode::Login, "saved", "other", "p;w", "Old"})},
        {"Conn.ini turned to integrated security", Options("there", std::nullopt, true), loaded,
         false, BuildConnectionString({LoginMode::Integrated, "there", "", "", "Old"})},
    };
    for (const auto& c : cases) {
        // The prompt fails the test when called: each case gets its password from the variable or
        // from the loaded string, or needs none because of integrated security.
        EXPECT_EQ(ConnectionStringFor(c.options, c.loaded, c.listing,
                                      [](const std::string&) -> std::string {
                                          ADD_FAILURE() << "asked for a password";
                                          return {};
                                      }),
                  c.expected)
            << c.what;
    }
}

TEST(CliConnection, PasswordFromTheNamedVariableElseDatascriptPasswordElseTheTerminal) {
    const ConnectionOptions plain = Options("h", "u");
    ConnectionOptions named = plain;
    named.passwordVariable = "CLI_TEST_PW";
    // Collects the user of each question, so that the end of the test can tell how often the
    // terminal was asked and for whom.
    std::vector<std::string> asked;
    const PasswordPrompt prompt = [&](const std::string& user) {
        asked.push_back(user);
        return std::string("typed");
    };
    {
        // Both variables are set at once, so the two results show which one wins: the named one if
        // the options name it, otherwise DATASCRIPT_PASSWORD.
        const ScopedVariable fallback("DATASCRIPT_PASSWORD", "from-default");
        const ScopedVariable own("CLI_TEST_PW", "from-named");
        EXPECT_EQ(LoginPassword(named, "u", prompt), "from-named");
        EXPECT_EQ(LoginPassword(plain, "u", prompt), "from-default");
    }
#ifndef _WIN32  // the C runtime of Windows removes a variable that is set empty at run time
    {
        // Set but empty counts as an answer: the result is "" and not "typed", so being set is
        // what matters, not having text.
        const ScopedVariable fallback("DATASCRIPT_PASSWORD", "");
        EXPECT_EQ(LoginPassword(plain, "u", prompt), "") << "an empty password is a password";
    }
#endif
    {
        const ScopedVariable fallback("DATASCRIPT_PASSWORD", nullptr);
        const ScopedVariable own("CLI_TEST_PW", nullptr);
        EXPECT_EQ(LoginPassword(plain, "u", prompt), "typed");
        EXPECT_THROW(LoginPassword(named, "u", prompt), UsageFailure)
            << "a named variable that is not set is not replaced by a question";
    }
    // One question in all, from the plain options with nothing set. The named variable that was
    // missing threw before the prompt was reached.
    EXPECT_EQ(asked, std::vector<std::string>{"u"});
}

// After the tool's own sources, the password file, then sqlcmd's SQLCMDPASSWORD.
TEST(CliConnection, PasswordFileAndSqlcmdsVariable) {
    const ConnectionOptions plain = Options("h", "u");
    const PasswordPrompt prompt = [](const std::string&) { return std::string("typed"); };
    // Unset for the whole test, so that a value from the developer's own environment cannot hide
    // the sources that come after it.
    const ScopedVariable own("DATASCRIPT_PASSWORD", nullptr);
    {
        // The prompt would answer "typed", so this result shows that sqlcmd's variable is tried
        // before the terminal.
        const ScopedVariable sqlcmd("SQLCMDPASSWORD", "from-sqlcmd");
        EXPECT_EQ(LoginPassword(plain, "u", prompt), "from-sqlcmd");
        // Added while SQLCMDPASSWORD is still set, to show that the tool's own variable comes
        // first.
        const ScopedVariable fallback("DATASCRIPT_PASSWORD", "from-default");
        EXPECT_EQ(LoginPassword(plain, "u", prompt), "from-default");
    }
    // The password is the first line without its line ending, whether CR LF or LF. A lone "\n" is
    // an empty first line and gives "", while a text with no line at all is a failure.
    EXPECT_EQ(PasswordOfFileText("pw", "secret\r\nmore\n"), "secret");
    EXPECT_EQ(PasswordOfFileText("pw", "secret"), "secret");
    EXPECT_EQ(PasswordOfFileText("pw", "\n"), "") << "an empty password is a password";
    EXPECT_THROW(PasswordOfFileText("pw", ""), CommandFailure);
#ifndef _WIN32  // the file modes of POSIX; Windows checks the file's access list
    // The process id in the name keeps test runs that go on at the same time from sharing the
    // file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("datascript-pw-" + std::to_string(::getpid()));
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // mode is changed and the file is read.
    std::ofstream(file, std::ios::binary) << "from-file\n";
    ::chmod(file.c_str(), 0600);
    ConnectionOptions filed = plain;
    filed.passwordFile = file;
    // Set during all the file checks: the file wins over it, and the two failures below show that
    // it does not step in for a file that cannot be used.
    const ScopedVariable fallback("DATASCRIPT_PASSWORD", "from-default");
    EXPECT_EQ(LoginPassword(filed, "u", prompt), "from-file");
    ::chmod(file.c_str(), 0644);
    // Mode 0644 lets group and others read the file, and that is refused, while 0600 was accepted.
    EXPECT_THROW(LoginPassword(filed, "u", prompt), CommandFailure);
    std::filesystem::remove(file);
    // A password file that was asked for and is missing is a failure too, not a reason to try the
    // next source.
    EXPECT_THROW(LoginPassword(filed, "u", prompt), CommandFailure);
#endif
}

// A server alone does not say how to log in. With no loaded string to supply a user, this is a
// usage error and not a question at the terminal.
TEST(CliConnection, WithoutConnIniALoginOrIntegratedSecurityIsNeeded) {
    EXPECT_THROW(ConnectionStringFor(Options("h", std::nullopt), std::nullopt, false,
                                     [](const std::string&) { return std::string(); }),
                 UsageFailure);
}

}  // namespace
}  // namespace ds::cli
