// Texts the tool does not send are refused with SQL Server's syntax error, so a changed query
// shows up in the tests.
#include <gtest/gtest.h>

#include "SampleFixture.h"
#include "TestFixtures.h"

namespace ds {
namespace {

// Pins down which statement texts the server double answers and which it refuses, and with what
// error. The fixture opens one session on the sample database, and errorOf turns a thrown
// DatabaseError into a value, so that tables of cases can run in a loop over that session. Known
// texts must pass as they are; edited copies, made mostly by Replace from the constants in
// statements, must fail with the expected number, state and message. The last tests cover an
// unclosed bracket and known texts with the wrong number of parameters.
class DoubleRejection : public ::testing::Test {
protected:
    DoubleRejection() : engine_(LoadFixture(SampleFixtureJson)) {
        session_ = engine_->connect(
            ConnectionString::parse(LoginConnectionString("sa", "secret", "Shop")));
    }

    // The error of `text`, or nullopt when it was answered.
    std::optional<DatabaseError> errorOf(const std::string& text, const SqlParameters& p) {
        // The returned cursor is dropped unread, so an error that arises only while rows are
        // fetched is not seen here. Exceptions other than DatabaseError pass through and fail the
        // test.
        try {
            session_->execute(text, p);
        } catch (const DatabaseError& e) {
            return e;
        }
        return std::nullopt;
    }

    // Declared before session_, so the fixture lets go of its session before the engine is
    // destroyed.
    std::unique_ptr<DoubleEngine> engine_;
    std::shared_ptr<SqlSession> session_;
};

// Changes the first occurrence only. If `from` does not occur, the check records it and
// std::string::replace then throws std::out_of_range, so a case cannot go on with an unedited
// text.
std::string Replace(std::string_view text, std::string_view from, std::string_view to) {
    std::string out(text);
    const std::size_t at = out.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    out.replace(at, from.size(), to);
    return out;
}

TEST_F(DoubleRejection, EveryKnownTextIsAnswered) {
    const SqlParameters one = {std::string("Orders")};
    // The walks take the name twice: once to look up the table, once to leave it out of the
    // result.
    const SqlParameters two = {std::string("Orders"), std::string("Orders")};
    using namespace statements;
    for (const auto& [text, p] : std::vector<std::pair<std::string_view, SqlParameters>>{
             {IdentityColumns, one},
             {InsertableColumns, one},
             {UserTables, {}},
             {UserTableSchemas, {}},
             {UserTableColumns, {}},
             {ForeignKeys, {}},
             {Databases, {}},
             {ReferencedTablesWalk, two},
             {ReferencingTablesWalk, two},
             {InsertReferencedCheck, one},
             {DeleteReferencedCheck, one},
             {"select * from [Orders]\r\n", {}},
         }) {
        EXPECT_FALSE(errorOf(std::string(text), p)) << text;
    }
}

TEST_F(DoubleRejection, ChangedTextsGetTheSyntaxError) {
    const SqlParameters one = {std::string("Orders")};
    const SqlParameters two = {std::string("Orders"), std::string("Orders")};
    using namespace statements;
    // Each case passes the number of parameters its unedited text needs, so the refusal comes from
    // the text alone. `near` is the word the message must quote: sometimes the one before the edit
    // ("colstat" when the blank after it goes), sometimes the new word itself ("min" for "max").
    const struct {
        const char* label;
        std::string text;
        SqlParameters parameters;
        const char* near;
    } cases[] = {
        {"blank removed", Replace(IdentityColumns, "colstat &1", "colstat&1"), one, "colstat"},
        {"blank added", Replace(InsertableColumns, "iscomputed=0", "iscomputed = 0"), one,
         "iscomputed"},
        {"no CR", Replace(Databases, "\r\n", "\n"), {}, "sysdatabases"},
        {"no line break",
         std::string(Databases.substr(0, Databases.size() - 2)),
         {},
         "sysdatabases"},
        {"one blank after WHERE", Replace(UserTables, "WHERE  type", "WHERE type"), {}, "type"},
        {"keyword case", Replace(UserTables, "SELECT", "select"), {}, "FROM"},
        {"column list changed", Replace(InsertableColumns, " and xtype<>189", ""), one, "0"},
        {"walk line changed", Replace(ReferencedTablesWalk, "a.name  Be", "a.name Be"), two,
         "BeReferenceTableName"},
        {"check line changed", Replace(InsertReferencedCheck, "b ,sysobjects", "b,sysobjects"), one,
         "b"},
        {"check column case", Replace(InsertReferencedCheck, "BeRef", "BEREF"), one,
         "BEREFerenceTableName"},
        {"statement appended", std::string(Databases) + "select 1\r\n", {}, "select"},
        {"name not bracketed", "select * from Orders\r\n", {}, "Orders"},
        {"blank after name", "select * from [Orders] \r\n", {}, "]"},
        {"bracket not doubled", "select * from [a]b]\r\n", {}, "b"},
        {"database given", "select * from [Db].[dbo].[Orders]\r\n", {}, "."},
        {"schema not bracketed", "select * from dbo.[Orders]\r\n", {}, "dbo"},
        {"blank after the dot", "select * from [dbo]. [Orders]\r\n", {}, "["},
        {"resolving query changed", Replace(UserTableSchemas, "t.name<>", "t.[name]<>"), {}, "["},
        {"column flags changed",
         Replace(UserTableColumns, "c.colstat&1", "c.status&1"),
         {},
         "status"},
        {"views left out", Replace(UserTableColumns, "('U','V')", "('U')"), {}, ")"},
        {"lookup changed", Replace(ForeignKeys, "max(o.id)", "min(o.id)"), {}, "min"},
        {"keys unordered", Replace(ForeignKeys, " order by b.constid,b.keyno", ""), {}, "rkeyid"},
        {"empty", "", {}, ""},
    };
    for (const auto& c : cases) {
        const auto error = errorOf(c.text, c.parameters);
        // Stops the test here, since the lines below dereference the error.
        ASSERT_TRUE(error) << c.label;
        EXPECT_EQ(error->nativeError(), 102) << c.label;
        EXPECT_EQ(error->sqlState(), "42000") << c.label;
        EXPECT_EQ(std::string(error->what()),
                  std::string("Incorrect syntax near '") + c.near + "'.")
            << c.label;
    }
}

TEST_F(DoubleRejection, UnclosedBracketIsAnUnclosedQuotation) {
    const auto error = errorOf("select * from [Orders\r\n", {});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->nativeError(), 105);
}

TEST_F(DoubleRejection, WrongParameterCountIsRefused) {
    using namespace statements;
    // The texts are unchanged and just the count is off: IdentityColumns needs one value and gets
    // none, Databases needs none and gets one. State 07002 tells this apart from the 42000 of a
    // syntax error.
    const struct {
        std::string_view text;
        SqlParameters parameters;
    } cases[] = {
        {IdentityColumns, {}},
        {ReferencedTablesWalk, {std::string("Orders")}},
        {InsertReferencedCheck, {std::string("a"), std::string("b")}},
        {Databases, {std::string("a")}},
        {ForeignKeys, {std::string("a")}},
        {UserTableColumns, {std::string("a")}},
    };
    for (const auto& c : cases) {
        const auto error = errorOf(std::string(c.text), c.parameters);
        ASSERT_TRUE(error) << c.text;
        EXPECT_EQ(error->sqlState(), "07002") << c.text;
    }
}

}  // namespace
}  // namespace ds
