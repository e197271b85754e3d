// The insert statement generator on the real data module over the SQL Server test double.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "InsertScript.h"
#include "SqlTypes.h"
#include "TestFixtures.h"

namespace ds {
namespace {

// An owned string, so that it can stand beside the other lines in the expected vectors. It is the
// last line of the block of a table that has rows; a table without rows gets no such line.
const std::string Separator(GroupSeparator);

// A table named in its bare form, as a dbo table is.
ResolvedTable Bare(std::string_view name) {
    // The name goes in unquoted and the second member stays empty. Quoting is the generator's
    // work: x]y given here comes out as [x]]y] in the statements.
    return {std::string(name), {}};
}

// Most tables here serve one case, and the expected lines repeat their contents literally. Rows
// give a value for each column, computed and rowversion ones included, so the tests can show that
// such values are dropped. Adding a column that is read from the catalogue or a row to Many also
// shifts the row counts used by the lost connection test.
constexpr const char* BlocksFixture = R"json({
  "server": "localhost",
  "logins": [{"name": "sa", "password": "pw"}],
  "databases": [{
    "name": "Db",
    "tables": [
      {"name": "Orders",
       "columns": [{"name": "Id", "type": "int", "identity": true},
                   {"name": "Note", "type": "nvarchar(50)"},
                   {"name": "Total", "type": "decimal(19,4)", "computed": true}],
       "rows": [[1, "It's", "12.5000"], [2, null, null]]},
      {"name": "Plain",
       "columns": [{"name": "Code", "type": "varchar(10)"}, {"name": "Qty", "type": "int"}],
       "rows": [["a", 1], ["b", 2], ["c", 3]]},
      {"name": "EmptyWithIdentity",
       "columns": [{"name": "Id", "type": "int", "identity": true},
                   {"name": "Name", "type": "varchar(10)"}]},
      {"name": "x]y",
       "columns": [{"name": "Id", "type": "bigint", "identity": true},
                   {"name": "a]b", "type": "int"},
                   {"name": "c,d", "type": "int"},
                   {"name": "[e]", "type": "int"}],
       "rows": [[5, 1, 2, 3]]},
      {"name": "Versioned",
       "columns": [{"name": "Id", "type": "int"},
                   {"name": "Stamp", "type": "timestamp"},
                   {"name": "Twice", "type": "int", "computed": true},
                   {"name": "Name", "type": "varchar(10)"},
                   {"name": "Row", "type": "rowversion"}],
       "rows": [[1, "0x00000000000007D1", 2, "n", "0x00000000000007D2"]]},
      {"name": "a.b",
       "columns": [{"name": "Id", "type": "int"}],
       "rows": [[1]]},
      {"name": "Shapes",
       "columns": [{"name": "Id", "type": "int"}, {"name": "Shape", "type": "geometry"}],
       "rows": [[1, "0x00"]]},
      {"name": "Many",
       "columns": [{"name": "Id", "type": "int", "identity": true},
                   {"name": "Name", "type": "varchar(10)"}],
       "rows": [[1, "a"], [2, "b"], [3, "c"], [4, "d"]]}
    ]
  }]
})json";

class InsertScriptTest : public ::testing::Test {
protected:
    // The data module is bound to the engine, so the engine must be made first. The connection
    // string names database Db, where the tables of the fixture are; the tests of the fixture
    // class then need no set-up of their own.
    InsertScriptTest() : engine_(LoadFixture(BlocksFixture)), dm_(*engine_) {
        dm_.connection.setConnectionString(LoginConnectionString("sa", "pw", "Db"));
    }

    // Each call starts with an empty sink, so the result holds the lines of this table alone. An
    // exception is not caught here and fails the test; cases that expect one go through
    // BuildFailing.
    std::vector<std::string> build(std::string_view table) {
        VectorLineSink sink;
        BuildInsertScript(Bare(table), sink, dm_);
        return sink.lines;
    }

    // Declared before dm_ because members are initialised in this order and destroyed in the
    // reverse one: the data module never outlives the engine it refers to.
    std::unique_ptr<DoubleEngine> engine_;
    DataModule dm_;
};

TEST_F(InsertScriptTest, IdentityTableIsFramedByIdentityInsertLines) {
    // Total is computed and therefore missing from both lists. The quote in It's is doubled, the
    // nvarchar column gives the N prefix, and a null becomes the bare word NULL without quotes.
    EXPECT_EQ(build("Orders"), (std::vector<std::string>{
                                   "SET IDENTITY_INSERT [Orders] ON",
                                   "INSERT [Orders] ([Id],[Note]) VALUES (1,N'It''s')",
                                   "INSERT [Orders] ([Id],[Note]) VALUES (2,NULL)",
                                   "SET IDENTITY_INSERT [Orders] OFF",
                                   Separator,
                               }));
    // Both queries must be closed once the block is written, since the same data module builds one
    // table after another.
    EXPECT_FALSE(dm_.columnQuery.active());
    EXPECT_FALSE(dm_.rowQuery.active());
}

