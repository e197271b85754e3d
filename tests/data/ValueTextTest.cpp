#include "ValueText.h"

#include <gtest/gtest.h>

namespace ds {
namespace {

TEST(AppendNormalizedDecimal, ExactTextWithoutTrailingZeros) {
    const std::pair<const char*, const char*> cases[] = {
        {"12.5000", "12.5"},
        {"100.0000", "100"},
        {"-0.0001", "-0.0001"},
        {"1.123456", "1.123456"},
        {"12345678901234567890.25", "12345678901234567890.25"},
        {".5000", "0.5"},
        {"-.5", "-0.5"},
        {"0.0000", "0"},
        {"-0.0000", "0"},
        {"007", "7"},
        {"+3.10", "3.1"},
        {"123", "123"},
    };
    for (const auto& [text, expected] : cases) {
        std::string out;
        ASSERT_TRUE(AppendNormalizedDecimal(out, text)) << text;
        EXPECT_EQ(out, expected) << text;
    }
    for (const char* bad : {"", "-", ".", "1.2.3", "1e5", "abc", "1 "}) {
        std::string out;
        EXPECT_FALSE(AppendNormalizedDecimal(out, bad)) << bad;
    }
}

TEST(ValueText, DatesTimesAndGuids) {
    std::string out;
    AppendDate(out, {2024, 3, 4});
    EXPECT_EQ(out, "2024-03-04");
    out.clear();
    AppendTime(out, {8, 5, 0, 123456700});
    EXPECT_EQ(out, "08:05:00.1234567");
    out.clear();
    AppendTime(out, {23, 59, 59, 0});
    EXPECT_EQ(out, "23:59:59");
    out.clear();
    AppendTime(out, {12, 30, 15, 250000000});
    EXPECT_EQ(out, "12:30:15.25");
    out.clear();
    AppendGuid(out, {0x6F9619FF, 0x8B86, 0xD011, {0xB4, 0x2D, 0x00, 0xC0, 0x4F, 0xC9, 0x64, 0xFF}});
    EXPECT_EQ(out, "{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
}

TEST(ValueText, GuidsReadBackAsWritten) {
    for (const char* text :
         {"{6F9619FF-8B86-D011-B42D-00C04FC964FF}", "6f9619ff-8b86-d011-b42d-00c04fc964ff"}) {
        const std::optional<SqlGuid> guid = ParseGuid(text);
        ASSERT_TRUE(guid) << text;
        std::string out;
        AppendGuid(out, *guid);
        EXPECT_EQ(out, "{6F9619FF-8B86-D011-B42D-00C04FC964FF}") << text;
    }
    for (const char* bad :
         {"", "{}", "6F9619FF-8B86-D011-B42D-00C04FC964F", "6F9619FF-8B86-D011-B42D-00C04FC964FFF",
          "6F9619FF8B86-D011-B42D-00C04FC964FF0", "6F9619FF-8B86-D011-B42D-00C04FC964FG",
          "-F9619FF-8B86-D011-B42D-00C04FC964FF", "{6F9619FF-8B86-D011-B42D-00C04FC964FF",
          "6F9619FF-8B86-D011-B42D-00C04FC964FF}"}) {
        EXPECT_FALSE(ParseGuid(bad)) << bad;
    }
    EXPECT_EQ(HexDigit('0'), 0);
    EXPECT_EQ(HexDigit('f'), 15);
    EXPECT_EQ(HexDigit('F'), 15);
    EXPECT_EQ(HexDigit('g'), -1);
}

}  // namespace
}  // namespace ds
