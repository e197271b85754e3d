// The table list's filter: which names a typed pattern shows.
#include <gtest/gtest.h>

#include "TableFilter.h"

namespace ds {
namespace {

const std::vector<std::string> Names = {"Orders",      "OrderLines", "Customers", "order_archive",
                                        "Straße",      "STRASSE",    "订单明细",  "a*b",
                                        "Order Lines", "Ordes"};

std::vector<std::string> Shown(const std::string& pattern) {
    TableFilter filter;
    filter.setNames(Names);
    const std::vector<bool> shown = filter.shown(pattern);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < Names.size(); ++i) {
        if (shown[i]) {
            out.push_back(Names[i]);
        }
    }
    return out;
}

TEST(TableFilter, ShowsTheNamesThePatternMatches) {
    using Texts = std::vector<std::string>;
    const struct {
        const char* pattern;
        Texts shown;
    } cases[] = {
        {"", Names},
        {"order", {"Orders", "OrderLines", "order_archive", "Order Lines"}},
        {"ORDER", {"Orders", "OrderLines", "order_archive", "Order Lines"}},
        {"lines", {"OrderLines", "Order Lines"}},
        // With a wildcard the whole name must match.
        {"order*", {"Orders", "OrderLines", "order_archive", "Order Lines"}},
        {"*lines", {"OrderLines", "Order Lines"}},
        {"order?", {"Orders"}},
        {"ord?s", {"Ordes"}},
        {"o*r*s", {"Orders", "OrderLines", "Order Lines", "Ordes"}},
        {"*", Names},
        {"?", {}},
        {"*明细", {"订单明细"}},
        {"订单", {"订单明细"}},
        // Case folding is Unicode's: ß and ss stay apart, as in the server's comparison of
        // names; letters of other scripts fold too.
        {"straße", {"Straße"}},
        {"strasse", {"STRASSE"}},
        // "*" in a name is an ordinary character of it, which the wildcard matches too.
        {"a*b", {"a*b"}},
        {"*ch*", {"order_archive"}},
        {"nothing", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(Shown(c.pattern), c.shown);
    }
}

TEST(TableFilter, WildcardsNeverTakeLong) {
    // A pattern of many stars against a long name that does not match: backtracking stays
    // linear in practice.
    const std::u32string name(128, U'a');
    const std::u32string pattern = U"*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b";
    EXPECT_FALSE(MatchesWildcards(name, pattern));
    EXPECT_TRUE(MatchesWildcards(name + U"b", pattern));
}

}  // namespace
}  // namespace ds
