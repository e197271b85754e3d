/*
 * Serves logins and statements from a ServerDouble and gives its answers the shape of SQL
 * Server's. A statement typed by hand is first turned into the tool's own text, then run on the
 * double within the state of its session. The rows it gives are wrapped in a result set that maps
 * the column types and pulls rows one at a time, so a drop or stall on cue shows up while the rows
 * are read, after execute has returned. A DatabaseError caught in login or execute becomes a
 * ServerError, except that a lost link in execute becomes ConnectionDropped.
 */
#include "DoubleBackend.h"

#include "DatabaseError.h"
#include "SqlNames.h"
#include "StatementTexts.h"
#include "TextHelpers.h"

namespace ds::tds {

namespace {

// Maps a declared column type to the type sent on the wire. The meaning of t.length depends on the
// base type: decimal(10,2) has length 10 and scale 2 and gives precision 10, scale 2, while
// time(3) has length 3 and gives scale 3.
WireType WireTypeOf(const ds::ColumnType& t) {
    auto type = [](SqlServerType s, int length = 0, int precision = 0, int scale = 0) {
        return WireType{s, length, precision, scale};
    };
    // A length of 0 stands for "(max)". Only the character and binary cases use this adjusted
    // value; the date and time cases read t.length itself, because there 0 is a real scale, as in
    // datetime2(0).
    int length = t.length == 0 ? MaxLength : t.length;
    switch (t.base) {
        case BaseType::Bit:
            return type(SqlServerType::Bit);
        case BaseType::TinyInt:
            return type(SqlServerType::TinyInt);
        case BaseType::SmallInt:
            return type(SqlServerType::SmallInt);
        case BaseType::Int:
            return type(SqlServerType::Int);
        case BaseType::BigInt:
            return type(SqlServerType::BigInt);
        case BaseType::Decimal:
            return type(SqlServerType::Decimal, 0, t.length, t.scale);
        case BaseType::Numeric:
            return type(SqlServerType::Numeric, 0, t.length, t.scale);
        case BaseType::Money:
            return type(SqlServerType::Money);
        case BaseType::SmallMoney:
            return type(SqlServerType::SmallMoney);
        case BaseType::Real:
            return type(SqlServerType::Real);
        case BaseType::Float:
            return type(SqlServerType::Float);
        case BaseType::Char:
            return type(SqlServerType::Char, length);
        case BaseType::VarChar:
            return type(SqlServerType::VarChar, length);
        case BaseType::Text:
            return type(SqlServerType::Text);
        case BaseType::NChar:
            return type(SqlServerType::NChar, length);
        case BaseType::NVarChar:
            return type(SqlServerType::NVarChar, length);
        case BaseType::NText:
            return type(SqlServerType::NText);
        case BaseType::Xml:
            return type(SqlServerType::Xml);
        case BaseType::Binary:
            return type(SqlServerType::Binary, length);
        case BaseType::VarBinary:
            return type(SqlServerType::VarBinary, length);
        case BaseType::Image:
            return type(SqlServerType::Image);
        case BaseType::Timestamp:
            // A timestamp (rowversion) is 8 bytes wide, whatever the declaration says.
            return type(SqlServerType::Timestamp, 8);
        case BaseType::UniqueIdentifier:
            return type(SqlServerType::UniqueIdentifier);
        case BaseType::Date:
            return type(SqlServerType::Date);
        case BaseType::Time:
            return type(SqlServerType::Time, 0, 0, t.length);
        case BaseType::DateTime:
            return type(SqlServerType::DateTime);
        case BaseType::SmallDateTime:
            return type(SqlServerType::SmallDateTime);
        case BaseType::DateTime2:
            return type(SqlServerType::DateTime2, 0, 0, t.length);
        case BaseType::DateTimeOffset:
            return type(SqlServerType::DateTimeOffset, 0, 0, t.length);
        case BaseType::SqlVariant:
            return type(SqlServerType::SqlVariant);
        case BaseType::HierarchyId:
            return type(SqlServerType::HierarchyId);
        case BaseType::Geometry:
            return type(SqlServerType::Geometry);
        case BaseType::Geography:
            return type(SqlServerType::Geography);
    }
    // Reached by a base type without a case above. DoubleResultSet maps the types in its
    // constructor, so the statement fails before a row is read.
    throw ServerError({50000, 1, 16,
                       "The test server does not send columns of type " + t.declaration() + ".", "",
                       1});
}

// The double's rows as a result set of this server, optionally dropping the connection after
// a number of rows.
class DoubleResultSet final : public ResultSet {
public:
    // Takes over the result and describes its columns once. The table name is empty unless the
    // statement was an all-rows query.
    DoubleResultSet(QueryResult result, const std::vector<std::string>& tableName,
                    const std::string& database, std::optional<std::uint64_t> dropAfter,
                    std::optional<std::uint64_t> stallAfter)
        : result_(std::move(result)), dropAfter_(dropAfter), stallAfter_(stallAfter) {
        for (std::size_t i = 0; i < result_.columns.size(); ++i) {
            const SqlColumn& c = result_.columns[i];
            ResultColumn column;
            column.name = c.name;
            // The types run parallel to the columns; at() throws when a column has no type, where
            // [] would read past the end.
            column.type = WireTypeOf(result_.types.at(i));
            column.identity = c.autoIncrement;
            // Identity and timestamp columns are reported as not nullable and the rest as
            // nullable; a NOT NULL in the declaration is not looked at here.
            column.nullable = !c.autoIncrement && column.type.type != SqlServerType::Timestamp;
            column.tableName = tableName;
            // The type information of a CLR type names the database that holds the type, so these
            // columns need it as well.
            if (IsClrType(column.type.type)) {
                column.databaseName = database;
            }
            columns_.push_back(std::move(column));
        }
    }

