// The ODBC engine's mechanics through the real driver manager and the SQLite ODBC driver:
// parameters, values of every family SQLite holds, nulls, long data, Unicode text, cursors and
// errors.
#include <gtest/gtest.h>

#include <cstdint>

#include "DataModule.h"
#include "DatabaseError.h"
#include "OdbcError.h"
#include "OdbcTestSupport.h"
#include "SqlTypes.h"
#include "ValueDescription.h"

namespace ds::testing {
namespace {

using OdbcSqlite = SqliteTest;

// An empty string and a null must stay apart: the first is stored as text of length 0, the second
// has the type null and no length. The last value holds quotes, braces and a semicolon, which
// would break the statement if it were pasted into the text.
TEST_F(OdbcSqlite, BindsParametersAsUnicodeText) {
    run("create table t (id integer, v varchar(100))");
    run("insert into t values (1, ?)", {std::string("plain")});
    run("insert into t values (2, ?)", {std::string("")});
    run("insert into t values (3, ?)", {std::nullopt});
    run("insert into t values (4, ?)", {std::string("中文😀")});
    run("insert into t values (5, ?)", {std::string("it's; {a}=b \"q\"")});

    const auto all = rows("select id, v, typeof(v), length(v) from t order by id");
    ASSERT_EQ(all.size(), 5u);
    // Value, storage type and length for ids 1 to 5 in order. SQLite's length() counts characters,
    // so the two Chinese characters and the emoji give 3, although they take four UTF-16 units.
    const char* const expected[][3] = {
        {"Text plain", "Text text", "Integer 5"},
        {"Text ", "Text text", "Integer 0"},
        {"Null", "Text null", "Null"},
        {"Text 中文😀", "Text text", "Integer 3"},
        {"Text it's; {a}=b \"q\"", "Text text", "Integer 15"},
    };
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Describe(all[i][1]), expected[i][0]);
        EXPECT_EQ(Describe(all[i][2]), expected[i][1]);
        EXPECT_EQ(Describe(all[i][3]), expected[i][2]);
    }
    // Parameters filter too, one marker per value.
    EXPECT_EQ(Describe(scalar("select id from t where v = ? or v = ?",
                              {std::string("中文😀"), std::string("none")})),
              "Integer 4");
}

