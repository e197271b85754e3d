#include "ServerCatalog.h"

#include "SqlNames.h"

namespace ds {

namespace {

constexpr const char* SystemDatabases[] = {"master", "tempdb", "model", "msdb"};

// Object ids: each database has its own range, so that an id never names objects of two
// databases. Tables come first in fixture order, then the other objects, then the foreign keys.
constexpr int IdRange = 100000;

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw FixtureError(where + ": " + what);
}

std::string TableWhere(const CatalogDatabase& db, const FixtureTable& t) {
    return "database \"" + db.name + "\", table \"" + t.schema + "." + t.name + "\"";
}

std::optional<int> ColumnId(const FixtureTable& table, std::string_view name) {
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        if (SqlNamesEqual(table.columns[i].name, name)) {
            return static_cast<int>(i) + 1;
        }
    }
    return std::nullopt;
}

void CheckTable(const CatalogDatabase& db, const FixtureTable& t) {
    const std::string where = TableWhere(db, t);
    if (t.name.empty() || t.schema.empty()) {
        Fail(where, "a table needs a name and a schema");
    }
    if (t.columns.empty()) {
        Fail(where, "a table needs at least one column");
    }
    int identities = 0;
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
        const FixtureColumn& c = t.columns[i];
        if (c.name.empty()) {
            Fail(where, "column " + std::to_string(i + 1) + " has no name");
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (SqlNamesEqual(t.columns[j].name, c.name)) {
                Fail(where, "column \"" + c.name + "\" is declared twice");
            }
        }
        if (c.identity) {
            ++identities;
            if (!c.type.allowsIdentity()) {
                Fail(where, "identity column \"" + c.name + "\" cannot be " + c.type.declaration());
            }
            if (c.computed) {
                Fail(where, "column \"" + c.name + "\" cannot be identity and computed");
            }
        }
    }
    if (identities > 1) {
        Fail(where, "a table has at most one identity column");
    }
    if (t.generator && !t.rows.empty()) {
        Fail(where, "a table has stored rows or a generator, not both");
    }
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        const auto& row = t.rows[r];
        if (row.size() != t.columns.size()) {
            Fail(where, "row " + std::to_string(r) + " has " + std::to_string(row.size()) +
                            " values for " + std::to_string(t.columns.size()) + " columns");
        }
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (!row[c].isNull() && !t.columns[c].type.accepts(row[c])) {
                Fail(where, "row " + std::to_string(r) + ", column \"" + t.columns[c].name +
                                "\": wrong kind of value for " + t.columns[c].type.declaration());
            }
        }
    }
}

}  // namespace

ServerCatalog::ServerCatalog(ServerFixture fixture)
    : server(std::move(fixture.server)),
      integratedSecurity(fixture.integratedSecurity),
      logins(std::move(fixture.logins)) {
    if (server.empty()) {
        throw FixtureError("fixture: the server needs a name");
    }
    for (std::size_t i = 0; i < logins.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (SqlNamesEqual(logins[i].name, logins[j].name)) {
                throw FixtureError("fixture: login \"" + logins[i].name + "\" is declared twice");
            }
        }
    }
    for (const char* name : SystemDatabases) {
        databases.push_back(CatalogDatabase{name, false, {}, {}, {}});
    }
    int base = 0;
    for (FixtureDatabase& source : fixture.databases) {
        if (source.name.empty()) {
            throw FixtureError("fixture: a database needs a name");
        }
        if (findDatabase(source.name)) {
            throw FixtureError("fixture: database \"" + source.name + "\" exists already");
        }
        base += IdRange;
        CatalogDatabase db;
        db.name = std::move(source.name);
        db.allowSnapshotIsolation = source.allowSnapshotIsolation;
        int nextId = base + 1;

        std::vector<std::string> schemas = {"dbo"};
        auto schemaId = [&schemas](const std::string& schema) {
            for (std::size_t i = 0; i < schemas.size(); ++i) {
                if (SqlNamesEqual(schemas[i], schema)) {
                    return i == 0 ? 1 : static_cast<int>(i) + 4;  // user schemas start at 5
                }
            }
            schemas.push_back(schema);
            return static_cast<int>(schemas.size()) + 3;
        };
        auto addObject = [&db, &nextId](const std::string& name, const std::string& schema,
                                        std::optional<std::size_t> table, const std::string& what) {
            if (name.empty()) {
                Fail("database \"" + db.name + "\"", what + " without a name");
            }
            for (const CatalogObject& o : db.objects) {
                if (SqlNamesEqual(o.schema, schema) && SqlNamesEqual(o.name, name)) {
                    Fail("database \"" + db.name + "\"",
                         "object \"" + schema + "." + name + "\" is declared twice");
                }
            }
            const int id = nextId++;
            db.objects.push_back(CatalogObject{id, name, schema, table});
            return id;
        };

        for (FixtureTable& t : source.tables) {
            CheckTable(db, t);
            const std::size_t index = db.tables.size();
            const int id = addObject(t.name, t.schema, index, "a table");
            const int sid = schemaId(t.schema);
            db.tables.push_back(
                CatalogTable{std::make_shared<const FixtureTable>(std::move(t)), id, sid});
        }
        for (const FixtureObject& o : source.objects) {
            if (o.type == "U" || o.type == "u") {
                Fail("database \"" + db.name + "\", object \"" + o.name + "\"",
                     "tables belong in \"tables\"");
            }
            addObject(o.name, o.schema, std::nullopt, "an object");
        }
        for (std::size_t ti = 0; ti < db.tables.size(); ++ti) {
            const FixtureTable& t = *db.tables[ti].table;
            for (const FixtureForeignKey& k : t.foreignKeys) {
                const std::string where = TableWhere(db, t) + ", foreign key \"" + k.name + "\"";
                addObject(k.name, t.schema, std::nullopt, "a foreign key");
                std::optional<std::size_t> referenced;
                for (std::size_t ri = 0; ri < db.tables.size(); ++ri) {
                    const FixtureTable& r = *db.tables[ri].table;
                    if (SqlNamesEqual(r.schema, k.referencesSchema) &&
                        SqlNamesEqual(r.name, k.references)) {
                        referenced = ri;
                    }
                }
                if (!referenced) {
                    Fail(where, "references the unknown table \"" + k.referencesSchema + "." +
                                    k.references + "\"");
                }
                if (k.columns.empty() || k.columns.size() != k.referencedColumns.size()) {
                    Fail(where, "needs as many referenced columns as columns, at least one");
                }
                CatalogKey key{ti, *referenced, {}};
                const FixtureTable& r = *db.tables[*referenced].table;
                for (std::size_t i = 0; i < k.columns.size(); ++i) {
                    const auto fkey = ColumnId(t, k.columns[i]);
                    const auto rkey = ColumnId(r, k.referencedColumns[i]);
                    if (!fkey || !rkey) {
                        Fail(where, "names the unknown column \"" +
                                        (fkey ? k.referencedColumns[i] : k.columns[i]) + "\"");
                    }
                    key.pairs.emplace_back(*fkey, *rkey);
                }
                db.keys.push_back(std::move(key));
            }
        }
        databases.push_back(std::move(db));
    }
}

