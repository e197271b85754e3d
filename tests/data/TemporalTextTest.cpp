// Dates and times as drivers write them, read back, and the ISO 8601 form of a datetimeoffset.
#include <gtest/gtest.h>

#include "TemporalText.h"

namespace ds {
namespace {

TEST(TemporalText, ReadsTheDriversFormsOfEveryYear) {
    const struct {
        const char* text;
        int year, month, day, hour, minute, second;
        std::uint32_t nanosecond;
    } cases[] = {
        {"1-01-01 00:00:00", 1, 1, 1, 0, 0, 0, 0},  // FreeTDS
        {"0001-01-01T00:00:00", 1, 1, 1, 0, 0, 0, 0},
        {"999-12-31 23:59:59.9999999", 999, 12, 31, 23, 59, 59, 999999900},
        {"1000-02-28 12:30:15.5", 1000, 2, 28, 12, 30, 15, 500000000},
        {"9999-12-31 23:59:59.997", 9999, 12, 31, 23, 59, 59, 997000000},
        {"2024-2-9 01:02:03.000000001", 2024, 2, 9, 1, 2, 3, 1},
    };
    for (const auto& c : cases) {
        SqlTimestamp t;
        ASSERT_TRUE(ParseTimestampText(c.text, t)) << c.text;
        EXPECT_EQ(t.date.year, c.year) << c.text;
        EXPECT_EQ(t.date.month, c.month) << c.text;
        EXPECT_EQ(t.date.day, c.day) << c.text;
        EXPECT_EQ(t.time.hour, c.hour) << c.text;
        EXPECT_EQ(t.time.minute, c.minute) << c.text;
        EXPECT_EQ(t.time.second, c.second) << c.text;
        EXPECT_EQ(t.time.nanosecond, c.nanosecond) << c.text;
    }
    for (const char* text : {"", "2024-13-01 00:00:00", "1000-02-29 00:00:00", "2024-01-01",
                             "10000-01-01 00:00:00", "0-01-01 00:00:00", "2024-01-01 24:00:00",
                             "2024-01-01 1:00:00", "2024-01-01x00:00:00", "2024-01-01 00:00:00 "}) {
        SqlTimestamp t;
        EXPECT_FALSE(ParseTimestampText(text, t)) << text;
    }
    SqlDate d;
    EXPECT_TRUE(ParseDateText("2000-02-29", d));
    EXPECT_FALSE(ParseDateText("1900-02-29", d));
    EXPECT_FALSE(ParseDateText("2024-04-31", d));
}

TEST(TemporalText, DatetimeoffsetsOfEveryDriverGetTheIsoForm) {
    const struct {
        const char* text;
        const char* iso;
    } cases[] = {
        {"1-01-01 00:00:00.0000000 +00:00", "0001-01-01T00:00:00+00:00"},  // FreeTDS
        {"0001-01-01 00:00:00 +00:00", "0001-01-01T00:00:00+00:00"},
        {"2024-01-02 03:04:05.1234567 +08:00", "2024-01-02T03:04:05.1234567+08:00"},
        {"2024-01-02 03:04:05.1200000 -14:00", "2024-01-02T03:04:05.12-14:00"},
        {"9999-12-31 23:59:59.9999999 +14:00", "9999-12-31T23:59:59.9999999+14:00"},
        {"2024-01-02T03:04:05-05:45", "2024-01-02T03:04:05-05:45"},
        {"2024-01-02 03:04:05 -00:00", "2024-01-02T03:04:05+00:00"},
        {"2024-01-02T03:04:05Z", "2024-01-02T03:04:05+00:00"},
    };
    for (const auto& c : cases) {
        SqlTimestampOffset value;
        ASSERT_TRUE(ParseTimestampOffsetText(c.text, value)) << c.text;
        std::string out;
        AppendTimestampOffset(out, value);
        EXPECT_EQ(out, c.iso) << c.text;
    }
    for (const char* text : {"2024-01-02 03:04:05", "2024-01-02 03:04:05 +14:01",
                             "2024-01-02 03:04:05 +08", "2024-01-02 03:04:05 08:00",
                             "2024-01-02 03:04:05 +08:60", "2024-01-02 03:04:05 +08:00 "}) {
        SqlTimestampOffset value;
        EXPECT_FALSE(ParseTimestampOffsetText(text, value)) << text;
    }
}

}  // namespace
}  // namespace ds
