// The engine with the FreeTDS driver, without a SQL Server: driver discovery, a refused
// connection, and the login that FreeTDS sends for the tool's connection strings, captured on a
// loopback port.
#include <gtest/gtest.h>

#include <chrono>

#include "DatabaseError.h"
#include "OdbcConnectionString.h"
#include "OdbcTestSupport.h"
#include "TdsLoginCapture.h"

namespace ds::testing {
namespace {

// Each test gets its own fixture and so its own engine. A skip in SetUp keeps the test body from
// running, so a machine without the driver reports skipped tests, not failed ones.
class OdbcFreeTds : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HasDriver(engine, "FreeTDS")) {
            GTEST_SKIP() << "the FreeTDS ODBC driver is not registered (Debian tdsodbc)";
        }
    }
    // The tool's login form, pinned to FreeTDS whatever else is installed.
    static std::string Login(const std::string& user, const std::string& password,
                             const std::string& database, int port) {
        // Each value goes through quoteValue, so a semicolon or quote in it cannot end its entry.
        // The port follows the host after a comma, the form that the translation takes apart for
        // FreeTDS.
        return "Provider=SQLOLEDB.1;Password=" + ConnectionString::quoteValue(password) +
               ";Persist Security Info=True;User ID=" + ConnectionString::quoteValue(user) +
               ";Initial Catalog=" + ConnectionString::quoteValue(database) +
               ";Data Source=127.0.0.1," + std::to_string(port) + ";Driver=FreeTDS";
    }
    OdbcEngine engine;
};

TEST_F(OdbcFreeTds, IsFoundAmongTheInstalledDrivers) {
    const std::vector<std::string> drivers = engine.installedDrivers();
    // Only the driver choice is looked at here, so a string with nothing but a server is enough.
    const std::string chosen =
        TranslateConnectionString(ConnectionString::parse("Data Source=srv"), drivers).driver;
    // FreeTDS is chosen unless one of Microsoft's drivers is installed too.
    EXPECT_TRUE(chosen == "FreeTDS" || chosen.find("for SQL Server") != std::string::npos)
        << chosen;
}

TEST_F(OdbcFreeTds, AClosedPortIsAClearFailureWithoutThePassword) {
    const int port = ClosedLoopbackPort();
    const auto started = std::chrono::steady_clock::now();
    try {
        // The password holds a semicolon on purpose. The search below is for the part before it,
        // so a message that quotes only a password cut off there is caught too.
        engine.connect(ConnectionString::parse(Login("sa", "Pa55;w0rd", "Shop", port)));
        ADD_FAILURE() << "connected";
    } catch (const DatabaseError& e) {
        const std::string text = e.what();
        // The driver's own prefix shows that the failure came from FreeTDS and not from the
        // translation before it.
        EXPECT_NE(text.find("[FreeTDS]"), std::string::npos) << text;
        EXPECT_FALSE(e.sqlState().empty());
        EXPECT_EQ(text.find("Pa55"), std::string::npos) << text;
    }
    // Bounds the whole attempt, so a connection that hangs until some long timeout fails the test.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST_F(OdbcFreeTds, SendsEveryValueOfTheConnectionStringWhole) {
    struct Case {
        const char* name;
        std::string user;
        std::string password;
        std::string database;
    };
    const Case cases[] = {
        {"plain", "sa", "secret", "Shop"},
        {"semicolons and equals", "us;er", "a;b=c;PWD=x", "Db;Driver=evil"},
        {"braces without semicolons", "u}", "p}w{d}}", "}{"},
        {"a leading brace", "{u", "{p", "{db"},
        {"quotes", "o'neil", "say \"hi\" 'there'", "db'x"},
        {"blanks at the ends", " sa ", "  two blanks  ", " Shop"},
        {"Chinese and emoji", "用户", "密码😀", "数据库"},
        {"blank password", "sa", "", "Shop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so a login left from the case before cannot be taken for
        // this one's.
        TdsLoginCapture server;
        // The connection has to fail in each case; what is tested is the login captured on the
        // way.
        EXPECT_THROW(engine.connect(ConnectionString::parse(
                         Login(c.user, c.password, c.database, server.port()))),
                     DatabaseError);
        const std::optional<TdsLogin> login = server.login();
        // ASSERT leaves the test here, because the lines below dereference the login.
        ASSERT_TRUE(login) << server.failure();
        EXPECT_EQ(login->tdsVersion, 0x74000004u);
        EXPECT_EQ(login->userName, c.user);
        EXPECT_EQ(login->password, c.password);
        EXPECT_EQ(login->database, c.database);
        EXPECT_EQ(login->serverName, "127.0.0.1");
    }
}

TEST_F(OdbcFreeTds, RefusesValuesItCannotBeGivenBeforeConnecting) {
    // The first member is both the trace label and the text looked for in the message. Each value
    // holds a "}" and also needs braces. The driver manager wants that "}" doubled, FreeTDS would
    // keep both, and in "x};Driver=" it would even end the value after the x.
    const std::pair<const char*, std::string> cases[] = {
        {"password", Login("sa", "x};Driver={SQLite3};UID={y", "Shop", ClosedLoopbackPort())},
        {"user name", Login("{u}", "secret", "Shop", ClosedLoopbackPort())},
        {"database name", Login("sa", "secret", "a;}b", ClosedLoopbackPort())},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        try {
            engine.connect(ConnectionString::parse(text));
            ADD_FAILURE() << "connected";
        } catch (const DatabaseError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(what), std::string::npos) << message;
            EXPECT_NE(message.find("which the FreeTDS driver cannot be given"), std::string::npos)
                << message;
            // Without the driver's prefix the refusal came from the engine, before FreeTDS was
            // asked to connect.
            EXPECT_EQ(message.find("[FreeTDS]"), std::string::npos) << message;
        }
    }
}

TEST_F(OdbcFreeTds, IntegratedSecurityFailsClearlyWithoutKerberos) {
    TdsLoginCapture server;
    try {
        engine.connect(ConnectionString::parse(
            "Provider=SQLOLEDB.1; Integrated Security=SSPI;Persist Security Info=False; "
            "Initial Catalog= Shop;Data Source=127.0.0.1," +
            std::to_string(server.port()) + ";Driver=FreeTDS"));
        ADD_FAILURE() << "connected";
    } catch (const DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("[FreeTDS]"), std::string::npos) << e.what();
    }
    // Without a Kerberos ticket FreeTDS gives up after the pre-login; whatever it sent, it sent
    // no password.
    if (const std::optional<TdsLogin> login = server.login()) {
        EXPECT_TRUE(login->password.empty());
    }
}

}  // namespace
}  // namespace ds::testing
