// Which tables a command works on, on the test double: names with and without their schema, a
// name that several schemas share, names with dots, the lines of a list file, pg_dump's
// patterns and exclusions, and the patterns that match nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CliErrors.h"
#include "SchemasFixture.h"
#include "TableSelection.h"
#include "TestFixtures.h"
#include "UserTables.h"

namespace ds::cli {
namespace {

using Lines = std::vector<std::string>;

class TableSelection : public ::testing::Test {
protected:
    // The catalogue of `database` of the schemas fixture.
    const TableCatalog& catalog(const std::string& database) {
        engine_ = LoadFixture(SchemasFixtureJson);
        dm_ = std::make_unique<DataModule>(*engine_);
        dm_->connection.setConnectionString(LoginConnectionString("sa", "pw", database));
        names_ = std::make_unique<TableNameResolver>(*dm_);
        catalog_ = std::make_unique<TableCatalog>(ReadUserTables(*dm_).tables, *names_);
        return *catalog_;
    }

    static TableName Named(const std::string& text) { return ReadTableName(text).table; }

    // The entries chosen for `names` (read as table arguments) and `options`' other sources.
    Lines choose(TableOptions options, const Lines& names, const Lines& fileLines = {}) {
        for (const std::string& name : names) {
            options.names.push_back(Named(name));
        }
        return ChooseTables(options, fileLines, *catalog_).chosen;
    }

    // The failure's line when choosing fails, else "".
    std::string failure(TableOptions options, const Lines& names) {
        try {
            choose(std::move(options), names);
        } catch (const CommandFailure& e) {
            return e.what();
        }
        return "";
    }

    std::unique_ptr<DoubleEngine> engine_;
    std::unique_ptr<DataModule> dm_;
    std::unique_ptr<TableNameResolver> names_;
    std::unique_ptr<TableCatalog> catalog_;
};

TEST_F(TableSelection, TheTablesOfASharedNameEachByTheirSchema) {
    const TableCatalog& twins = catalog("Twins");
    Lines qualified;
    for (const SchemaTable& table : twins.tables()) {
        qualified.push_back(QualifiedEntry(table.schema, table.name));
    }
    EXPECT_EQ(qualified,
              (Lines{"[dbo].[Basket]", "[dbo].[Item]", "[Sales].[Item]", "[dbo].[Parent]"}));
    // A qualified name names one of them; the other tables keep their bare names.
    EXPECT_EQ(choose({}, {"Sales.Item", "[dbo].[Item]", "dbo.Parent", "BASKET "}),
              (Lines{"[Sales].[Item]", "[dbo].[Item]", "Parent", "Basket"}));
    TableOptions all;
    all.all = true;
    EXPECT_EQ(choose(all, {}), (Lines{"Basket", "[dbo].[Item]", "[Sales].[Item]", "Parent"}));
    // The bare name names no one table.
    EXPECT_EQ(failure({}, {"Item"}),
              "table \"Item\" is in several schemas ([dbo].[Item], [Sales].[Item]): name it with "
              "its schema, as SCHEMA.TABLE");
    EXPECT_EQ(failure({}, {"Nope.Item"}),
              "unknown table: \"Nope.Item\" is not a user table of the database");
}

TEST_F(TableSelection, NamesWithDotsAndTheLinesOfAListFile) {
    catalog("Shop");
    // "a.b] c" of schema "x] .y": a bare "a.b] c" is the whole name, as before schemas were read.
    EXPECT_EQ(choose({}, {"a.b] c", "[x]] .y].[a.b]] c]", "Sales.Order Lines", "Person.Person"}),
              (Lines{"a.b] c", "Order Lines", "Person"}));
    // A list file's line names the table it spells, else is read as a table argument.
    TableOptions file;
    file.tablesFile = "list";
    EXPECT_EQ(choose(file, {}, {"a.b] c", "[Sales].[Orders]", "Customers", std::string(45, '-')}),
              (Lines{"a.b] c", "Orders", "Customers", std::string(45, '-')}));
}

TEST_F(TableSelection, PatternsTakeAndLeaveOutTablesInTheTableListsOrder) {
    catalog("Shop");
    const auto patterns = [](Lines tables, Lines excludedTables, Lines schemas,
                             Lines excludedSchemas) {
        TableOptions options;
        for (auto [from, into] : {std::pair{&tables, &options.patterns.tables},
                                  std::pair{&excludedTables, &options.patterns.excludedTables},
                                  std::pair{&schemas, &options.patterns.schemas},
                                  std::pair{&excludedSchemas, &options.patterns.excludedSchemas}}) {
            for (const std::string& text : *from) {
                into->push_back(Named(text));
            }
        }
        return options;
    };
    const struct {
        const char* what;
        TableOptions options;
        Lines names;
        Lines chosen;
    } cases[] = {
        {"a table pattern", patterns({"Order*"}, {}, {}, {}), {}, {"Order Lines", "Orders"}},
        {"letter case ignored, ? one character", patterns({"?ERSON"}, {}, {}, {}), {}, {"Person"}},
        {"schema and table", patterns({"Sales.*"}, {}, {}, {}), {}, {"Order Lines", "Orders"}},
        {"a schema", patterns({}, {}, {"Person"}, {}), {}, {"Address", "Person"}},
        {"names first, then the matches",
         patterns({"*s"}, {}, {}, {}),
         {"Person"},
         {"Person", "Address", "Customers", "Order Lines", "Orders"}},
        {"all but an excluded table",
         patterns({}, {"*Lines", "Empty"}, {}, {}),
         {},
         {"a.b] c", "Address", "Customers", "Orders", "Person"}},
        {"all but three schemas",
         patterns({}, {}, {}, {"Sales", "P*"}),
         {},
         {"a.b] c", "Customers"}},
        {"an exclusion wins over a name",
         patterns({}, {"Orders"}, {}, {}),
         {"Orders", "Person"},
         {"Person"}},
        {"a literal part in brackets", patterns({"[x]] .y].*"}, {}, {}, {}), {}, {"a.b] c"}},
    };
    for (const auto& c : cases) {
        TableOptions options = c.options;
        options.all = std::string(c.what).starts_with("all");
        EXPECT_EQ(choose(options, c.names), c.chosen) << c.what;
    }
    // pg_dump's --strict-names: every pattern must match some table, exclusions too.
    EXPECT_EQ(failure(patterns({"Order*", "Nope*"}, {}, {}, {}), {}),
              "--table \"Nope*\" matches no table of the database");
    EXPECT_EQ(failure(patterns({"*"}, {"Ghost"}, {}, {}), {}),
              "--exclude-table \"Ghost\" matches no table of the database");
    EXPECT_EQ(failure(patterns({}, {}, {"[Sal*]"}, {}), {}),
              "--schema \"Sal*\" matches no schema of the database");
    EXPECT_EQ(failure(patterns({}, {}, {"Sales"}, {"HR"}), {}),
              "--exclude-schema \"HR\" matches no schema of the database");
}

}  // namespace
}  // namespace ds::cli
