// The data module's query mechanics on a scripted engine that records what it is sent.
#include <gtest/gtest.h>

#include <deque>

#include "DataModule.h"
#include "SqlTypes.h"

namespace ds {
namespace {

struct ScriptedResult {
    std::vector<SqlColumn> columns;
    std::vector<std::vector<SqlValue>> rows;
    std::size_t failAtRow = SIZE_MAX;  // fetch throws when it reaches this row
};

class ScriptedCursor final : public SqlCursor {
public:
    explicit ScriptedCursor(ScriptedResult result) : result_(std::move(result)) {}
    const std::vector<SqlColumn>& columns() const override { return result_.columns; }
    bool fetch(std::vector<SqlValue>& row) override {
        if (next_ == result_.failAtRow) {
            throw DatabaseError("connection lost", "08S01");
        }
        if (next_ >= result_.rows.size()) {
            return false;
        }
        row = result_.rows[next_++];
        return true;
    }

private:
    ScriptedResult result_;
    std::size_t next_ = 0;
};

struct Sent {
    std::string text;
    SqlParameters parameters;
};

class ScriptedEngine final : public SqlEngine {
public:
    class Session final : public SqlSession {
    public:
        explicit Session(ScriptedEngine& engine) : engine_(engine) {}
        std::unique_ptr<SqlCursor> execute(const std::string& text,
                                           const SqlParameters& parameters) override {
            engine_.sent.push_back({text, parameters});
            if (engine_.results.empty()) {
                throw DatabaseError("Incorrect syntax", "42000", 102);
            }
            ScriptedResult r = std::move(engine_.results.front());
            engine_.results.pop_front();
            return std::make_unique<ScriptedCursor>(std::move(r));
        }

    private:
        ScriptedEngine& engine_;
    };

    std::shared_ptr<SqlSession> connect(const ConnectionString& settings) override {
        ++connects;
        if (!settings.value("Data Source")) {
            throw DatabaseError("SQL Server does not exist or access denied.", "08001");
        }
        return std::make_shared<Session>(*this);
    }

