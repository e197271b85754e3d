// The insert script with several tables read at once, on the SQL Server test double: the same
// lines as one table after another, for success and for a failing table, with every script
// option that shapes the blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GeneratedTable.h"
#include "ScriptExport.h"
#include "TestFixtures.h"

namespace ds {
namespace {

const std::string Separator(GroupSeparator);

SqlValue Integer(std::int64_t value) {
    SqlValue v;
    v.setInteger(value);
    return v;
}

SqlValue Text(const std::string& value) {
    SqlValue v;
    v.setText(ValueType::Text, value);
    return v;
}

// Twenty small tables, one big generated one, an empty one, one whose rows cannot be read and a
// name of two schemas.
ServerFixture ManyTables() {
    ServerFixture fixture;
    fixture.logins.push_back({"sa", "pw", "Db"});
    FixtureDatabase db;
    db.name = "Db";
    for (int t = 0; t < 20; ++t) {
        FixtureTable table;
        table.name = "Small" + std::to_string(t);
        table.columns = {Column("Id", "int", t % 2 == 0), Column("Name", "nvarchar(20)")};
        for (int r = 0; r < t % 4; ++r) {
            table.rows.push_back({Integer(r + 1), Text("row " + std::to_string(r))});
        }
        db.tables.push_back(std::move(table));
    }
    db.tables.push_back(GeneratedTable("Big", 20000));
    FixtureTable empty;
    empty.name = "Empty";
    empty.columns = {Column("Id", "int")};
    db.tables.push_back(std::move(empty));
    FixtureTable broken;
    broken.name = "Broken";
    broken.columns = {Column("Id", "int")};
    broken.rows.push_back({Integer(1)});
    db.tables.push_back(std::move(broken));
    // A name that two schemas share: it cannot be resolved.
    for (const char* schema : {"dbo", "Sales"}) {
        FixtureTable twin;
        twin.name = "Twin";
        twin.schema = schema;
        twin.columns = {Column("Id", "int")};
        db.tables.push_back(std::move(twin));
    }
    fixture.databases.push_back(std::move(db));
    return fixture;
}

struct Outcome {
    std::vector<std::string> lines;
    std::vector<std::string> progress;
    std::string failure;  // empty when the run succeeded
};

class ParallelInsertScript : public ::testing::Test {
protected:
    void SetUp() override {
        engine_ = LoadFixture(ManyTables());
        engine_->failStatementsContaining("select * from [Broken]", "table Broken is broken");
    }

    // `jobs` tables at once, the further connections made as `dm`'s and kept in `modules`.
    ParallelReading parallelReading(std::size_t jobs, DataModule& dm,
                                    std::vector<std::unique_ptr<DataModule>>& modules) {
        ParallelReading parallel;
        parallel.jobs = jobs;
        parallel.openModule = [this, &dm, &modules]() -> DataModule& {
            modules.push_back(std::make_unique<DataModule>(*engine_));
            modules.back()->connection.setConnectionString(dm.connection.connectionString());
            modules.back()->connection.connect();
            return *modules.back();
        };
        parallel.spillFolder = testing::TempDir();
        return parallel;
    }

    Outcome run(const std::vector<std::string>& list, std::size_t jobs,
                const ScriptOptions& options = {}) {
        DataModule dm(*engine_);
        dm.connection.setConnectionString(LoginConnectionString("sa", "pw", "Db"));
        std::vector<std::unique_ptr<DataModule>> modules;
        VectorLineSink out;
        RecordingProgressSink progress;
        Outcome outcome;
        try {
            if (jobs == 1) {
                WriteInsertScriptLines(list, dm, out, progress, options);
            } else {
                WriteInsertScriptLines(list, dm, out, progress, options,
                                       parallelReading(jobs, dm, modules));
            }
        } catch (const std::exception& e) {
            outcome.failure = e.what();
        }
        outcome.lines = std::move(out.lines);
        outcome.progress = progress.texts();
        return outcome;
    }

