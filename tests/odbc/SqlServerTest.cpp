// The engine against a real SQL Server, when DATASCRIPT_TEST_SQLSERVER holds the tool's form of
// connection string for it (e.g. "Provider=SQLOLEDB.1;Password=...;User ID=sa;Initial
// Catalog=tempdb;Data Source=localhost,1433;TrustServerCertificate=yes"); skipped otherwise.
#include <gtest/gtest.h>

#include <cstdlib>

#include "DatabaseError.h"
#include "OdbcTestSupport.h"
#include "SqlTypes.h"
#include "ValueDescription.h"

namespace ds::testing {
namespace {

// Every test opens its own session from the environment's string. The skip in SetUp() also keeps
// the test body from running, so the bodies use session without checking it for null.
class OdbcSqlServer : public ::testing::Test {
protected:
    void SetUp() override {
        const char* text = std::getenv("DATASCRIPT_TEST_SQLSERVER");
        if (text == nullptr || *text == '\0') {
            GTEST_SKIP() << "no SQL Server: set DATASCRIPT_TEST_SQLSERVER to a connection string";
        }
        // Kept as a member because the wrong-password test builds its own string from these
        // entries.
        settings = ConnectionString::parse(text);
        session = engine.connect(settings);
    }

    // Runs one statement and hands back its first row, and its columns too when a place for them
    // is given. The cursor ends with this call, so further rows are dropped unread. A missing row
    // is recorded as a failure but does not stop the caller.
    std::vector<SqlValue> firstRow(const std::string& text, const SqlParameters& parameters,
                                   std::vector<SqlColumn>* columns = nullptr) {
        std::unique_ptr<SqlCursor> cursor = session->execute(text, parameters);
        if (columns != nullptr) {
            *columns = cursor->columns();
        }
        std::vector<SqlValue> row;
        EXPECT_TRUE(cursor->fetch(row)) << text;
        return row;
    }

