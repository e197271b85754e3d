// Random databases for the tests that run two ways of reading the catalogue side by side: tables
// of several schemas whose names repeat in other letter case and in other schemas, views,
// procedures and foreign-key constraints that share names with tables, keys of one and two
// columns (self-references and cycles among them), identity, computed and rowversion columns,
// tables the table list leaves out, and a few rows. Each seed gives the same database.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "FixtureModel.h"
#include "SqlNames.h"
#include "TableNames.h"
#include "TextHelpers.h"

namespace ds {

class RandomCatalogue {
public:
    explicit RandomCatalogue(std::uint32_t seed) : random_(seed) {}

    // A server with the login sa / "pw" and the one database "Db".
    ServerFixture fixture() {
        FixtureDatabase db;
        db.name = "Db";
        const int tables = between(1, 12);
        for (int i = 0; i < tables; ++i) {
            addTable(db);
        }
        const int keys = between(0, 2 * tables);
        for (int i = 0; i < keys; ++i) {
            addKey(db);
        }
        const int objects = between(0, 4);
        for (int i = 0; i < objects; ++i) {
            addObject(db);
        }
        ServerFixture fixture;
        fixture.logins.push_back({"sa", "pw", "master"});
        fixture.databases.push_back(std::move(db));
        return fixture;
    }

    // A chosen list for `fixture`: names of its tables and other objects, some in other letter
    // case or with trailing blanks, names no object has, separator lines and repeats.
    std::vector<std::string> chosen(const ServerFixture& fixture) {
        const FixtureDatabase& db = fixture.databases.front();
        std::vector<std::string> lines;
        const int count = between(0, 8);
        for (int i = 0; i < count; ++i) {
            const int kind = between(0, 9);
            std::string name;
            if (kind == 0) {
                lines.emplace_back(GroupSeparator);
                continue;
            } else if (kind == 1) {
                name = pick(Names);
            } else if (kind == 2 && !db.objects.empty()) {
                name = db.objects[index(db.objects.size())].name;
            } else {
                name = db.tables[index(db.tables.size())].name;
            }
            lines.push_back(respell(name));
        }
        return lines;
    }

    // The same as the command line's lists may hold it too: tables now and then named
    // "[schema].[name]" (QualifiedEntry), in any letter case, where the schema may not hold them.
    std::vector<std::string> qualifiedChosen(const ServerFixture& fixture) {
        const FixtureDatabase& db = fixture.databases.front();
        std::vector<std::string> lines = chosen(fixture);
        for (std::string& line : lines) {
            if (!IsGroupSeparator(line) && chance(50)) {
                const FixtureTable& t = db.tables[index(db.tables.size())];
                line =
                    QualifiedEntry(respell(chance(10) ? pick(Schemas) : t.schema), respell(t.name));
            }
        }
        return lines;
    }

    int between(int low, int high) { return std::uniform_int_distribution(low, high)(random_); }

private:
    // Names that repeat in letter case beyond ASCII and in other schemas; "Item" and "item" of
    // different schemas make a name that several schemas share.
    static constexpr const char* Names[] = {"A",  "B",  "C",    "D",    "Orders",
                                            "Öl", "öL", "Item", "item", "Ärger"};
    static constexpr const char* Schemas[] = {"dbo", "dbo", "dbo", "dbo", "Sales", "Person"};

    std::size_t index(std::size_t size) {
        return static_cast<std::size_t>(between(0, static_cast<int>(size) - 1));
    }
    template <std::size_t N>
    std::string pick(const char* const (&names)[N]) {
        return names[index(N)];
    }
    bool chance(int percent) { return between(1, 100) <= percent; }

    // The name in another letter case or with trailing blanks, now and then.
    std::string respell(std::string name) {
        if (chance(20)) {
            for (char& c : name) {
                if (c >= 'a' && c <= 'z') {
                    c = static_cast<char>(c - 'a' + 'A');
                } else if (c >= 'A' && c <= 'Z') {
                    c = static_cast<char>(c - 'A' + 'a');
                }
            }
        }
        if (chance(15)) {
            name += std::string(static_cast<std::size_t>(between(1, 2)), ' ');
        }
        return name;
    }

