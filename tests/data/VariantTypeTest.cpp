// The base type of a sql_variant value from the properties that the server tells, and its value
// read from the text that a driver without variant types gives (FreeTDS).
#include <gtest/gtest.h>

#include <limits>

#include "VariantType.h"

namespace ds {
namespace {

TEST(VariantType, PropertiesGiveTheBaseTypeAsDeclared) {
    const struct {
        const char* base;
        int precision, scale, maxLength;
        const char* declared;
    } cases[] = {
        {"int", 10, 0, 4, "int"},
        {"decimal", 18, 4, 9, "decimal(18,4)"},
        {"NUMERIC", 38, 10, 17, "numeric(38,10)"},
        {"money", 19, 4, 8, "money"},
        {"real", 24, 0, 4, "real"},
        {"time", 16, 7, 5, "time(7)"},
        {"datetime2", 19, 0, 6, "datetime2(0)"},
        {"datetimeoffset", 30, 3, 9, "datetimeoffset(3)"},
        {"datetime", 23, 3, 8, "datetime"},
        {"char", 0, 0, 5, "char(5)"},
        {"varchar", 0, 0, 8000, "varchar(8000)"},
        {"nchar", 0, 0, 6, "nchar(3)"},
        {"nvarchar", 0, 0, 8000, "nvarchar(4000)"},
        {"binary", 0, 0, 4, "binary(4)"},
        {"varbinary", 0, 0, 8000, "varbinary(8000)"},
        {"uniqueidentifier", 0, 0, 16, "uniqueidentifier"},
    };
    for (const auto& c : cases) {
        const auto type = VariantTypeFromProperties(c.base, c.precision, c.scale, c.maxLength);
        ASSERT_TRUE(type) << c.base;
        EXPECT_EQ(VariantTypeName(*type), c.declared) << c.base;
    }
    const struct {
        const char* base;
        int precision, scale, maxLength;
    } refused[] = {
        {"sql_variant", 0, 0, 0}, {"varchar(max)", 0, 0, 0}, {"", 0, 0, 0},
        {"decimal", 39, 0, 17},   {"decimal", 5, 6, 5},      {"time", 16, 8, 5},
        {"varchar", 0, 0, 8001},  {"nvarchar", 0, 0, 7},     {"binary", 0, 0, 0},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(VariantTypeFromProperties(c.base, c.precision, c.scale, c.maxLength))
            << c.base << " " << c.precision << " " << c.scale << " " << c.maxLength;
    }
}

SqlValue Text(const std::string& text) {
    SqlValue v;
    v.setText(ValueType::Text, text);
    return v;
}

TEST(VariantType, DriverTextIsReadAsTheBaseTypesValue) {
    SqlValue v = Text("0.100000001");
    ASSERT_TRUE(ReadVariantText(VariantBase::Real, v));
    EXPECT_EQ(v.type, ValueType::Single);
    EXPECT_EQ(v.single, 0.1f);
    v = Text("3.40282347e+38");
    ASSERT_TRUE(ReadVariantText(VariantBase::Real, v));
    EXPECT_EQ(v.single, std::numeric_limits<float>::max());
    v = Text("0.33333333333333331");
    ASSERT_TRUE(ReadVariantText(VariantBase::Float, v));
    EXPECT_EQ(v.real, 1.0 / 3.0);
    v = Text("00ff10");
    ASSERT_TRUE(ReadVariantText(VariantBase::VarBinary, v));
    EXPECT_EQ(v.type, ValueType::Bytes);
    EXPECT_EQ(v.text, std::string("\x00\xFF\x10", 3));
    v = Text("1-01-02 03:04:05.1234567");
    ASSERT_TRUE(ReadVariantText(VariantBase::DateTime2, v));
    EXPECT_EQ(v.type, ValueType::Timestamp);
    EXPECT_EQ(v.timestamp.date.year, 1);
    EXPECT_EQ(v.timestamp.time.nanosecond, 123456700u);
    v = Text("999-12-31");
    ASSERT_TRUE(ReadVariantText(VariantBase::Date, v));
    EXPECT_EQ(v.timestamp.date.year, 999);
    v = Text("23:59:59.9999999");
    ASSERT_TRUE(ReadVariantText(VariantBase::Time, v));
    EXPECT_EQ(v.type, ValueType::Time);
    v = Text("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    ASSERT_TRUE(ReadVariantText(VariantBase::UniqueIdentifier, v));
    EXPECT_EQ(v.type, ValueType::Guid);
    EXPECT_EQ(v.guid.data1, 0x6F9619FFu);
    v = Text("-9223372036854775808");
    ASSERT_TRUE(ReadVariantText(VariantBase::BigInt, v));
    EXPECT_EQ(v.integer, std::numeric_limits<std::int64_t>::min());
    v = Text("-922337203685477.5808");
    ASSERT_TRUE(ReadVariantText(VariantBase::Money, v));
    EXPECT_EQ(v.type, ValueType::Decimal);
    v = Text("1");
    ASSERT_TRUE(ReadVariantText(VariantBase::Bit, v));
    EXPECT_EQ(v.integer, 1);
    v = Text("1-01-01 00:00:00 +14:00");
    ASSERT_TRUE(ReadVariantText(VariantBase::DateTimeOffset, v));
    EXPECT_EQ(v.type, ValueType::Text);
    v = Text("a\r\nb");
    ASSERT_TRUE(ReadVariantText(VariantBase::VarChar, v));
    EXPECT_EQ(v.text, "a\r\nb");
    // A value the driver gave in its type stays as it is.
    SqlValue typed;
    typed.setInteger(7);
    ASSERT_TRUE(ReadVariantText(VariantBase::Int, typed));
    EXPECT_EQ(typed.integer, 7);

    const struct {
        VariantBase base;
        const char* text;
    } refused[] = {
        {VariantBase::Int, "1.5"},      {VariantBase::Bit, "yes"},
        {VariantBase::Real, "1e39"},    {VariantBase::Float, "nan"},
        {VariantBase::Decimal, "1,5"},  {VariantBase::Binary, "0g"},
        {VariantBase::Binary, "abc"},   {VariantBase::Date, "2024-02-30"},
        {VariantBase::Time, "1:00:00"}, {VariantBase::UniqueIdentifier, "6F9619FF"},
        {VariantBase::None, "x"},       {VariantBase::DateTimeOffset, "2024-01-01 00:00:00"},
    };
    for (const auto& c : refused) {
        SqlValue value = Text(c.text);
        EXPECT_FALSE(ReadVariantText(c.base, value)) << c.text;
    }
}

}  // namespace
}  // namespace ds
