// A model of SQL Server running the batches of an insert or delete script, for the tests that
// load scripts as users do: T-SQL's rules for string constants (doubled quotes, a backslash
// before a line break removed), joins and their cut at 8,000 bytes, NCHAR, CHAR, REPLICATE and
// CAST, the typing of a VALUES list of several rows (the UNION ALL rules), the forms of date and
// time literals that hold under every DATEFORMAT, the session's settings (IDENTITY_INSERT,
// XACT_ABORT, NOEXEC), @@ERROR and @@TRANCOUNT, transactions, and the state of the tables that
// the scripts change (rows, disabled triggers, unchecked constraints). Values are stored as
// ColumnType's value rules of the test double store them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ColumnType.h"
#include "FixtureModel.h"

namespace ds::loading {

// A value as the server keeps it, as one text (nullopt for NULL): what is compared between the
// rows of a source table and the rows that a script loaded.
using StoredValue = std::optional<std::string>;
StoredValue Stored(const SqlValue& value, const ColumnType& type);

struct ModelTable {
    std::string schema = "dbo";
    std::string name;
    std::vector<FixtureColumn> columns;
    std::vector<std::vector<StoredValue>> rows;  // one value per column, in column order
    bool triggersDisabled = false;
    bool constraintsUnchecked = false;
};

// Empty tables with the columns of `tables`: the target that a script loads.
std::vector<ModelTable> EmptyTables(const std::vector<FixtureTable>& tables);
// The rows of `table` as the server keeps them.
std::vector<std::vector<StoredValue>> StoredRows(const FixtureTable& table);

class ServerModel {
public:
    explicit ServerModel(std::vector<ModelTable> tables);

    // Runs one batch: parsed and compiled whole (a batch that does not compile runs no
    // statement), then statement by statement, none while NOEXEC is on but SET NOEXEC. Returns
    // the error that failed a statement or ended the batch, if any.
    std::optional<std::string> run(std::string_view batch);

    // The data statement (INSERT or DELETE) run as number `n`, counting from the next one,
    // fails with a conversion error, which ends its batch (and under XACT_ABORT rolls back).
    void failDataStatement(std::size_t n);
    // The next batch does not compile.
    void failNextCompile();
    // The client goes away: an open transaction is rolled back, the session's settings end.
    void disconnect();

    const std::vector<ModelTable>& tables() const { return tables_; }
    // The table whose IDENTITY_INSERT is on, if any.
    const std::optional<std::string>& identityInsert() const { return identityInsert_; }
    int tranCount() const { return tranCount_; }
    bool noExec() const { return noExec_; }
    std::size_t dataStatements() const { return dataStatements_; }
    // What the server read otherwise than the script meant: a join or REPLICATE cut at 8,000
    // bytes, a varchar cut converting to nvarchar, text outside N'...' holding characters outside
    // ASCII (read through the database's code page), a date or time form that depends on
    // DATEFORMAT or language, a real beyond its range, a bare NULL column that a VALUES list types
    // int; and statements it could not read.
    const std::vector<std::string>& problems() const { return problems_; }
    // What the load left switched on or open: IDENTITY_INSERT, disabled triggers, unchecked
    // constraints, a transaction, NOEXEC; empty when nothing.
    std::vector<std::string> leftOn() const;

    // The model's own parts, defined in its source file.
    struct Statement;
    struct Value;
    struct Expression;

private:
    void execute(const Statement& statement);
    void fail(std::string error);
    ModelTable& table(const std::vector<std::string>& name);
    void insert(const Statement& statement);
    Value evaluate(const Expression& expression);
    SqlValue convert(const Value& value, const ColumnType& type);
    StoredValue store(const Value& value, const ColumnType& type);
    void problem(std::string text) { problems_.push_back(std::move(text)); }

    std::vector<ModelTable> tables_;
    std::vector<ModelTable> snapshot_;  // at the outer BEGIN TRANSACTION
    std::optional<std::string> identityInsert_;
    bool xactAbort_ = false;
    bool noExec_ = false;
    int tranCount_ = 0;
    int error_ = 0;  // @@ERROR
    std::size_t dataStatements_ = 0;
    std::optional<std::size_t> failAt_;
    bool failCompile_ = false;
    std::vector<std::string> problems_;
};

}  // namespace ds::loading