// Each case becomes one column of a single table, so one fetched row passes through all the types
// side by side. The same columns are then read again as nulls.
TEST_F(OdbcSqlite, ReadsEveryValueFamilyByItsColumnType) {
    struct Case {
        const char* declared;
        const char* literal;
        int sqlType;
        const char* value;
    };
    // SQLite keeps the declared type as a name and the driver turns it into an ODBC type, so float
    // and real both arrive as Double and text as LongVarChar. The integers sit at the ends of
    // their ranges; 255 shows that tinyint is read unsigned.
    const Case cases[] = {
        {"int", "2147483647", sqltype::Integer, "Integer 2147483647"},
        {"bigint", "-9223372036854775808", sqltype::BigInt, "Integer -9223372036854775808"},
        {"bigint", "9223372036854775807", sqltype::BigInt, "Integer 9223372036854775807"},
        {"smallint", "-32768", sqltype::SmallInt, "Integer -32768"},
        {"tinyint", "255", sqltype::TinyInt, "Integer 255"},
        {"bit", "1", sqltype::Bit, "Integer 1"},
        {"bit", "0", sqltype::Bit, "Integer 0"},
        // The SQLite driver passes doubles through text of 15 significant digits, so only
        // values that survive that can come back exactly.
        {"double", "0.1", sqltype::Double, "Double 0.10000000000000001"},
        {"float", "-2.5e-10", sqltype::Double, "Double -2.5000000000000002e-10"},
        {"real", "1e308", sqltype::Double, "Double 1e+308"},
        {"varchar(20)", "'abc'", sqltype::VarChar, "Text abc"},
        {"varchar(20)", "''", sqltype::VarChar, "Text "},
        {"text", "'数据脚本'", sqltype::LongVarChar, "Text 数据脚本"},
        {"blob", "x'00FF10'", sqltype::Binary, "Bytes 00FF10"},
        {"varbinary(10)", "x''", sqltype::VarBinary, "Bytes "},
        {"date", "'2024-02-29'", sqltype::TypeDate, "Date 2024-02-29"},
        {"time", "'23:59:58'", sqltype::TypeTime, "Time 23:59:58 000000000"},
        {"time", "'12:34:56.1234567'", sqltype::TypeTime, "Time 12:34:56 123456700"},
        {"timestamp", "'2024-02-29 13:14:15.123'", sqltype::TypeTimestamp,
         "Timestamp 2024-02-29 13:14:15 123000000"},
        {"datetime", "'1753-01-01 00:00:00'", sqltype::TypeTimestamp,
         "Timestamp 1753-01-01 00:00:00 000000000"},
    };
    // The id is inserted as null, so SQLite assigns it, starting at 1. It takes position 0, which
    // puts case i in column i + 1 under the name "c" and i.
    std::string create = "create table v (id integer primary key autoincrement";
    std::string insert = "insert into v values (null";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        create += ", c" + std::to_string(i) + " " + cases[i].declared;
        insert += std::string(", ") + cases[i].literal;
    }
    run(create + ")");
    run(insert + ")");

    std::unique_ptr<SqlCursor> cursor = session->execute("select * from v", {});
    const std::vector<SqlColumn>& columns = cursor->columns();
    ASSERT_EQ(columns.size(), std::size(cases) + 1);
    EXPECT_EQ(columns[0].name, "id");
    EXPECT_TRUE(columns[0].autoIncrement);
    std::vector<SqlValue> row;
    ASSERT_TRUE(cursor->fetch(row));
    EXPECT_EQ(Describe(row[0]), "Integer 1");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(std::string(cases[i].declared) + " " + cases[i].literal);
        EXPECT_EQ(columns[i + 1].name, "c" + std::to_string(i));
        EXPECT_EQ(columns[i + 1].sqlType, cases[i].sqlType);
        EXPECT_FALSE(columns[i + 1].autoIncrement);
        EXPECT_EQ(Describe(row[i + 1]), cases[i].value);
    }
    // The table has one row, so the second fetch has to report the end.
    EXPECT_FALSE(cursor->fetch(row));

    // A row of nulls in every family, read into the same buffers.
    run("update v set " + [&] {
        // Builds the list "c0 = null, c1 = null" and so on, with the comma before each name but
        // the first.
        std::string sets;
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            sets += (i ? ", c" : "c") + std::to_string(i) + " = null";
        }
        return sets;
    }());
    // The row vector is passed in again after use, so nulls have to replace whatever values it
    // held before.
    cursor = session->execute("select * from v", {});
    ASSERT_TRUE(cursor->fetch(row));
    // Starts at 1 because the id was not set to null; column i belongs to case i - 1.
    for (std::size_t i = 1; i < row.size(); ++i) {
        EXPECT_TRUE(row[i].isNull()) << cases[i - 1].declared;
    }
}

