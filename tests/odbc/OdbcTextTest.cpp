// UTF-8 <-> UTF-16 conversion of text crossing the ODBC interface.
#include <gtest/gtest.h>

#include "DatabaseError.h"
#include "OdbcText.h"

namespace ds {
namespace {

TEST(OdbcText, RoundTripsEveryPlane) {
    const std::pair<std::string, std::u16string> cases[] = {
        {"", u""},
        {"plain ASCII", u"plain ASCII"},
        {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
        {"数据脚本生成工具", u"数据脚本生成工具"},
        {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},  // U+1F600, a surrogate pair
        {"a\xF4\x8F\xBF\xBF"
         "b",
         u"a\xDBFF\xDFFF"
         "b"},  // U+10FFFF, the last character
        {"\xEF\xBF\xBF", u"\xFFFF"},
        {std::string("nul\0inside", 10), std::u16string(u"nul\0inside", 10)},
    };
    for (const auto& [utf8, utf16] : cases) {
        SCOPED_TRACE(utf8);
        EXPECT_EQ(ToUtf16(utf8), utf16);
        EXPECT_EQ(ToUtf8(utf16, Utf16Errors::Refuse), utf8);
    }
}

TEST(OdbcText, RefusesInvalidUtf8) {
    const char* const invalid[] = {
        "\x80",              // a stray continuation byte
        "a\xC3",             // a sequence cut short
        "\xC3(",             // a missing continuation byte
        "\xC0\xAF",          // an overlong "/"
        "\xE0\x80\xAF",      // an overlong "/" in three bytes
        "\xED\xA0\x80",      // a surrogate written as a character
        "\xF4\x90\x80\x80",  // past U+10FFFF
        "\xFF",              // never a lead byte
    };
    for (const char* text : invalid) {
        EXPECT_THROW(ToUtf16(text), DatabaseError) << text;
    }
}

TEST(OdbcText, UnpairedSurrogatesAreRefusedOrReplaced) {
    const std::u16string unpaired[] = {u"a\xD800", u"\xDC00z", u"\xD800\xD800\xDC00"};
    for (const std::u16string& text : unpaired) {
        EXPECT_THROW(ToUtf8(text, Utf16Errors::Refuse), DatabaseError);
    }
    EXPECT_EQ(ToUtf8(u"a\xD800", Utf16Errors::Replace), "a\xEF\xBF\xBD");
    EXPECT_EQ(ToUtf8(u"\xD800\xD800\xDC00", Utf16Errors::Replace), "\xEF\xBF\xBD\xF0\x90\x80\x80");
}

}  // namespace
}  // namespace ds
