// Text values with line breaks in the insert script: SQL Server's backslash line continuation and
// the line commands of sqlcmd and SSMS must leave the value as it was exported.
#include <gtest/gtest.h>

#include <random>
#include <regex>

#include "LoadSafeText.h"
#include "ValueLiteral.h"

namespace ds {
namespace {

// What the writer inserts; the server removes it.
const std::string C = "\\\r\n";

SqlValue TextValue(std::string_view text) {
    SqlValue v;
    v.setText(ValueType::Text, text);
    return v;
}

std::string Literal(FieldKind kind, std::string_view text) {
    std::string out;
    AppendValueLiteral(out, kind, TextValue(text), "f");
    return out;
}

// The value SQL Server reads from a string constant: the optional N and the quotes taken off, a
// backslash directly followed by LF or CR LF removed with that line break (in one pass over the
// text), and doubled quotes read as one.
std::string ServerReading(std::string_view literal) {
    if (!literal.empty() && literal.front() == 'N') {
        literal.remove_prefix(1);
    }
    EXPECT_TRUE(literal.size() >= 2 && literal.front() == '\'' && literal.back() == '\'')
        << literal;
    literal = literal.substr(1, literal.size() - 2);
    std::string value;
    for (std::size_t i = 0; i < literal.size(); ++i) {
        const char c = literal[i];
        if (c == '\\' && literal.substr(i + 1, 1) == "\n") {
            i += 1;
        } else if (c == '\\' && literal.substr(i + 1, 2) == "\r\n") {
            i += 2;
        } else if (c == '\'') {
            EXPECT_EQ(literal.substr(i + 1, 1), "'") << "lone quote in " << literal;
            value.push_back('\'');
            i += 1;
        } else {
            value.push_back(c);
        }
    }
    return value;
}

// The script lines that sqlcmd or SSMS take for theirs, written from their documentation apart
// from the writer: after blanks, ":" and a command's name (a letter, or "!!"), "!!", GO alone or
// with a count or more after a blank, QUIT, RESET and ED alike, EXIT in any form (sqlcmd reads
// "EXIT(query)" and rejects other text after it); letter case ignored. A line ends at LF (CR LF
// included) or, for an editor, at a lone CR.
std::vector<std::string> CommandLines(std::string_view script) {
    static const std::regex command(
        R"(^[ \t\v\f]*(:([a-z]|!!)|!!|exit|(go|quit|reset|ed)([ \t].*)?$))", std::regex::icase);
    std::vector<std::string> found;
    std::size_t start = 0;
    while (start <= script.size()) {
        std::size_t end = script.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            end = script.size();
        }
        const std::string line(script.substr(start, end - start));
        if (std::regex_search(line, command)) {
            found.push_back(line);
        }
        if (end + 1 < script.size() && script[end] == '\r' && script[end + 1] == '\n') {
            ++end;
        }
        start = end + 1;
    }
    return found;
}

// The literal as it stands in a statement: the value's first line follows the statement's text.
std::string Statement(const std::string& literal) {
    return "INSERT INTO [T] ([c]) VALUES (" + literal + ")\r\nGO\r\n";
}

struct Case {
    const char* name;
    FieldKind kind;
    std::string value;
    std::string literal;
};

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"backslash before LF", FieldKind::ftString, "a\\\nb", "'a\\" + C + "\nb'"},
        {"backslash before CR LF", FieldKind::ftString, "a\\\r\nb", "'a\\" + C + "\r\nb'"},
        {"backslash before a lone CR stays", FieldKind::ftString, "a\\\rb", "'a\\\rb'"},
        {"backslash at the value's end", FieldKind::ftString, "x\ny\\", "'x\ny\\'"},
        {"two backslashes before LF", FieldKind::ftString, "a\\\\\nb", "'a\\\\" + C + "\nb'"},
        {"continuations line after line", FieldKind::ftMemo, "C:\\\n\\\n\\\r\n",
         "'C:\\" + C + "\n\\" + C + "\n\\" + C + "\r\n'"},
        {"value line of a backslash alone", FieldKind::ftString, "x\n\\\ny", "'x\n\\" + C + "\ny'"},
        {"GO", FieldKind::ftString, "x\nGO", "'x\nG" + C + "O'"},
        {"go with a count", FieldKind::ftString, "x\r\ngo 5\r\ny", "'x\r\ng" + C + "o 5\r\ny'"},
        {"GO after blanks", FieldKind::ftString, "x\n  GO\n", "'x\n  G" + C + "O\n'"},
        {"GO after a blank at the value's end", FieldKind::ftString, "x\nGO ", "'x\nG" + C + "O '"},
        {"GO after a lone CR", FieldKind::ftString, "x\rGO", "'x\rG" + C + "O'"},
        {"GOTO is a statement", FieldKind::ftString, "x\nGOTO x", "'x\nGOTO x'"},
        {"GO on the first line follows the statement", FieldKind::ftString, "GO\nx", "'GO\nx'"},
        {"read a file", FieldKind::ftString, "x\n:r x", "'x\n:" + C + "r x'"},
        {"setvar after a tab", FieldKind::ftString, "x\n\t:setvar v 1",
         "'x\n\t:" + C + "setvar v 1'"},
        {"a colon before GO", FieldKind::ftString, "x\n:GO", "'x\n:" + C + "G" + C + "O'"},
        {"operating-system command", FieldKind::ftString, "x\r\n!!ls", "'x\r\n!" + C + "!ls'"},
        {"four exclamation marks", FieldKind::ftString, "x\n!!!!",
         "'x\n!" + C + "!" + C + "!" + C + "!'"},
        {"one exclamation mark", FieldKind::ftString, "x\n!ls", "'x\n!ls'"},
        {"exit", FieldKind::ftString, "x\nexit", "'x\ne" + C + "xit'"},
        {"exit with a query", FieldKind::ftString, "x\nEXIT(select 1)",
         "'x\nE" + C + "XIT(select 1)'"},
        {"quit, reset and ed", FieldKind::ftString, "x\nQuit\nreset\nED",
         "'x\nQ" + C + "uit\nr" + C + "eset\nE" + C + "D'"},
        {"words that only begin like commands", FieldKind::ftString, "x\nGoods\nquitting\nedit",
         "'x\nGoods\nquitting\nedit'"},
        {"national text", FieldKind::ftWideString, "x\nGO", "N'x\nG" + C + "O'"},
        {"national memo", FieldKind::ftWideMemo, "a\\\n!!rm", "N'a\\" + C + "\n!" + C + "!rm'"},
        {"fixed text", FieldKind::ftFixedChar, "x\nGO", "'x\nG" + C + "O'"},
        {"variant of unknown base type", FieldKind::ftVariant, "x\nGO", "'x\nG" + C + "O'"},
        {"both rules and a quote", FieldKind::ftString, "it's C:\\dir\\\r\nGO 2\n:out f",
         "'it''s C:\\dir\\" + C + "\r\nG" + C + "O 2\n:" + C + "out f'"},
        {"quotes around a line break", FieldKind::ftString, "'\n'", "'''\n'''"},
    };
    return cases;
}