TEST_F(InsertScriptTest, TableWithoutIdentityGivesRowsInOrderAndSeparator) {
    // The fixture calls this table Plain. The lookup ignores case, and the lines carry the name as
    // the caller spelled it, not as the catalogue holds it.
    EXPECT_EQ(build("plain"), (std::vector<std::string>{
                                  "INSERT [plain] ([Code],[Qty]) VALUES ('a',1)",
                                  "INSERT [plain] ([Code],[Qty]) VALUES ('b',2)",
                                  "INSERT [plain] ([Code],[Qty]) VALUES ('c',3)",
                                  Separator,
                              }));
}

TEST_F(InsertScriptTest, TableWithoutRowsAddsNothingEvenWithIdentity) {
    // An identity column alone must not bring out the SET lines: they depend on there being a row.
    // Otherwise each empty table would leave an ON and OFF pair with nothing between them.
    EXPECT_TRUE(build("EmptyWithIdentity").empty());
    EXPECT_FALSE(dm_.rowQuery.active());
}

TEST_F(InsertScriptTest, NamesAreBracketQuotedInEveryLine) {
    // Only a closing bracket is doubled; an opening bracket and a comma stay as they are. So [e]
    // becomes [[e]]]: the quoting bracket, the name with its own closing bracket doubled, and the
    // quoting bracket at the end.
    EXPECT_EQ(build("x]y"), (std::vector<std::string>{
                                "SET IDENTITY_INSERT [x]]y] ON",
                                "INSERT [x]]y] ([Id],[a]]b],[c,d],[[e]]]) VALUES (5,1,2,3)",
                                "SET IDENTITY_INSERT [x]]y] OFF",
                                Separator,
                            }));
}

TEST_F(InsertScriptTest, ComputedAndRowversionColumnsAreLeftOut) {
    // Of the five columns Id and Name remain. Twice is computed, Stamp and Row are row versions,
    // and the server accepts no explicit values for either kind. The values must be left out along
    // with the names, or the two lists would no longer match.
    EXPECT_EQ(build("Versioned"), (std::vector<std::string>{
                                      "INSERT [Versioned] ([Id],[Name]) VALUES (1,'n')",
                                      Separator,
                                  }));
}

TEST_F(InsertScriptTest, SendsTheCatalogueQueriesWithTheTableNameAndReadsRowsForwardOnly) {
    build("x]y");
    // The order is fixed: the identity test, the list of columns that can be inserted, then the
    // rows. The comparison is exact, down to the line breaks inside and at the end of the texts,
    // so a harmless change of layout in a query fails here too.
    EXPECT_EQ(engine_->statementLog(),
              (std::vector<std::string>{
                  "select name from syscolumns\r\nwhere id=object_id(?) and colstat &1=1\r\n",
                  "select [name] from syscolumns where id=object_id(?) and iscomputed=0 and "
                  "xtype<>189\r\n",
                  "select * from [x]]y]\r\n",
              }));
    const std::vector<SqlParameters> parameters = engine_->parameterLog();
    ASSERT_EQ(parameters.size(), 3u);
    // object_id parses its argument as a name, so the parameter has to be bracket-quoted just as
    // in the text of the third statement. That one has no parameters, because a table name in a
    // from clause cannot be one.
    EXPECT_EQ(parameters[0], SqlParameters{std::string("[x]]y]")});
    EXPECT_EQ(parameters[1], SqlParameters{std::string("[x]]y]")});
    EXPECT_TRUE(parameters[2].empty());
}

