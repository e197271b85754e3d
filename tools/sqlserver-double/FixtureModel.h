// What the test double serves: a server with its logins and databases, each database with its
// tables (columns, rows or a row generator, foreign keys) and other objects. Loaded from JSON by
// LoadFixture (FixtureLoader.h) or built in code; the ServerDouble checks it when it takes it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ColumnType.h"
#include "SqlValue.h"

namespace ds {

struct FixtureColumn {
    std::string name;
    ColumnType type;
    bool identity = false;
    bool computed = false;
};

struct FixtureForeignKey {
    std::string name;
    std::vector<std::string> columns;  // of the declaring table
    std::string referencesSchema = "dbo";
    std::string references;  // a table of the same database
    std::vector<std::string> referencedColumns;
};

// Fills `row` (already sized to the table's column count, its buffers reused) with the values
// of row `index`. Called from whichever thread reads the table, so it must not share mutable
// state without its own lock.
using RowGenerator = std::function<void(std::uint64_t index, std::vector<SqlValue>& row)>;

struct FixtureTable {
    std::string name;
    std::string schema = "dbo";
    bool isMsShipped = false;
    bool isPublished = false;
    bool isSchemaPublished = false;
    std::vector<FixtureColumn> columns;
    // Either stored rows (one value per column, in column order) ...
    std::vector<std::vector<SqlValue>> rows;
    // ... or a generator and the number of rows it makes; nothing of them is stored.
    RowGenerator generator;
    std::uint64_t generatedRowCount = 0;
    std::vector<FixtureForeignKey> foreignKeys;
    // The rows sys.partitions counts for the table; unset, its real number of rows. A count
    // the storage engine has not caught up with yet is what a stale one models.
    std::optional<std::uint64_t> partitionRows;
};

// An object other than a table (view, procedure, function, ...): a name in sysobjects.
struct FixtureObject {
    std::string name;
    std::string type = "V";  // sysobjects.xtype, e.g. "V", "P", "FN"
    std::string schema = "dbo";
};

struct FixtureDatabase {
    std::string name;
    std::vector<FixtureTable> tables;
    std::vector<FixtureObject> objects;
    // ALLOW_SNAPSHOT_ISOLATION: whether a transaction at SNAPSHOT isolation may read it (OFF,
    // SQL Server's default, unless set).
    bool allowSnapshotIsolation = false;
};

struct FixtureLogin {
    std::string name;
    std::string password;
    std::string defaultDatabase = "master";
};

struct ServerFixture {
    std::string server = "localhost";
    bool integratedSecurity = false;
    std::vector<FixtureLogin> logins;
    std::vector<FixtureDatabase> databases;
};

// A column for tables built in code; `type` as declared in SQL ("nvarchar(50)"). Throws
// FixtureError for an unknown type.
inline FixtureColumn Column(std::string name, std::string_view type, bool identity = false,
                            bool computed = false) {
    return FixtureColumn{std::move(name), ParseColumnType(type), identity, computed};
}

}  // namespace ds
