// Text literals: no raw control character, the join forms, the cast of long joins, N'...' for text
// outside ASCII, and values without control characters in their plain form; read back by the
// server's model whatever they hold.
#include <gtest/gtest.h>

#include <random>

#include "ScriptClients.h"
#include "ServerModel.h"
#include "TextLiteral.h"

namespace ds {
namespace {

std::string Literal(std::string_view text, bool national = false, bool severalRows = false) {
    std::string out;
    AppendTextLiteral(out, text, national, severalRows);
    return out;
}

TEST(TextLiteral, ControlCharactersAreJoinedAndOtherTextKeepsItsPlainForm) {
    const struct {
        const char* name;
        std::string text;
        bool national;
        std::string literal;
    } cases[] = {
        {"GO after LF", "x\nGO", false, "'x'+CHAR(10)+'GO'"},
        {"go 5 after CR LF", "x\r\ngo 5", true, "N'x'+NCHAR(13)+NCHAR(10)+N'go 5'"},
        {"backslash before LF", "C:\\dir\\\nnext", false, "'C:\\dir\\'+CHAR(10)+'next'"},
        {"backslash before CR LF", "a\\\r\nb", true, "N'a\\'+NCHAR(13)+NCHAR(10)+N'b'"},
        {"lone CR", "a\rb", false, "'a'+CHAR(13)+'b'"},
        {"only a CR", "\r", false, "CHAR(13)"},
        {"three CRs", "a\r\r\rb", false, "'a'+REPLICATE(CHAR(13),3)+'b'"},
        {"three CR LFs", "\r\n\r\n\r\nend", true, "REPLICATE(NCHAR(13)+NCHAR(10),3)+N'end'"},
        {"two CR LFs", "\r\n\r\n", false, "CHAR(13)+CHAR(10)+CHAR(13)+CHAR(10)"},
        {"NUL", std::string("a\0b", 3), false, "'a'+CHAR(0)+'b'"},
        {"other controls", "\x01\x1F\x1F", true, "NCHAR(1)+NCHAR(31)+NCHAR(31)"},
        {"quotes around a break", "it's\n'", false, "'it''s'+CHAR(10)+''''"},
        {"outside ASCII", "中\n", false, "N'中'+NCHAR(10)"},
        {"outside ASCII without break", "é", false, "N'é'"},
        {"tab", "a\tb", false, "'a\tb'"},
        {"DEL", "a\x7F", false, "'a\x7F'"},
        {"empty", "", false, "''"},
        {"empty national", "", true, "N''"},
        {"commands without a break", ":r x !! ls $(var) GO", false, "':r x !! ls $(var) GO'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Literal(c.text, c.national), c.literal) << c.name;
    }
}

TEST(TextLiteral, JoinsLongerThanTheServersCutStartWithAMaxCast) {
    const std::string a4000(4000, 'a');
    const std::string a8000(8000, 'a');
    EXPECT_EQ(Literal(a8000.substr(1) + "\n"), "'" + a8000.substr(1) + "'+CHAR(10)");
    EXPECT_EQ(Literal(a8000 + "\n"), "CAST('" + a8000 + "' AS varchar(max))+CHAR(10)");
    EXPECT_EQ(Literal(a4000.substr(1) + "\n", true), "N'" + a4000.substr(1) + "'+NCHAR(10)");
    EXPECT_EQ(Literal(a4000 + "\n", true), "CAST(N'" + a4000 + "' AS nvarchar(max))+NCHAR(10)");
    // UTF-16 units, as nvarchar counts them: 2000 characters of two units each, and one more.
    std::string emoji;
    for (int i = 0; i < 2000; ++i) {
        emoji += "😀";
    }
    EXPECT_TRUE(Literal(emoji + "\n").starts_with("CAST(N'😀"));
    EXPECT_EQ(Literal("\n" + emoji, true), "CAST(NCHAR(10) AS nvarchar(max))+N'" + emoji + "'");
    // REPLICATE is cut too: long runs are written in pieces of at most 8,000 bytes.
    EXPECT_EQ(Literal(std::string(5000, '\0'), true),
              "CAST(REPLICATE(NCHAR(0),4000) AS nvarchar(max))+REPLICATE(NCHAR(0),1000)");
    EXPECT_EQ(Literal(std::string(8000, '\0')), "REPLICATE(CHAR(0),8000)");
}

// A VALUES list of several rows gives the column nvarchar when one row is N'...', and a varchar
// of more than 4,000 bytes that is not max is cut to nvarchar(4000) on the way.
TEST(TextLiteral, InSeveralRowsVarcharLongerThan4000BytesIsMax) {
    const std::string a4000(4000, 'a');
    EXPECT_EQ(Literal(a4000, false, true), "'" + a4000 + "'");
    EXPECT_EQ(Literal(a4000 + "b", false, true), "CAST('" + a4000 + "b' AS varchar(max))");
    EXPECT_EQ(Literal(a4000 + "\n", false, true), "CAST('" + a4000 + "' AS varchar(max))+CHAR(10)");
    EXPECT_EQ(Literal(a4000 + "b", true, true), "N'" + a4000 + "b'");
}

// The block-wise look at every text value: a quote, a control character or a byte outside ASCII
// found wherever it stands, in the full blocks and in the overlapping last one, for every length
// around the block sizes, and all of them when all are there. A tab is no control here.
TEST(TextLiteral, TextMarksFindEveryByteThatNeedsCare) {
    for (std::size_t length = 1; length <= 40; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            std::string text(length, 'a');
            const auto where = [&] { return std::to_string(length) + " at " + std::to_string(at); };
            text[at] = '\'';
            EXPECT_EQ(LiteralTextMarks(text), kHoldsQuote) << where();
            for (const char control : {'\n', '\r', '\0', '\x0B', '\x1F'}) {
                text[at] = control;
                EXPECT_EQ(LiteralTextMarks(text), kHoldsControl) << where() << " " << int(control);
                text[length - 1 - at] = '\xE4';
                EXPECT_EQ(LiteralTextMarks(text),
                          at == length - 1 - at ? kHoldsNonAscii : kHoldsControl | kHoldsNonAscii)
                    << where();
                text[length - 1 - at] = 'a';
            }
            for (const char harmless : {'\t', ' ', '&', '(', '\x7F', '\x20'}) {
                text[at] = harmless;
                EXPECT_EQ(LiteralTextMarks(text), 0u) << where() << " " << int(harmless);
            }
        }
    }
    EXPECT_EQ(LiteralTextMarks(""), 0u);
}

// Values made of the characters that matter, long ones among them, in every arrangement: the
// server's model reads each literal back to its value, in a statement of one row and of two, as
// a line-by-line client and go-sqlcmd send it.
TEST(TextLiteral, EveryValueReadsBack) {
    static const std::string_view pieces[] = {
        "\\",   "\n",   "\r",          "\r\n", " ",    "\t", "'", ":",
        "!!",   "GO",   "go 3",        "x",    "EXIT", "é",  "😀", std::string_view("\0", 1),
        "\x01", "$(v)", "\r\n\r\n\r\n"};
    std::mt19937 random(20240501);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(1, 12);
    std::uniform_int_distribution<int> padding(0, 3);
    const std::string pad(4100, 'p');
    for (int n = 0; n < 1500; ++n) {
        std::string value;
        for (int k = length(random); k > 0; --k) {
            value += pieces[pick(random)];
            if (n % 50 == 0 && padding(random) == 0) {
                value += pad;  // past the cuts of nvarchar and of several rows
            }
        }
        const bool national = n % 2 == 0;
        loading::ModelTable table{
            "dbo",
            "T",
            {FixtureColumn{"v", ParseColumnType(national ? "nvarchar(max)" : "varchar(max)"), false,
                           false}},
            {},
            false,
            false};
        const std::string one = "INSERT [T] ([v]) VALUES (" + Literal(value, national) + ")";
        const std::string two = "INSERT [T] ([v]) VALUES (" + Literal(value, national, true) +
                                "),(" + Literal(value, national, true) + ")";
        for (const std::string& statement : {one, two}) {
            for (const auto& batches :
                 {loading::LineByLineClient(statement + "\r\n").batches,
                  loading::GoSqlcmd(loading::WithLineEnds(statement, "\n"), "\r\n").batches}) {
                ASSERT_EQ(batches.size(), 1u) << statement;
                loading::ServerModel model({table});
                ASSERT_EQ(model.run(batches[0]), std::nullopt) << statement;
                ASSERT_EQ(model.problems(), std::vector<std::string>{}) << statement;
                for (const auto& row : model.tables()[0].rows) {
                    ASSERT_EQ(row[0], value) << statement;
                }
            }
        }
    }
}

}  // namespace
}  // namespace ds