// A table with sql_variant columns is read again, asking for each such column's properties (a
// computed one is not asked for); an empty one is read once.
TEST(InsertScriptVariants, TableWithVariantColumnsIsReadWithTheirProperties) {
    auto engine = LoadFixture(R"json({
      "logins": [{"name": "sa", "password": "pw"}],
      "databases": [{"name": "Db", "tables": [
        {"name": "V", "columns": [{"name": "Id", "type": "int"},
                                  {"name": "a]", "type": "sql_variant"},
                                  {"name": "b", "type": "sql_variant"},
                                  {"name": "c", "type": "sql_variant", "computed": true}],
         "rows": [[1, {"baseType": "varchar(20)", "value": "x"}, null, null]]},
        {"name": "E", "columns": [{"name": "v", "type": "sql_variant"}]}]}]
    })json");
    DataModule dm(*engine);
    dm.connection.setConnectionString(LoginConnectionString("sa", "pw", "Db"));
    VectorLineSink sink;
    BuildInsertScript(Bare("V"), sink, dm);
    BuildInsertScript(Bare("E"), sink, dm);
    // The column named a] is quoted as [a]]]. Its value is cast back to its base type, while the
    // null in b needs no cast and is written as plain NULL. Table E adds nothing, so two lines are
    // left for both calls.
    EXPECT_EQ(
        sink.lines,
        (std::vector<std::string>{
            "INSERT [V] ([Id],[a]]],[b]) VALUES (1,CAST('x' AS varchar(20)),NULL)", Separator}));
    std::vector<std::string> reads;
    // The two catalogue queries begin with "select name" and "select [name]", so this prefix
    // leaves just the reads of table rows, in the order they were sent.
    for (const std::string& statement : engine->statementLog()) {
        if (statement.starts_with("select *")) {
            reads.push_back(statement);
        }
    }
    // Builds the four extra columns asked for one variant column, whose name comes in already
    // quoted. They follow the star, so the table's own columns keep their positions in the result,
    // and the order of the four is part of the expected text.
    const auto properties = [](const std::string& c) {
        return ",cast(sql_variant_property(" + c + ",'BaseType') as sysname)" +
               ",cast(sql_variant_property(" + c + ",'Precision') as int)" +
               ",cast(sql_variant_property(" + c + ",'Scale') as int)" +
               ",cast(sql_variant_property(" + c + ",'MaxLength') as int)";
    };
    EXPECT_EQ(reads, (std::vector<std::string>{
                         "select * from [V]\r\n",
                         "select *" + properties("[a]]]") + properties("[b]") + " from [V]\r\n",
                         "select * from [E]\r\n"}));
}

TEST_F(InsertScriptTest, BlocksOfSeveralTablesFollowTheCallersLines) {
    VectorLineSink sink;
    sink.append("earlier");
    // The generator only appends. The line already in the sink stays first, the empty table leaves
    // no separator behind, and building the same table twice gives two equal blocks, so nothing is
    // carried over from one call to the next.
    BuildInsertScript(Bare("EmptyWithIdentity"), sink, dm_);
    BuildInsertScript(Bare("Versioned"), sink, dm_);
    BuildInsertScript(Bare("Versioned"), sink, dm_);
    EXPECT_EQ(sink.lines, (std::vector<std::string>{
                              "earlier",
                              "INSERT [Versioned] ([Id],[Name]) VALUES (1,'n')",
                              Separator,
                              "INSERT [Versioned] ([Id],[Name]) VALUES (1,'n')",
                              Separator,
                          }));
}

// Runs the generator expecting a failure; returns its message and the lines left in the sink.
std::pair<std::string, std::vector<std::string>> BuildFailing(std::string_view table,
                                                              DataModule& dm) {
    // The first line stands for a block written before. Finding it in the result shows that a
    // failure does not clear the sink, and whatever follows it was written before the failure.
    VectorLineSink sink;
    sink.append("earlier");
    try {
        BuildInsertScript(Bare(table), sink, dm);
    } catch (const std::exception& e) {
        // The message is copied into a string here, because the text behind what() goes away with
        // the exception.
        return {e.what(), sink.lines};
    }
    // ADD_FAILURE records the failure and goes on, which a function that returns a value needs:
    // the fatal FAIL would return without one. The empty message returned next then also fails the
    // caller's comparison.
    ADD_FAILURE() << "no failure for table '" << table << "'";
    return {{}, sink.lines};
}

TEST_F(InsertScriptTest, MissingTableFailsWithTheServersError) {
    const auto [message, lines] = BuildFailing("Nope", dm_);
    // The server's own text reaches the caller unchanged, with the name free of the brackets it
    // was sent in. Nothing has been added to the sink by then.
    EXPECT_EQ(message, "Invalid object name 'Nope'.");
    EXPECT_EQ(lines, std::vector<std::string>{"earlier"});

    const auto [emptyMessage, emptyLines] = BuildFailing("", dm_);
    // Only a part of the message is looked for here, so the rest of its wording may differ.
    EXPECT_NE(emptyMessage.find("An object or column name is missing or empty"), std::string::npos)
        << emptyMessage;
    EXPECT_EQ(emptyLines, std::vector<std::string>{"earlier"});
}

TEST_F(InsertScriptTest, NameHoldingADotIsLookedUpAsOneName) {
    // A bare 'a.b' would make object_id look for table b of schema a and find no columns.
    EXPECT_EQ(build("a.b"), (std::vector<std::string>{
                                "INSERT [a.b] ([Id]) VALUES (1)",
                                Separator,
                            }));
}

