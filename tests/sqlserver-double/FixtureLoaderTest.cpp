// Reading fixtures from JSON: defaults, values given as JSON numbers, and clear refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <stdlib.h>

#include "FixtureLoader.h"
#include "SampleFixture.h"
#include "ServerDouble.h"

namespace ds {
namespace {

TEST(FixtureLoader, FillsDefaults) {
    const ServerFixture f = ParseServerFixtureText(R"({
        "logins": [{"name": "sa"}],
        "databases": [{"name": "D", "tables": [{"name": "T", "columns": [{"name": "c", "type": "int"}]}],
                       "objects": [{"name": "v"}]}]})");
    EXPECT_EQ(f.server, "localhost");
    EXPECT_FALSE(f.integratedSecurity);
    EXPECT_EQ(f.logins[0].password, "");
    EXPECT_EQ(f.logins[0].defaultDatabase, "master");
    const FixtureTable& t = f.databases[0].tables[0];
    EXPECT_EQ(t.schema, "dbo");
    EXPECT_FALSE(t.isMsShipped || t.isPublished || t.isSchemaPublished);
    EXPECT_TRUE(t.rows.empty());
    EXPECT_TRUE(t.foreignKeys.empty());
    EXPECT_FALSE(t.columns[0].identity || t.columns[0].computed);
    EXPECT_EQ(f.databases[0].objects[0].type, "V");
    EXPECT_EQ(f.databases[0].objects[0].schema, "dbo");
}

TEST(FixtureLoader, TakesNumbersAndBooleansWhereTheTypeAllows) {
    const ServerFixture f = ParseServerFixtureText(R"j({"databases": [{"name": "D", "tables": [{
        "name": "T",
        "columns": [{"name": "b", "type": "bit"}, {"name": "i", "type": "bigint"},
                    {"name": "d", "type": "decimal(9,3)"}, {"name": "f", "type": "float"},
                    {"name": "r", "type": "real"}],
        "rows": [[true, 9007199254740993, 12.5, 0.1, 0.1],
                 [0, "-5", "7", 3, null]]}]}]})j");
    const auto& rows = f.databases[0].tables[0].rows;
    EXPECT_EQ(rows[0][0].integer, 1);
    EXPECT_EQ(rows[0][1].integer, 9007199254740993);
    EXPECT_EQ(rows[0][2].text, "12.500");
    EXPECT_EQ(rows[0][3].real, 0.1);
    EXPECT_EQ(rows[0][4].single, 0.1f);
    EXPECT_EQ(rows[1][0].integer, 0);
    EXPECT_EQ(rows[1][1].integer, -5);
    EXPECT_EQ(rows[1][2].text, "7.000");
    EXPECT_EQ(rows[1][3].real, 3.0);
    EXPECT_TRUE(rows[1][4].isNull());
}

