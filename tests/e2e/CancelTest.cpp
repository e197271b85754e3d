// A result abandoned while the server still streams it: FreeTDS cancels it with an attention,
// the server acknowledges, and the connection serves the next statement.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "E2eFixtures.h"
#include "E2eSupport.h"
#include "StatementTexts.h"

namespace ds::e2e {
namespace {

std::string ManyRowsFixture(int rows) {
    nlohmann::json values = nlohmann::json::array();
    for (int i = 0; i < rows; ++i) {
        values.push_back({i, std::string(150, static_cast<char>('a' + i % 26))});
    }
    nlohmann::json root = {
        {"logins", {{{"name", FixtureUser}, {"password", FixturePassword}}}},
        {"databases",
         {{{"name", "Big"},
           {"tables",
            {{{"name", "Many"},
              {"columns",
               {{{"name", "Id"}, {"type", "int"}}, {{"name", "Text"}, {"type", "nvarchar(200)"}}}},
              {"rows", values}}}}}}},
    };
    return root.dump();
}

using Cancel = ServedFixtureTest;

TEST_F(Cancel, AbandonedResultIsCancelledAndTheConnectionGoesOn) {
    serve(ManyRowsFixture(4000));
    if (IsSkipped()) {
        return;
    }
    auto session = odbc.connect(
        ConnectionString::parse(servedConnectionString(FixtureUser, FixturePassword, "Big")));
    std::vector<SqlValue> row;
    {
        auto cursor = session->execute(std::string(statements::AllRowsPrefix) + "[Many]\r\n", {});
        ASSERT_TRUE(cursor->fetch(row));
        EXPECT_EQ(row.at(0).integer, 0);
    }
    auto tables = session->execute(std::string(statements::UserTables), {});
    ASSERT_TRUE(tables->fetch(row));
    EXPECT_EQ(row.at(0).text, "Many");
    EXPECT_FALSE(tables->fetch(row));
    EXPECT_NE(server().log().find("attention"), std::string::npos) << server().log();
}

}  // namespace
}  // namespace ds::e2e
