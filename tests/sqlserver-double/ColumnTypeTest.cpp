// SQL Server column types: how the driver describes them, and the values they hold.
#include <gtest/gtest.h>

#include "ColumnType.h"
#include "SqlTypes.h"
#include "TextHelpers.h"
#include "ValueText.h"

namespace ds {
namespace {

// A value as text: numbers plain, bytes in hex, times in ISO form, with its kind in front.
std::string Show(const SqlValue& v) {
    std::string out;
    switch (v.type) {
        case ValueType::Null:
            return "null";
        case ValueType::Integer:
            return "int " + std::to_string(v.integer);
        case ValueType::Decimal:
            return "dec " + v.text;
        case ValueType::Double:
            out = "double ";
            AppendShortest(out, v.real);
            return out;
        case ValueType::Single:
            out = "single ";
            AppendShortest(out, v.single);
            return out;
        case ValueType::Text:
            return "text '" + v.text + "'";
        case ValueType::Bytes:
            return "bytes " + ToHexLiteral(v.text);
        case ValueType::Date:
            out = "date ";
            AppendDate(out, v.timestamp.date);
            return out;
        case ValueType::Time:
            out = "time ";
            AppendTime(out, v.timestamp.time);
            return out;
        case ValueType::Timestamp:
            out = "timestamp ";
            AppendDate(out, v.timestamp.date);
            out += " ";
            AppendTime(out, v.timestamp.time);
            return out;
        case ValueType::Guid:
            out = "guid ";
            AppendGuid(out, v.guid);
            return out;
    }
    return out;
}

TEST(ColumnType, DescribedAsTheOdbcDriverReportsThem) {
    using namespace sqltype;
    const struct {
        const char* declared;
        int sqlType;
        std::int64_t size;
        int digits;
        ValueType value;
    } cases[] = {
        {"bit", Bit, 1, 0, ValueType::Integer},
        {"TINYINT", TinyInt, 3, 0, ValueType::Integer},
        {"smallint", SmallInt, 5, 0, ValueType::Integer},
        {"int", Integer, 10, 0, ValueType::Integer},
        {"bigint", BigInt, 19, 0, ValueType::Integer},
        {"decimal", Decimal, 18, 0, ValueType::Decimal},
        {"decimal(10,4)", Decimal, 10, 4, ValueType::Decimal},
        {"numeric( 9 )", Numeric, 9, 0, ValueType::Decimal},
        {"money", Decimal, 19, 4, ValueType::Decimal},
        {"smallmoney", Decimal, 10, 4, ValueType::Decimal},
        {"real", Real, 24, 0, ValueType::Single},
        {"float", Float, 53, 0, ValueType::Double},
        {"float(24)", Real, 24, 0, ValueType::Single},
        {"char(10)", Char, 10, 0, ValueType::Text},
        {"char", Char, 1, 0, ValueType::Text},
        {"varchar(50)", VarChar, 50, 0, ValueType::Text},
        {"varchar(MAX)", VarChar, 0, 0, ValueType::Text},
        {"text", LongVarChar, 2147483647, 0, ValueType::Text},
        {"nchar(4)", WChar, 4, 0, ValueType::Text},
        {"nvarchar(4000)", WVarChar, 4000, 0, ValueType::Text},
        {"nvarchar(max)", WVarChar, 0, 0, ValueType::Text},
        {"ntext", WLongVarChar, 1073741823, 0, ValueType::Text},
        {"sysname", WVarChar, 128, 0, ValueType::Text},
        {"xml", SsXml, 0, 0, ValueType::Text},
        {"binary(16)", Binary, 16, 0, ValueType::Bytes},
        {"varbinary(8000)", VarBinary, 8000, 0, ValueType::Bytes},
        {"varbinary(max)", VarBinary, 0, 0, ValueType::Bytes},
        {"image", LongVarBinary, 2147483647, 0, ValueType::Bytes},
        {"timestamp", Binary, 8, 0, ValueType::Bytes},
        {"rowversion", Binary, 8, 0, ValueType::Bytes},
        {"uniqueidentifier", Guid, 36, 0, ValueType::Guid},
        {"date", TypeDate, 10, 0, ValueType::Date},
        {"time", SsTime2, 16, 7, ValueType::Time},
        {"time(0)", SsTime2, 8, 0, ValueType::Time},
        {"time(3)", SsTime2, 12, 3, ValueType::Time},
        {"datetime", TypeTimestamp, 23, 3, ValueType::Timestamp},
        {"smalldatetime", TypeTimestamp, 16, 0, ValueType::Timestamp},
        {"datetime2", TypeTimestamp, 27, 7, ValueType::Timestamp},
        {"datetime2(0)", TypeTimestamp, 19, 0, ValueType::Timestamp},
        {"datetime2(3)", TypeTimestamp, 23, 3, ValueType::Timestamp},
        {"datetimeoffset", SsTimestampOffset, 34, 7, ValueType::Text},
        {"sql_variant", SsVariant, 8000, 0, ValueType::Text},
        {"hierarchyid", SsUdt, 892, 0, ValueType::Bytes},
        {"geometry", SsUdt, 0, 0, ValueType::Bytes},
        {"Geography", SsUdt, 0, 0, ValueType::Bytes},
    };
    for (const auto& c : cases) {
        const ColumnType type = ParseColumnType(c.declared);
        const SqlColumn column = type.describe();
        EXPECT_EQ(column.sqlType, c.sqlType) << c.declared;
        EXPECT_EQ(column.columnSize, c.size) << c.declared;
        EXPECT_EQ(column.decimalDigits, c.digits) << c.declared;
        EXPECT_EQ(type.valueType(), c.value) << c.declared;
    }
    EXPECT_EQ(ParseColumnType("timestamp").xtype(), 189);
    EXPECT_EQ(ParseColumnType("rowversion").xtype(), 189);
}

TEST(ColumnType, UnknownOrOutOfRangeTypesAreRefused) {
    for (const char* declared :
         {"int2", "", "varchar(0)", "varchar(8001)", "nvarchar(4001)", "char(max)", "decimal(39)",
          "decimal(5,6)", "decimal(x)", "time(8)", "int(4)", "float(54)", "varchar(10",
          "sysname(10)", "binary(1,2)"}) {
        EXPECT_THROW(ParseColumnType(declared), FixtureError) << declared;
    }
}

TEST(ColumnType, ValuesAreStoredAsTheServerKeepsThem) {
    const struct {
        const char* type;
        const char* input;
        const char* expected;
    } cases[] = {
        {"bit", "1", "int 1"},
        {"bit", "False", "int 0"},
        {"tinyint", "255", "int 255"},
        {"int", "-2147483648", "int -2147483648"},
        {"bigint", "+9223372036854775807", "int 9223372036854775807"},
        {"decimal(18,4)", "12.5", "dec 12.5000"},
        {"decimal(18,4)", "-0.0001", "dec -0.0001"},
        {"decimal(18,4)", ".5", "dec 0.5000"},
        {"decimal(18,4)", "100", "dec 100.0000"},
        {"decimal(18,4)", "-0", "dec 0.0000"},
        {"decimal(18,4)", "1.23450", "dec 1.2345"},
        {"decimal(5,2)", "999.99", "dec 999.99"},
        {"decimal", "0012", "dec 12"},
        {"numeric(38,0)", "12345678901234567890123456789012345678",
         "dec 12345678901234567890123456789012345678"},
        {"money", "922337203685477.5807", "dec 922337203685477.5807"},
        {"money", "-922337203685477.5808", "dec -922337203685477.5808"},
        {"smallmoney", "-214748.3648", "dec -214748.3648"},
        {"real", "0.1", "single 0.1"},
        {"float", "1e-5", "double 1e-05"},
        {"float", "0.3333333333333333", "double 0.3333333333333333"},
        {"char(5)", "ab", "text 'ab   '"},
        {"nchar(3)", "汉", "text '汉  '"},
        {"nvarchar(2)", "汉字", "text '汉字'"},
        {"varchar(max)", "It's", "text 'It's'"},
        {"binary(4)", "0x00FF", "bytes 0x00FF0000"},
        {"varbinary(2)", "0xabCD", "bytes 0xABCD"},
        {"varbinary(max)", "0x", "bytes 0x"},
        {"timestamp", "0x07D1", "bytes 0x07D1000000000000"},
        {"uniqueidentifier", "6F9619FF-8B86-D011-B42D-00C04FC964FF",
         "guid {6F9619FF-8B86-D011-B42D-00C04FC964FF}"},
        {"uniqueidentifier", "{6f9619ff-8b86-d011-b42d-00c04fc964ff}",
         "guid {6F9619FF-8B86-D011-B42D-00C04FC964FF}"},
        {"date", "2024-02-29", "date 2024-02-29"},
        {"time", "08:05:00.1234567", "time 08:05:00.1234567"},
        {"time(3)", "08:05:00.120", "time 08:05:00.12"},
        {"datetime", "2024-03-04T12:30:15.250", "timestamp 2024-03-04 12:30:15.25"},
        {"datetime", "2024-03-04 12:30:15.251", "timestamp 2024-03-04 12:30:15.25"},
        {"datetime", "2024-03-04 12:30:15.002", "timestamp 2024-03-04 12:30:15.003"},
        {"datetime", "2024-03-04 12:30:15.005", "timestamp 2024-03-04 12:30:15.007"},
        {"datetime", "2024-12-31 23:59:59.999", "timestamp 2025-01-01 00:00:00"},
        {"datetime", "2024-03-04", "timestamp 2024-03-04 00:00:00"},
        {"smalldatetime", "2024-03-04 12:30:29.998", "timestamp 2024-03-04 12:30:00"},
        {"smalldatetime", "2024-03-04 12:30:29.999", "timestamp 2024-03-04 12:31:00"},
        {"datetime2(2)", "2024-03-04 12:30:15.25", "timestamp 2024-03-04 12:30:15.25"},
        {"datetime2", "0001-01-01 00:00:00.0000001", "timestamp 0001-01-01 00:00:00.0000001"},
        {"datetimeoffset", "2024-03-04 12:30:15.2500000 +01:00",
         "text '2024-03-04 12:30:15.2500000 +01:00'"},
        {"datetimeoffset", "2024-03-04T12:30:15.25 -01:30",
         "text '2024-03-04 12:30:15.2500000 -01:30'"},
        {"datetimeoffset(0)", "2024-03-04 12:30:15 +00:00", "text '2024-03-04 12:30:15 +00:00'"},
        {"datetimeoffset(3)", "2024-03-04 12:30 +08:00", "text '2024-03-04 12:30:00.000 +08:00'"},
        {"sql_variant", "abc", "text 'abc'"},
        {"xml", "<a/>", "text '<a/>'"},
        {"hierarchyid", "0x58", "bytes 0x58"},
    };
    for (const auto& c : cases) {
        try {
            EXPECT_EQ(Show(ParseValue(ParseColumnType(c.type), c.input)), c.expected)
                << c.type << " " << c.input;
        } catch (const FixtureError& e) {
            ADD_FAILURE() << c.type << " " << c.input << ": " << e.what();
        }
    }
}

TEST(ColumnType, ValuesThatDoNotFitAreRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {"datetimeoffset", "2024-03-04 12:30:15"},
        {"datetimeoffset(2)", "2024-03-04 12:30:15.123 +01:00"},
        {"bit", "2"},
        {"tinyint", "256"},
        {"tinyint", "-1"},
        {"smallint", "32768"},
        {"int", "2147483648"},
        {"int", "1.5"},
        {"int", "12x"},
        {"decimal(18,4)", "1.23456"},
        {"decimal(5,2)", "1234.5"},
        {"decimal", "1e5"},
        {"decimal", "-"},
        {"money", "922337203685477.5808"},
        {"smallmoney", "214748.3648"},
        {"real", "1e39"},
        {"float", "inf"},
        {"float", "abc"},
        {"varchar(2)", "abc"},
        {"nchar(1)", "汉字"},
        {"varbinary(2)", "0x000102"},
        {"binary(2)", "00FF"},
        {"varbinary(2)", "0x0"},
        {"varbinary(2)", "0xGG"},
        {"timestamp", "0x000000000000000001"},
        {"uniqueidentifier", "6F9619FF8B86D011B42D00C04FC964FF"},
        {"date", "2023-02-29"},
        {"date", "2024-3-4"},
        {"time(3)", "08:05:00.1234"},
        {"time", "24:00:00"},
        {"datetime", "1752-12-31"},
        {"datetime", "2024-03-04 12:30:15.2501"},
        {"datetime", "2024-03-04X12:30"},
        {"smalldatetime", "2079-06-07"},
        {"datetime2(2)", "2024-03-04 12:30:15.255"},
    };
    for (const auto& [type, input] : cases) {
        EXPECT_THROW(ParseValue(ParseColumnType(type), input), FixtureError)
            << type << " " << input;
    }
}

}  // namespace
}  // namespace ds
