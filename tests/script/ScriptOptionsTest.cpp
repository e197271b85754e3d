// The script options on the test double: each option's exact lines, a small fixture for each
// load that would fail without it, and the checks that refuse options that cannot go together.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "InsertScript.h"
#include "ScriptExport.h"
#include "TestFixtures.h"

namespace ds {
namespace {

using Lines = std::vector<std::string>;
const std::string Dashes(GroupSeparator);

// Orders has an identity column and (on a real server) an AFTER INSERT trigger; A and B
// reference each other; Staff references itself, its first row pointing at the second; Empty
// has no rows.
constexpr const char* OptionsFixture = R"json({
  "logins": [{"name": "sa", "password": "pw"}],
  "databases": [{"name": "Db", "tables": [
    {"name": "Orders",
     "columns": [{"name": "Id", "type": "int", "identity": true},
                 {"name": "Placed", "type": "date"}],
     "rows": [[1, "2024-02-28"], [2, "2024-03-01"], [3, "2024-03-15"], [4, "2024-04-02"],
              [5, null]]},
    {"name": "A", "columns": [{"name": "Id", "type": "int"}, {"name": "BId", "type": "int"}],
     "rows": [[1, 10]],
     "foreignKeys": [{"name": "FK_A_B", "columns": ["BId"], "references": "B",
                      "referencedColumns": ["Id"]}]},
    {"name": "B", "columns": [{"name": "Id", "type": "int"}, {"name": "AId", "type": "int"}],
     "rows": [[10, 1]],
     "foreignKeys": [{"name": "FK_B_A", "columns": ["AId"], "references": "A",
                      "referencedColumns": ["Id"]}]},
    {"name": "Staff", "columns": [{"name": "Id", "type": "int"}, {"name": "Boss", "type": "int"}],
     "rows": [[1, 2], [2, null]],
     "foreignKeys": [{"name": "FK_Staff_Boss", "columns": ["Boss"], "references": "Staff",
                      "referencedColumns": ["Id"]}]},
    {"name": "Empty", "columns": [{"name": "Id", "type": "int", "identity": true}]}
  ]}]
})json";

class ScriptOptionsTest : public ::testing::Test {
protected:
    ScriptOptionsTest() : engine_(LoadFixture(OptionsFixture)), dm_(*engine_) {
        dm_.connection.setConnectionString(LoginConnectionString("sa", "pw", "Db"));
    }

    Lines insertScript(const Lines& list, const ScriptOptions& options) {
        EXPECT_EQ(ScriptOptionsProblem(options, ScriptKind::Insert, list), std::nullopt);
        VectorLineSink out;
        WriteInsertScriptLines(list, dm_, out, progress_, options);
        return out.lines;
    }
    Lines deleteScript(const Lines& list, const ScriptOptions& options) {
        EXPECT_EQ(ScriptOptionsProblem(options, ScriptKind::Delete, list), std::nullopt);
        VectorLineSink out;
        WriteDeleteScriptLines(list, dm_, out, progress_, options);
        return out.lines;
    }

    std::unique_ptr<DoubleEngine> engine_;
    DataModule dm_;
    RecordingProgressSink progress_;
};

const std::string On = "SET IDENTITY_INSERT [Orders] ON";
const std::string Off = "SET IDENTITY_INSERT [Orders] OFF";
const std::string Row1 = "(1,'2024-02-28')", Row2 = "(2,'2024-03-01')", Row3 = "(3,'2024-03-15')",
                  Row4 = "(4,'2024-04-02')", Row5 = "(5,NULL)";
// Row 5 in a statement of several rows, where a bare NULL would be an int.
const std::string Row5Typed = "(5,CAST(NULL AS date))";
std::string Insert(const std::string& rows) {
    return "INSERT [Orders] ([Id],[Placed]) VALUES " + rows;
}

TEST_F(ScriptOptionsTest, DefaultOptionsGiveTheWindowsLines) {
    const Lines list = {"Orders", "Empty", Dashes, "Staff", Dashes};
    VectorLineSink window;
    for (const char* table : {"Orders", "Empty", "Staff"}) {
        BuildInsertScript(ResolvedTable{table, ""}, window, dm_);
    }
    EXPECT_EQ(insertScript(list, ScriptOptions{}), window.lines);
    EXPECT_EQ(deleteScript(list, ScriptOptions{}),
              (Lines{"delete from [Orders]", "delete from [Empty]", "delete from [Staff]"}));
}