TEST_F(OdbcSqlite, ReadsLongTextAndBlobsInChunks) {
    run("create table big (id integer, t text, b blob)");
    // Lengths in UTF-16 units around the first chunk (4095 units and a terminator), with a
    // surrogate pair placed across each boundary, and long values of many chunks.
    const std::string emoji = "😀";
    // Makes text of exactly the given number of UTF-16 units, mixing characters of one, three and
    // four UTF-8 bytes so that byte and unit counts differ. The index i counts characters and used
    // counts units; they drift apart by one with each emoji.
    auto text = [&](std::size_t units) {
        std::string s;
        std::size_t used = 0;
        for (std::size_t i = 0; used < units; ++i) {
            // An emoji takes two units, so it is added only where both still fit. At 4094 its
            // first half is the last unit of the first chunk and its second half opens the next;
            // 8189 does the same for the second chunk.
            if (used + 2 <= units && (used == 4094 || used == 8189 || i % 97 == 5)) {
                s += emoji;
                used += 2;
            } else if (i % 13 == 0) {
                s += "中";
                ++used;
            } else {
                s += static_cast<char>('a' + i % 26);
                ++used;
            }
        }
        return s;
    };
    // 4095 units fill the first chunk exactly, and 4096 end in an emoji split between two chunks.
    // 8190 and 8191 repeat this one chunk later.
    const std::size_t lengths[] = {4094, 4095, 4096, 4097, 8190, 8191, 100000, 1000000};
    for (std::size_t units : lengths) {
        SCOPED_TRACE(units);
        const std::string expected = text(units);
        run("delete from big");
        run("insert into big values (1, ?, null)", {expected});
        const SqlValue value = scalar("select t from big");
        ASSERT_EQ(value.type, ValueType::Text);
        EXPECT_EQ(value.text.size(), expected.size());
        // Compared as a plain truth value, so that a failure does not print up to a million
        // characters.
        EXPECT_TRUE(value.text == expected);
    }

    std::string blob;
    for (std::size_t i = 0; i < 300000; ++i) {
        // Within each full block of 256 bytes all byte values occur, zero included. The i / 256
        // term shifts every block by one against the one before, so byte 0 is 0 and byte 256 is 1,
        // and a chunk lost or repeated would show.
        blob.push_back(static_cast<char>((i * 7 + i / 256) % 256));
    }
    std::string hex;
    static const char digits[] = "0123456789ABCDEF";
    // Read as unsigned char, since a negative char would give a negative index into digits. 0x1F
    // becomes "1F", high half first.
    for (unsigned char c : blob) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    run("delete from big");
    // The blob goes in as a hex literal of 600000 digits inside the statement, because parameters
    // here are bound as text.
    run("insert into big values (2, null, x'" + hex + "')");
    const SqlValue value = scalar("select b from big");
    ASSERT_EQ(value.type, ValueType::Bytes);
    EXPECT_EQ(value.text.size(), blob.size());
    EXPECT_TRUE(value.text == blob);
}

// Every row of `text` as fetchRaw() hands it on: copied raw into a room of `largestCopied`
// bytes and made into values by the engine's decoder, or, when larger, read as values.
struct HandedOn {
    std::vector<std::vector<SqlValue>> rows;
    // Grows in step with rows: how[i] tells by which way rows[i] came.
    std::vector<SqlCursor::RowRead> how;
};
HandedOn ReadHandedOn(SqlSession& session, const std::string& text, std::size_t largestCopied) {
    std::unique_ptr<SqlCursor> cursor = session.execute(text, {});
    const std::shared_ptr<const RawRowDecoder> decoder = cursor->rawDecoder();
    HandedOn out;
    // Whole 64-bit words, rounded up, so that the raw row starts on an 8-byte boundary. The limit
    // passed on stays largestCopied and not the rounded size.
    std::vector<std::uint64_t> room((largestCopied + 7) / 8);
    const RawRowRoom raw{reinterpret_cast<unsigned char*>(room.data()), largestCopied};
    std::vector<SqlValue> large;
    for (;;) {
        std::size_t rawSize = 0;
        // Nothing ends the result. Values means that the row is in large and the raw room is not
        // used; otherwise the first rawSize bytes of the room hold the row.
        const SqlCursor::RowRead fetched = cursor->fetchRaw(raw, rawSize, large);
        if (fetched == SqlCursor::RowRead::Nothing) {
            return out;
        }
        out.how.push_back(fetched);
        if (fetched == SqlCursor::RowRead::Values) {
            out.rows.push_back(large);
        } else {
            EXPECT_NE(decoder, nullptr);
            std::vector<SqlValue> row;
            // Decoded before the next fetch writes over the room. A value that cannot be converted
            // throws here and leaves the function with the rows so far dropped.
            decoder->decode(raw.data, rawSize, row);
            out.rows.push_back(row);
        }
    }
}

