#include "ParameterParser.h"

#include <gtest/gtest.h>

namespace ds {
namespace {

TEST(ParseParameters, MarkersOutsideQuotedText) {
    struct Case {
        const char* text;
        const char* command;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"where id=object_id(:TableName)", "where id=object_id(?)", {"TableName"}},
        {"name=:TableName and a.name<>:TableName",
         "name=? and a.name<>?",
         {"TableName", "TableName"}},
        {"select '::x :y' from t", "select '::x :y' from t", {}},
        {"select \"a:b\" , [c:d]], :e] from t", "select \"a:b\" , [c:d]], :e] from t", {}},
        {"select 'it''s :p' , :q", "select 'it''s :p' , ?", {"q"}},
        {"a::b", "a:b", {}},
        {"a :: b :c", "a : b ?", {"c"}},
        {"time 10: 5", "time 10: 5", {}},
        {"x=:p1,:p_2", "x=?,?", {"p1", "p_2"}},
        {"unclosed 'abc :p", "unclosed 'abc :p", {}},
    };
    for (const Case& c : cases) {
        const ParsedCommand parsed = ParseParameters(c.text);
        EXPECT_EQ(parsed.text, c.command) << c.text;
        EXPECT_EQ(parsed.names, c.names) << c.text;
    }
}

}  // namespace
}  // namespace ds
