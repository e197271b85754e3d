// The models that the loading tests read scripts with catch what users met: a client that cuts a
// value at a line that reads as its command, go-sqlcmd joining the lines of a value with its own
// line end, the server's line continuation, a join cut at 8,000 bytes, text outside N'...' read
// through the database's code page, a real beyond its range, a date form that DATEFORMAT decides,
// a varchar cut in a VALUES list of several rows.
#include <gtest/gtest.h>

#include "ScriptClients.h"
#include "ServerModel.h"

namespace ds::loading {
namespace {

TEST(ClientModels, ClientsCutRawLineBreaksOfAValue) {
    const std::string file = "INSERT [T] ([v]) VALUES ('x\r\nGO\r\ny')\r\nGO\r\n";
    EXPECT_EQ(LineByLineClient(file).batches,
              (std::vector<std::string>{"INSERT [T] ([v]) VALUES ('x", "y')"}));
    // go-sqlcmd knows the quote, but joins the value's lines with its own line end.
    EXPECT_EQ(GoSqlcmd(file, "\n").batches,
              std::vector<std::string>{"INSERT [T] ([v]) VALUES ('x\nGO\ny')"});
    EXPECT_EQ(GoSqlcmd(WithLineEnds(file, "\n"), "\r\n").batches,
              std::vector<std::string>{"INSERT [T] ([v]) VALUES ('x\r\nGO\r\ny')"});
    EXPECT_EQ(LineByLineClient("select 1\n:r x\n!! ls\nEXIT\n").commands,
              (std::vector<std::string>{":r x", "!! ls", "EXIT"}));
    EXPECT_EQ(GoSqlcmd("select '\n:r x'\n  go 2\n:setvar a 1\n", "\n").commands,
              std::vector<std::string>{":setvar a 1"});
    EXPECT_EQ(WithLineEnds("a\rb\r\nc\nd", "\r\n"), "a\r\nb\r\nc\r\nd");
}

struct Case {
    const char* name;
    const char* type;
    std::string literal;
    StoredValue stored;   // what the column holds
    const char* problem;  // part of the problem noted, or "" for none
};

TEST(ServerModel, ReadsLiteralsJoinsAndTypesAsSqlServer) {
    const std::string a5000(5000, 'a');
    const std::string b5000(5000, 'b');
    const Case cases[] = {
        {"doubled quote", "varchar(10)", "'it''s'", "it's", ""},
        {"continuation", "varchar(10)", "'a\\\r\nb'", "ab", ""},
        {"join", "nvarchar(10)", "N'a'+NCHAR(13)+NCHAR(10)+N'b'", "a\r\nb", ""},
        {"replicate", "varchar(10)", "'a'+REPLICATE(CHAR(0),3)", std::string("a\0\0\0", 4), ""},
        {"join cut at 8000", "varchar(max)", "'" + a5000 + "'+CHAR(13)+'" + b5000 + "'",
         (a5000 + "\r" + b5000).substr(0, 8000), "join cut at 8000"},
        {"join cast first", "varchar(max)",
         "CAST('" + a5000 + "' AS varchar(max))+CHAR(13)+'" + b5000 + "'", a5000 + "\r" + b5000,
         ""},
        {"text outside N", "nvarchar(10)", "'中文'", "中文", "outside ASCII"},
        {"largest real's shortest digits", "real", "3.4028235E38", std::nullopt, "out of range"},
        {"largest real inside", "real", "3.4028234E38", "real 2139095039", ""},
        // read by DATEFORMAT, or refused
        {"datetimeoffset as FreeTDS writes it", "datetimeoffset(7)",
         "N'1-01-01 00:00:00.0000000 +00:00'", std::nullopt, "language"},
        {"datetime with a blank", "datetime", "'2024-03-04 12:30:00'",
         "2024-03-04T12:30:00.000000000", "language"},
        {"ISO datetimeoffset", "datetimeoffset(7)", "'0001-01-01T00:00:00.5-14:00'",
         "0001-01-01T00:00:00.5-14:00", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelTable table{"dbo", "T",   {FixtureColumn{"v", ParseColumnType(c.type), false, false}},
                         {},    false, false};
        ServerModel model({table});
        model.run("INSERT [T] ([v]) VALUES (" + c.literal + ")");
        if (std::string(c.problem).empty()) {
            EXPECT_EQ(model.problems(), std::vector<std::string>{});
        } else {
            ASSERT_EQ(model.problems().size(), 1u);
            EXPECT_NE(model.problems()[0].find(c.problem), std::string::npos)
                << model.problems()[0];
        }
        if (c.stored) {
            ASSERT_EQ(model.tables()[0].rows.size(), 1u);
            EXPECT_EQ(model.tables()[0].rows[0][0], c.stored);
        }
    }
}

TEST(ServerModel, AValuesListOfSeveralRowsTypesEachColumnOnce) {
    ModelTable table{"dbo",
                     "T",
                     {FixtureColumn{"v", ParseColumnType("varchar(max)"), false, false},
                      FixtureColumn{"d", ParseColumnType("date"), false, false}},
                     {},
                     false,
                     false};
    const std::string long5000(5000, 'x');
    ServerModel cut({table});
    cut.run("INSERT [T] ([v],[d]) VALUES ('" + long5000 + "',NULL),(N'é',NULL)");
    EXPECT_EQ(cut.problems(),
              (std::vector<std::string>{"varchar of 5000 bytes cut at 4000 converting to nvarchar",
                                        "a column of bare NULLs is an int, which date does not "
                                        "take"}));
    ServerModel typed({table});
    typed.run("INSERT [T] ([v],[d]) VALUES (CAST('" + long5000 +
              "' AS varchar(max)),CAST(NULL AS date)),(N'é',NULL)");
    EXPECT_EQ(typed.problems(), std::vector<std::string>{});
    ASSERT_EQ(typed.tables()[0].rows.size(), 2u);
    EXPECT_EQ(typed.tables()[0].rows[0][0], long5000);
}

}  // namespace
}  // namespace ds::loading