// Four rows in an order that would expose leftovers: ordinary values, all nulls, extremes with a
// very long text, then short values with nulls at the end. Plain fetching gives the values to
// compare with.
TEST_F(OdbcSqlite, RowsHandedOnGiveTheValuesThatFetchGives) {
    run("create table h (i integer, d double, t text, v varchar(30), b blob, dt date, tm time, "
        "ts timestamp)");
    run("insert into h values (1, 0.5, ?, ?, x'00FF', '2024-02-29', '23:59:58', "
        "'2024-02-29 13:14:15.123')",
        {std::string("数据😀脚本"), std::string("it's")});
    run("insert into h values (null, null, null, null, null, null, null, null)");
    run("insert into h values (-9223372036854775808, -2.5e-10, ?, '', x'', '1753-01-01', "
        "'00:00:00.1234567', '9999-12-31 23:59:59')",
        {std::string(300000, 'x')});
    run("insert into h values (3, 1e308, 'short', 'v', x'01', null, null, null)");

    const std::vector<std::vector<SqlValue>> fetched = rows("select * from h");
    // A limit of 1048576 bytes has room for the longest row, whose 300000 characters take 600000
    // bytes as UTF-16, so all four rows come raw.
    const HandedOn handed = ReadHandedOn(*session, "select * from h", 1 << 20);
    ASSERT_EQ(handed.rows.size(), fetched.size());
    for (std::size_t r = 0; r < fetched.size(); ++r) {
        for (std::size_t c = 0; c < fetched[r].size(); ++c) {
            SCOPED_TRACE(std::to_string(r) + ", " + std::to_string(c));
            EXPECT_EQ(Describe(handed.rows[r][c]), Describe(fetched[r][c]));
        }
    }
    EXPECT_EQ(handed.how, std::vector<SqlCursor::RowRead>(4, SqlCursor::RowRead::Raw));

    // With a smaller limit the row of 600 KB of UTF-16 is read whole instead, the same values.
    const HandedOn limited = ReadHandedOn(*session, "select * from h", 64 * 1024);
    // The choice is made row by row. At 65536 bytes only the third row is too large, and the
    // fourth is copied raw again.
    EXPECT_EQ(limited.how, (std::vector<SqlCursor::RowRead>{
                               SqlCursor::RowRead::Raw, SqlCursor::RowRead::Raw,
                               SqlCursor::RowRead::Values, SqlCursor::RowRead::Raw}));
    ASSERT_EQ(limited.rows.size(), fetched.size());
    for (std::size_t c = 0; c < fetched[2].size(); ++c) {
        EXPECT_EQ(Describe(limited.rows[2][c]), Describe(fetched[2][c])) << c;
    }
}

TEST_F(OdbcSqlite, AValueThatCannotBeReadFailsWhereTheRowIsMadeIntoValues) {
    // The reading thread only copies the time's text; making it a value reports it as fetch()
    // does.
    run("create table bad (id integer, tm time)");
    // SQLite does not enforce the declared type, so the text is stored as it is and the trouble
    // begins on reading.
    run("insert into bad values (1, 'not a time')");
    // Stays empty when nothing is thrown, and the search for the column's name below then fails
    // the test.
    std::string fetchFailure;
    try {
        rows("select * from bad");
    } catch (const DatabaseError& e) {
        fetchFailure = e.what();
    }
    EXPECT_NE(fetchFailure.find("'tm'"), std::string::npos) << fetchFailure;
    try {
        ReadHandedOn(*session, "select * from bad", 1 << 20);
        ADD_FAILURE() << "no failure";
    } catch (const DatabaseError& e) {
        // The whole message is compared, so both ways of reading have to name the same column in
        // the same words.
        EXPECT_EQ(std::string(e.what()), fetchFailure);
    }
}

