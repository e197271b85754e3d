// The all-rows query of a table with sql_variant columns, which also asks for each value's
// SQL_VARIANT_PROPERTY BaseType, Precision, Scale and MaxLength: answered as SQL Server documents
// them, for every base type.
#include <gtest/gtest.h>

#include "DataModule.h"
#include "TestFixtures.h"

namespace ds {
namespace {

using Rows = std::vector<std::vector<std::string>>;

constexpr const char* VariantsFixture = R"json({
  "logins": [{"name": "sa", "password": "pw"}],
  "databases": [{"name": "Db", "tables": [
    {"name": "V", "schema": "s", "columns": [{"name": "Id", "type": "int"},
                                             {"name": "v]1", "type": "sql_variant"},
                                             {"name": "Long", "type": "varchar(max)"}],
     "rows": [
       [1, {"baseType": "bit", "value": true}, "x"],
       [2, {"baseType": "tinyint", "value": 1}, "x"],
       [3, {"baseType": "smallint", "value": 1}, "x"],
       [4, {"baseType": "int", "value": 1}, "x"],
       [5, {"baseType": "bigint", "value": 1}, "x"],
       [6, {"baseType": "decimal(18,4)", "value": "1.5"}, "x"],
       [7, {"baseType": "numeric(38,0)", "value": "1"}, "x"],
       [8, {"baseType": "decimal(9,2)", "value": "1.5"}, "x"],
       [9, {"baseType": "decimal(28,2)", "value": "1.5"}, "x"],
       [10, {"baseType": "money", "value": "1"}, "x"],
       [11, {"baseType": "smallmoney", "value": "1"}, "x"],
       [12, {"baseType": "real", "value": 1}, "x"],
       [13, {"baseType": "float", "value": 1}, "x"],
       [14, {"baseType": "date", "value": "2024-01-01"}, "x"],
       [15, {"baseType": "time(0)", "value": "01:02:03"}, "x"],
       [16, {"baseType": "time(3)", "value": "01:02:03"}, "x"],
       [17, {"baseType": "time(7)", "value": "01:02:03"}, "x"],
       [18, {"baseType": "datetime", "value": "2024-01-01"}, "x"],
       [19, {"baseType": "smalldatetime", "value": "2024-01-01"}, "x"],
       [20, {"baseType": "datetime2(0)", "value": "2024-01-01"}, "x"],
       [21, {"baseType": "datetime2(7)", "value": "2024-01-01"}, "x"],
       [22, {"baseType": "datetimeoffset(0)", "value": "2024-01-01 00:00:00 +00:00"}, "x"],
       [23, {"baseType": "datetimeoffset(4)", "value": "2024-01-01 00:00:00 +00:00"}, "x"],
       [24, {"baseType": "char(5)", "value": "a"}, "x"],
       [25, {"baseType": "varchar(8000)", "value": "a"}, "x"],
       [26, {"baseType": "nchar(3)", "value": "a"}, "x"],
       [27, {"baseType": "nvarchar(4000)", "value": "a"}, "x"],
       [28, {"baseType": "binary(4)", "value": "0x01"}, "x"],
       [29, {"baseType": "varbinary(10)", "value": "0x01"}, "x"],
       [30, {"baseType": "uniqueidentifier", "value": "6F9619FF-8B86-D011-B42D-00C04FC964FF"}, "x"],
       [31, null, "x"]]}]}]
})json";

std::string Properties(const std::string& column) {
    return ",cast(sql_variant_property(" + column + ",'BaseType') as sysname)" +
           ",cast(sql_variant_property(" + column + ",'Precision') as int)" +
           ",cast(sql_variant_property(" + column + ",'Scale') as int)" +
           ",cast(sql_variant_property(" + column + ",'MaxLength') as int)";
}

class DoubleVariantProperties : public ::testing::Test {
protected:
    DoubleVariantProperties() : engine_(LoadFixture(VariantsFixture)), dm_(*engine_) {
        dm_.connection.setConnectionString(LoginConnectionString("sa", "pw", "Db"));
    }
    std::unique_ptr<DoubleEngine> engine_;
    DataModule dm_;
};

