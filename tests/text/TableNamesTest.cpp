// How tables are named in text: every form a table argument, a --where table and a list line
// take, the list entries of a schema-qualified table, and the patterns.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "TableNames.h"

namespace ds {
namespace {

TEST(ReadTableName, EveryFormOfANameWithOrWithoutItsSchema) {
    const struct {
        const char* text;
        // Unset means that the text names no schema, which is not the same as an empty one:
        // "[].[Item]" is refused in the next test.
        std::optional<std::string> schema;
        // The name with its brackets removed and each doubled ] made single. In "[[G3]]]" the
        // first [ opens, "[G3" is text, "]]" gives one ] and the last ] closes, which leaves
        // "[G3]". Blanks outside brackets are dropped, but a bare name keeps its trailing ones, as
        // "Order Lines " shows.
        std::string name;
        // The text as one undivided name, for a bare schema, where the dot may belong to the name
        // itself: "Sales.Item" can be Item in Sales or a table called "Sales.Item". A bracketed
        // schema leaves no such doubt, so it is unset there, as it is without a schema.
        std::optional<std::string> whole;
        bool schemaBracketed;
        bool nameBracketed;
    } cases[] = {
        {"Orders", {}, "Orders", {}, false, false},
        {"Order Lines ", {}, "Order Lines ", {}, false, false},
        {"[Order Lines]", {}, "Order Lines", {}, false, true},
        {"  [a]]b]  ", {}, "a]b", {}, false, true},
        {"[[G3]]]", {}, "[G3]", {}, false, true},
        {"Sales.Item", "Sales", "Item", "Sales.Item", false, false},
        {"Sales. Order Lines", "Sales", "Order Lines", "Sales. Order Lines", false, false},
        {"Sales.[Order Lines]", "Sales", "Order Lines", "Sales.[Order Lines]", false, true},
        {"[Sales].[Item]", "Sales", "Item", {}, true, true},
        {"[Sales] . [Item] ", "Sales", "Item", {}, true, true},
        {"[Sales].Item", "Sales", "Item", {}, true, false},
        {"[x]] .y].[a.b]] c]", "x] .y", "a.b] c", {}, true, true},
        // A bare name with more than one dot, or nothing on one side, is one bare name.
        {"a.b.c", {}, "a.b.c", {}, false, false},
        {".Item", {}, ".Item", {}, false, false},
        {"Item.", {}, "Item.", {}, false, false},
        {"Sales.*", "Sales", "*", "Sales.*", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const TableNameRead read = ReadTableName(c.text);
        // Stops the test at the first form that is refused, since the fields of a failed read say
        // nothing.
        ASSERT_EQ(read.problem, "");
        EXPECT_EQ(read.table.schema, c.schema);
        EXPECT_EQ(read.table.name, c.name);
        EXPECT_EQ(read.table.whole, c.whole);
        EXPECT_EQ(read.table.schemaBracketed, c.schemaBracketed);
        EXPECT_EQ(read.table.nameBracketed, c.nameBracketed);
    }
}

// With a stop character the name ends at the first one outside brackets, and `end` is that
// character's index, from which a caller can read on.
TEST(ReadTableName, ANameBeforeAStopAndTheTextsThatNameNoTable) {
    const TableNameRead filter = ReadTableName("Sales.Item =Id = 1", '=');
    EXPECT_EQ(filter.table.schema, "Sales");
    // The blank before the stop stays in a bare name, as trailing blanks do without a stop.
    EXPECT_EQ(filter.table.name, "Item ");
    // "Sales.Item " takes the indexes 0 to 10, so the first = is at 11; the later one is not
    // reached.
    EXPECT_EQ(filter.end, 11u);
    const TableNameRead bracketed = ReadTableName("[Sales].[a=b] = Id = 1", '=');
    EXPECT_EQ(bracketed.table.name, "a=b");
    // The = at index 10 is inside brackets and belongs to the name, so reading goes on to the one
    // at 14.
    EXPECT_EQ(bracketed.end, 14u);

    const struct {
        const char* text;
        const char* problem;
    } refused[] = {
        {"[Orders", "has no closing ]"},
        {"[Sales].[Orders", "has no closing ]"},
        {"[Orders]x", "holds text after its closing ]"},
        {"[Sales].[Item].[x]", "holds text after its closing ]"},
        {"[]", "is empty"},
        {"[Sales].", "is empty"},
        {"[].[Item]", "is empty"},
    };
    for (const auto& r : refused) {
        const TableNameRead read = ReadTableName(r.text);
        // Looks for the telling part alone, so the problem text may hold more around it.
        EXPECT_NE(read.problem.find(r.problem), std::string::npos)
            << r.text << ": " << read.problem;
    }
}

TEST(QualifiedEntry, IsReadBackOnlyInTheFormItIsWritten) {
    // The second and third pairs hold brackets and a dot, which would split the entry in the wrong
    // place if a ] were not doubled on writing and made single again on reading.
    for (const auto& [schema, name] : {std::pair<std::string, std::string>{"Sales", "Item"},
                                       {"x] .y", "a.b] c"},
                                       {"dbo", "[G3]"}}) {
        const std::string entry = QualifiedEntry(schema, name);
        const auto read = ReadQualifiedEntry(entry);
        ASSERT_TRUE(read) << entry;
        EXPECT_EQ(read->first, schema);
        EXPECT_EQ(read->second, name);
    }
    EXPECT_EQ(QualifiedEntry("Sales", "Order Lines"), "[Sales].[Order Lines]");
    // ReadTableName takes "[Sales].Item" and the spaced forms, but a list entry must match the
    // written form exactly: both parts in brackets, no blanks outside them. Other texts remain
    // plain names.
    for (const char* other :
         {"Sales.Item", "[Sales].Item", "[Sales] .[Item]", " [Sales].[Item]", "[Item]", "Item"}) {
        EXPECT_FALSE(ReadQualifiedEntry(other)) << other;
    }
}

// The pattern has to cover the whole name, with letter case and trailing blanks ignored on both
// sides. A star may take nothing: in O*r*s against Orders the first takes nothing and the second
// "der". A question mark takes exactly one character, which is all three bytes of 订 in UTF-8 but a
// single byte in a name that is not UTF-8.
TEST(MatchesNamePattern, StarsAndQuestionMarksAsTheServerComparesNames) {
    const struct {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"Order*", "Orders", true},
        {"Order*", "Order", true},
        {"order*", "ORDER LINES", true},
        {"*Lines", "Order Lines", true},
        {"*", "", true},
        {"Ord?rs", "Orders", true},
        {"Ord?rs", "Ordrs", false},
        {"O*r*s", "Orders", true},
        {"O*x*s", "Orders", false},
        {"Orders", "Orders  ", true},
        {"Orders ", "ORDERS", true},
        {"Orders", "Orders2", false},
        {"订单*", "订单明细", true},
        {"?单", "订单", true},
        {"STRASSE", "strasse", true},
        {"Ä*", "äpfel", true},
        {"*", "\xb6\xa9\xb5\xa5", true},
        {"\xb6\xa9*", "\xb6\xa9\xb5\xa5", true},
        {"\xb6?\xb5\xa5", "\xb6\xa9\xb5\xa5", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MatchesNamePattern(c.pattern, c.name), c.matches) << c.pattern << " ~ " << c.name;
    }
}

}  // namespace
}  // namespace ds