TEST_F(InsertScriptTest, LostConnectionMidTableKeepsTheLinesBeforeIt) {
    // The identity test fetches one row and the column list two; then two data rows arrive.
    engine_->loseConnectionAfterRows(1 + 2 + 2);
    const auto [message, lines] = BuildFailing("Many", dm_);
    EXPECT_EQ(message, "Communication link failure");
    // The block stays open: there is no OFF line and no separator after a failed read. A caller
    // that keeps these lines has IDENTITY_INSERT still ON for the table at their end.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "earlier",
                         "SET IDENTITY_INSERT [Many] ON",
                         "INSERT [Many] ([Id],[Name]) VALUES (1,'a')",
                         "INSERT [Many] ([Id],[Name]) VALUES (2,'b')",
                     }));
    // The query must be closed on the way out of a failure as well, not just after the last row.
    EXPECT_FALSE(dm_.rowQuery.active());
}

// A table of `rows` rows, enough for the statements to be made on a thread of their own while
// the rows are read.
std::unique_ptr<DoubleEngine> BigTableDouble(int rows) {
    nlohmann::json data = nlohmann::json::array();
    // Each seventh name is null and the others hold a quote, as in n'8, so both NULL and the
    // doubling of quotes occur throughout the table. The braces make an array of two values, since
    // the first is a number and not a key.
    for (int i = 1; i <= rows; ++i) {
        data.push_back(
            {i, i % 7 == 0 ? nlohmann::json() : nlohmann::json("n'" + std::to_string(i))});
    }
    return LoadFixture(OneDatabaseFixture({{{"name", "Big"},
                                            {"columns",
                                             {{{"name", "Id"}, {"type", "int"}, {"identity", true}},
                                              {{"name", "Name"}, {"type", "varchar(20)"}}}},
                                            {"rows", data}}}));
}

std::string BigRow(int i) {
    // The line expected for row i of BigTableDouble, and it must change together with it: row 7
    // ends in (7,NULL) and row 8 in (8,'n''8'). There is no N prefix, because the column is
    // varchar and its text plain ASCII.
    return "INSERT [Big] ([Id],[Name]) VALUES (" + std::to_string(i) + "," +
           (i % 7 == 0 ? std::string("NULL") : "'n''" + std::to_string(i) + "'") + ")";
}

TEST(InsertScriptBigTable, EveryRowInOrder) {
    const std::unique_ptr<DoubleEngine> engine = BigTableDouble(20000);
    DataModule dm(*engine);
    dm.connection.setConnectionString(LoginConnectionString("sa", "pw", "Db"));
    VectorLineSink sink;
    BuildInsertScript(Bare("Big"), sink, dm);
    std::vector<std::string> expected = {"SET IDENTITY_INSERT [Big] ON"};
    for (int i = 1; i <= 20000; ++i) {
        expected.push_back(BigRow(i));
    }
    expected.push_back("SET IDENTITY_INSERT [Big] OFF");
    expected.push_back(Separator);
    // Comparing whole vectors of 20003 lines catches a row that is lost, doubled or out of place,
    // and also an OFF line that overtakes the last rows.
    EXPECT_EQ(sink.lines, expected);
}

TEST(InsertScriptBigTable, RowsTooLargeToCopyKeepTheirPlace) {
    // Rows of 1.5 MB before the statements get a thread of their own and after.
    const auto docOf = [](int i) {
        // The two large values differ in their letter: row 10 is made of k (10 % 26 is 10) and row
        // 6000 of u (6000 % 26 is 20). Exchanging them would therefore show, as would putting one
        // in the place of a small neighbour such as d11.
        return i == 10 || i == 6000 ? std::string(1536 * 1024, static_cast<char>('a' + i % 26))
                                    : "d" + std::to_string(i);
    };
    nlohmann::json data = nlohmann::json::array();
    for (int i = 1; i <= 9000; ++i) {
        data.push_back({i, docOf(i)});
    }
    const std::unique_ptr<DoubleEngine> engine = LoadFixture(OneDatabaseFixture(
        {{{"name", "Wide"},
          {"columns",
           {{{"name", "Id"}, {"type", "int"}}, {{"name", "Doc"}, {"type", "varchar(max)"}}}},
          {"rows", data}}}));
    DataModule dm(*engine);
    dm.connection.setConnectionString(LoginConnectionString("sa", "pw", "Db"));
    VectorLineSink sink;
    BuildInsertScript(Bare("Wide"), sink, dm);
    // 9000 rows and the separator; without an identity column there are no SET lines. The
    // assertion also keeps the index in the loop below within the vector.
    ASSERT_EQ(sink.lines.size(), 9001u);
    for (int i = 1; i <= 9000; ++i) {
        // Fatal on purpose in its effect: the first wrong line ends the test, so a shift by one
        // row does not report thousands of lines, some of them 1.5 MB long.
        ASSERT_EQ(
            sink.lines[static_cast<std::size_t>(i - 1)],
            "INSERT [Wide] ([Id],[Doc]) VALUES (" + std::to_string(i) + ",'" + docOf(i) + "')")
            << i;
    }
}