    const std::vector<ResultColumn>& columns() const override { return columns_; }

    // Both limits are checked before a row is fetched. With a limit of 3, three calls give rows
    // and the fourth throws, even if the table has just three rows; with two rows the third call
    // returns false and the cue never fires. A limit of 0 throws on the first call. When both
    // limits are reached together, the drop wins.
    bool next(std::vector<SqlValue>& row) override {
        if (dropAfter_ && sent_ >= *dropAfter_) {
            throw ConnectionDropped("lost on cue after " + std::to_string(sent_) + " rows");
        }
        if (stallAfter_ && sent_ >= *stallAfter_) {
            throw ResultStalled("stalled on cue after " + std::to_string(sent_) + " rows");
        }
        if (!result_.rows->next(row)) {
            return false;
        }
        ++sent_;
        return true;
    }

private:
    QueryResult result_;
    std::vector<ResultColumn> columns_;
    std::optional<std::uint64_t> dropAfter_;
    std::optional<std::uint64_t> stallAfter_;
    // Rows handed out so far; the end of the rows does not count.
    std::uint64_t sent_ = 0;
};

// The name parts of the table read by an all-rows query "select * from [name]\r\n" or
// "select * from [schema].[name]\r\n", filtered or not, with sql_variant properties or not, or
// nullopt for any other text.
std::optional<std::vector<std::string>> AllRowsTable(std::string_view text) {
    // The prefix settles other statements without the cost of an exception.
    if (!text.starts_with(statements::AllRowsSelect)) {
        return std::nullopt;
    }
    try {
        return AllRowsTableName(text);
    } catch (const DatabaseError&) {
        // The text only starts like an all-rows query. The caller wants a yes or no here, so the
        // error is swallowed and the double judges the statement itself.
        return std::nullopt;
    }
}

// "select * from [T]" or "select * from [T] where CONDITION" as typed by hand on one line:
// without CR LF, perhaps with blanks, ";" or a line break at the end. Gives the tool's own text,
// or nullopt.
std::optional<std::string> TypedAllRowsQuery(std::string_view text) {
    std::string_view t = text;
    // Blanks, line breaks and semicolons may come in any order: "select * from [T] ;\n" is cut
    // back to "select * from [T]".
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r' ||
                          t.back() == '\n' || t.back() == ';')) {
        t.remove_suffix(1);
    }
    // A line break left inside means a text of several lines, which must reach the double as it
    // was sent.
    if (t.empty() || t.find_first_of("\r\n") != std::string_view::npos) {
        return std::nullopt;
    }
    std::string candidate = std::string(t) + "\r\n";
    // A text already in the tool's form is rebuilt to itself and needs no replacement. Anything
    // else must still parse as an all-rows query once CR LF is added.
    if (candidate == text || !AllRowsTable(candidate)) {
        return std::nullopt;
    }
    return candidate;
}

// The state and severity that go with an error number, which a DatabaseError is not asked for.
struct ErrorClass {
    int number;
    int state;
    int severity;
};

// Numbers missing here keep the defaults of ServerMessageOf, state 1 and severity 16, so an entry
// is needed only where SQL Server sends something else.
constexpr ErrorClass ErrorClasses[] = {
    {102, 1, 15},  {103, 4, 15},  {105, 1, 15},   {206, 2, 16},   {207, 1, 16},
    {208, 1, 16},  {241, 1, 16},  {242, 3, 16},   {911, 1, 16},   {1038, 4, 15},
    {4060, 1, 11}, {4064, 1, 11}, {18452, 1, 14}, {18456, 1, 14},
};

}  // namespace

// Native error 102 gives number 102, state 1, severity 15. A native error of 0 or below has no
// server number and is sent as 50000 with state 1 and severity 16.
ServerMessage ServerMessageOf(const DatabaseError& error) {
    ServerMessage m;
    m.text = error.what();
    m.number = error.nativeError() > 0 ? error.nativeError() : 50000;
    m.state = 1;
    m.severity = 16;
    for (const ErrorClass& c : ErrorClasses) {
        if (c.number == m.number) {
            m.state = c.state;
            m.severity = c.severity;
        }
    }
    return m;
}

