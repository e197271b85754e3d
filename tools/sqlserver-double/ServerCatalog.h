// The test double's catalogue: the fixture checked and indexed the way SQL Server's system
// views see it (object ids, column ids, foreign-key column pairs), plus the results built from
// it. Internal to the test double.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FixtureModel.h"
#include "ServerDouble.h"

namespace ds {

struct CatalogTable {
    std::shared_ptr<const FixtureTable> table;
    int id = 0;
    int schemaId = 1;
};

// A row of sysobjects: a table, another object or a foreign-key constraint.
struct CatalogObject {
    int id = 0;
    std::string name;
    std::string schema;
    std::optional<std::size_t> table;  // index into CatalogDatabase::tables
};

struct CatalogKey {
    std::size_t table = 0;       // the declaring (referencing) table
    std::size_t referenced = 0;  // the referenced table
    // syscolumns.colid pairs: {fkey in the declaring table, rkey in the referenced one}.
    std::vector<std::pair<int, int>> pairs;
};

struct CatalogDatabase {
    std::string name;
    bool allowSnapshotIsolation = false;
    std::vector<CatalogTable> tables;    // fixture order
    std::vector<CatalogObject> objects;  // object-id order
    std::vector<CatalogKey> keys;        // fixture order of tables, then of their keys
};

struct ServerCatalog {
    std::string server;
    bool integratedSecurity = false;
    std::vector<FixtureLogin> logins;
    std::vector<CatalogDatabase> databases;  // system databases first

    explicit ServerCatalog(ServerFixture fixture);

    const CatalogDatabase* findDatabase(std::string_view name) const;
};

// A result whose rows are all held in memory.
QueryResult MaterializedResult(std::vector<std::pair<std::string, std::string>> columns,
                               std::vector<std::vector<SqlValue>> rows);

// Every column of `table` with its rows, pulled from the stored rows or the generator.
QueryResult TableResult(const std::shared_ptr<const FixtureTable>& table);

SqlValue TextValue(std::string_view text);
SqlValue IntegerValue(std::int64_t value);

}  // namespace ds