TEST(InsertScriptBigTable, LostConnectionKeepsEveryRowReadBeforeIt) {
    // The loss falls on two neighbouring row counts and on one much further into the read; the
    // result must have the same form for each of them.
    for (const int rowsBefore : {4095, 4096, 9000}) {
        SCOPED_TRACE(rowsBefore);
        const std::unique_ptr<DoubleEngine> engine = BigTableDouble(20000);
        DataModule dm(*engine);
        dm.connection.setConnectionString(LoginConnectionString("sa", "pw", "Db"));
        // The identity test fetches one row and the column list two.
        engine->loseConnectionAfterRows(1 + 2 + rowsBefore);
        const auto [message, lines] = BuildFailing("Big", dm);
        EXPECT_EQ(message, "Communication link failure");
        std::vector<std::string> expected = {"earlier", "SET IDENTITY_INSERT [Big] ON"};
        for (int i = 1; i <= rowsBefore; ++i) {
            expected.push_back(BigRow(i));
        }
        // Rows that were read but not yet made into statements have to be finished before the
        // error is passed on. With 4095 rows that gives 4097 lines: the earlier one, the ON line
        // and a line for each row, again without OFF or separator.
        EXPECT_EQ(lines, expected);
        EXPECT_FALSE(dm.rowQuery.active());
    }
}

TEST_F(InsertScriptTest, FailingCatalogueQueryReachesTheCaller) {
    // This fragment occurs in the column list query but not in the identity test, so the first
    // catalogue query succeeds and the second one fails.
    engine_->failStatementsContaining("iscomputed=0", "catalogue refused");
    const auto [message, lines] = BuildFailing("Plain", dm_);
    EXPECT_EQ(message, "catalogue refused");
    EXPECT_EQ(lines, std::vector<std::string>{"earlier"});
    // The query that failed must not be left active, or the data module could not be used again in
    // a known state.
    EXPECT_FALSE(dm_.columnQuery.active());
}

// Wraps the double and describes one column of every all-rows result with a type code that
// the data module gives no field (as ADO gives none for types outside its mapping).
class TypeHidingEngine final : public SqlEngine {
public:
    // The inner engine is held by reference and must outlive this one. The column name is kept by
    // value and handed on to each session and from there to its cursors.
    TypeHidingEngine(SqlEngine& inner, std::string column)
        : inner_(inner), column_(std::move(column)) {}

    std::shared_ptr<SqlSession> connect(const ConnectionString& settings) override {
        return std::make_shared<Session>(inner_.connect(settings), column_);
    }

private:
    class Cursor final : public SqlCursor {
    public:
        // The column list is read through the member, since the parameter is empty once it has
        // been moved from. It is a copy: changing a type code in it does not touch the inner
        // cursor.
        Cursor(std::unique_ptr<SqlCursor> inner, const std::string& column)
            : inner_(std::move(inner)), columns_(inner_->columns()) {
            for (SqlColumn& c : columns_) {
                if (c.name == column) {
                    c.sqlType = sqltype::SsTable;
                }
            }
        }
        const std::vector<SqlColumn>& columns() const override { return columns_; }
        // Rows pass unchanged, so each still has a value for the hidden column and the number of
        // values matches the number of columns.
        bool fetch(std::vector<SqlValue>& row) override { return inner_->fetch(row); }

    private:
        std::unique_ptr<SqlCursor> inner_;
        std::vector<SqlColumn> columns_;
    };

    class Session final : public SqlSession {
    public:
        Session(std::shared_ptr<SqlSession> inner, std::string column)
            : inner_(std::move(inner)), column_(std::move(column)) {}
        std::unique_ptr<SqlCursor> execute(const std::string& text,
                                           const SqlParameters& parameters) override {
            std::unique_ptr<SqlCursor> cursor = inner_->execute(text, parameters);
            // Only the plain read of a table is wrapped. The catalogue queries keep their results,
            // so the column list still names the column for which the rows have no field. A read
            // that also asks for variant properties begins with "select *," and is not wrapped
            // either.
            if (text.starts_with("select * from ")) {
                return std::make_unique<Cursor>(std::move(cursor), column_);
            }
            return cursor;
        }

    private:
        std::shared_ptr<SqlSession> inner_;
        std::string column_;
    };

    SqlEngine& inner_;
    std::string column_;
};