TEST_F(ScriptOptionsTest, RowsPerInsertGroupsRowsIntoOneValuesList) {
    const struct {
        std::size_t rows;
        Lines expected;
    } cases[] = {
        {2, {On, Insert(Row1 + "," + Row2), Insert(Row3 + "," + Row4), Insert(Row5), Off, Dashes}},
        {5,
         {On, Insert(Row1 + "," + Row2 + "," + Row3 + "," + Row4 + "," + Row5Typed), Off, Dashes}},
        {1000,
         {On, Insert(Row1 + "," + Row2 + "," + Row3 + "," + Row4 + "," + Row5Typed), Off, Dashes}},
    };
    for (const auto& c : cases) {
        ScriptOptions options;
        options.rowsPerInsert = c.rows;
        EXPECT_EQ(insertScript({"Orders", "Empty"}, options), c.expected) << c.rows;
    }
}

// The insert script of `table` of the fixture `json` (login sa / pw, database Db), up to
// `rowsPerInsert` rows a statement.
Lines InsertScriptOf(const char* json, const std::string& table, std::size_t rowsPerInsert) {
    auto engine = LoadFixture(json);
    DataModule dm(*engine);
    dm.connection.setConnectionString(LoginConnectionString("sa", "pw", "Db"));
    ScriptOptions options;
    options.rowsPerInsert = rowsPerInsert;
    VectorLineSink out;
    RecordingProgressSink progress;
    WriteInsertScriptLines({table}, dm, out, progress, options);
    return out.lines;
}

// One VALUES list converts each column to one type, so variants of different base types would
// lose theirs: such a table keeps one row per statement.
TEST(ScriptOptionsVariants, TableWithASqlVariantColumnKeepsOneRowPerInsert) {
    const Lines lines = InsertScriptOf(R"json({
      "logins": [{"name": "sa", "password": "pw"}],
      "databases": [{"name": "Db", "tables": [
        {"name": "V", "columns": [{"name": "Id", "type": "int"}, {"name": "X", "type": "sql_variant"}],
         "rows": [[1, {"baseType": "int", "value": 5}], [2, "abc"]]}]}]
    })json",
                                       "V", 1000);
    EXPECT_EQ(lines,
              (Lines{"INSERT [V] ([Id],[X]) VALUES (1,CAST(5 AS int))",
                     "INSERT [V] ([Id],[X]) VALUES (2,CAST(N'abc' AS nvarchar(3)))", Dashes}));
}