    std::deque<ScriptedResult> results;
    std::vector<Sent> sent;
    int connects = 0;
};

SqlValue Int(std::int64_t v) {
    SqlValue value;
    value.setInteger(v);
    return value;
}

SqlValue Text(std::string_view v) {
    SqlValue value;
    value.setText(ValueType::Text, v);
    return value;
}

ScriptedResult NamesResult(std::initializer_list<const char*> names) {
    ScriptedResult r;
    r.columns = {SqlColumn{"name", sqltype::WVarChar, 128, 0, false}};
    for (const char* n : names) {
        r.rows.push_back({Text(n)});
    }
    return r;
}

class DbQueryTest : public ::testing::Test {
protected:
    DbQueryTest() { dm.connection.setConnectionString("Provider=SQLOLEDB.1;Data Source=s"); }
    ScriptedEngine engine;
    DataModule dm{engine};
};

TEST_F(DbQueryTest, SendsLinesWithCrLfAndPositionalParameters) {
    DbQuery& q = dm.columnQuery;
    q.setSql({" select @id=id from sysobjects where name=:TableName", " and a.name<>:TableName"});
    ASSERT_EQ(q.parameters().size(), 2u);
    EXPECT_EQ(q.parameters()[0].name, "TableName");
    EXPECT_EQ(q.parameters()[1].name, "TableName");
    q.setParameter(0, "Orders");
    q.setParameter(1, "Orders");
    engine.results.push_back(NamesResult({}));
    q.open();
    ASSERT_EQ(engine.sent.size(), 1u);
    EXPECT_EQ(engine.sent[0].text,
              " select @id=id from sysobjects where name=?\r\n and a.name<>?\r\n");
    EXPECT_EQ(engine.sent[0].parameters, (SqlParameters{"Orders", "Orders"}));
}

TEST_F(DbQueryTest, ParameterListRebuiltByHand) {
    DbQuery& q = dm.columnQuery;
    q.clearSql();
    q.addSql("select [name] from syscolumns where id=object_id(:TableName)");
    q.parameters().clear();
    q.parameters().push_back({"TableName", std::nullopt, FieldKind::ftUnknown});
    q.parameters()[0].setValue("T");
    EXPECT_EQ(q.parameters()[0].dataType, FieldKind::ftString);
    engine.results.push_back(NamesResult({"a"}));
    q.open();
    EXPECT_EQ(engine.sent[0].parameters, (SqlParameters{"T"}));
}

TEST_F(DbQueryTest, MissingParameterValueIsRefusedBeforeSending) {
    DbQuery& q = dm.columnQuery;
    q.setSql({"select :a, :b"});
    q.parameters().pop_back();
    EXPECT_THROW(q.open(), DatabaseError);
    EXPECT_TRUE(engine.sent.empty());
    EXPECT_FALSE(q.active());
}

TEST_F(DbQueryTest, RecordCountMatchesStepping) {
    DbQuery& q = dm.tableQuery;
    q.setSql({"x"});
    engine.results.push_back(NamesResult({"a", "b", "c"}));
    q.open();
    EXPECT_EQ(q.recordCount(), 3u);
    std::vector<std::string> seen;
    for (q.first(); !q.eof(); q.next()) {
        seen.push_back(q.fieldByName("NAME").asString());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));
    q.next();  // past the end stays at the end
    EXPECT_TRUE(q.eof());
    q.first();
    EXPECT_EQ(q.field(0).asString(), "a");
}

TEST_F(DbQueryTest, EmptyResultIsAtEndAtOnce) {
    DbQuery& q = dm.tableQuery;
    q.setSql({"x"});
    engine.results.push_back(NamesResult({}));
    q.open();
    EXPECT_EQ(q.recordCount(), 0u);
    EXPECT_TRUE(q.eof());
    EXPECT_THROW(q.field(0).value(), DatabaseError);
}

TEST_F(DbQueryTest, FieldByNameReportsMissingField) {
    DbQuery& q = dm.tableQuery;
    q.setSql({"x"});
    engine.results.push_back(NamesResult({"a"}));
    q.open();
    try {
        q.fieldByName("a]b");
        FAIL() << "no error";
    } catch (const DatabaseError& e) {
        EXPECT_STREQ(e.what(), "Field 'a]b' not found");
    }
}

TEST_F(DbQueryTest, ColumnsWithoutFieldKindGetNoField) {
    ScriptedResult r;
    r.columns = {SqlColumn{"t", sqltype::SsTable, 0, 0, false},
                 SqlColumn{"n", sqltype::Integer, 10, 0, false}};
    r.rows.push_back({Int(1), Int(2)});
    engine.results.push_back(r);
    DbQuery& q = dm.rowQuery;
    q.setSql({"x"});
    q.open();
    EXPECT_EQ(q.fieldCount(), 1u);
    EXPECT_EQ(q.fieldByName("n").asString(), "2");
    EXPECT_THROW(q.fieldByName("t"), DatabaseError);
}

TEST_F(DbQueryTest, ChangingTheTextClosesAnOpenQuery) {
    DbQuery& q = dm.tableQuery;
    q.setSql({"x"});
    engine.results.push_back(NamesResult({"a"}));
    q.open();
    ASSERT_TRUE(q.active());
    q.addSql("y");
    EXPECT_FALSE(q.active());
    q.clearSql();
    EXPECT_FALSE(q.active());
    EXPECT_TRUE(q.parameters().empty());
}

TEST_F(DbQueryTest, FailedOpenLeavesTheQueryClosed) {
    DbQuery& q = dm.tableQuery;
    q.setSql({"x"});
    ScriptedResult r = NamesResult({"a", "b"});
    r.failAtRow = 1;
    engine.results.push_back(r);
    EXPECT_THROW(q.open(), DatabaseError);
    EXPECT_FALSE(q.active());
}

TEST_F(DbQueryTest, ForwardOnlyReadsOneRowAtATime) {
    DbQuery& q = dm.rowQuery;
    q.setForwardOnly(true);
    q.setSql({"x"});
    engine.results.push_back(NamesResult({"a", "b"}));
    q.open();
    EXPECT_FALSE(q.eof());
    EXPECT_THROW(q.recordCount(), DatabaseError);
    EXPECT_EQ(q.fieldByName("name").asString(), "a");
    q.next();
    EXPECT_EQ(q.fieldByName("name").asString(), "b");
    q.next();
    EXPECT_TRUE(q.eof());
    q.close();
    EXPECT_FALSE(q.active());
}

TEST_F(DbQueryTest, RowsHandedOnLeaveNoCurrentRow) {
    DbQuery& q = dm.rowQuery;
    q.setForwardOnly(true);
    q.setSql({"x"});
    ScriptedResult result = NamesResult({"a", "b", "c"});
    result.rows[2][0].setText(ValueType::Text, std::string(3000, 'z'));
    engine.results.push_back(std::move(result));
    q.open();
    EXPECT_EQ(q.fieldByName("name").asString(), "a");

    // An engine without a raw decoder hands every row on as values, whatever room it is given.
    alignas(8) unsigned char room[1000];
    std::size_t rawSize = 0;
    std::vector<SqlValue> row;
    EXPECT_EQ(q.moveNextInto({room, sizeof room}, rawSize, row), SqlCursor::RowRead::Values);
    EXPECT_EQ(row.at(0).text, "b");
    EXPECT_FALSE(q.eof());
    EXPECT_THROW(q.currentRow(), DatabaseError);
    EXPECT_EQ(q.moveNextInto({room, sizeof room}, rawSize, row), SqlCursor::RowRead::Values);
    EXPECT_EQ(row.at(0).text, std::string(3000, 'z'));
    EXPECT_EQ(q.moveNextInto({room, sizeof room}, rawSize, row), SqlCursor::RowRead::Nothing);
    EXPECT_TRUE(q.eof());
    EXPECT_EQ(q.rawDecoder(), nullptr);
}

TEST_F(DbQueryTest, HandingRowsOnNeedsAForwardOnlyQuery) {
    DbQuery& q = dm.rowQuery;
    q.setSql({"x"});
    engine.results.push_back(NamesResult({"a"}));
    q.open();
    std::size_t rawSize = 0;
    std::vector<SqlValue> row;
    EXPECT_THROW(q.moveNextInto({}, rawSize, row), DatabaseError);
}

TEST_F(DbQueryTest, ConnectsOnFirstOpenAndStaysConnected) {
    EXPECT_FALSE(dm.connection.connected());
    for (int i = 0; i < 2; ++i) {
        engine.results.push_back(NamesResult({}));
        dm.tableQuery.setSql({"x"});
        dm.tableQuery.open();
        dm.tableQuery.close();
    }
    EXPECT_TRUE(dm.connection.connected());
    EXPECT_EQ(engine.connects, 1);
    EXPECT_THROW(dm.connection.setConnectionString("Provider=SQLOLEDB.1"), DatabaseError);
    dm.connection.disconnect();
    dm.connection.disconnect();  // not connected: nothing happens
    EXPECT_FALSE(dm.connection.connected());
}

TEST(DbConnection, InitialStringNamesOnlyTheProviderAndFailsToConnect) {
    ScriptedEngine engine;
    DataModule dm(engine);
    EXPECT_EQ(dm.connection.connectionString(), "Provider=SQLOLEDB.1");
    dm.tableQuery.setSql({"x"});
    EXPECT_THROW(dm.tableQuery.open(), DatabaseError);
    EXPECT_FALSE(dm.connection.connected());
}

TEST(DbConnection, RefusedTextKeepsTheOldString) {
    ScriptedEngine engine;
    DbConnection connection(engine);
    EXPECT_THROW(connection.setConnectionString("Password=\"open"), DatabaseError);
    EXPECT_EQ(connection.connectionString(), "Provider=SQLOLEDB.1");
    connection.setConnectionString("");
    EXPECT_EQ(connection.connectionString(), "");
}

// The settings dialog's forms and the entries datascript-cli adds are taken; an entry that no
// SQL Server driver documents, or a value its keyword does not take, is refused by its name
// before anything connects.
TEST(DbConnection, TakesOnlyTheKnownConnectionSettings) {
    ScriptedEngine engine;
    DbConnection connection(engine);
    const char* const accepted[] = {
        "Provider=SQLOLEDB.1;Password=p=w;Persist Security Info=True;User ID=sa;"
        "Initial Catalog=Shop;Data Source=srv",
        "Provider=SQLOLEDB.1; Integrated Security=SSPI;Persist Security Info=False; "
        "Initial Catalog= Master;Data Source=srv",
        "Provider=SQLOLEDB.1;Password=;Persist Security Info=True;User ID=sa;Initial "
        "Catalog=Shop;Data Source=srv,1433;Driver=\"ODBC Driver 18 for SQL Server\";"
        "Trust Server Certificate=True",
        "Server=s;Database=d;UID=u;PWD=p;Trusted_Connection=no;APP=tool;WSID=pc;Encrypt=strict;"
        "Connect Timeout=20;Packet Size=8192;Application Intent=ReadOnly;MultiSubnetFailover=yes",
    };
    for (const char* text : accepted) {
        EXPECT_NO_THROW(connection.setConnectionString(text)) << text;
    }
    const std::pair<const char*, const char*> refused[] = {
        {"Data Source=s;Driver=/tmp/lib.so", "\"Driver\" takes the name of an installed"},
        {"Data Source=s;DumpFile=/tmp/x", "\"DumpFile\" is not supported"},
        {"Data Source=s; dumpfile =/tmp/x", "\"dumpfile\" is not supported"},
        {"Data Source=s;Persist Security Info=maybe", "\"Persist Security Info\" takes yes"},
        {"Data Source=s;Encrypt=", "\"Encrypt\" takes yes"},
    };
    for (const auto& [text, message] : refused) {
        connection.setConnectionString("Provider=SQLOLEDB.1");
        try {
            connection.setConnectionString(text);
            ADD_FAILURE() << "accepted " << text;
        } catch (const DatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
        EXPECT_EQ(connection.connectionString(), "Provider=SQLOLEDB.1");
    }
}

TEST(DbField, TextAndTruthValues) {
    ScriptedEngine engine;
    DataModule dm(engine);
    dm.connection.setConnectionString("Data Source=s");
    ScriptedResult r;
    r.columns = {SqlColumn{"b", sqltype::Bit, 1, 0, false},
                 SqlColumn{"d", sqltype::Decimal, 18, 4, false},
                 SqlColumn{"f", sqltype::Float, 53, 0, false},
                 SqlColumn{"ts", sqltype::TypeTimestamp, 23, 3, false},
                 SqlColumn{"n", sqltype::VarChar, 10, 0, false}};
    SqlValue d;
    d.setText(ValueType::Decimal, "12.5000");
    SqlValue f;
    f.setDouble(0.1);
    SqlValue ts;
    ts.type = ValueType::Timestamp;
    ts.timestamp = {{2024, 3, 4}, {12, 30, 15, 250000000}};
    r.rows.push_back({Int(1), d, f, ts, SqlValue{}});
    engine.results.push_back(r);
    dm.rowQuery.setSql({"x"});
    dm.rowQuery.open();
    EXPECT_TRUE(dm.rowQuery.fieldByName("b").asBoolean());
    EXPECT_EQ(dm.rowQuery.fieldByName("d").asString(), "12.5000");
    EXPECT_EQ(dm.rowQuery.fieldByName("f").asString(), "0.1");
    EXPECT_EQ(dm.rowQuery.fieldByName("ts").asString(), "2024-03-04 12:30:15.25");
    EXPECT_TRUE(dm.rowQuery.fieldByName("n").isNull());
    EXPECT_EQ(dm.rowQuery.fieldByName("n").asString(), "");
    EXPECT_THROW(dm.rowQuery.fieldByName("d").asBoolean(), DatabaseError);
}

}  // namespace
}  // namespace ds