TEST_F(InsertScriptTest, ColumnWithoutFieldFailsAsFieldNotFound) {
    // Declared before the data module that refers to it. It wraps the engine of the test fixture,
    // whose own data module takes no part here.
    TypeHidingEngine hiding(*engine_, "Shape");
    DataModule dm(hiding);
    dm.connection.setConnectionString(LoginConnectionString("sa", "pw", "Db"));
    const auto [message, lines] = BuildFailing("Shapes", dm);
    // Shape is in the list of columns to insert but has no field in the row result. The table must
    // fail by name rather than lose the column silently, and before any line of it is written.
    EXPECT_EQ(message, "Field 'Shape' not found");
    EXPECT_EQ(lines, std::vector<std::string>{"earlier"});
    EXPECT_FALSE(dm.rowQuery.active());
}

// One column of a SQL Server type, one row holding a value given as in a fixture, and the
// literal the INSERT line must carry for it.
struct LiteralCase {
    const char* type;
    // Numbers are often given as text, where a JSON number could not hold all digits, as in
    // 12345678901234567890.25, or where the spelling itself is tested, as in .5 and -0.
    nlohmann::json value;
    const char* literal;
};

// A sql_variant value of a base type, as a fixture gives it.
nlohmann::json Variant(const char* baseType, nlohmann::json value) {
    // The object form sets the base type explicitly. A bare string in a sql_variant column instead
    // counts as nvarchar of its own length: abc is cast to nvarchar(3), and an empty string to
    // nvarchar(1), as a length of 0 is not allowed.
    return {{"baseType", baseType}, {"value", std::move(value)}};
}

