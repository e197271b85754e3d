// How each SQL type a driver reports is read, and the parsing of times given as text.
#include <gtest/gtest.h>

#include "OdbcTypeMap.h"
#include "SqlTypes.h"

namespace ds {
namespace {

TEST(ReadKindOf, ReadsEachSqlTypeLosslessly) {
    using namespace sqltype;
    using K = OdbcReadKind;
    const std::pair<int, OdbcReadKind> cases[] = {
        {SmallInt, K::Integer},    {Integer, K::Integer}, {BigInt, K::Integer},
        {TinyInt, K::Integer},     {Bit, K::Bit},         {Numeric, K::Decimal},
        {Decimal, K::Decimal},     {Real, K::Single},     {Float, K::Double},
        {Double, K::Double},       {Char, K::Text},       {VarChar, K::Text},
        {LongVarChar, K::Text},    {WChar, K::Text},      {WVarChar, K::Text},
        {WLongVarChar, K::Text},   {SsXml, K::Text},      {SsTimestampOffset, K::Text},
        {SsVariant, K::Variant},      {Binary, K::Bytes},    {VarBinary, K::Bytes},
        {LongVarBinary, K::Bytes}, {SsUdt, K::Bytes},     {TypeDate, K::Date},
        {TypeTime, K::Time},       {SsTime2, K::Time},    {TypeTimestamp, K::Timestamp},
        {Guid, K::Guid},           {SsTable, K::Text},    {12345, K::Text},
    };
    for (const auto& [sqlType, kind] : cases) {
        EXPECT_EQ(ReadKindOf(sqlType), kind) << "SQL type " << sqlType;
    }
}

TEST(ParseTimeText, ReadsFractionsToTheNanosecond) {
    struct Case {
        const char* text;
        SqlTime time;
    };
    const Case cases[] = {
        {"00:00:00", {0, 0, 0, 0}},
        {"23:59:59", {23, 59, 59, 0}},
        {"12:34:56.7", {12, 34, 56, 700000000}},
        {"12:34:56.1234567", {12, 34, 56, 123456700}},
        {"12:34:56.123456789", {12, 34, 56, 123456789}},
        {"12:34:56.000000001", {12, 34, 56, 1}},
        {"12:34:56.1234567890", {12, 34, 56, 123456789}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SqlTime time;
        ASSERT_TRUE(ParseTimeText(c.text, time));
        EXPECT_EQ(time.hour, c.time.hour);
        EXPECT_EQ(time.minute, c.time.minute);
        EXPECT_EQ(time.second, c.time.second);
        EXPECT_EQ(time.nanosecond, c.time.nanosecond);
    }
}

TEST(ParseTimeText, RefusesWhatIsNotATime) {
    const char* const refused[] = {"",
                                   "12:34",
                                   "1:02:03",
                                   "12:34:56.",
                                   "24:00:00",
                                   "12:60:00",
                                   "12:34:60",
                                   "12-34-56",
                                   "12:34:56 ",
                                   "12:34:56.12a",
                                   "12:34:56.1234567891",
                                   "ab:cd:ef"};
    for (const char* text : refused) {
        SqlTime time{1, 2, 3, 4};
        EXPECT_FALSE(ParseTimeText(text, time)) << text;
        EXPECT_EQ(time.hour, 1) << "left unchanged: " << text;
    }
}

}  // namespace
}  // namespace ds
