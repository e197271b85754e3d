// Rows copied into a batch and read back: every kind of value comes back as it went in, rows of
// different widths keep their order, and a cleared batch is reused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "PackedRows.h"

namespace ds {
namespace {

SqlValue Text(ValueType type, std::string text) {
    SqlValue value;
    value.setText(type, text);
    return value;
}

SqlValue Stamp(ValueType type, SqlTimestamp timestamp) {
    SqlValue value;
    value.type = type;
    value.timestamp = timestamp;
    return value;
}

// One value of every kind, with the edges of each.
std::vector<SqlValue> EveryKind() {
    std::vector<SqlValue> row;
    row.emplace_back();  // NULL
    SqlValue v;
    v.setInteger(std::numeric_limits<std::int64_t>::min());
    row.push_back(v);
    v.setInteger(std::numeric_limits<std::int64_t>::max());
    row.push_back(v);
    v.setDouble(-0.0);
    row.push_back(v);
    v.setDouble(std::numeric_limits<double>::denorm_min());
    row.push_back(v);
    v.setSingle(3.4028235e38f);
    row.push_back(v);
    row.push_back(Text(ValueType::Decimal, "-12345678901234567890.1234"));
    row.push_back(Text(ValueType::Text, ""));
    row.push_back(Text(ValueType::Text, std::string("a\0'b\r\n价格", 12)));
    row.push_back(Text(ValueType::Bytes, std::string("\x00\xff\x7f", 3)));
    row.push_back(Text(ValueType::Bytes, std::string(70000, '\x80')));
    row.push_back(Stamp(ValueType::Date, {{9999, 12, 31}, {}}));
    row.push_back(Stamp(ValueType::Time, {{}, {23, 59, 59, 999999900}}));
    row.push_back(Stamp(ValueType::Timestamp, {{1753, 1, 1}, {0, 0, 0, 3000000}}));
    SqlValue guid;
    guid.type = ValueType::Guid;
    guid.guid = {0xFFFFFFFF, 0x1234, 0xABCD, {1, 2, 3, 4, 5, 6, 7, 8}};
    row.push_back(guid);
    SqlValue variant = Text(ValueType::Decimal, "12.5000");
    variant.variant = {VariantBase::Decimal, 0, 18, 4};
    row.push_back(variant);
    SqlValue variantText = Text(ValueType::Text, "abc");
    variantText.variant = {VariantBase::NVarChar, 3, 0, 0};
    row.push_back(variantText);
    return row;
}

void ExpectSame(const SqlValue& got, const SqlValue& want, std::size_t column) {
    SCOPED_TRACE(column);
    ASSERT_EQ(got.type, want.type);
    EXPECT_EQ(got.variant, want.variant);
    switch (want.type) {
        case ValueType::Null:
            break;
        case ValueType::Integer:
            EXPECT_EQ(got.integer, want.integer);
            break;
        case ValueType::Double:
            EXPECT_EQ(std::signbit(got.real), std::signbit(want.real));
            EXPECT_EQ(got.real, want.real);
            break;
        case ValueType::Single:
            EXPECT_EQ(got.single, want.single);
            break;
        case ValueType::Decimal:
        case ValueType::Text:
        case ValueType::Bytes:
            EXPECT_EQ(got.text, want.text);
            break;
        case ValueType::Date:
        case ValueType::Time:
        case ValueType::Timestamp:
            EXPECT_EQ(got.timestamp.date.year, want.timestamp.date.year);
            EXPECT_EQ(got.timestamp.date.month, want.timestamp.date.month);
            EXPECT_EQ(got.timestamp.date.day, want.timestamp.date.day);
            EXPECT_EQ(got.timestamp.time.hour, want.timestamp.time.hour);
            EXPECT_EQ(got.timestamp.time.minute, want.timestamp.time.minute);
            EXPECT_EQ(got.timestamp.time.second, want.timestamp.time.second);
            EXPECT_EQ(got.timestamp.time.nanosecond, want.timestamp.time.nanosecond);
            break;
        case ValueType::Guid:
            EXPECT_EQ(got.guid.data1, want.guid.data1);
            EXPECT_EQ(got.guid.data2, want.guid.data2);
            EXPECT_EQ(got.guid.data3, want.guid.data3);
            EXPECT_EQ(got.guid.data4, want.guid.data4);
            break;
    }
}

void ExpectSameRow(const std::vector<SqlValue>& got, const std::vector<SqlValue>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        ExpectSame(got[i], want[i], i);
    }
}

TEST(PackedRows, EveryKindOfValueComesBackAsItWentIn) {
    const std::vector<SqlValue> every = EveryKind();
    const std::vector<SqlValue> empty;
    std::vector<SqlValue> one(1);
    one[0].setInteger(7);

    const std::vector<const std::vector<SqlValue>*> order = {&every, &empty, &one, &every};
    PackedRows rows(1 << 20);
    for (const std::vector<SqlValue>* row : order) {
        const std::size_t size = PackedSize(*row);
        ASSERT_TRUE(rows.fits(size));
        rows.append(*row, size);
    }
    EXPECT_EQ(rows.rowCount(), 4u);
    EXPECT_EQ(rows.byteCount(), 2 * PackedSize(every) + PackedSize(empty) + PackedSize(one));

    // The row read into keeps nothing of what it held: a variant type, a longer text.
    std::vector<SqlValue> got = EveryKind();
    std::reverse(got.begin(), got.end());
    PackedRows::Reader reader(rows, nullptr);
    for (const std::vector<SqlValue>* want : order) {
        ASSERT_TRUE(reader.next(got));
        ExpectSameRow(got, *want);
    }
    EXPECT_FALSE(reader.next(got));
}

TEST(PackedRows, ABatchIsFullAtItsCapacityAndReusedAfterClearing) {
    std::vector<SqlValue> row(1);
    row[0].setText(ValueType::Text, std::string(100, 'a'));
    const std::size_t size = PackedSize(row);
    PackedRows rows(3 * size);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(rows.fits(size));
        rows.append(row, size);
    }
    EXPECT_FALSE(rows.fits(size));
    EXPECT_FALSE(rows.fits(1));