TEST(InsertScriptLiterals, EveryColumnTypeGivesItsLiteral) {
    using nlohmann::json;
    // Trailing zeros of decimals and of fractions of a second go: 12.5000 gives 12.5 and 15.250
    // gives 15.25. Fixed-length values show their padding: 0x01 in binary(3) gives 0x010000.
    // Floats use an exponent in the cases 0.00001 and 1e15 but not in 0.0001. Line breaks are
    // taken out of the quotes and joined as CHAR(13)+CHAR(10), or as NCHAR when the literal has
    // the N prefix, which varchar text gets once it holds characters beyond ASCII.
    const std::vector<LiteralCase> cases = {
        // nulls of every family
        {"bit", nullptr, "NULL"},
        {"int", nullptr, "NULL"},
        {"decimal(18,4)", nullptr, "NULL"},
        {"float", nullptr, "NULL"},
        {"varbinary(10)", nullptr, "NULL"},
        {"nvarchar(10)", nullptr, "NULL"},
        {"varchar(10)", nullptr, "NULL"},
        {"datetime", nullptr, "NULL"},
        {"date", nullptr, "NULL"},
        {"time", nullptr, "NULL"},
        {"uniqueidentifier", nullptr, "NULL"},
        {"sql_variant", nullptr, "NULL"},
        // truth values
        {"bit", true, "1"},
        {"bit", false, "0"},
        {"bit", 1, "1"},
        // integers
        {"tinyint", 255, "255"},
        {"tinyint", 0, "0"},
        {"smallint", -32768, "-32768"},
        {"int", 2147483647, "2147483647"},
        {"int", -2147483648LL, "-2147483648"},
        {"bigint", "-9223372036854775808", "-9223372036854775808"},
        {"bigint", "9223372036854775807", "9223372036854775807"},
        {"numeric(9,0)", "123", "123"},
        {"decimal(9,0)", "-123", "-123"},
        // exact decimals
        {"numeric(10,0)", "1234567890", "1234567890"},
        {"decimal(18,4)", "12.5000", "12.5"},
        {"decimal(18,4)", "100.0000", "100"},
        {"decimal(18,4)", "-0.0001", "-0.0001"},
        {"decimal(18,4)", "0.0000", "0"},
        {"decimal(18,4)", ".5", "0.5"},
        {"decimal(10,6)", "1.123456", "1.123456"},
        {"decimal(38,2)", "12345678901234567890.25", "12345678901234567890.25"},
        {"decimal(38,0)", "-99999999999999999999999999999999999999",
         "-99999999999999999999999999999999999999"},
        {"money", "12.5000", "12.5"},
        {"money", "-922337203685477.5808", "-922337203685477.5808"},
        {"smallmoney", "-0.0001", "-0.0001"},
        // floating numbers
        {"float", 12.5, "12.5"},
        {"float", 1200, "1200"},
        {"float", 0.05, "0.05"},
        {"float", 0.0001, "0.0001"},
        {"float", 0.00001, "1E-5"},
        {"float", 1e15, "1E15"},
        {"float", 123456789012345.0, "123456789012345"},
        {"float", -2.5e20, "-2.5E20"},
        {"float", 1.0 / 3.0, "0.3333333333333333"},
        {"float", "-0", "0"},
        {"float(24)", 0.1, "0.1"},
        {"real", 0.1, "0.1"},
        // at the ends of the range: digits that read back and do not lie beyond it
        {"real", "3.4028235E38", "3.4028234E38"},
        {"real", "-3.4028235E38", "-3.4028234E38"},
        {"real", "1.17549435E-38", "1.1754944E-38"},
        {"float", "1.7976931348623157E308", "1.7976931348623157E308"},
        {"float", "-2.2250738585072014E-308", "-2.2250738585072014E-308"},
        // binary data
        {"binary(2)", "0x00FF", "0x00FF"},
        {"binary(3)", "0x01", "0x010000"},
        {"varbinary(10)", "0x", "0x"},
        {"varbinary(max)", "0xABCDEF", "0xABCDEF"},
        {"image", "0x0001AB", "0x0001AB"},
        {"hierarchyid", "0x58", "0x58"},
        {"geography", "0xE610", "0xE610"},
        // text
        {"varchar(10)", "O'Brien", "'O''Brien'"},
        {"varchar(10)", "", "''"},
        {"varchar(max)", "''", "''''''"},
        {"char(5)", "ab", "'ab   '"},
        {"text", "line1\r\nline2", "'line1'+CHAR(13)+CHAR(10)+'line2'"},
        {"varchar(10)", "中文", "N'中文'"},
        {"char(3)", "é", "N'é  '"},
        {"text", "長\n", "N'長'+NCHAR(10)"},
        {"varchar(max)", "a\tb", "'a\tb'"},
        {"nvarchar(50)", "中文's", "N'中文''s'"},
        {"nvarchar(max)", "x", "N'x'"},
        {"nchar(3)", "中", "N'中  '"},
        {"ntext", "it's", "N'it''s'"},
        {"sysname", "Orders", "N'Orders'"},
        {"xml", "<a b='c'/>", "N'<a b=''c''/>'"},
        // variants: the base type's own literal, cast back to the base type
        {"sql_variant", "abc", "CAST(N'abc' AS nvarchar(3))"},
        {"sql_variant", "", "CAST(N'' AS nvarchar(1))"},
        {"sql_variant", Variant("int", 5), "CAST(5 AS int)"},
        {"sql_variant", Variant("int", nullptr), "NULL"},
        {"sql_variant", Variant("tinyint", 255), "CAST(255 AS tinyint)"},
        {"sql_variant", Variant("smallint", -32768), "CAST(-32768 AS smallint)"},
        {"sql_variant", Variant("bigint", "-9223372036854775808"),
         "CAST(-9223372036854775808 AS bigint)"},
        {"sql_variant", Variant("bit", true), "CAST(1 AS bit)"},
        {"sql_variant", Variant("decimal(18,4)", "12.5"), "CAST(12.5 AS decimal(18,4))"},
        {"sql_variant", Variant("numeric(38,10)", "-0.0000000001"),
         "CAST(-0.0000000001 AS numeric(38,10))"},
        {"sql_variant", Variant("money", "-922337203685477.5808"),
         "CAST(-922337203685477.5808 AS money)"},
        {"sql_variant", Variant("smallmoney", "12.5"), "CAST(12.5 AS smallmoney)"},
        {"sql_variant", Variant("real", 0.1), "CAST(0.1 AS real)"},
        {"sql_variant", Variant("float", 1e-5), "CAST(1E-5 AS float)"},
        {"sql_variant", Variant("date", "2024-03-04"), "CAST('2024-03-04' AS date)"},
        {"sql_variant", Variant("time(3)", "12:30:15.25"), "CAST('12:30:15.25' AS time(3))"},
        {"sql_variant", Variant("datetime", "2024-03-04T12:30:15.25"),
         "CAST('2024-03-04T12:30:15.25' AS datetime)"},
        {"sql_variant", Variant("datetime", "2024-03-04"),
         "CAST('2024-03-04T00:00:00' AS datetime)"},
        {"sql_variant", Variant("smalldatetime", "2024-03-04 12:30"),
         "CAST('2024-03-04T12:30:00' AS smalldatetime)"},
        {"sql_variant", Variant("datetime2(7)", "0001-01-01 00:00:00.0000001"),
         "CAST('0001-01-01T00:00:00.0000001' AS datetime2(7))"},
        {"sql_variant", Variant("datetimeoffset(2)", "2024-03-04 12:30:15.25 -08:00"),
         "CAST('2024-03-04T12:30:15.25-08:00' AS datetimeoffset(2))"},
        {"sql_variant", Variant("char(5)", "O'B"), "CAST('O''B  ' AS char(5))"},
        {"sql_variant", Variant("varchar(20)", "It's"), "CAST('It''s' AS varchar(20))"},
        {"sql_variant", Variant("varchar(20)", "中\r"), "CAST(N'中'+NCHAR(13) AS varchar(20))"},
        {"sql_variant", Variant("nchar(3)", "中"), "CAST(N'中  ' AS nchar(3))"},
        {"sql_variant", Variant("nvarchar(4000)", "中文"), "CAST(N'中文' AS nvarchar(4000))"},
        {"sql_variant", Variant("binary(3)", "0x01"), "CAST(0x010000 AS binary(3))"},
        {"sql_variant", Variant("varbinary(2)", "0x00FF"), "CAST(0x00FF AS varbinary(2))"},
        {"sql_variant", Variant("varbinary(8000)", "0x"), "CAST(0x AS varbinary(8000))"},
        {"sql_variant", Variant("uniqueidentifier", "6f9619ff-8b86-d011-b42d-00c04fc964ff"),
         "CAST('{6F9619FF-8B86-D011-B42D-00C04FC964FF}' AS uniqueidentifier)"},
        {"uniqueidentifier", "6F9619FF-8B86-D011-B42D-00C04FC964FF",
         "'{6F9619FF-8B86-D011-B42D-00C04FC964FF}'"},
        {"uniqueidentifier", "{6f9619ff-8b86-d011-b42d-00c04fc964ff}",
         "'{6F9619FF-8B86-D011-B42D-00C04FC964FF}'"},
        // dates and times
        {"date", "2024-03-04", "'2024-03-04'"},
        {"time", "08:05:00.1234567", "'08:05:00.1234567'"},
        {"time(0)", "08:05:00", "'08:05:00'"},
        {"time(3)", "23:59:59.5", "'23:59:59.5'"},
        {"datetime", "2024-03-04T12:30:15.250", "'2024-03-04T12:30:15.25'"},
        {"datetime", "2024-03-04T00:00:00", "'2024-03-04T00:00:00'"},
        {"smalldatetime", "2024-03-04 12:30:00", "'2024-03-04T12:30:00'"},
        {"datetime2", "2024-03-04 12:30:15.1234567", "'2024-03-04T12:30:15.1234567'"},
        {"datetime2(0)", "0001-01-01 00:00:00", "'0001-01-01T00:00:00'"},
        {"datetimeoffset", "2024-03-04 12:30:15.2500000 +01:00", "'2024-03-04T12:30:15.25+01:00'"},
        {"datetimeoffset(0)", "0001-01-01 00:00:00 -14:00", "'0001-01-01T00:00:00-14:00'"},
    };

    json tables = json::array();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Each case gets a table of its own, T0, T1 and so on, with one column and one row. The
        // arrays are spelled out because braces round a single element may be taken as that
        // element itself instead of an array of one.
        tables.push_back({{"name", "T" + std::to_string(i)},
                          {"columns", json::array({{{"name", "v"}, {"type", cases[i].type}}})},
                          {"rows", json::array({json::array({cases[i].value})})}});
    }
    const json fixture = {{"server", "localhost"},
                          {"logins", json::array({{{"name", "sa"}, {"password", "pw"}}})},
                          {"databases", json::array({{{"name", "Db"}, {"tables", tables}}})}};
    // The fixture passes through text, and a double is dumped with enough digits to read back as
    // the same value, so a case such as 1.0 / 3.0 tests the generator and not the fixture. One
    // engine and one connection serve all the cases.
    const std::unique_ptr<DoubleEngine> engine = LoadFixture(fixture.dump());
    DataModule dm(*engine);
    dm.connection.setConnectionString(LoginConnectionString("sa", "pw", "Db"));

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const LiteralCase& c = cases[i];
        const std::string table = "T" + std::to_string(i);
        // A table number says little in a failure report, so the type and the value are shown with
        // it.
        SCOPED_TRACE(std::string(c.type) + " " + c.value.dump());
        VectorLineSink sink;
        try {
            BuildInsertScript(Bare(table), sink, dm);
        } catch (const std::exception& e) {
            // An exception fails its own case and the loop goes on, so one unsupported value does
            // not hide the results of the cases after it.
            ADD_FAILURE() << e.what();
            continue;
        }
        // The INSERT line and the separator. Being fatal, a wrong count ends the whole test before
        // a line that may not exist is read.
        ASSERT_EQ(sink.lines.size(), 2u);
        EXPECT_EQ(sink.lines[0],
                  "INSERT [" + table + "] ([v]) VALUES (" + std::string(c.literal) + ")");
    }
}

}  // namespace
}  // namespace ds
