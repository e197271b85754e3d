// Connecting to the test double through the data module: provider, server, login and database
// are checked as SQLOLEDB and SQL Server would.
#include <gtest/gtest.h>

#include "DataModule.h"
#include "SampleFixture.h"
#include "TestFixtures.h"

namespace ds {
namespace {

// The databases' table list as the session sees it; connects first.
std::vector<std::vector<std::string>> TableNamesOf(DataModule& dm) {
    return RunQuery(
        dm.tableQuery,
        {"select name from syscolumns", "where id=object_id(:TableName) and colstat &1=1"},
        {"Orders"});
}

TEST(DoubleConnect, AcceptsTheToolsConnectionStrings) {
    const struct {
        const char* label;
        std::string settings;
        bool inShop;  // whether the session starts in Shop (else master)
    } cases[] = {
        {"login form", LoginConnectionString("sa", "secret", "Shop"), true},
        {"integrated form", IntegratedConnectionString("Shop"), true},
        {"listing form", LoginConnectionString("sa", "secret", "Master"), false},
        {"integrated listing form", IntegratedConnectionString("Master"), false},
        {"database in other case", LoginConnectionString("sa", "secret", "sHOP"), true},
        {"login in other case", LoginConnectionString("SA", "secret", "Shop"), true},
        {"server in other case", LoginConnectionString("sa", "secret", "Shop", "LocalHost"), true},
        {"provider without version",
         "Provider=sqloledb;User ID=sa;Password=secret;"
         "Initial Catalog=Shop;Data Source=localhost",
         true},
        {"no database: the login's default",
         "Provider=SQLOLEDB.1;User ID=sa;Password=secret;"
         "Data Source=localhost",
         false},
        {"default database Shop",
         "Provider=SQLOLEDB.1;User ID=reader;Password=\"p=w;d\";"
         "Data Source=localhost",
         true},
        {"empty database: the default",
         "Provider=SQLOLEDB.1;User ID=reader;Password=\"p=w;d\";"
         "Initial Catalog=;Data Source=localhost",
         true},
    };
    for (const auto& c : cases) {
        auto engine = LoadFixture(SampleFixtureJson);
        DataModule dm(*engine);
        dm.connection.setConnectionString(c.settings);
        try {
            EXPECT_EQ(TableNamesOf(dm).size(), c.inShop ? 1u : 0u) << c.label;
        } catch (const DatabaseError& e) {
            ADD_FAILURE() << c.label << ": " << e.what();
        }
        EXPECT_TRUE(dm.connection.connected()) << c.label;
        EXPECT_EQ(engine->connectCount(), 1u) << c.label;
    }
}

TEST(DoubleConnect, RefusesAsTheServerWould) {
    const std::string unreachable =
        "[DBNETLIB][ConnectionOpen (Connect()).]SQL Server does not exist or access denied.";
    const std::string noProvider = "Provider cannot be found. It may not be properly installed.";
    const struct {
        const char* label;
        std::string settings;
        std::string message;
        std::string sqlState;
        int native;
    } cases[] = {
        {"initial setting", "Provider=SQLOLEDB.1", unreachable, "08001", 17},
        {"empty string", "", noProvider, "IM002", 0},
        {"other provider", "Provider=MSDASQL;Data Source=localhost", noProvider, "IM002", 0},
        {"empty server", LoginConnectionString("sa", "secret", "Shop", ""), unreachable, "08001",
         17},
        {"unknown server", LoginConnectionString("sa", "secret", "Shop", "db01"), unreachable,
         "08001", 17},
        {"server with a blank", LoginConnectionString("sa", "secret", "Shop", "\"localhost \""),
         unreachable, "08001", 17},
        {"wrong password", LoginConnectionString("sa", "Secret", "Shop"),
         "Login failed for user 'sa'.", "28000", 18456},
        {"no password", "Provider=SQLOLEDB.1;User ID=sa;Data Source=localhost",
         "Login failed for user 'sa'.", "28000", 18456},
        {"unknown login", LoginConnectionString("bob", "secret", "Shop"),
         "Login failed for user 'bob'.", "28000", 18456},
        {"no login", "Provider=SQLOLEDB.1;Data Source=localhost", "Login failed for user ''.",
         "28000", 18456},
        {"unknown database", LoginConnectionString("sa", "secret", "Shops"),
         "Cannot open database \"Shops\" requested by the login. The login failed.", "42000", 4060},
        {"unknown database, integrated", IntegratedConnectionString("Nope"),
         "Cannot open database \"Nope\" requested by the login. The login failed.", "42000", 4060},
    };
    for (const auto& c : cases) {
        auto engine = LoadFixture(SampleFixtureJson);
        DataModule dm(*engine);
        dm.connection.setConnectionString(c.settings);
        try {
            TableNamesOf(dm);
            ADD_FAILURE() << c.label << " connected";
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.what(), c.message) << c.label;
            EXPECT_EQ(e.sqlState(), c.sqlState) << c.label;
            EXPECT_EQ(e.nativeError(), c.native) << c.label;
            EXPECT_EQ(std::string(e.what()).find("ecret"), std::string::npos) << c.label;
        }
        EXPECT_FALSE(dm.connection.connected()) << c.label;
        EXPECT_FALSE(dm.tableQuery.active()) << c.label;
        EXPECT_EQ(engine->connectCount(), 0u) << c.label;
        EXPECT_TRUE(engine->statementLog().empty()) << c.label;
    }
}

TEST(DoubleConnect, IntegratedSecurityOnlyWhereTheServerTrustsIt) {
    auto engine = LoadFixture(R"({"server": "srv\\SQL2019", "logins": [{"name": "sa"}],
                                  "databases": [{"name": "Shop"}]})");
    const auto refused = [&](const std::string& settings) -> std::optional<DatabaseError> {
        try {
            engine->connect(ConnectionString::parse(settings));
        } catch (const DatabaseError& e) {
            return e;
        }
        return std::nullopt;
    };
    const auto error = refused(IntegratedConnectionString("Shop", "SRV\\sql2019"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->nativeError(), 18452);
    EXPECT_STREQ(error->what(),
                 "Login failed. The login is from an untrusted domain and cannot be used with "
                 "Windows authentication.");
    // An empty password is a password like any other.
    EXPECT_FALSE(refused(LoginConnectionString("sa", "", "Shop", "srv\\SQL2019")));
    EXPECT_TRUE(refused(LoginConnectionString("sa", "x", "Shop", "srv\\SQL2019")));
}

TEST(DoubleConnect, MissingDefaultDatabaseFailsTheLogin) {
    auto engine = LoadFixture(R"({"logins": [{"name": "u", "password": "p",
                                              "defaultDatabase": "Gone"}]})");
    try {
        engine->connect(ConnectionString::parse(
            "Provider=SQLOLEDB.1;User ID=u;Password=p;Data Source=localhost"));
        ADD_FAILURE() << "connected";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.nativeError(), 4064);
    }
    EXPECT_NO_THROW(
        engine->connect(ConnectionString::parse(LoginConnectionString("u", "p", "master"))));
}

}  // namespace
}  // namespace ds
