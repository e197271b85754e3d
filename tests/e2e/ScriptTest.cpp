// The tool's catalogue reading and insert script through FreeTDS, compared byte for byte with
// the same fixture on the in-process double.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "E2eFixtures.h"
#include "E2eSupport.h"
#include "FixtureLoader.h"
#include "GeneratedTable.h"
#include "HardValues.h"
#include "ScriptExport.h"
#include "UserTables.h"

namespace ds::e2e {
namespace {

// Equal texts, or where they first differ, with some context from both.
::testing::AssertionResult SameText(const std::string& served, const std::string& local) {
    if (served == local) {
        return ::testing::AssertionSuccess();
    }
    std::size_t at = 0;
    while (at < served.size() && at < local.size() && served[at] == local[at]) {
        ++at;
    }
    std::size_t from = at < 120 ? 0 : at - 120;
    return ::testing::AssertionFailure()
           << "the scripts differ at byte " << at << " (of " << served.size() << " served, "
           << local.size() << " local)\n  served: ..." << served.substr(from, 240)
           << "\n  local:  ..." << local.substr(from, 240);
}

// Runs the insert script command on `target` into `file`; returns the messages shown.
std::vector<std::string> ExportInsert(DataModule& target, const std::vector<std::string>& list,
                                      const std::filesystem::path& file,
                                      const ScriptOptions& options = {}) {
    FixedFileChooser chooser(file);
    RecordingProgressSink progress;
    RecordingMessageSink messages;
    ExportInsertScript(list, target, chooser, progress, messages, file.parent_path(), options);
    return messages.texts();
}

class Scripts : public ServedFixtureTest {
protected:
    void SetUp() override {
        serve(EveryTypeFixture());
        if (IsSkipped()) {
            return;
        }
        connectBoth(FixtureUser, FixturePassword, "Types");
    }
};

TEST_F(Scripts, TableListMatchesTheDouble) {
    UserTablesResult served = ReadUserTables(*dm);
    UserTablesResult local = ReadUserTables(*doubleDm);
    ASSERT_TRUE(served.opened);
    EXPECT_FALSE(served.failed);
    EXPECT_EQ(served.tables, local.tables);
    EXPECT_EQ(served.tables,
              (std::vector<std::string>{"All Types]表", "Empty", "Plain", "Variants"}));
}

// FreeTDS describes some columns otherwise than Microsoft's driver, which the double follows
// (decimal as SQL_NUMERIC, float as SQL_DOUBLE); the field kinds must agree all the same. The
// CLR types are the exception: FreeTDS reports them as long binary (ftBlob) where Microsoft's
// driver reports SQL_SS_UDT (ftVarBytes); both kinds are written as the same hex literal.
TEST_F(Scripts, EveryColumnGetsTheFieldKindItGetsOnTheDouble) {
    for (DataModule* target : {dm.get(), doubleDm.get()}) {
        target->rowQuery.setSql({"select * from [All Types]]表]"});
        target->rowQuery.open();
    }
    ASSERT_EQ(dm->rowQuery.fieldCount(), doubleDm->rowQuery.fieldCount());
    const std::set<std::string> clrColumns = {"hid", "geom", "geog"};
    for (std::size_t i = 0; i < dm->rowQuery.fieldCount(); ++i) {
        const std::string& name = dm->rowQuery.field(i).name();
        if (clrColumns.contains(name)) {
            EXPECT_EQ(FieldKindName(dm->rowQuery.field(i).kind()), "ftBlob") << name;
            EXPECT_EQ(FieldKindName(doubleDm->rowQuery.field(i).kind()), "ftVarBytes") << name;
            continue;
        }
        EXPECT_EQ(FieldKindName(dm->rowQuery.field(i).kind()),
                  FieldKindName(doubleDm->rowQuery.field(i).kind()))
            << name;
    }
}

TEST_F(Scripts, InsertScriptOfEveryTypeMatchesTheDouble) {
    const std::vector<std::string> list = {"All Types]表", std::string(GroupSeparator), "Empty",
                                           "Plain", std::string(GroupSeparator)};
    const auto servedFile = folder() / "served.sql";
    const auto localFile = folder() / "local.sql";
    EXPECT_EQ(ExportInsert(*dm, list, servedFile),
              std::vector<std::string>{"数据已成功导出到脚本文件served.sql"});
    EXPECT_EQ(ExportInsert(*doubleDm, list, localFile),
              std::vector<std::string>{"数据已成功导出到脚本文件local.sql"});
    const std::string served = ReadFile(servedFile);
    const std::string local = ReadFile(localFile);
    ASSERT_FALSE(local.empty());
    EXPECT_TRUE(SameText(served, local));
}

// Values that are hard to load exactly (HardValues.h): lines that clients take as commands,
// backslashes before line breaks, lone CRs, NUL, long texts with line breaks in every text type,
// sql_variant of every base type, dates and times at years 1, 999, 1000 and 9999 with fractions
// of every length and offsets from -14:00 to +14:00, real and float at the ends of their range.
// Through FreeTDS and the SQL Server protocol they give the script they give on the double, with
// and without the options.
using HardValues = ServedFixtureTest;

TEST_F(HardValues, ScriptMatchesTheDouble) {
    serve(HardValuesFixture(FixtureUser, FixturePassword));
    if (IsSkipped()) {
        return;
    }
    connectBoth(FixtureUser, FixturePassword, "Hard");
    ScriptOptions every;
    every.rowsPerInsert = 3;
    every.batchSize = 4;
    every.disableTriggers = every.noCheck = every.transaction = true;
    for (const ScriptOptions& options : {ScriptOptions{}, every}) {
        ExportInsert(*dm, HardValuesTables(), folder() / "served.sql", options);
        ExportInsert(*doubleDm, HardValuesTables(), folder() / "local.sql", options);
        const std::string local = ReadFile(folder() / "local.sql");
        ASSERT_GT(local.size(), 100000u);
        const std::string served = ReadFile(folder() / "served.sql");
        EXPECT_TRUE(SameText(served, local));
        for (const char* literal :
             {"'0001-01-01T00:00:00+00:00'", "'9999-12-31T23:59:59.9999999+00:00'",
              "'0999-12-30T01:07:13.1-13:45'", "'1000-01-02T02:14:26.12-13:30'", "+14:00'",
              "(1,3.4028234E38,1.7976931348623157E308)", "CAST(-3.4028234E38 AS real)",
              "CAST('0001-01-02T00:00:00' AS datetime2(0))", "'x'+CHAR(10)+'GO'",
              "N'x'+NCHAR(13)+NCHAR(10)+N'go 5'", "'a'+REPLICATE(CHAR(13),3)+'b'"}) {
            EXPECT_NE(served.find(literal), std::string::npos) << literal;
        }
    }
}

// The filtered all-rows query and the other options through the protocol server.
TEST_F(Scripts, InsertScriptWithEveryOptionMatchesTheDouble) {
    ScriptOptions options;
    options.rowsPerInsert = 2;
    options.batchSize = 1;
    options.disableTriggers = options.noCheck = true;
    options.rowFilters = {{"Plain", "k >= 2"}};
    const std::vector<std::string> list = {"All Types]表", "Plain", std::string(GroupSeparator)};
    const auto servedFile = folder() / "served.sql";
    const auto localFile = folder() / "local.sql";
    ExportInsert(*dm, list, servedFile, options);
    ExportInsert(*doubleDm, list, localFile, options);
    const std::string served = ReadFile(servedFile);
    EXPECT_TRUE(SameText(served, ReadFile(localFile)));
    EXPECT_NE(served.find("GO\r\nDISABLE TRIGGER ALL ON [Plain]\r\nINSERT [Plain] ([k],[v]) VALUES "
                          "(2,N'two')\r\nGO\r\nENABLE TRIGGER ALL ON [Plain]\r\n"),
              std::string::npos)
        << served;
    // The row of NULLs ends the first statement of two rows: the NULLs of the columns that a bare
    // NULL (an int) would not convert to carry a type, which FreeTDS's column descriptions give
    // as the double's do. The CLR columns are long binary through FreeTDS.
    std::string nulls = "(2";
    auto add = [&nulls](int count, const char* form) {
        for (int i = 0; i < count; ++i) {
            nulls += std::string(",") + form;
        }
    };
    add(14, "NULL");  // tiny to vcmax
    add(1, "CAST(NULL AS varchar(max))");
    add(3, "NULL");  // nc, nvc, nvcmax
    add(1, "CAST(NULL AS nvarchar(max))");
    add(3, "NULL");  // b, vb, vbmax
    add(1, "CAST(NULL AS varbinary(max))");
    add(1, "CAST(NULL AS uniqueidentifier)");
    add(1, "CAST(NULL AS date)");
    add(2, "CAST(NULL AS time)");
    add(1, "CAST(NULL AS datetime2)");  // datetime
    add(1, "NULL");                     // smalldatetime
    add(2, "CAST(NULL AS datetime2)");
    add(1, "CAST(NULL AS datetimeoffset)");
    add(1, "CAST(NULL AS nvarchar(max))");   // xml
    add(3, "CAST(NULL AS varbinary(max))");  // hierarchyid, geometry, geography
    EXPECT_NE(served.find(")," + nulls + ")\r\n"), std::string::npos) << served.substr(0, 2000);
}

// A table that the server makes from the row index (--generated-table) gives the same script as
// the same generated table on the in-process double; the rows outgrow many packets.
class GeneratedTables : public ServedFixtureTest {};

TEST_F(GeneratedTables, ScriptMatchesTheDouble) {
    serve(EveryTypeFixture(), {"--generated-table", "Generated:1500"});
    if (IsSkipped()) {
        return;
    }
    ServerFixture fixture = ParseServerFixtureText(EveryTypeFixture());
    fixture.databases.front().tables.push_back(GeneratedTable("Generated", 1500));
    doubleEngine =
        std::make_shared<DoubleEngine>(std::make_shared<const ServerDouble>(std::move(fixture)));
    doubleDm = std::make_unique<DataModule>(*doubleEngine);
    connectBoth(FixtureUser, FixturePassword, "Types");

    const std::vector<std::string> list = {"Plain", "Generated"};
    const auto servedFile = folder() / "served.sql";
    const auto localFile = folder() / "local.sql";
    EXPECT_EQ(ExportInsert(*dm, list, servedFile),
              std::vector<std::string>{"数据已成功导出到脚本文件served.sql"});
    EXPECT_EQ(ExportInsert(*doubleDm, list, localFile),
              std::vector<std::string>{"数据已成功导出到脚本文件local.sql"});
    const std::string local = ReadFile(localFile);
    ASSERT_GT(local.size(), 1500u * 200u);
    EXPECT_TRUE(SameText(ReadFile(servedFile), local));
}

// FreeTDS reports sql_variant columns as SQL_SS_VARIANT but cannot tell a value's base type (it
// refuses SQL_CA_SS_VARIANT_TYPE) and gives each value as its text; the all-rows query asks the
// server for each value's base type and properties (SQL_VARIANT_PROPERTY), so through FreeTDS
// every value is cast back to its base type exactly as on the double, which tells it as
// Microsoft's driver does.
TEST_F(Scripts, VariantsKeepTheirBaseTypeThroughFreeTds) {
    const std::vector<std::string> list = {"Variants", std::string(GroupSeparator)};
    ExportInsert(*dm, list, folder() / "served.sql");
    ExportInsert(*doubleDm, list, folder() / "local.sql");
    const std::string served = ReadFile(folder() / "served.sql");
    EXPECT_TRUE(SameText(served, ReadFile(folder() / "local.sql")));
    for (const char* literal :
         {"(5,CAST(5 AS int))", "(10,CAST(0.1 AS real))", "(11,CAST(0.3333333333333333 AS float))",
          "(17,CAST('2024-01-02T03:04:05.1234567+08:00' AS datetimeoffset(7)))",
          "(19,CAST(N'It''s 中文' AS varchar(20)))", "(22,CAST(0x00010000 AS binary(4)))",
          "(24,CAST('{6F9619FF-8B86-D011-B42D-00C04FC964FF}' AS uniqueidentifier))", "(25,NULL)"}) {
        EXPECT_NE(served.find(literal), std::string::npos) << literal << "\n" << served;
    }
}

// A table of short columns only is fetched in arrays of rows: 600 rows span three of them, the
// last one partly filled, with NULLs in every kind of column.
TEST_F(GeneratedTables, ArraysOfShortRowsMatchTheDouble) {
    std::string rows;
    for (int i = 1; i <= 600; ++i) {
        const bool nulls = i % 7 == 0;
        char row[400];
        std::snprintf(row, sizeof row, R"(%s[%d, %s, %s, %s, %s, %s, %s, %s, %s, %s])",
                      i == 1 ? "" : ",", i,
                      nulls ? "null" : ("\"名" + std::to_string(i) + " it's\"").c_str(),
                      nulls ? "null" : ("\"c" + std::to_string(i % 100) + "\"").c_str(),
                      nulls ? "null" : ("\"" + std::to_string(i * 37 - 9000) + ".25\"").c_str(),
                      nulls ? "null" : (i % 5 == 0 ? "\"0x\"" : "\"0x00FF10\""),
                      nulls ? "null" : "\"2024-03-04T12:30:15.125\"",
                      nulls ? "null" : "\"6F9619FF-8B86-D011-B42D-00C04FC964FF\"",
                      nulls ? "null" : (i % 2 == 0 ? "true" : "false"),
                      nulls ? "null" : "\"1999-12-31\"", nulls ? "null" : "\"08:05:00.5\"");
        rows += row;
    }
    serve(R"json({"logins": [{"name": "sa", "password": "pw;=x"}],
              "databases": [{"name": "Types", "tables": [{"name": "Short", "columns": [
                {"name": "Id", "type": "int", "identity": true},
                {"name": "Name", "type": "nvarchar(20)"
}, {"name": "Code", "type": "varchar(10)"},
                {"name": "Amount", "type": "decimal(9,2)"}, {"name": "Data", "type": "varbinary(8)"},
                {"name": "At", "type": "datetime2(3)"}, {"name": "Key", "type": "uniqueidentifier"},
                {"name": "Flag", "type": "bit"}, {"name": "Day", "type": "date"},
                {"name": "Span", "type": "time(3)"}],
              "rows": [)json" +
          rows + "]}]}]}");
    if (IsSkipped()) {
        return;
    }
    connectBoth(FixtureUser, FixturePassword, "Types");
    const auto servedFile = folder() / "served.sql";
    const auto localFile = folder() / "local.sql";
    EXPECT_EQ(ExportInsert(*dm, {"Short"}, servedFile),
              std::vector<std::string>{"数据已成功导出到脚本文件served.sql"});
    EXPECT_EQ(ExportInsert(*doubleDm, {"Short"}, localFile),
              std::vector<std::string>{"数据已成功导出到脚本文件local.sql"});
    const std::string local = ReadFile(localFile);
    ASSERT_NE(local.find("VALUES (595,NULL"), std::string::npos);
    EXPECT_TRUE(SameText(ReadFile(servedFile), local));
}

}  // namespace
}  // namespace ds::e2e