    rows.clear();
    EXPECT_TRUE(rows.empty());
    row[0].setText(ValueType::Text, "b");
    rows.append(row, PackedSize(row));
    std::vector<SqlValue> got;
    PackedRows::Reader reader(rows, nullptr);
    ASSERT_TRUE(reader.next(got));
    EXPECT_EQ(got[0].text, "b");
    EXPECT_FALSE(reader.next(got));
}

// A raw row of the test: its bytes are the text of its one value.
class TextDecoder final : public RawRowDecoder {
public:
    void decode(const unsigned char* data, std::size_t size,
                std::vector<SqlValue>& row) const override {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data) % PackedRows::RowAlignment, 0u);
        row.resize(1);
        row[0].setText(ValueType::Text, std::string(reinterpret_cast<const char*>(data), size));
    }
};

TEST(PackedRows, RawRowsAndValueRowsKeepTheirOrder) {
    PackedRows rows(1 << 16);
    const auto appendRaw = [&rows](const std::string& bytes) {
        ASSERT_GE(rows.rawRoom(), bytes.size());
        std::copy(bytes.begin(), bytes.end(), rows.rawData());
        rows.commitRaw(bytes.size());
    };
    std::vector<SqlValue> values(2);
    values[0].setInteger(1);
    values[1].setText(ValueType::Bytes, "xyz");
    appendRaw("a");
    rows.append(values, PackedSize(values));
    appendRaw("");
    appendRaw("0123456789abcdef0");
    rows.append(values, PackedSize(values));

    const TextDecoder decoder;
    PackedRows::Reader reader(rows, &decoder);
    std::vector<SqlValue> got;
    const std::vector<const char*> expected = {"a", nullptr, "", "0123456789abcdef0", nullptr};
    for (const char* raw : expected) {
        ASSERT_TRUE(reader.next(got));
        if (raw != nullptr) {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].text, raw);
        } else {
            ExpectSameRow(got, values);
        }
    }
    EXPECT_FALSE(reader.next(got));
    EXPECT_EQ(rows.byteCount() % PackedRows::RowAlignment, 0u);
}

}  // namespace
}  // namespace ds