// Chinese text is used for the table, its columns, an alias, a literal and parameters, so both the
// statement's text and the names coming back are covered. The mixed value has characters of one,
// two, three and four UTF-8 bytes.
TEST_F(OdbcSqlite, CarriesUnicodeNamesAndTextBothWays) {
    run("create table [客户] ([编号] integer, [名称] nvarchar(50))");
    run("insert into [客户] values (1, '汉字')");
    run("insert into [客户] values (2, ?)", {std::string("混合 text 😀 ñ")});

    std::unique_ptr<SqlCursor> cursor =
        session->execute("select [名称] as [显示名] from [客户] order by [编号]", {});
    ASSERT_EQ(cursor->columns().size(), 1u);
    // The name reported is the alias and not that of the column behind it.
    EXPECT_EQ(cursor->columns()[0].name, "显示名");
    std::vector<SqlValue> row;
    ASSERT_TRUE(cursor->fetch(row));
    EXPECT_EQ(Describe(row[0]), "Text 汉字");
    ASSERT_TRUE(cursor->fetch(row));
    EXPECT_EQ(Describe(row[0]), "Text 混合 text 😀 ñ");
    EXPECT_EQ(Describe(scalar("select [编号] from [客户] where [名称] = ?",
                              {std::string("混合 text 😀 ñ")})),
              "Integer 2");
}

TEST_F(OdbcSqlite, StatementsWithoutResultSetGiveNoColumns) {
    std::unique_ptr<SqlCursor> cursor = session->execute("create table t (a int)", {});
    // An empty column list is how a caller tells that a statement returned no result set; fetching
    // from it answers false and does not throw.
    EXPECT_TRUE(cursor->columns().empty());
    std::vector<SqlValue> row;
    EXPECT_FALSE(cursor->fetch(row));
    // The table is empty, so this deletes nothing. ODBC may answer such a delete with "no data",
    // which must not count as a failure.
    cursor = session->execute("delete from t", {});
    EXPECT_TRUE(cursor->columns().empty());
    EXPECT_FALSE(cursor->fetch(row));
}

TEST_F(OdbcSqlite, AnOpenResultStaysReadableWhileOtherStatementsRun) {
    run("create table n (i integer)");
    run("with recursive c(x) as (select 1 union all select x + 1 from c where x < 1000) "
        "insert into n select x from c");
    // Ordered, so that each row's value equals its position and a skipped or repeated row stops
    // the test at once.
    std::unique_ptr<SqlCursor> outer = session->execute("select i from n order by i", {});
    std::vector<SqlValue> row;
    std::int64_t expected = 0;
    while (outer->fetch(row)) {
        ASSERT_EQ(row[0].integer, ++expected);
        // True at rows 1, 251, 501 and 751, where a second statement runs to its end while the
        // outer result is half read. At 251 it counts the values 251 to 1000, which is 1001 - 251
        // = 750. The parameter is text, which SQLite converts to a number to compare it with an
        // integer column.
        if (expected % 250 == 1) {
            EXPECT_EQ(
                Describe(scalar("select count(*) from n where i >= ?", {std::to_string(expected)})),
                "Integer " + std::to_string(1001 - expected));
        }
    }
    EXPECT_EQ(expected, 1000);
    // Fetching past the end keeps answering that there is no row.
    EXPECT_FALSE(outer->fetch(row));
}