    // Whether an object of `schema` is named `name` already (tables, other objects and keys
    // share one name space per schema).
    static bool taken(const FixtureDatabase& db, const std::string& schema,
                      const std::string& name) {
        for (const FixtureTable& t : db.tables) {
            if (SqlNamesEqual(t.schema, schema)) {
                if (SqlNamesEqual(t.name, name)) {
                    return true;
                }
                for (const FixtureForeignKey& k : t.foreignKeys) {
                    if (SqlNamesEqual(k.name, name)) {
                        return true;
                    }
                }
            }
        }
        for (const FixtureObject& o : db.objects) {
            if (SqlNamesEqual(o.schema, schema) && SqlNamesEqual(o.name, name)) {
                return true;
            }
        }
        return false;
    }

    // Whether a table of another schema than `schema` is named `name`.
    static bool elsewhere(const FixtureDatabase& db, const std::string& schema,
                          const std::string& name) {
        for (const FixtureTable& t : db.tables) {
            if (!SqlNamesEqual(t.schema, schema) && SqlNamesEqual(t.name, name)) {
                return true;
            }
        }
        return false;
    }

    void addTable(FixtureDatabase& db) {
        FixtureTable t;
        t.schema = pick(Schemas);
        t.name = pick(Names);
        // A name that two schemas share fails every list that meets it: now and then only.
        if (taken(db, t.schema, t.name) || (elsewhere(db, t.schema, t.name) && chance(80))) {
            t.name += std::to_string(db.tables.size());
        }
        t.isMsShipped = chance(5);
        t.isPublished = chance(5);
        // Id and Id2 are what keys reference; the rest are what the insert script leaves out or
        // writes.
        t.columns.push_back(Column("Id", "int", chance(40)));
        t.columns.push_back(Column("Id2", "int"));
        if (chance(30)) {
            t.columns.push_back(Column("Total", "int", false, true));
        }
        if (chance(20)) {
            t.columns.push_back(Column("Version", "rowversion"));
        }
        if (chance(50)) {
            t.columns.push_back(Column("Note", "nvarchar(10)"));
        }
        const int rows = between(0, 3);
        for (int r = 0; r < rows; ++r) {
            std::vector<SqlValue> row;
            for (const FixtureColumn& c : t.columns) {
                SqlValue v;
                if (c.type.xtype() == 189) {
                    v.setText(ValueType::Bytes, std::string(8, static_cast<char>(r + 1)));
                } else if (c.name == "Note") {
                    if (chance(70)) {
                        v.setText(ValueType::Text, "n'" + std::to_string(r));
                    }
                } else {
                    v.setInteger(r + 1);
                }
                row.push_back(std::move(v));
            }
            t.rows.push_back(std::move(row));
        }
        db.tables.push_back(std::move(t));
    }

    void addKey(FixtureDatabase& db) {
        FixtureTable& from = db.tables[index(db.tables.size())];
        const FixtureTable& to = chance(15) ? from : db.tables[index(db.tables.size())];
        FixtureForeignKey key;
        // Now and then a key named like a table (of another schema, or none): the walks look a
        // name up among all objects.
        key.name = chance(20) ? pick(Names) : "FK_" + std::to_string(keys_++);
        if (taken(db, from.schema, key.name)) {
            key.name = "FK_" + std::to_string(keys_++);
        }
        key.references = to.name;
        key.referencesSchema = to.schema;
        key.columns = {"Id"};
        key.referencedColumns = {"Id"};
        if (chance(25)) {
            key.columns.push_back("Id2");
            key.referencedColumns.push_back("Id2");
        }
        from.foreignKeys.push_back(std::move(key));
    }

    void addObject(FixtureDatabase& db) {
        FixtureObject o;
        o.schema = pick(Schemas);
        o.name = pick(Names);
        o.type = chance(50) ? "V" : "P";
        if (!taken(db, o.schema, o.name)) {
            db.objects.push_back(std::move(o));
        }
    }

    std::mt19937 random_;
    int keys_ = 0;
};

}  // namespace ds