    ConnectionString settings;
    OdbcEngine engine;
    std::shared_ptr<SqlSession> session;
};

TEST_F(OdbcSqlServer, ReadsEveryColumnTypeLosslessly) {
    struct Case {
        const char* expression;
        int sqlType;
        const char* value;
    };
    // Expected values are in the form Describe() gives. Fractions of a second are nanoseconds, so
    // the seven digits of .1234567 become 123456700 and the .997 of a datetime becomes 997000000.
    // The char(5) value keeps the two blanks the server pads it with, and real 0.1 shows nine
    // digits, which reveal the nearest single.
    const Case cases[] = {
        {"cast(1 as bit)", sqltype::Bit, "Integer 1"},
        {"cast(255 as tinyint)", sqltype::TinyInt, "Integer 255"},
        {"cast(-32768 as smallint)", sqltype::SmallInt, "Integer -32768"},
        {"cast(-2147483648 as int)", sqltype::Integer, "Integer -2147483648"},
        {"cast(-9223372036854775808 as bigint)", sqltype::BigInt, "Integer -9223372036854775808"},
        {"cast(12.5 as decimal(10,4))", sqltype::Decimal, "Decimal 12.5000"},
        {"cast('12345678901234567890123456789.123456789' as decimal(38,9))", sqltype::Decimal,
         "Decimal 12345678901234567890123456789.123456789"},
        {"cast(-922337203685477.5808 as money)", sqltype::Decimal, "Decimal -922337203685477.5808"},
        {"cast(0.1 as real)", sqltype::Real, "Single 0.100000001"},
        {"cast(1 as float) / 3", sqltype::Float, "Double 0.33333333333333331"},
        {"cast('abc' as varchar(10))", sqltype::VarChar, "Text abc"},
        {"cast('abc' as char(5))", sqltype::Char, "Text abc  "},
        {"N'中文😀'", sqltype::WVarChar, "Text 中文😀"},
        {"cast(0x00FF10 as varbinary(10))", sqltype::VarBinary, "Bytes 00FF10"},
        {"cast('2024-02-29' as date)", sqltype::TypeDate, "Date 2024-02-29"},
        {"cast('12:34:56.1234567' as time(7))", sqltype::SsTime2, "Time 12:34:56 123456700"},
        {"cast('2024-02-29T13:14:15.1234567' as datetime2(7))", sqltype::TypeTimestamp,
         "Timestamp 2024-02-29 13:14:15 123456700"},
        {"cast('2024-02-29T13:14:15.997' as datetime)", sqltype::TypeTimestamp,
         "Timestamp 2024-02-29 13:14:15 997000000"},
        {"cast('2024-02-29T13:14:15.1234567+01:00' as datetimeoffset(7))",
         sqltype::SsTimestampOffset, "Text 2024-02-29 13:14:15.1234567 +01:00"},
        {"cast('6F9619FF-8B86-D011-B42D-00C04FC964FF' as uniqueidentifier)", sqltype::Guid,
         "Guid 6F9619FF-8B86-D011"},
        {"cast(N'<a>x</a>' as xml)", sqltype::SsXml, "Text <a>x</a>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        std::vector<SqlColumn> columns;
        const std::vector<SqlValue> row =
            firstRow(std::string("select ") + c.expression + " as v", {}, &columns);
        // Asserted before indexing, since going on with an empty list would read past its end.
        ASSERT_EQ(columns.size(), 1u);
        EXPECT_EQ(columns[0].sqlType, c.sqlType);
        ASSERT_EQ(row.size(), 1u);
        EXPECT_EQ(Describe(row[0]), c.value);
    }
}

TEST_F(OdbcSqlServer, ReadsLongValuesAndBindsLongParameters) {
    std::string text;
    // An emoji stands at each multiple of 7 from 0 to 49994, which is 7143 of the 50000
    // characters. The text is far beyond the 4000 units of an ordinary nvarchar, so it has to be
    // bound as a long value.
    for (int i = 0; i < 50000; ++i) {
        text += i % 7 == 0 ? "😀" : "中";
    }
    const std::vector<SqlValue> row = firstRow(
        "select ? as t, datalength(?) as n, replicate(cast(0xABCD as varbinary(max)), 100000) "
        "as b",
        {text, text});
    EXPECT_EQ(row[0].text, text);
    // datalength counts bytes of UTF-16: 50000 characters plus one extra unit for each of the 7143
    // emoji is 57143 units, or 114286 bytes. The + 1 counts the emoji at index 0, which 50000 / 7
    // = 7142 leaves out.
    EXPECT_EQ(row[1].integer, static_cast<std::int64_t>((50000 + 50000 / 7 + 1) * 2));
    // Two bytes repeated 100000 times. The cast to a max type in the statement lets replicate go
    // past 8000 bytes.
    EXPECT_EQ(row[2].text.size(), 200000u);
}

TEST_F(OdbcSqlServer, SkipsRowCountsToTheFirstResultSet) {
    // The assignment to @id returns no rows, so the row must come from the second select. The two
    // markers sit in different statements of one batch and take their values in order.
    const std::vector<SqlValue> row = firstRow(
        " declare @id bigint\r\n select @id=object_id from sys.objects where name=?\r\n"
        " select @id as id, ? as again\r\n",
        {std::string("sysrowsets"), std::string("sysrowsets")});
    EXPECT_EQ(Describe(row[1]), "Text sysrowsets");
    // With nocount off, the insert and the update each report a row count before the select
    // answers. The rows 1 and 2 become 2 and 3, so the sum is 5.
    const std::vector<SqlValue> inserted = firstRow(
        "set nocount off; declare @t table (a int); insert into @t values (1), (2); "
        "update @t set a = a + 1; select sum(a) as s from @t",
        {});
    EXPECT_EQ(Describe(inserted[0]), "Integer 5");
}

TEST_F(OdbcSqlServer, FailuresCarryTheServersText) {
    try {
        // The failure has to come from execute() itself, as nothing is fetched here.
        session->execute("select * from [no such table]", {});
        ADD_FAILURE() << "no failure";
    } catch (const DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("Invalid object name"), std::string::npos) << e.what();
        EXPECT_EQ(e.sqlState(), "42S02");
        EXPECT_EQ(e.nativeError(), 208);
    }
}

TEST_F(OdbcSqlServer, AWrongPasswordIsRefusedWithoutShowingIt) {
    std::string text;
    // Copies every entry but the password, so that the login is the only thing that can be
    // refused. Values are quoted again because parse() has to read them back whole even when they
    // hold a separator.
    for (const ConnectionString::Entry& entry : settings.entries()) {
        if (entry.key != "Password") {
            text += entry.key + "=" + ConnectionString::quoteValue(entry.value) + ";";
        }
    }
    text += "Password=Wr0ng-Passw0rd";
    try {
        engine.connect(ConnectionString::parse(text));
        ADD_FAILURE() << "connected";
    } catch (const DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("Login failed"), std::string::npos) << e.what();
        // The server's reason must reach the user, while the password that was sent must not
        // appear in it.
        EXPECT_EQ(std::string(e.what()).find("Wr0ng-Passw0rd"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace ds::testing