TEST_F(DoubleVariantProperties, EachValueGetsItsBaseTypesPropertiesAfterTheColumns) {
    auto& q = dm_.rowQuery;
    q.setSql({"select *" + Properties("[v]]1]") + Properties("[ID]") + " from [s].[V]"});
    q.open();
    ASSERT_EQ(q.fieldCount(), 3u + 8u);
    EXPECT_EQ(q.field(3).name(), "");
    EXPECT_EQ(q.field(3).kind(), FieldKind::ftWideString);
    EXPECT_EQ(q.field(4).kind(), FieldKind::ftInteger);
    const Rows told = {
        {"bit", "1", "0", "1"},
        {"tinyint", "3", "0", "1"},
        {"smallint", "5", "0", "2"},
        {"int", "10", "0", "4"},
        {"bigint", "19", "0", "8"},
        {"decimal", "18", "4", "9"},
        {"numeric", "38", "0", "17"},
        {"decimal", "9", "2", "5"},
        {"decimal", "28", "2", "13"},
        {"money", "19", "4", "8"},
        {"smallmoney", "10", "4", "4"},
        {"real", "24", "0", "4"},
        {"float", "53", "0", "8"},
        {"date", "10", "0", "3"},
        {"time", "8", "0", "3"},
        {"time", "12", "3", "4"},
        {"time", "16", "7", "5"},
        {"datetime", "23", "3", "8"},
        {"smalldatetime", "16", "0", "4"},
        {"datetime2", "19", "0", "6"},
        {"datetime2", "27", "7", "8"},
        {"datetimeoffset", "26", "0", "8"},
        {"datetimeoffset", "31", "4", "9"},
        {"char", "0", "0", "5"},
        {"varchar", "0", "0", "8000"},
        {"nchar", "0", "0", "6"},
        {"nvarchar", "0", "0", "8000"},
        {"binary", "0", "0", "4"},
        {"varbinary", "0", "0", "10"},
        {"uniqueidentifier", "0", "0", "16"},
        {"", "", "", ""},
    };
    const Rows rows = ReadRows(q);
    ASSERT_EQ(rows.size(), told.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(Rows({{rows[r].begin() + 3, rows[r].begin() + 7}}), Rows({told[r]})) << r + 1;
        // A column that is not sql_variant is converted to it: Id is an int.
        EXPECT_EQ(Rows({{rows[r].begin() + 7, rows[r].end()}}), Rows({{"int", "10", "0", "4"}}));
    }
}

TEST_F(DoubleVariantProperties, FilteredQueryAndFailuresAsSqlServerGivesThem) {
    EXPECT_EQ(RunQuery(dm_.rowQuery, {"select *" + Properties("[v]]1]") +
                                      " from [s].[V] where Id = 4 or Id = 31"}),
              (Rows{{"4", "1", "x", "int", "10", "0", "4"}, {"31", "", "x", "", "", "", ""}}));
    const struct {
        std::string text;
        int native;
    } failures[] = {
        {"select *" + Properties("[Nope]") + " from [s].[V]", 207},
        {"select *" + Properties("[Long]") + " from [s].[V]", 206},
        {"select *" + Properties("[v]]1]") + " from [s].[Nope]", 208},
        {"select *,cast(sql_variant_property([Id],'BaseType') as sysname) from [s].[V]", 102},
        {"select *,sql_variant_property([Id],'BaseType') from [s].[V]", 102},
        // the four properties of one column, in their order
        {"select *" + Properties("[Id]").replace(Properties("[Id]").find("[Id]", 10), 4, "[v]]1]") +
             " from [s].[V]",
         102},
        {"select * , 1 from [s].[V]", 102},
        {"select *" + Properties("[]") + " from [s].[V]", 1038},
    };
    for (const auto& f : failures) {
        dm_.rowQuery.setSql({f.text});
        try {
            dm_.rowQuery.open();
            ADD_FAILURE() << "opened " << f.text;
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.nativeError(), f.native) << f.text << ": " << e.what();
        }
    }
}

}  // namespace
}  // namespace ds
