#include "TextHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ds {
namespace {

TEST(SplitString, SplitsAtEverySeparator) {
    struct Case {
        std::string text;
        char separator;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"", ';', {}},
        {"abc", ';', {"abc"}},
        {"a;b", ';', {"a", "b"}},
        {"a;;b", ';', {"a", "", "b"}},
        {";a", ';', {"", "a"}},
        {"a;", ';', {"a", ""}},
        {";", ';', {"", ""}},
        {"Data Source=srv", '=', {"Data Source", "srv"}},
        {"Password=a=b", '=', {"Password", "a", "b"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitString(c.text, c.separator), c.pieces) << "text: " << c.text;
    }
}

TEST(ToHexLiteral, TwoUpperCaseDigitsPerByte) {
    EXPECT_EQ(ToHexLiteral(""), "0x");
    EXPECT_EQ(ToHexLiteral(std::string("\x00\x01\xAB\xFF", 4)), "0x0001ABFF");
    EXPECT_EQ(ToHexLiteral("\n"), "0x0A");
}

TEST(QuoteName, DoublesClosingBracketsOnly) {
    const std::pair<std::string, std::string> cases[] = {
        {"Order Details", "[Order Details]"},
        {"a]b", "[a]]b]"},
        {"ab]]c", "[ab]]]]c]"},
        {"[x]", "[[x]]]"},
        {"", "[]"},
        {"dbo.T 'q'", "[dbo.T 'q']"},
        {"表", "[表]"},
    };
    for (const auto& [name, quoted] : cases) {
        EXPECT_EQ(QuoteName(name), quoted) << name;
    }
}

TEST(GroupSeparator, OnlyTheExactFortyFiveDashes) {
    EXPECT_EQ(GroupSeparator, std::string(45, '-'));
    EXPECT_TRUE(IsGroupSeparator(std::string(45, '-')));
    EXPECT_FALSE(IsGroupSeparator(std::string(44, '-')));
    EXPECT_FALSE(IsGroupSeparator(std::string(46, '-')));
    EXPECT_FALSE(IsGroupSeparator(std::string(45, '-') + " "));
}

TEST(SameText, IgnoresLetterCaseAndNothingElse) {
    EXPECT_TRUE(SameText("Orders", "ORDERS"));
    EXPECT_TRUE(SameText("", ""));
    EXPECT_FALSE(SameText("Straße", "STRASSE"));  // no folding beyond case
    EXPECT_TRUE(SameText("Ärger", "äRGER"));
    EXPECT_TRUE(SameText("Σίσυφος", "ΣΊΣΥΦΟΣ"));
    EXPECT_FALSE(SameText("Orders", "Orders "));
    EXPECT_FALSE(SameText("Orders", "Order"));
    EXPECT_TRUE(SameText("订单", "订单"));
}

// Names in a legacy code page (GBK bytes from a list file) are no UTF-8: read as such, any two
// would look alike (replacement characters), so they match only byte for byte.
TEST(SameText, BytesThatAreNoUtf8MatchOnlyThemselves) {
    const std::string order = "\xb6\xa9\xb5\xa5";     // 订单 in GBK
    const std::string customer = "\xbf\xcd\xbb\xa7";  // 客户 in GBK
    EXPECT_TRUE(SameText(order, order));
    EXPECT_FALSE(SameText(order, customer));
    EXPECT_FALSE(SameText(order, "\xef\xbf\xbd\xef\xbf\xbd"));  // two U+FFFD
    EXPECT_FALSE(SameText("A" + order, "a" + order));
}

TEST(IsValidUtf8, WellFormedSequencesOnly) {
    const struct {
        std::string text;
        bool valid;
    } cases[] = {
        {"", true},
        {"Orders", true},
        {"订单 Ä 😀", true},
        {"\xb6\xa9\xb5\xa5", false},  // GBK
        {"\xc0\xaf", false},          // overlong "/"
        {"\xe0\x80\xaf", false},      // overlong
        {"\xed\xa0\x80", false},      // a surrogate
        {"\xf4\x90\x80\x80", false},  // past U+10FFFF
        {"\xe8\xae", false},          // cut short
        {"\x80", false},              // a lone continuation byte
        {"\xf4\x8f\xbf\xbf", true},   // U+10FFFF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidUtf8(c.text), c.valid) << ::testing::PrintToString(c.text);
    }
}

TEST(FindText, FirstMatchIgnoringCase) {
    const std::vector<std::string> lines = {"a", std::string(GroupSeparator), "Orders", "orders"};
    EXPECT_EQ(FindText(lines, "ORDERS"), 2u);
    EXPECT_EQ(FindText(lines, std::string(GroupSeparator)), 1u);
    EXPECT_EQ(FindText(lines, "b"), std::nullopt);
}

}  // namespace
}  // namespace ds