TEST_F(OdbcSqlite, ACursorOutlivesItsSession) {
    run("create table t (a int)");
    run("insert into t values (7)");
    run("insert into t values (8)");
    std::unique_ptr<SqlCursor> cursor = session->execute("select a from t order by a", {});
    // Drops the fixture's hold on the session before the first fetch, so both rows are read
    // afterwards and the cursor itself has to keep alive what it needs.
    session.reset();
    std::vector<SqlValue> row;
    ASSERT_TRUE(cursor->fetch(row));
    EXPECT_EQ(row[0].integer, 7);
    ASSERT_TRUE(cursor->fetch(row));
    EXPECT_EQ(row[0].integer, 8);
    EXPECT_FALSE(cursor->fetch(row));
}

TEST_F(OdbcSqlite, FailuresCarryTheDriversText) {
    struct Case {
        const char* text;
        const char* message;
    };
    // The driver gives the same general state, HY000, for all three, so only the message tells
    // them apart.
    const Case cases[] = {
        {"select * from missing", "no such table: missing"},
        {"selec 1", "syntax error"},
        {"select ? , ?", "unbound parameters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            // The same single value goes with every statement. It matters for the last one, which
            // has two markers and so lacks a value for the second.
            session->execute(c.text, {std::string("only one")});
            ADD_FAILURE() << "no failure";
        } catch (const DatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("(SQLSTATE HY000, native error "),
                      std::string::npos)
                << e.what();
            EXPECT_EQ(e.sqlState(), "HY000");
        }
    }
    // The session stays usable.
    EXPECT_EQ(Describe(scalar("select 1")), "Integer 1");
}

TEST_F(OdbcSqlite, RefusesTextThatIsNotUtf8BeforeRunningIt) {
    run("create table t (v text)");
    // 0xC3 opens a two-byte sequence that the text then ends without. 0xFF, in the statement
    // below, occurs nowhere in valid UTF-8. One tests the parameters, the other the statement
    // itself.
    EXPECT_THROW(run("insert into t values (?)", {std::string("bad \xC3")}), DatabaseError);
    EXPECT_THROW(run("insert into t values ('\xFF')"), DatabaseError);
    // No row was added, so neither insert reached the table, not even with a replaced character.
    EXPECT_EQ(Describe(scalar("select count(*) from t")), "Integer 0");
}

TEST_F(OdbcSqlite, RefusedConnectionsCarryTheDriversTextAndNeverThePassword) {
    struct Case {
        const char* name;
        std::string odbc;
        const char* message;
    };
    // Each string carries the same password, and each fails in a different way. In the last case
    // the driver is found, but SQLite creates a missing file and not the folders above it.
    const Case cases[] = {
        {"no such driver", "Driver=NoSuchDriver;PWD=hunter2", "NoSuchDriver"},
        // The driver manager quotes the string it could not read: its message is withheld.
        {"a brace never closed", "Driver={NoSuchDriver;PWD=hunter2;UID=sa", WithheldMessage.data()},
        {"a database that cannot be created",
         std::string("Driver=") + SqliteDriver + ";Database=" +
             DriverFileName(folder.path() / "no" / "such" / "folder.db") + ";PWD=hunter2",
         "connect failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            engine.connectOdbc(c.odbc);
            ADD_FAILURE() << "connected";
        } catch (const DatabaseError& e) {
            // Both checks apply to every case: the message has to say something useful and must
            // not contain the password.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find("hunter2"), std::string::npos) << e.what();
        }
    }
}

// The data module over the engine, connected from the tool's own form of connection string.
class OdbcSqliteDataModule : public SqliteTest {
protected:
    void SetUp() override {
        SqliteTest::SetUp();
        // A skip in the base class returns only from its own SetUp(), so this one has to ask
        // before it uses a session that was not opened.
        if (IsSkipped()) {
            return;
        }
        // The same names serve as customers and shippers, so a search for Bob in either column
        // finds orders 1 and 2.
        run("create table Orders (Id integer primary key autoincrement, Customer varchar(20), "
            "Shipper varchar(20))");
        run("insert into Orders (Customer, Shipper) values ('Ann', 'Bob')");
        run("insert into Orders (Customer, Shipper) values ('Bob', 'Cy')");
        run("insert into Orders (Customer, Shipper) values ('Cy', 'Dee')");
        // Only the string is set here. The connection is made when a query is first opened.
        dm.connection.setConnectionString(toolConnectionString());
    }
    // A member of the derived class, so it is destroyed before the fixture's engine, which it was
    // built on.
    DataModule dm{engine};
};

