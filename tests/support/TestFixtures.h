// What tests share: the recording sinks, and test doubles ready to use from a JSON fixture.
//
//   auto engine = ds::LoadFixture(R"({"logins": [...], "databases": [...]})");
//   ds::DataModule dm(*engine);
//   dm.connection.setConnectionString(ds::LoginConnectionString("sa", "secret", "Shop"));
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "DatabaseError.h"
#include "DbQuery.h"
#include "DoubleEngine.h"
#include "FixtureLoader.h"
#include "RecordingSinks.h"
#include "ServerDouble.h"
#include "StatementTexts.h"

namespace ds {

// A fresh engine on a server loaded from `jsonText`. Throws FixtureError for a bad fixture.
inline std::unique_ptr<DoubleEngine> LoadFixture(std::string_view jsonText) {
    return std::make_unique<DoubleEngine>(ServerDouble::fromJsonText(jsonText));
}

inline std::unique_ptr<DoubleEngine> LoadFixtureFile(const std::filesystem::path& file) {
    return std::make_unique<DoubleEngine>(ServerDouble::fromFile(file));
}

// A fresh engine on a fixture built in code (tables with generators, for instance).
inline std::unique_ptr<DoubleEngine> LoadFixture(ServerFixture fixture) {
    return std::make_unique<DoubleEngine>(std::make_shared<const ServerDouble>(std::move(fixture)));
}

// The text of a fixture with the login sa / pw and one database, Db, holding `tables` (a JSON
// array of fixture tables), for tests that make their rows in code.
inline std::string OneDatabaseFixture(nlohmann::json tables) {
    const nlohmann::json fixture = {
        {"logins", {{{"name", "sa"}, {"password", "pw"}}}},
        {"databases", {{{"name", "Db"}, {"tables", std::move(tables)}}}}};
    return fixture.dump();
}

// The tool's login form of the connection string.
inline std::string LoginConnectionString(std::string_view user, std::string_view password,
                                         std::string_view database,
                                         std::string_view server = "localhost") {
    return "Provider=SQLOLEDB.1;Password=" + std::string(password) +
           ";Persist Security Info=True;User ID=" + std::string(user) +
           ";Initial Catalog=" + std::string(database) + ";Data Source=" + std::string(server);
}

// The tool's integrated-security form of the connection string.
inline std::string IntegratedConnectionString(std::string_view database,
                                              std::string_view server = "localhost") {
    return "Provider=SQLOLEDB.1; Integrated Security=SSPI;Persist Security Info=False; "
           "Initial Catalog= " +
           std::string(database) + ";Data Source=" + std::string(server);
}

// Every row of an open query from its current row on, each field as text (DbField::asString;
// NULL gives ""). Leaves the query at its end.
inline std::vector<std::vector<std::string>> ReadRows(DbQuery& query) {
    std::vector<std::vector<std::string>> rows;
    for (; !query.eof(); query.next()) {
        std::vector<std::string> row;
        for (std::size_t i = 0; i < query.fieldCount(); ++i) {
            row.push_back(query.field(i).asString());
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Sets `lines` and the values of the parameters they make (by position), opens the query and
// returns all its rows as ReadRows does. Throws DatabaseError as DbQuery::open does.
inline std::vector<std::vector<std::string>> RunQuery(DbQuery& query,
                                                      std::initializer_list<std::string_view> lines,
                                                      std::vector<std::string> values = {}) {
    query.setSql(lines);
    for (std::size_t i = 0; i < values.size(); ++i) {
        query.setParameter(i, std::move(values[i]));
    }
    query.open();
    auto rows = ReadRows(query);
    query.close();
    return rows;
}

}  // namespace ds
