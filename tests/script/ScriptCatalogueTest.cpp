// The insert script with the columns of every table read in the command's one catalogue query,
// against the same script with each table's two catalogue queries: the same lines and the same
// failures on hand-made and random databases (identity, computed and rowversion columns, views
// and procedures named like tables, tables of other schemas and the table list's left-outs,
// names in other letter case, with trailing blanks, or of no table), one table after another
// and several at once; and what the command sends: the catalogue query, then one all-rows query
// per table.
#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <string>
#include <typeinfo>
#include <vector>

#include "RandomCatalogue.h"
#include "SampleFixture.h"
#include "SchemasFixture.h"
#include "ScriptExport.h"
#include "TestFixtures.h"

namespace ds {
namespace {

using Lines = std::vector<std::string>;

struct Outcome {
    Lines lines;
    std::string failureType;
    std::string failure;
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    return out << ::testing::PrintToString(o.lines) << " " << o.failureType << " " << o.failure;
}

enum class Way { OneCatalogueQuery, QueriesPerTable };

// The script of `list`; `jobs` above 1 reads that many tables at once.
Outcome Script(DoubleEngine& engine, std::string_view database, Way way, const Lines& list,
               std::size_t jobs = 1) {
    const std::string connection = LoginConnectionString("sa", "pw", database);
    DataModule dm(engine);
    dm.connection.setConnectionString(connection);
    std::vector<std::unique_ptr<DataModule>> modules;
    ParallelReading parallel;
    parallel.jobs = jobs;
    parallel.spillFolder = ::testing::TempDir();
    parallel.openModule = [&]() -> DataModule& {
        modules.push_back(std::make_unique<DataModule>(engine));
        modules.back()->connection.setConnectionString(connection);
        return *modules.back();
    };
    // A resolver that reads the names alone leaves each table to ask for its columns.
    TableNameResolver names(dm, way == Way::OneCatalogueQuery
                                    ? TableNameResolver::Reading::NamesAndColumns
                                    : TableNameResolver::Reading::Names);
    Outcome outcome;
    VectorLineSink out;
    RecordingProgressSink progress;
    try {
        if (jobs > 1) {
            WriteInsertScriptLines(list, dm, names, out, progress, {}, parallel);
        } else {
            WriteInsertScriptLines(list, dm, names, out, progress, {});
        }
    } catch (const std::exception& failure) {
        outcome.failureType = typeid(failure).name();
        outcome.failure = failure.what();
    }
    outcome.lines = std::move(out.lines);
    return outcome;
}

void Compare(DoubleEngine& engine, std::string_view database, const Lines& list) {
    SCOPED_TRACE(::testing::PrintToString(list));
    const Outcome now = Script(engine, database, Way::OneCatalogueQuery, list);
    EXPECT_EQ(now, Script(engine, database, Way::QueriesPerTable, list));
    const Outcome jobs = Script(engine, database, Way::OneCatalogueQuery, list, 3);
    if (now.failure.empty()) {
        EXPECT_EQ(now, jobs);
        return;
    }
    // A failing table ends a run of several jobs at once: a failure of the same kind (the first
    // in time, which may be another failing table's), after a start of the lines of one table
    // after another.
    EXPECT_EQ(jobs.failureType, now.failureType);
    EXPECT_FALSE(jobs.failure.empty());
    EXPECT_LE(jobs.lines.size(), now.lines.size());
    EXPECT_TRUE(std::equal(jobs.lines.begin(), jobs.lines.end(), now.lines.begin()));
}

TEST(ScriptCatalogue, RandomDatabases) {
    int failed = 0;
    int written = 0;
    for (std::uint32_t seed = 0; seed < 150; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomCatalogue random(seed);
        const ServerFixture fixture = random.fixture();
        const std::unique_ptr<DoubleEngine> engine = LoadFixture(fixture);
        for (int list = 0; list < 3; ++list) {
            const Lines chosen = random.chosen(fixture);
            Compare(*engine, "Db", chosen);
            const Outcome now = Script(*engine, "Db", Way::OneCatalogueQuery, chosen);
            failed += now.failureType.empty() ? 0 : 1;
            written += now.lines.empty() ? 0 : 1;
        }
        if (HasFailure()) {
            break;
        }
    }
    // Both scripts that fail (a view, a procedure or no table of that name; a shared name) and
    // scripts with rows are common.
    EXPECT_GT(failed, 40);
    EXPECT_GT(written, 100);
}

TEST(ScriptCatalogue, HandMadeDatabases) {
    const std::unique_ptr<DoubleEngine> shop = LoadFixture(SchemasFixtureJson);
    Compare(*shop, "Shop", SchemasShopInsertOrder);
    Compare(*shop, "Shop", {"customers ", "ORDERS", "Empty", "Nope"});
    Compare(*shop, "Twins", {"Parent", "Item"});
    // A table of another schema that the table list leaves out (so the name stays bare), declared
    // first with the very same name: the bare name is the dbo table's, with its own columns.
    const std::unique_ptr<DoubleEngine> hidden = LoadFixture(OneDatabaseFixture(R"json([
        {"name": "Orders", "schema": "Sales", "isPublished": true,
         "columns": [{"name": "Id", "type": "int", "identity": true},
                     {"name": "Hidden", "type": "int"}],
         "rows": [[1, 2]]},
        {"name": "Orders",
         "columns": [{"name": "Id", "type": "int"}, {"name": "Total", "type": "int",
                      "computed": true}, {"name": "Note", "type": "nvarchar(5)"}],
         "rows": [[1, 2, "a"]]}])json"_json));
    Compare(*hidden, "Db", {"Orders", "orders "});
    EXPECT_EQ(
        Script(*hidden, "Db", Way::OneCatalogueQuery, {"Orders"}).lines,
        (Lines{"INSERT [Orders] ([Id],[Note]) VALUES (1,N'a')", std::string(GroupSeparator)}));
    const std::unique_ptr<DoubleEngine> other = LoadFixture(SampleFixtureJson);
    for (const Lines& list : std::vector<Lines>{{"Orders", "orders", "Customers"},
                                                {"a]b, [c].d 订单", "bonus", "Parts"},
                                                {"Published", "sysdiagrams", "Shipped"},
                                                {"Staff", "vOrders"},
                                                {""},
                                                {std::string(129, 'x')},
                                                {"FK_Orders_Customers"}}) {
        // The sample's login is sa / "secret".
        SCOPED_TRACE(::testing::PrintToString(list));
        DataModule dm(*other);
        dm.connection.setConnectionString(LoginConnectionString("sa", "secret", "Shop"));
        VectorLineSink now;
        VectorLineSink before;
        RecordingProgressSink progress;
        std::string nowFailure;
        std::string beforeFailure;
        try {
            WriteInsertScriptLines(list, dm, now, progress);
        } catch (const DatabaseError& e) {
            nowFailure = e.what();
        }
        TableNameResolver names(dm);
        try {
            WriteInsertScriptLines(list, dm, names, before, progress);
        } catch (const DatabaseError& e) {
            beforeFailure = e.what();
        }
        EXPECT_EQ(now.lines, before.lines);
        EXPECT_EQ(nowFailure, beforeFailure);
    }
}

TEST(ScriptCatalogue, SendsOneCatalogueQueryAndOneAllRowsQueryPerTable) {
    const std::unique_ptr<DoubleEngine> engine = LoadFixture(SchemasFixtureJson);
    for (const std::size_t jobs : {1u, 3u}) {
        engine->clearStatementLog();
        const Outcome script =
            Script(*engine, "Shop", Way::OneCatalogueQuery, SchemasShopInsertOrder, jobs);
        EXPECT_TRUE(script.failure.empty()) << script.failure;
        std::vector<std::string> sent = engine->statementLog();
        ASSERT_EQ(sent.size(), 8u);
        EXPECT_EQ(sent.front(), statements::UserTableColumns);
        std::sort(sent.begin() + 1, sent.end());
        EXPECT_EQ(
            Lines(sent.begin() + 1, sent.end()),
            (Lines{"select * from [Customers]\r\n", "select * from [Person].[Address]\r\n",
                   "select * from [Person].[Person]\r\n", "select * from [Production].[Empty]\r\n",
                   "select * from [Sales].[Order Lines]\r\n", "select * from [Sales].[Orders]\r\n",
                   "select * from [x]] .y].[a.b]] c]\r\n"}));
    }
}

}  // namespace
}  // namespace ds
