#include "ConnectionString.h"

#include <gtest/gtest.h>

#include "DatabaseError.h"

namespace ds {
namespace {

TEST(ConnectionString, ReadsTheToolsForms) {
    const auto login = ConnectionString::parse(
        "Provider=SQLOLEDB.1;Password=pw;Persist Security Info=True;User ID=sa;Initial "
        "Catalog=Shop;Data Source=srv\\inst");
    EXPECT_EQ(login.value("provider"), "SQLOLEDB.1");
    EXPECT_EQ(login.value("Password"), "pw");
    EXPECT_EQ(login.value("user id"), "sa");
    EXPECT_EQ(login.value("Initial Catalog"), "Shop");
    EXPECT_EQ(login.value("Data Source"), "srv\\inst");

    const auto integrated = ConnectionString::parse(
        "Provider=SQLOLEDB.1; Integrated Security=SSPI;Persist Security Info=False; Initial "
        "Catalog= Shop;Data Source=srv");
    EXPECT_EQ(integrated.value("Integrated Security"), "SSPI");
    EXPECT_EQ(integrated.value("Initial Catalog"), "Shop");
    EXPECT_EQ(integrated.entries().size(), 5u);
}

TEST(ConnectionString, ValueRules) {
    struct Case {
        const char* text;
        const char* key;
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {"Password=a=b", "Password", "a=b"},
        {"Password=\"a;b\"", "Password", "a;b"},
        {"Password='it''s'", "Password", "it's"},
        {"Password=\"say \"\"hi\"\"\"", "Password", "say \"hi\""},
        {"Password=\" padded \"", "Password", " padded "},
        {"Password=  trimmed  ;", "Password", "trimmed"},
        {"Password=", "Password", ""},
        {"  pass==word = x", "pass=word", "x"},
        {"A=1;A=2", "A", "2"},
        {";;A=1;;", "A", "1"},
        {"", "A", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConnectionString::parse(c.text).value(c.key), c.value) << c.text;
    }
}

TEST(ConnectionString, RefusesMalformedText) {
    for (const char* text : {"Provider", "A=1;B", "Password=\"open", "Password=\"a\"b"}) {
        EXPECT_THROW(ConnectionString::parse(text), DatabaseError) << text;
    }
}

TEST(ConnectionString, QuotedValuesReadBackWhole) {
    for (const std::string value :
         {"plain", "a;b", "it's", "say \"hi\"", "both ' and \"", " lead", "trail ", "", "x=y"}) {
        const std::string text = "Password=" + ConnectionString::quoteValue(value) + ";User ID=u";
        const auto parsed = ConnectionString::parse(text);
        EXPECT_EQ(parsed.value("Password"), value) << text;
        EXPECT_EQ(parsed.value("User ID"), "u") << text;
    }
    EXPECT_EQ(ConnectionString::quoteValue("plain"), "plain");
}

}  // namespace
}  // namespace ds
