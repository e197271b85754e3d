// The literal writer on values built by hand: the floating-number layout and the value and kind
// combinations that no SQL Server column type delivers through the test double.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "DatabaseError.h"
#include "ValueLiteral.h"

namespace ds {
namespace {

std::string FloatLiteral(double value) {
    std::string out;
    AppendFloatLiteral(out, value, "f");
    return out;
}

std::string FloatLiteral(float value) {
    std::string out;
    AppendFloatLiteral(out, value, "f");
    return out;
}

TEST(ValueLiteral, FloatLayoutUsesShortestDigitsPlainOrExponent) {
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        {12.5, "12.5"},
        {1200, "1200"},
        {0.05, "0.05"},
        {0.0001, "0.0001"},
        {0.00012, "0.00012"},
        {0.00001, "1E-5"},
        {0.000012, "1.2E-5"},
        {1e15, "1E15"},
        {123456789012345.0, "123456789012345"},
        {999999999999999.0, "999999999999999"},
        {123456789012345.6, "123456789012345.6"},
        {1234567890123456.0, "1.234567890123456E15"},
        {-2.5e20, "-2.5E20"},
        {1.0 / 3.0, "0.3333333333333333"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0, "1"},
        {-1.5, "-1.5"},
        {0.0, "0"},
        {-0.0, "0"},
        {std::numeric_limits<double>::max(), "1.7976931348623157E308"},
        {std::numeric_limits<double>::denorm_min(), "5E-324"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FloatLiteral(c.value), c.expected) << c.expected;
    }
}

TEST(ValueLiteral, SinglePrecisionUsesShortestSingleDigits) {
    EXPECT_EQ(FloatLiteral(0.1f), "0.1");
    // The shortest digits of the largest real, 3.4028235E38, lie above it (3.40282346639E38):
    // a server that checks the range before it rounds refuses them.
    EXPECT_EQ(FloatLiteral(3.4028235e38f), "3.4028234E38");
    EXPECT_EQ(FloatLiteral(-16777216.0f), "-16777216");
    EXPECT_EQ(FloatLiteral(1e-7f), "1E-7");
}

// At the ends of the ranges: the digits read back to the value and do not lie beyond the range,
// so a server that checks the range before it rounds takes them.
TEST(ValueLiteral, FloatsAtTheEndsOfTheirRangeStayInsideIt) {
    const struct {
        double value;
        const char* expected;
    } doubles[] = {
        {std::numeric_limits<double>::max(), "1.7976931348623157E308"},
        {-std::numeric_limits<double>::max(), "-1.7976931348623157E308"},
        {std::numeric_limits<double>::min(), "2.2250738585072014E-308"},
        {-std::numeric_limits<double>::min(), "-2.2250738585072014E-308"},
    };
    for (const auto& c : doubles) {
        EXPECT_EQ(FloatLiteral(c.value), c.expected);
    }
    const struct {
        float value;
        const char* expected;
    } singles[] = {
        {std::numeric_limits<float>::max(), "3.4028234E38"},
        {-std::numeric_limits<float>::max(), "-3.4028234E38"},
        {std::nextafter(std::numeric_limits<float>::max(), 0.0f), "3.4028233E38"},
        {std::numeric_limits<float>::min(), "1.1754944E-38"},
        {-std::numeric_limits<float>::min(), "-1.1754944E-38"},
    };
    for (const auto& c : singles) {
        const std::string literal = FloatLiteral(c.value);
        EXPECT_EQ(literal, c.expected);
        // It reads back; and read as a double, as a server reads the literal, it is no larger
        // than the largest real.
        float single = 0;
        double wide = 0;
        std::from_chars(literal.data(), literal.data() + literal.size(), single);
        std::from_chars(literal.data(), literal.data() + literal.size(), wide);
        EXPECT_EQ(single, c.value) << literal;
        EXPECT_LE(std::fabs(wide), static_cast<double>(std::numeric_limits<float>::max()))
            << literal;
        EXPECT_GE(std::fabs(wide), static_cast<double>(std::numeric_limits<float>::min()))
            << literal;
    }
}

TEST(ValueLiteral, NonFiniteFloatsFailNamingTheField) {
    for (const double value : {std::nan(""), std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity()}) {
        std::string out;
        try {
            AppendFloatLiteral(out, value, "Ratio");
            ADD_FAILURE() << "no failure for " << value;
        } catch (const DatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find("'Ratio'"), std::string::npos) << e.what();
        }
    }
}

SqlValue Text(ValueType type, std::string text) {
    SqlValue v;
    v.setText(type, text);
    return v;
}