// In a VALUES list of several rows a bare NULL is an int, which SQL Server does not convert to
// the date and time types, uniqueidentifier, xml, the long types and the CLR types. Each case is a
// table [T<n>] of an Id and one column X with the rows (1, NULL), (2, value), (3, NULL): in a
// statement of several rows X's NULL has the case's form, the value keeps its one-row literal,
// and a statement left with one row keeps the bare NULL.
TEST(ScriptOptionsNulls, NullsInStatementsOfSeveralRowsHaveATypeTheColumnTakes) {
    const struct {
        const char* type;
        nlohmann::json value;
        const char* null;
    } cases[] = {
        {"date", "2024-02-29", "CAST(NULL AS date)"},
        {"time(3)", "12:30:15.125", "CAST(NULL AS time)"},
        {"time(0)", "23:59:59", "CAST(NULL AS time)"},
        {"datetime2(7)", "2024-01-02 03:04:05.1234567", "CAST(NULL AS datetime2)"},
        // described as a datetime is: datetime2 converts to both without changing a value
        {"datetime2(3)", "2024-01-02 03:04:05.123", "CAST(NULL AS datetime2)"},
        {"datetime", "2024-01-02 03:04:05.997", "CAST(NULL AS datetime2)"},
        {"datetimeoffset(2)", "2024-01-02 03:04:05.12 +08:00", "CAST(NULL AS datetimeoffset)"},
        {"uniqueidentifier", "6F9619FF-8B86-D011-B42D-00C04FC964FF",
         "CAST(NULL AS uniqueidentifier)"},
        {"xml", "<a b=\"1\">x</a>", "CAST(NULL AS nvarchar(max))"},
        {"text", "long text", "CAST(NULL AS varchar(max))"},
        {"ntext", "长文本", "CAST(NULL AS nvarchar(max))"},
        {"image", "0x00FF", "CAST(NULL AS varbinary(max))"},
        {"hierarchyid", "0x5AC0", "CAST(NULL AS varbinary(max))"},
        {"geometry", "0x00000000010C0000000000000000000000000000F03F",
         "CAST(NULL AS varbinary(max))"},
        {"geography", "0xE610000001148716D9CEF7D34740D7A3703D0A975EC0",
         "CAST(NULL AS varbinary(max))"},
        // a bare NULL converts to these
        {"int", 7, "NULL"},
        {"bit", true, "NULL"},
        {"decimal(9,2)", "12.50", "NULL"},
        {"float", 0.5, "NULL"},
        {"nvarchar(10)", "文本", "NULL"},
        {"varchar(max)", "v", "NULL"},
        {"nvarchar(max)", "n", "NULL"},
        {"char(3)", "abc", "NULL"},
        {"varbinary(10)", "0x01", "NULL"},
        {"varbinary(max)", "0x02", "NULL"},
        {"binary(2)", "0x0102", "NULL"},
        {"smalldatetime", "2024-01-02 03:04:00", "NULL"},
    };
    nlohmann::json tables = nlohmann::json::array();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        tables.push_back(
            {{"name", "T" + std::to_string(i)},
             {"columns",
              {{{"name", "Id"}, {"type", "int"}}, {{"name", "X"}, {"type", cases[i].type}}}},
             {"rows", {{1, nullptr}, {2, cases[i].value}, {3, nullptr}}}});
    }
    const nlohmann::json fixture = {{"logins", {{{"name", "sa"}, {"password", "pw"}}}},
                                    {"databases", {{{"name", "Db"}, {"tables", tables}}}}};
    auto engine = LoadFixture(fixture.dump());
    DataModule dm(*engine);
    dm.connection.setConnectionString(LoginConnectionString("sa", "pw", "Db"));
    auto script = [&dm](const std::string& table, std::size_t rows) {
        ScriptOptions options;
        options.rowsPerInsert = rows;
        VectorLineSink out;
        RecordingProgressSink progress;
        WriteInsertScriptLines({table}, dm, out, progress, options);
        return out.lines;
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string table = "T" + std::to_string(i);
        const std::string insert = "INSERT [" + table + "] ([Id],[X]) VALUES ";
        const Lines oneRow = script(table, 1);
        ASSERT_EQ(oneRow.size(), 4u) << cases[i].type;
        EXPECT_EQ(oneRow[0], insert + "(1,NULL)") << cases[i].type;
        const std::string value = oneRow[1].substr(insert.size());  // "(2,<literal>)"
        const std::string null = cases[i].null;
        EXPECT_EQ(script(table, 2),
                  (Lines{insert + "(1," + null + ")," + value, insert + "(3,NULL)", Dashes}))
            << cases[i].type;
        EXPECT_EQ(script(table, 3),
                  (Lines{insert + "(1," + null + ")," + value + ",(3," + null + ")", Dashes}))
            << cases[i].type;
    }
}

// A statement's first row is written with typed NULLs only when that very row has a NULL that
// needs its type: a first row of an earlier statement never comes back.
TEST(ScriptOptionsNulls, EachStatementStartsWithItsOwnFirstRow) {
    const Lines lines = InsertScriptOf(R"json({
      "logins": [{"name": "sa", "password": "pw"}],
      "databases": [{"name": "Db", "tables": [
        {"name": "D", "columns": [{"name": "Id", "type": "int"}, {"name": "X", "type": "date"}],
         "rows": [[1, null], [2, "2024-01-02"], [3, "2024-01-03"], [4, "2024-01-04"],
                  [5, null], [6, null]]}]}]
    })json",
                                       "D", 2);
    const std::string insert = "INSERT [D] ([Id],[X]) VALUES ";
    EXPECT_EQ(lines, (Lines{insert + "(1,CAST(NULL AS date)),(2,'2024-01-02')",
                            insert + "(3,'2024-01-03'),(4,'2024-01-04')",
                            insert + "(5,CAST(NULL AS date)),(6,CAST(NULL AS date))", Dashes}));
}