const CatalogDatabase* ServerCatalog::findDatabase(std::string_view name) const {
    for (const CatalogDatabase& db : databases) {
        if (SqlNamesEqual(db.name, name)) {
            return &db;
        }
    }
    return nullptr;
}

SqlValue TextValue(std::string_view text) {
    SqlValue v;
    v.setText(ValueType::Text, text);
    return v;
}

SqlValue IntegerValue(std::int64_t value) {
    SqlValue v;
    v.setInteger(value);
    return v;
}

namespace {

class VectorRows final : public RowSource {
public:
    explicit VectorRows(std::vector<std::vector<SqlValue>> rows) : rows_(std::move(rows)) {}
    bool next(std::vector<SqlValue>& row) override {
        if (next_ >= rows_.size()) {
            return false;
        }
        row = std::move(rows_[next_++]);
        return true;
    }

private:
    std::vector<std::vector<SqlValue>> rows_;
    std::size_t next_ = 0;
};

class TableRows final : public RowSource {
public:
    explicit TableRows(std::shared_ptr<const FixtureTable> table) : table_(std::move(table)) {}
    bool next(std::vector<SqlValue>& row) override {
        const FixtureTable& t = *table_;
        if (t.generator) {
            if (next_ >= t.generatedRowCount) {
                return false;
            }
            row.resize(t.columns.size());
            t.generator(next_, row);
            if (row.size() != t.columns.size()) {
                throw std::logic_error("row generator of table \"" + t.name +
                                       "\" changed the row's width");
            }
            for (std::size_t c = 0; c < row.size(); ++c) {
                if (!row[c].isNull() && !t.columns[c].type.accepts(row[c])) {
                    throw std::logic_error("row generator of table \"" + t.name +
                                           "\" gave a wrong kind of value for column \"" +
                                           t.columns[c].name + "\"");
                }
            }
        } else {
            if (next_ >= t.rows.size()) {
                return false;
            }
            const auto& source = t.rows[static_cast<std::size_t>(next_)];
            row.resize(source.size());
            for (std::size_t c = 0; c < source.size(); ++c) {
                row[c] = source[c];  // copy-assignment reuses the text buffers
            }
        }
        ++next_;
        return true;
    }

private:
    std::shared_ptr<const FixtureTable> table_;
    std::uint64_t next_ = 0;
};

}  // namespace

QueryResult MaterializedResult(std::vector<std::pair<std::string, std::string>> columns,
                               std::vector<std::vector<SqlValue>> rows) {
    QueryResult result;
    for (auto& [name, type] : columns) {
        ColumnType t = ParseColumnType(type);
        SqlColumn c = t.describe();
        c.name = std::move(name);
        result.columns.push_back(std::move(c));
        result.types.push_back(t);
    }
    result.rows = std::make_unique<VectorRows>(std::move(rows));
    return result;
}

QueryResult TableResult(const std::shared_ptr<const FixtureTable>& table) {
    QueryResult result;
    for (const FixtureColumn& column : table->columns) {
        SqlColumn c = column.type.describe();
        c.name = column.name;
        c.autoIncrement = column.identity;
        result.columns.push_back(std::move(c));
        result.types.push_back(column.type);
    }
    result.rows = std::make_unique<TableRows>(table);
    return result;
}

}  // namespace ds