TEST(LoadSafeText, ValuesWithLineBreaksGetTheirExactLiteral) {
    for (const Case& c : Cases()) {
        EXPECT_EQ(Literal(c.kind, c.value), c.literal) << c.name;
    }
    SqlValue variant = TextValue("x\\\nGO");
    variant.variant = {VariantBase::NVarChar, 10};
    std::string cast;
    AppendValueLiteral(cast, FieldKind::ftVariant, variant, "f");
    EXPECT_EQ(cast, "CAST(N'x\\" + C + "\nG" + C + "O' AS nvarchar(10))");
}

TEST(LoadSafeText, ServerReadsTheValueBackAndNoScriptLineIsACommand) {
    for (const Case& c : Cases()) {
        const std::string literal = Literal(c.kind, c.value);
        EXPECT_EQ(ServerReading(literal), c.value) << c.name;
        EXPECT_EQ(CommandLines(Statement(literal)), std::vector<std::string>{"GO"}) << c.name;
    }
}

// Values made of the characters that matter, in every arrangement up to a few lines: whatever
// they hold, the server reads them back and no line of theirs is a client command.
TEST(LoadSafeText, MixedValuesReadBackAndCarryNoCommand) {
    static const std::string_view pieces[] = {"\\", "\n", "\r", "\r\n", " ", "\t",   "'",  ":",
                                              "!",  "!!", "GO", "go 3", "x", "EXIT", "ed", "é"};
    std::mt19937 random(20240501);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(1, 12);
    for (int n = 0; n < 5000; ++n) {
        std::string value;
        for (int k = length(random); k > 0; --k) {
            value += pieces[pick(random)];
        }
        const std::string literal = Literal(FieldKind::ftWideMemo, value);
        ASSERT_EQ(ServerReading(literal), value) << literal;
        ASSERT_EQ(CommandLines(Statement(literal)), std::vector<std::string>{"GO"}) << literal;
    }
}

// The block-wise look at every text value: a quote or a byte below 0x0E found wherever it
// stands, in the full blocks and in the overlapping last one, for every length around the block
// sizes, and both when both are there.
TEST(LoadSafeText, TextMarksFindEveryByteThatNeedsCare) {
    for (std::size_t length = 1; length <= 40; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            std::string text(length, 'a');
            const auto where = [&] { return std::to_string(length) + " at " + std::to_string(at); };
            text[at] = '\'';
            EXPECT_EQ(LiteralTextMarks(text), kHoldsQuote) << where();
            for (const char low : {'\n', '\r', '\0', '\t', '\x0B'}) {
                text[at] = low;
                EXPECT_EQ(LiteralTextMarks(text), kHoldsLowByte) << where() << " " << int(low);
                text[length - 1 - at] = '\'';
                EXPECT_EQ(LiteralTextMarks(text),
                          at == length - 1 - at ? kHoldsQuote : kHoldsQuote | kHoldsLowByte)
                    << where();
                text[length - 1 - at] = 'a';
            }
            for (const char harmless : {'\x0E', ' ', '&', '(', '\x80', '\xA7', '\xFF'}) {
                text[at] = harmless;
                EXPECT_EQ(LiteralTextMarks(text), 0u) << where() << " " << int(harmless);
            }
        }
    }
    EXPECT_EQ(LiteralTextMarks(""), 0u);
}

TEST(LoadSafeText, ValuesWithoutLineBreaksKeepThePlainForm) {
    for (const char* value : {"", "GO", "a\\b\\", ":r x", "!!ls", "it's", "a\tb 'c'\x0B"}) {
        std::string plain = "'";
        for (const char* p = value; *p != '\0'; ++p) {
            plain += *p == '\'' ? "''" : std::string(1, *p);
        }
        EXPECT_EQ(Literal(FieldKind::ftString, value), plain + "'") << value;
        EXPECT_FALSE(HoldsLineBreak(value));
    }
}

}  // namespace
}  // namespace ds