SqlValue Stamp(ValueType type, SqlDate date, SqlTime time) {
    SqlValue v;
    v.type = type;
    v.timestamp = {date, time};
    return v;
}

SqlValue Double(double d) {
    SqlValue v;
    v.setDouble(d);
    return v;
}

TEST(ValueLiteral, ValuesArrivingInAnotherTypeThanTheKindsUsualOne) {
    const struct {
        const char* name;
        FieldKind kind;
        SqlValue value;
        const char* expected;
    } cases[] = {
        {"integer kind, exact decimal", FieldKind::ftInteger, Text(ValueType::Decimal, "-123"),
         "-123"},
        {"decimal kind, leading point", FieldKind::ftBCD, Text(ValueType::Decimal, ".5"), "0.5"},
        {"decimal kind, number text", FieldKind::ftBCD, Text(ValueType::Text, "+7.10"), "7.1"},
        {"decimal kind, double", FieldKind::ftBCD, Double(0.25), "0.25"},
        {"boolean kind, text", FieldKind::ftBoolean, Text(ValueType::Text, "True"), "1"},
        {"boolean kind, zero text", FieldKind::ftBoolean, Text(ValueType::Text, "0"), "0"},
        {"binary kind, text", FieldKind::ftBlob, Text(ValueType::Text, "A"), "0x41"},
        {"date-time kind, bare date", FieldKind::ftDateTime,
         Stamp(ValueType::Date, {2024, 3, 4}, {}), "'2024-03-04T00:00:00'"},
        {"date kind, timestamp", FieldKind::ftDate,
         Stamp(ValueType::Timestamp, {2024, 3, 4}, {1, 2, 3, 0}), "'2024-03-04'"},
        {"time kind, timestamp", FieldKind::ftTime,
         Stamp(ValueType::Timestamp, {2024, 3, 4}, {1, 2, 3, 500000000}), "'01:02:03.5'"},
        {"variant, double", FieldKind::ftVariant, Double(1e-5), "'1E-5'"},
        {"variant, timestamp", FieldKind::ftVariant,
         Stamp(ValueType::Timestamp, {1999, 12, 31}, {23, 59, 59, 0}), "'1999-12-31T23:59:59'"},
        {"wide memo, quotes only", FieldKind::ftWideMemo, Text(ValueType::Text, "''"), "N''''''"},
    };
    for (const auto& c : cases) {
        std::string out = "x";
        AppendValueLiteral(out, c.kind, c.value, "f");
        EXPECT_EQ(out, std::string("x") + c.expected) << c.name;
    }
}

// A datetimeoffset column's values come as the driver's text, FreeTDS's among them with the year
// unpadded; they are written in the ISO 8601 form whatever that text.
TEST(ValueLiteral, DatetimeoffsetsAreWrittenInTheIsoForm) {
    const LiteralForm form{FieldKind::ftWideString, true, false};
    const struct {
        const char* text;
        const char* literal;
    } cases[] = {
        {"1-01-01 00:00:00.0000000 +00:00", "'0001-01-01T00:00:00+00:00'"},
        {"999-12-31 23:59:59.1230000 -14:00", "'0999-12-31T23:59:59.123-14:00'"},
        {"2024-01-02 03:04:05.1234567 +08:00", "'2024-01-02T03:04:05.1234567+08:00'"},
    };
    for (const auto& c : cases) {
        std::string out;
        AppendValueLiteral(out, form, Text(ValueType::Text, c.text), "f");
        EXPECT_EQ(out, c.literal) << c.text;
    }
    std::string out;
    EXPECT_THROW(AppendValueLiteral(out, form, Text(ValueType::Text, "yesterday"), "f"),
                 DatabaseError);
}

TEST(ValueLiteral, ValuesThatCannotTakeTheirKindsFormFail) {
    const struct {
        const char* name;
        FieldKind kind;
        SqlValue value;
    } cases[] = {
        {"decimal kind, not a number", FieldKind::ftBCD, Text(ValueType::Text, "12,5")},
        {"decimal kind, empty text", FieldKind::ftBCD, Text(ValueType::Decimal, "")},
        {"integer kind, date", FieldKind::ftInteger, Stamp(ValueType::Date, {2024, 1, 1}, {})},
        {"boolean kind, other text", FieldKind::ftBoolean, Text(ValueType::Text, "yes")},
        {"binary kind, double", FieldKind::ftBytes, Double(1)},
        {"float kind, infinity", FieldKind::ftFloat,
         Double(std::numeric_limits<double>::infinity())},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_THROW(AppendValueLiteral(out, c.kind, c.value, "f"), DatabaseError) << c.name;
    }
}

}  // namespace
}  // namespace ds