TEST_F(ScriptOptionsTest, BatchesEndAfterEveryNStatementsAndAfterEachBlock) {
    ScriptOptions options;
    options.batchSize = 2;
    EXPECT_EQ(insertScript({"Orders", "Empty", "Staff"}, options),
              (Lines{On, Insert(Row1), Insert(Row2), "GO", Insert(Row3), Insert(Row4), "GO",
                     // the restoring line in a batch of its own, run when a batch before fails
                     Insert(Row5), "GO", Off, Dashes, "GO",
                     // a block of exactly N statements gets one GO; the count starts again
                     "INSERT [Staff] ([Id],[Boss]) VALUES (1,2)",
                     "INSERT [Staff] ([Id],[Boss]) VALUES (2,NULL)", Dashes, "GO"}));

    options.rowsPerInsert = 2;  // a statement is one INSERT, whatever its rows
    EXPECT_EQ(insertScript({"Orders"}, options),
              (Lines{On, Insert(Row1 + "," + Row2), Insert(Row3 + "," + Row4), "GO", Insert(Row5),
                     "GO", Off, Dashes, "GO"}));

    options.rowsPerInsert = 1;
    EXPECT_EQ(deleteScript({"Orders", Dashes, "A", "B", Dashes, "Staff", "Empty"}, options),
              (Lines{"delete from [Orders]", "delete from [A]", "GO", "delete from [B]",
                     "delete from [Staff]", "GO", "delete from [Empty]", "GO"}));
}

// On a real server the trigger of Orders would add rows while the script runs.
TEST_F(ScriptOptionsTest, TriggersAreSwitchedOffAroundEachTablesStatements) {
    ScriptOptions options;
    options.disableTriggers = true;
    options.rowsPerInsert = 3;
    options.batchSize = 1;
    EXPECT_EQ(insertScript({"Orders", "Empty"}, options),
              (Lines{"DISABLE TRIGGER ALL ON [Orders]", On, Insert(Row1 + "," + Row2 + "," + Row3),
                     "GO", Insert(Row4 + "," + Row5Typed), "GO", Off,
                     "ENABLE TRIGGER ALL ON [Orders]", Dashes, "GO"}));
    options.rowsPerInsert = 1;
    EXPECT_EQ(deleteScript({"Orders", "Empty"}, options),
              (Lines{"DISABLE TRIGGER ALL ON [Orders]", "delete from [Orders]", "GO",
                     "ENABLE TRIGGER ALL ON [Orders]", "GO", "DISABLE TRIGGER ALL ON [Empty]",
                     "delete from [Empty]", "GO", "ENABLE TRIGGER ALL ON [Empty]", "GO"}));
    options.batchSize = 0;  // one batch: nothing to put apart
    EXPECT_EQ(deleteScript({"Orders"}, options),
              (Lines{"DISABLE TRIGGER ALL ON [Orders]", "delete from [Orders]",
                     "ENABLE TRIGGER ALL ON [Orders]"}));
}

// A and B reference each other and Staff's first row references its second: no order of the
// rows loads them or deletes them with the foreign keys checked at every statement.
TEST_F(ScriptOptionsTest, NoCheckFramesTheWholeScriptSoCyclesAndSelfReferencesLoad) {
    ScriptOptions options;
    options.noCheck = true;
    const Lines list = {"A", "B", Dashes, "Staff", "a", Dashes, "Empty", Dashes};
    const Lines noCheck = {
        "ALTER TABLE [A] NOCHECK CONSTRAINT ALL", "ALTER TABLE [B] NOCHECK CONSTRAINT ALL",
        "ALTER TABLE [Staff] NOCHECK CONSTRAINT ALL", "ALTER TABLE [Empty] NOCHECK CONSTRAINT ALL"};
    const Lines check = {"ALTER TABLE [A] WITH CHECK CHECK CONSTRAINT ALL",
                         "ALTER TABLE [B] WITH CHECK CHECK CONSTRAINT ALL",
                         "ALTER TABLE [Staff] WITH CHECK CHECK CONSTRAINT ALL",
                         "ALTER TABLE [Empty] WITH CHECK CHECK CONSTRAINT ALL"};
    const Lines a = {"INSERT [A] ([Id],[BId]) VALUES (1,10)", Dashes};
    const Lines aAgain = {"INSERT [a] ([Id],[BId]) VALUES (1,10)", Dashes};
    const Lines b = {"INSERT [B] ([Id],[AId]) VALUES (10,1)", Dashes};
    const Lines staff = {"INSERT [Staff] ([Id],[Boss]) VALUES (1,2)",
                         "INSERT [Staff] ([Id],[Boss]) VALUES (2,NULL)", Dashes};
    auto join = [](std::initializer_list<Lines> parts) {
        Lines all;
        for (const Lines& part : parts) {
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    };
    EXPECT_EQ(insertScript(list, options), join({noCheck, a, b, staff, aAgain, check}));
    EXPECT_EQ(deleteScript(list, options),
              join({noCheck,
                    {"delete from [A]", "delete from [B]", "delete from [Staff]", "delete from [a]",
                     "delete from [Empty]"},
                    check}));

    options.batchSize = 100;
    EXPECT_EQ(
        insertScript(list, options),
        join(
            {noCheck, {"GO"}, a, {"GO"}, b, {"GO"}, staff, {"GO"}, aAgain, {"GO"}, check, {"GO"}}));
}

TEST_F(ScriptOptionsTest, RowFilterReadsOnlyTheSelectedRowsOfItsTable) {
    ScriptOptions options;
    options.rowFilters = {{"orders", "Placed >= '20240301' and Placed < '20240401'"}};
    EXPECT_EQ(insertScript({"Staff", "Orders"}, options),
              (Lines{"INSERT [Staff] ([Id],[Boss]) VALUES (1,2)",
                     "INSERT [Staff] ([Id],[Boss]) VALUES (2,NULL)", Dashes, On, Insert(Row2),
                     Insert(Row3), Off, Dashes}));
    const std::vector<std::string>& log = engine_->statementLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "select * from [Staff]\r\n"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(),
                         "select * from [Orders] where Placed >= '20240301' and Placed < "
                         "'20240401'\r\n"),
              1);

    options.rowFilters = {{"Orders", "Id > 5"}};
    EXPECT_EQ(insertScript({"Orders"}, options), Lines{});  // no rows: no block at all

    options.rowFilters = {{"Orders", "Nope = 1"}};
    EXPECT_THROW(insertScript({"Orders"}, options), DatabaseError);
}