TEST(FixtureLoader, RefusesMalformedFixturesSayingWhere) {
    const auto table = [](const std::string& body) {
        return R"({"databases": [{"name": "D", "tables": [)" + body + "]}]}";
    };
    const std::string okColumns = R"("columns": [{"name": "Id", "type": "int"}])";
    auto variant = [&](const std::string& value) {
        return table(
            R"({"name": "T", "columns": [{"name": "v", "type": "sql_variant"}], "rows": [[)" +
            value + "]]}");
    };
    const struct {
        const char* label;
        std::string json;
        const char* message;
    } cases[] = {
        {"not JSON", "{", "not valid JSON"},
        {"not an object", "[]", "expected an object"},
        {"unknown key", R"({"databse": []})", "unknown key \"databse\""},
        {"unknown column key",
         table(R"({"name": "T", "columns": [{"name": "c", "type": "int", "nullable": true}]})"),
         "tables[0].columns[0]: unknown key \"nullable\""},
        {"unknown type", table(R"({"name": "T", "columns": [{"name": "c", "type": "int2"}]})"),
         "unknown column type"},
        {"no type", table(R"({"name": "T", "columns": [{"name": "c"}]})"), "missing \"type\""},
        {"row too short", table(R"({"name": "T", )" + okColumns + R"(, "rows": [[]]})"),
         "rows[0]: has 0 values for 1 columns"},
        {"bad value", table(R"({"name": "T", )" + okColumns + R"(, "rows": [["x"]]})"),
         "rows[0][0] (Id)"},
        {"fraction for int", table(R"({"name": "T", )" + okColumns + R"(, "rows": [[1.5]]})"),
         "fractional number"},
        {"boolean for int", table(R"({"name": "T", )" + okColumns + R"(, "rows": [[true]]})"),
         "only for bit"},
        {"number for text",
         table(R"j({"name": "T", "columns": [{"name": "c", "type": "char(2)"}], "rows": [[1]]})j"),
         "a number for a char(2) column"},
        {"flag not boolean", table(R"({"name": "T", "isPublished": 1, )" + okColumns + "}"),
         "expected true or false"},
        {"key to unknown table",
         table(R"({"name": "T", )" + okColumns +
               R"(, "foreignKeys": [{"name": "FK", "columns": ["Id"], "references": "U",
                                     "referencedColumns": ["Id"]}]})"),
         "unknown table \"dbo.U\""},
        {"key to other schema",
         table(R"({"name": "T", )" + okColumns +
               R"(, "foreignKeys": [{"name": "FK", "columns": ["Id"], "references": "T",
                                     "referencesSchema": "x", "referencedColumns": ["Id"]}]})"),
         "unknown table \"x.T\""},
        {"key to unknown column",
         table(R"({"name": "T", )" + okColumns +
               R"(, "foreignKeys": [{"name": "FK", "columns": ["Id"], "references": "T",
                                     "referencedColumns": ["No"]}]})"),
         "unknown column \"No\""},
        {"key without columns",
         table(R"({"name": "T", )" + okColumns +
               R"(, "foreignKeys": [{"name": "FK", "references": "T"}]})"),
         "as many referenced columns"},
        {"table twice",
         table(R"({"name": "T", )" + okColumns + R"(}, {"name": "t", )" + okColumns + "}"),
         "object \"dbo.t\" is declared twice"},
        {"key named like a table",
         table(R"({"name": "T", )" + okColumns +
               R"(, "foreignKeys": [{"name": "T", "columns": ["Id"], "references": "T",
                                     "referencedColumns": ["Id"]}]})"),
         "declared twice"},
        {"column twice", table(R"({"name": "T", "columns": [{"name": "c", "type": "int"},
                                           {"name": "C", "type": "int"}]})"),
         "column \"C\" is declared twice"},
        {"no columns", table(R"({"name": "T"})"), "at least one column"},
        {"two identities",
         table(R"({"name": "T", "columns": [{"name": "a", "type": "int", "identity": true},
                                           {"name": "b", "type": "int", "identity": true}]})"),
         "at most one identity"},
        {"identity on text",
         table(R"j({"name": "T", "columns": [{"name": "a", "type": "nvarchar(5)",
                                             "identity": true}]})j"),
         "cannot be nvarchar(5)"},
        {"variant of a max type", variant(R"j({"baseType": "varchar(max)", "value": "x"})j"),
         "cannot hold a value of type varchar(max)"},
        {"variant of text", variant(R"j({"baseType": "ntext", "value": "x"})j"),
         "cannot hold a value of type ntext"},
        {"variant of a variant", variant(R"j({"baseType": "sql_variant", "value": "x"})j"),
         "cannot hold a value of type sql_variant"},
        {"variant without base type", variant(R"j({"value": 5})j"), "needs \"baseType\""},
        {"variant with unknown key", variant(R"j({"baseType": "int", "value": 5, "len": 4})j"),
         "unknown key \"len\""},
        {"variant value too long", variant(R"j({"baseType": "varchar(2)", "value": "abc"})j"),
         "longer than varchar(2)"},
        {"variant value of the wrong kind", variant(R"j({"baseType": "int", "value": "x"})j"),
         "not an integer"},
        {"number for a variant", variant("5"), "a number for a sql_variant column"},
        {"object for another type",
         table(R"({"name": "T", )" + okColumns +
               R"(, "rows": [[{"baseType": "int", "value": 1}]]})"),
         "an object only for sql_variant columns"},
        {"system database", R"({"databases": [{"name": "Master"}]})", "exists already"},
        {"database twice", R"({"databases": [{"name": "D"}, {"name": "d"}]})", "exists already"},
        {"login twice", R"({"logins": [{"name": "a"}, {"name": "A"}]})", "declared twice"},
        {"table among objects",
         R"({"databases": [{"name": "D", "objects": [{"name": "x", "type": "U"}]}]})",
         "tables belong in \"tables\""},
    };
    for (const auto& c : cases) {
        try {
            ServerDouble server(ParseServerFixtureText(c.json));
            ADD_FAILURE() << c.label << " loaded";
        } catch (const FixtureError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.label << ": " << e.what();
        }
    }
}

TEST(FixtureLoader, ReadsAFile) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "double-fixture-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    const auto file = dir / "shop.json";
    std::ofstream(file) << SampleFixtureJson;
    const auto server = ServerDouble::fromFile(file);
    EXPECT_EQ(server->databaseNames().back(), "Empty");
    EXPECT_THROW(ServerDouble::fromFile(dir / "missing.json"), FixtureError);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ds