TEST_F(OdbcSqliteDataModule, OpensQueriesWithANameUsedTwice) {
    DbQuery& q = dm.rowQuery;
    q.setSql({"select Id, Customer from Orders", " where Customer = :Name or Shipper = :Name",
              " order by Id"});
    // A name used twice gives two parameters, one per place in the text, and each is set by its
    // own index.
    ASSERT_EQ(q.parameters().size(), 2u);
    q.setParameter(0, "Bob");
    q.setParameter(1, "Bob");
    q.open();
    EXPECT_EQ(q.recordCount(), 2u);
    // Opening already stands on the first row, without a call to next(). Field names are found
    // whatever their case.
    EXPECT_EQ(q.fieldByName("customer").asString(), "Ann");
    EXPECT_EQ(q.fieldByName("ID").kind(), FieldKind::ftAutoInc);
    q.next();
    EXPECT_EQ(q.fieldByName("Customer").asString(), "Bob");
    q.next();
    EXPECT_TRUE(q.eof());
}

// One query stays open on its result while another is set, opened and closed for each of its rows
// over the same connection.
TEST_F(OdbcSqliteDataModule, ReadsForwardOnlyWhileOtherQueriesRun) {
    DbQuery& rowsQuery = dm.rowQuery;
    rowsQuery.setForwardOnly(true);
    rowsQuery.setSql({"select Customer from Orders order by Id"});
    rowsQuery.open();
    std::vector<std::string> seen;
    for (; !rowsQuery.eof(); rowsQuery.next()) {
        seen.push_back(rowsQuery.field(0).asString());
        DbQuery& count = dm.columnQuery;
        count.setSql({"select count(*) as n from Orders where Shipper = :Name"});
        count.setParameter(0, seen.back());
        count.open();
        // The shippers are Bob, Cy and Dee, so Ann is counted 0 times and the other two customers
        // once each.
        EXPECT_EQ(count.fieldByName("n").asString(), seen.back() == "Ann" ? "0" : "1");
        count.close();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Ann", "Bob", "Cy"}));
}

// The failure surfaces from open(), and the query must not be left half open after it.
TEST_F(OdbcSqliteDataModule, AFailedOpenLeavesTheQueryClosed) {
    DbQuery& q = dm.tableQuery;
    q.setSql({"select * from [Missing]"});
    try {
        q.open();
        ADD_FAILURE() << "opened";
    } catch (const DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("no such table: Missing"), std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(q.active());
}

TEST_F(OdbcSqliteDataModule, AFailedConnectFailsTheOpen) {
    // The set-up's string is replaced while disconnected, so that the open below has to connect
    // with the new one.
    dm.connection.disconnect();
    // The catalog carries the database's path, here in a folder that does not exist, and the
    // Driver entry names the SQLite driver. The connect therefore fails inside open().
    dm.connection.setConnectionString(
        "Provider=SQLOLEDB.1;Password=hunter2;Persist Security Info=True;User ID=sa;"
        "Initial Catalog=" +
        DriverFileName(folder.path() / "missing" / "x.db") +
        ";Data Source=localhost;Driver=" + SqliteDriver);
    DbQuery& q = dm.tableQuery;
    q.setSql({"select 1"});
    try {
        q.open();
        ADD_FAILURE() << "opened";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(std::string(e.what()).find("hunter2"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(q.active());
    // The query and the connection both have to end up closed.
    EXPECT_FALSE(dm.connection.connected());
}

}  // namespace
}  // namespace ds::testing