TEST(ScriptOptionsProblems, RefuseOptionsThatCannotGoTogether) {
    auto with = [](auto change) {
        ScriptOptions options;
        change(options);
        return options;
    };
    const Lines list = {"Orders", Dashes, "Staff", Dashes};
    const struct {
        const char* name;
        ScriptOptions options;
        ScriptKind kind;
        std::optional<std::string> problem;
    } cases[] = {
        {"defaults", {}, ScriptKind::Insert, std::nullopt},
        {"every option", with([](ScriptOptions& o) {
             o.rowsPerInsert = 1000;
             o.batchSize = 1;
             o.disableTriggers = o.noCheck = true;
             o.rowFilters = {{"ORDERS", "Id = 1"}, {"Staff", "Id = 2"}};
         }),
         ScriptKind::Insert, std::nullopt},
        {"delete with batches, triggers, constraints", with([](ScriptOptions& o) {
             o.batchSize = 5;
             o.disableTriggers = o.noCheck = true;
         }),
         ScriptKind::Delete, std::nullopt},
        {"no rows", with([](ScriptOptions& o) { o.rowsPerInsert = 0; }), ScriptKind::Insert,
         "rows per insert must be between 1 and 1000"},
        {"1001 rows", with([](ScriptOptions& o) { o.rowsPerInsert = 1001; }), ScriptKind::Insert,
         "rows per insert must be between 1 and 1000"},
        {"rows on delete", with([](ScriptOptions& o) { o.rowsPerInsert = 2; }), ScriptKind::Delete,
         "rows per insert apply to the insert script only"},
        {"filter on delete", with([](ScriptOptions& o) {
             o.rowFilters = {{"Orders", "Id = 1"}};
         }),
         ScriptKind::Delete, "row filters apply to the insert script only"},
        {"table not in the list", with([](ScriptOptions& o) {
             o.rowFilters = {{"A", "Id = 1"}};
         }),
         ScriptKind::Insert, "table A of a row filter is not in the script"},
        {"separator is no table", with([](ScriptOptions& o) {
             o.rowFilters = {{Dashes, "Id = 1"}};
         }),
         ScriptKind::Insert, "table " + Dashes + " of a row filter is not in the script"},
        {"empty condition", with([](ScriptOptions& o) {
             o.rowFilters = {{"Orders", " "}};
         }),
         ScriptKind::Insert, "the row filter of table Orders has no condition"},
        {"two filters", with([](ScriptOptions& o) {
             o.rowFilters = {{"Orders", "Id = 1"}, {"orders", "Id = 2"}};
         }),
         ScriptKind::Insert, "table orders has more than one row filter"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScriptOptionsProblem(c.options, c.kind, list), c.problem) << c.name;
    }
}

}  // namespace
}  // namespace ds