// The double must not be null, since login and execute use it unchecked. It is shared as const:
// what a connection changes is kept in its SessionState.
DoubleBackend::DoubleBackend(std::shared_ptr<const ServerDouble> server,
                             DoubleBackendOptions options)
    : server_(std::move(server)), options_(std::move(options)) {}

// Builds a connection string and lets the double parse and check it, so the rules for logins stay
// in one place. The values are quoted because a ";" in a password would otherwise start a new key.
LoginResult DoubleBackend::login(const std::string& user, const std::string& password,
                                 const std::string& database) {
    // The client has reached this server, whatever name it used: the double checks the rest.
    std::string text =
        "Provider=SQLOLEDB.1;Data Source=" + ConnectionString::quoteValue(server_->serverName()) +
        ";User ID=" + ConnectionString::quoteValue(user) +
        ";Password=" + ConnectionString::quoteValue(password);
    // Without a database the key is left out altogether, and the double settles which one applies.
    if (!database.empty()) {
        text += ";Initial Catalog=" + ConnectionString::quoteValue(database);
    }
    try {
        ServerLogin login = server_->login(ConnectionString::parse(text));
        // Reports the database the double settled on, which can differ from the one requested when
        // that was empty.
        return {login.database, options_.collation, server_->serverName()};
    } catch (const DatabaseError& e) {
        throw ServerError(ServerMessageOf(e));
    }
}

namespace {

// Carries the double's SessionState behind the BackendSession pointer that the server holds for a
// connection.
class DoubleSession final : public BackendSession {
public:
    SessionState state;
};

}  // namespace

std::unique_ptr<BackendSession> DoubleBackend::openSession() {
    return std::make_unique<DoubleSession>();
}

// The session lasts for this one statement, so an isolation level or transaction set here does not
// carry over to the next call.
StatementResult DoubleBackend::execute(const std::string& database, const std::string& text,
                                       const SqlParameters& parameters) {
    DoubleSession session;
    return execute(&session, database, text, parameters);
}

// The parts of the result are in sending order: for the foreign-key walks a row count first, then
// the rows.
StatementResult DoubleBackend::execute(BackendSession* session, const std::string& database,
                                       const std::string& text, const SqlParameters& parameters) {
    SessionState alone;
    // The cast is unchecked, so a session passed here must come from openSession of this class. A
    // null session gets a state that ends with the call.
    SessionState& state = session != nullptr ? static_cast<DoubleSession*>(session)->state : alone;
    // From here on the comparisons and the double see this text, not the one received.
    std::string statement = TypedAllRowsQuery(text).value_or(text);
    StatementResult result;
    try {
        if (statement == statements::ReferencedTablesWalk ||
            statement == statements::ReferencingTablesWalk) {
            // "select @id=id from sysobjects where name=?" reports its row count first.
            std::uint64_t found = 0;
            // A missing or NULL name matches no table, so the count stays 0.
            if (!parameters.empty() && parameters[0]) {
                QueryResult tables = server_->execute(database, statements::UserTables, {});
                std::vector<SqlValue> row;
                while (tables.rows->next(row)) {
                    // The first column of the user tables query is taken as the table name.
                    if (!row.empty() && SameText(row[0].text, *parameters[0])) {
                        ++found;
                    }
                }
            }
            // A null result set with a number is a row count on its own. It must come before the
            // rows of the walk, which are added further down.
            result.parts.push_back({nullptr, found});
        } else if (statement == statements::ReferencedTablesWalkById ||
                   statement == statements::ReferencingTablesWalkById) {
            // "select @id=object_id(?)" assigns one row, whatever the name.
            result.parts.push_back({nullptr, 1});
        }
        QueryResult rows = server_->execute(state, database, statement, parameters);
        if (rows.columns.empty()) {
            // A statement without a result set (SET, BEGIN and COMMIT TRANSACTION).
            result.parts.push_back({nullptr, std::nullopt});
            return result;
        }
        // Stays empty for anything but an all-rows query, which also switches both cues off.
        const std::vector<std::string> table =
            AllRowsTable(statement).value_or(std::vector<std::string>{});
        std::optional<std::uint64_t> dropAfter;
        // Only the last name part is compared, so a cue for T applies to [T] and to [dbo].[T].
        if (!table.empty() && options_.dropOnTable &&
            SameText(table.back(), *options_.dropOnTable)) {
            dropAfter = options_.dropAfterRows;
        }
        std::optional<std::uint64_t> stallAfter;
        if (!table.empty() && options_.stallOnTable &&
            SameText(table.back(), *options_.stallOnTable)) {
            stallAfter = options_.stallAfterRows;
        }
        result.parts.push_back({std::make_unique<DoubleResultSet>(std::move(rows), table, database,
                                                                  dropAfter, stallAfter),
                                std::nullopt});
    } catch (const DatabaseError& e) {
        // SQLSTATE 08S01 is a communication link failure. It has to end the connection, where a
        // ServerError would reach the client as an ordinary message.
        if (e.sqlState() == "08S01") {
            throw ConnectionDropped(e.what());
        }
        throw ServerError(ServerMessageOf(e));
    }
    return result;
}

}  // namespace ds::tds
