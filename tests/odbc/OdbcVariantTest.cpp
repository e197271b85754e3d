// The base type of a sql_variant value from what a driver tells about it, and the fitting of its
// length, precision and scale to the value, so that the cast back never cuts or rounds it.
#include <gtest/gtest.h>

#include <sqlext.h>

#include "OdbcVariant.h"
#include "SqlTypes.h"
#include "VariantType.h"

namespace ds {
namespace {

OdbcVariantFacts F(int cType, std::optional<int> sqlType = {}, std::optional<int> serverType = {},
                   std::optional<std::int64_t> length = {}, std::optional<int> precision = {},
                   std::optional<int> scale = {}) {
    return {cType, sqlType, serverType, length, precision, scale};
}

struct Case {
    const char* label;
    OdbcVariantFacts facts;
    std::string value;  // the value's text or bytes, as read in the base type's kind
    const char* type;   // the base type as the cast names it
    OdbcReadKind kind;
};

TEST(VariantReadOf, GivesTheBaseTypeAndHowToReadTheValue) {
    using namespace sqltype;
    using K = OdbcReadKind;
    const Case cases[] = {
        {"int", F(SQL_C_SLONG), "", "int", K::Integer},
        {"tinyint", F(SQL_C_UTINYINT), "", "tinyint", K::Integer},
        {"smallint", F(SQL_C_SSHORT), "", "smallint", K::Integer},
        {"bigint", F(SQL_C_SBIGINT), "", "bigint", K::Integer},
        {"bit", F(SQL_C_BIT), "", "bit", K::Bit},
        {"real", F(SQL_C_FLOAT), "", "real", K::Single},
        {"float", F(SQL_C_DOUBLE), "", "float", K::Double},
        {"uniqueidentifier", F(SQL_C_GUID), "", "uniqueidentifier", K::Guid},
        {"date", F(SQL_C_TYPE_DATE), "", "date", K::Date},
        {"decimal as told", F(SQL_C_NUMERIC, Decimal, std::nullopt, std::nullopt, 18, 4), "12.5000",
         "decimal(18,4)", K::Decimal},
        {"numeric from its digits", F(SQL_C_NUMERIC, Numeric), "-123.45", "numeric(5,2)",
         K::Decimal},
        {"decimal told too small for its value",
         F(SQL_C_NUMERIC, Decimal, std::nullopt, std::nullopt, 3, 0), "12345.678", "decimal(8,3)",
         K::Decimal},
        {"decimal told sizes out of range",
         F(SQL_C_NUMERIC, Decimal, std::nullopt, std::nullopt, 8000, 8000), "12.5", "decimal(3,1)",
         K::Decimal},
        {"decimal told a scale that leaves no whole digits",
         F(SQL_C_NUMERIC, Decimal, std::nullopt, std::nullopt, 38, 38), "12.5", "decimal(38,36)",
         K::Decimal},
        {"datetime", F(SQL_C_TYPE_TIMESTAMP, TypeTimestamp, 0x3D), "", "datetime", K::Timestamp},
        {"smalldatetime", F(SQL_C_TYPE_TIMESTAMP, TypeTimestamp, 0x3A), "", "smalldatetime",
         K::Timestamp},
        {"datetime2 with its scale",
         F(SQL_C_TYPE_TIMESTAMP, TypeTimestamp, 0, std::nullopt, std::nullopt, 3), "",
         "datetime2(3)", K::Timestamp},
        {"datetime2 without a scale", F(SQL_C_TYPE_TIMESTAMP), "", "datetime2(7)", K::Timestamp},
        {"time", F(SQL_C_BINARY, SsTime2, std::nullopt, std::nullopt, std::nullopt, 3), "",
         "time(3)", K::Time},
        {"datetimeoffset", F(SQL_C_BINARY, SsTimestampOffset), "", "datetimeoffset(7)", K::Text},
        {"binary as told", F(SQL_C_BINARY, Binary, std::nullopt, 4), std::string("\0\1\0\0", 4),
         "binary(4)", K::Bytes},
        {"varbinary as told", F(SQL_C_BINARY, VarBinary, std::nullopt, 10), "ab", "varbinary(10)",
         K::Bytes},
        {"varbinary told too short", F(SQL_C_BINARY, VarBinary, std::nullopt, 1), "abc",
         "varbinary(3)", K::Bytes},
        {"varbinary from its bytes", F(SQL_C_BINARY), "abc", "varbinary(3)", K::Bytes},
        {"empty varbinary", F(SQL_C_BINARY), "", "varbinary(1)", K::Bytes},
        {"char as told", F(SQL_C_CHAR, Char, std::nullopt, 5), "ab   ", "char(5)", K::Text},
        {"varchar from its UTF-8 bytes", F(SQL_C_CHAR), "中文", "varchar(6)", K::Text},
        {"varchar told the column's size", F(SQL_C_CHAR, VarChar, std::nullopt, 2147483647), "abc",
         "varchar(3)", K::Text},
        {"nvarchar as told in bytes", F(SQL_C_WCHAR, WVarChar, std::nullopt, 60), "中文",
         "nvarchar(30)", K::Text},
        {"nchar from its UTF-16 units", F(SQL_C_WCHAR, WChar), "中文😀", "nchar(4)", K::Text},
    };
    for (const Case& c : cases) {
        const auto read = VariantReadOf(c.facts);
        ASSERT_TRUE(read) << c.label;
        SqlValue value;
        value.setText(ValueType::Text, c.value);
        VariantType type = read->type;
        FitVariantType(type, value);
        EXPECT_EQ(VariantTypeName(type), c.type) << c.label;
        EXPECT_EQ(read->kind, c.kind) << c.label;
    }
}

TEST(VariantReadOf, TimesKeepEveryFractionDigitOfTheirValue) {
    using namespace sqltype;
    SqlValue time;
    time.type = ValueType::Time;
    time.timestamp.time = {12, 30, 15, 250000000};
    SqlValue stamp;
    stamp.type = ValueType::Timestamp;
    stamp.timestamp.time = {0, 0, 0, 100};
    SqlValue offset;
    offset.setText(ValueType::Text, "2024-01-02 03:04:05.1234 +08:00");
    const struct {
        OdbcVariantFacts facts;
        const SqlValue& value;
        const char* type;
    } cases[] = {
        {F(SQL_C_BINARY, SsTime2, std::nullopt, std::nullopt, std::nullopt, 0), time, "time(2)"},
        {F(SQL_C_BINARY, SsTime2, std::nullopt, std::nullopt, std::nullopt, 5), time, "time(5)"},
        {F(SQL_C_TYPE_TIMESTAMP, TypeTimestamp, 0, std::nullopt, std::nullopt, 0), stamp,
         "datetime2(7)"},
        {F(SQL_C_BINARY, SsTimestampOffset, std::nullopt, std::nullopt, std::nullopt, 0), offset,
         "datetimeoffset(4)"},
    };
    for (const auto& c : cases) {
        auto read = VariantReadOf(c.facts);
        ASSERT_TRUE(read) << c.type;
        FitVariantType(read->type, c.value);
        EXPECT_EQ(VariantTypeName(read->type), c.type);
    }
}

TEST(VariantReadOf, AnUnknownCTypeTellsNoBaseType) {
    EXPECT_FALSE(VariantReadOf(F(12345)));
    EXPECT_FALSE(VariantReadOf(F(0)));
}

}  // namespace
}  // namespace ds