    std::unique_ptr<DoubleEngine> engine_;
};

std::vector<std::string> SmallTables(int from, int to) {
    std::vector<std::string> names;
    for (int t = from; t < to; ++t) {
        names.push_back("Small" + std::to_string(t));
    }
    return names;
}

TEST_F(ParallelInsertScript, GivesTheLinesOfOneTableAfterAnother) {
    std::vector<std::string> list = SmallTables(0, 8);
    list.push_back(Separator);
    list.push_back("Big");
    list.push_back("Empty");
    for (const std::string& name : SmallTables(8, 20)) {
        list.push_back(name);
    }
    list.push_back(Separator);
    ScriptOptions shaped;
    shaped.rowsPerInsert = 3;
    shaped.batchSize = 7;
    shaped.disableTriggers = true;
    shaped.noCheck = true;
    // In one transaction every block's batches get their guards, as after each GO.
    ScriptOptions transaction = shaped;
    transaction.transaction = true;
    for (const ScriptOptions& options : {ScriptOptions{}, shaped, transaction}) {
        const Outcome one = run(list, 1, options);
        ASSERT_EQ(one.failure, "");
        ASSERT_GT(one.lines.size(), 5000u);
        for (const std::size_t jobs : {2u, 4u, 64u}) {
            const Outcome many = run(list, jobs, options);
            EXPECT_EQ(many.failure, "") << jobs << " jobs";
            EXPECT_TRUE(many.lines == one.lines) << jobs << " jobs";
            EXPECT_EQ(many.progress, one.progress) << jobs << " jobs";
        }
    }
}

bool IsStartOf(const std::vector<std::string>& start, const std::vector<std::string>& whole) {
    return start.size() <= whole.size() && std::equal(start.begin(), start.end(), whole.begin());
}

TEST_F(ParallelInsertScript, TheTablesWithTheMostRowsBeginFirst) {
    // One job through the parallel path reads its tables in the order they begin, which the
    // jobs of a bigger run share: the most rows first (Small<t> holds t % 4 rows), ties in list
    // order, whatever their places in the list. The lines are still those of the list's order.
    std::vector<std::string> list = SmallTables(0, 8);
    list.push_back("Big");
    DataModule dm(*engine_);
    dm.connection.setConnectionString(LoginConnectionString("sa", "pw", "Db"));
    std::vector<std::unique_ptr<DataModule>> modules;
    VectorLineSink out;
    RecordingProgressSink progress;
    engine_->clearStatementLog();
    WriteInsertScriptLines(list, dm, out, progress, {}, parallelReading(1, dm, modules));
    std::vector<std::string> read;
    for (const std::string& statement : engine_->statementLog()) {
        if (statement.starts_with("select * from [")) {
            read.push_back(statement.substr(14, statement.find(']') - 13));
        }
    }
    EXPECT_EQ(read,
              (std::vector<std::string>{"[Big]", "[Small3]", "[Small7]", "[Small2]", "[Small6]",
                                        "[Small1]", "[Small5]", "[Small0]", "[Small4]"}));
    EXPECT_TRUE(out.lines == run(list, 1).lines);
}

TEST_F(ParallelInsertScript, AFailingTableFailsTheRunAtOnceNamingItself) {
    // Also a name no table has: the server's "Invalid object name" at its turn.
    for (const std::string failing : {"Broken", "Missing"}) {
        std::vector<std::string> list = SmallTables(0, 6);
        list.push_back("Big");
        list.push_back(failing);
        for (const std::string& name : SmallTables(6, 20)) {
            list.push_back(name);
        }
        const Outcome one = run(list, 1);
        ASSERT_NE(one.failure, "") << failing;
        EXPECT_TRUE(one.failure.starts_with("table [" + failing + "]: ")) << one.failure;
        const Outcome many = run(list, 4);
        EXPECT_EQ(many.failure, one.failure) << failing;
        // The failure ends the run at once, cutting short the blocks still being made: what
        // was written is a start of the lines of one table after another.
        EXPECT_TRUE(IsStartOf(many.lines, one.lines)) << failing;
        EXPECT_TRUE(IsStartOf(many.progress, one.progress)) << failing;
    }
}

// A name that cannot be resolved fails the run at its turn, as one table after another does,
// and no table after it is read: the names are resolved up to the first that fails.
TEST_F(ParallelInsertScript, NoTableAfterANameThatCannotBeResolvedIsRead) {
    const std::vector<std::string> list = {"Big", "Small1", "Twin", "Small2", "Small3"};
    const Outcome one = run(list, 1);
    ASSERT_NE(one.failure, "");
    engine_->clearStatementLog();
    const Outcome many = run(list, 4);
    EXPECT_EQ(many.failure, one.failure);
    EXPECT_TRUE(many.lines == one.lines);
    for (const std::vector<std::optional<std::string>>& parameters : engine_->parameterLog()) {
        for (const std::optional<std::string>& value : parameters) {
            EXPECT_NE(value, "[Small2]");
            EXPECT_NE(value, "[Small3]");
        }
    }
    for (const std::string& statement : engine_->statementLog()) {
        EXPECT_EQ(statement.find("[Small2]"), std::string::npos) << statement;
        EXPECT_EQ(statement.find("[Small3]"), std::string::npos) << statement;
    }
}

// A script split into files, one a table: the main lines with each include line replaced by
// its table's block are the one-file script, whether the tables are read one after another or
// several at once (each block then goes straight to its own file); the tables of a shared name
// are named by their schemas.
TEST_F(ParallelInsertScript, ASplitScriptReadsBackAsTheScriptInOneFile) {
    std::vector<std::string> list = SmallTables(0, 6);
    list.insert(list.end(), {Separator, "Big", "[dbo].[Twin]", "Empty", "[Sales].[Twin]"});
    ScriptOptions transaction;
    transaction.batchSize = 5;
    transaction.noCheck = true;
    transaction.transaction = true;
    for (const ScriptOptions& options : {ScriptOptions{}, transaction}) {
        const Outcome one = run(list, 1, options);
        ASSERT_EQ(one.failure, "");
        for (const std::size_t jobs : {1u, 4u}) {
            SCOPED_TRACE(std::to_string(jobs) + " jobs");
            DataModule dm(*engine_);
            dm.connection.setConnectionString(LoginConnectionString("sa", "pw", "Db"));
            std::vector<std::unique_ptr<DataModule>> modules;
            // Each table's own sink, touched only by the thread that makes its block.
            std::vector<VectorLineSink> blocks(list.size());
            std::vector<std::string> names(list.size());
            ScriptFiles files;
            files.open = [&](std::size_t index, const ResolvedTable& table) -> LineSink& {
                names.at(index) = QualifiedName(table);
                return blocks.at(index);
            };
            files.finish = [](std::size_t) {};
            files.includeLine = [](std::size_t index, const ResolvedTable&) {
                return ":r " + std::to_string(index);
            };
            VectorLineSink main;
            RecordingProgressSink progress;
            TableNameResolver resolver(dm, TableNameResolver::Reading::NamesAndColumns);
            if (jobs == 1) {
                WriteInsertScriptFiles(list, dm, resolver, main, progress, options, files);
            } else {
                WriteInsertScriptLines(list, dm, resolver, main, progress, options,
                                       parallelReading(jobs, dm, modules), &files);
            }
            std::vector<std::string> expanded;
            std::size_t included = 0;
            for (const std::string& line : main.lines) {
                if (line.starts_with(":r ")) {
                    const std::size_t index = std::stoul(line.substr(3));
                    EXPECT_EQ(index, included++);
                    expanded.insert(expanded.end(), blocks[index].lines.begin(),
                                    blocks[index].lines.end());
                } else {
                    expanded.push_back(line);
                }
            }
            EXPECT_EQ(included, 10u);
            EXPECT_TRUE(expanded == one.lines);
            EXPECT_EQ(progress.texts(), one.progress);
            EXPECT_EQ(names[7], "[dbo].[Twin]");
            EXPECT_EQ(names[9], "[Sales].[Twin]");
            EXPECT_NE(blocks[6].lines.size(), 0u);
        }
    }
}

}  // namespace
}  // namespace ds
