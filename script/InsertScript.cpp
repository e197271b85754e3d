#include "InsertScript.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "DatabaseError.h"
#include "MultiRowNull.h"
#include "RowPipeline.h"
#include "TextHelpers.h"
#include "ValueLiteral.h"

namespace ds {

namespace {

// Closes a query when the scope ends, also after a failure, so that no cursor is left holding
// the connection.
class ClosingGuard {
public:
    explicit ClosingGuard(DbQuery& query) : query_(query) {}
    ClosingGuard(const ClosingGuard&) = delete;
    ClosingGuard& operator=(const ClosingGuard&) = delete;
    ~ClosingGuard() { query_.close(); }

private:
    DbQuery& query_;
};

// object_id() reads its argument as a possibly multi-part name, so a bare "a.b" would name table
// b of schema a. The qualified bracket form resolves exactly the table that the all-rows query
// reads.
void SetTableNameParameter(DbQuery& query, const std::string& qualifiedName) {
    std::vector<DbParameter>& parameters = query.parameters();
    parameters.clear();
    DbParameter parameter;
    parameter.name = "TableName";
    parameter.setValue(qualifiedName);
    parameters.push_back(std::move(parameter));
}

bool HasIdentityColumn(DbQuery& query, const std::string& qualifiedName) {
    ClosingGuard guard(query);
    query.setSql(
        {"select name from syscolumns", "where id=object_id(:TableName) and colstat &1=1"});
    SetTableNameParameter(query, qualifiedName);
    query.open();
    return query.recordCount() > 0;
}

// The names of the columns an INSERT can give values to, in the server's order.
std::vector<std::string> InsertableColumns(DbQuery& query, const std::string& qualifiedName) {
    ClosingGuard guard(query);
    query.setSql(
        {"select [name] from syscolumns where id=object_id(:TableName) and iscomputed=0 "
         "and xtype<>189"});
    SetTableNameParameter(query, qualifiedName);
    query.open();
    std::vector<std::string> names;
    if (query.recordCount() > 0) {
        query.first();
        while (!query.eof()) {
            names.push_back(query.field(0).asString());
            query.next();
        }
    }
    return names;
}

// A column of the all-rows result, resolved once per table.
struct ResolvedColumn {
    std::size_t position;
    FieldKind kind;
    std::string name;
    std::string_view multiRowNullType;  // "" where a bare NULL does in a list of several rows
};

// Appends "(v1,v2,...)" for `row`; with `typedNulls`, a NULL of a column that has a multi-row
// NULL type is written CAST(NULL AS <type>).
void AppendRow(std::string& out, const std::vector<ResolvedColumn>& columns,
               const std::vector<SqlValue>& row, bool typedNulls) {
    out.push_back('(');
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i != 0) {
            out.push_back(',');
        }
        const ResolvedColumn& column = columns[i];
        const SqlValue& value = row[column.position];
        if (typedNulls && value.isNull() && !column.multiRowNullType.empty()) {
            out.append("CAST(NULL AS ");
            out.append(column.multiRowNullType);
            out.push_back(')');
        } else {
            AppendValueLiteral(out, column.kind, value, column.name);
        }
    }
    out.push_back(')');
}

bool HasTypedNull(const std::vector<ResolvedColumn>& columns, const std::vector<SqlValue>& row) {
    return std::any_of(columns.begin(), columns.end(), [&row](const ResolvedColumn& c) {
        return !c.multiRowNullType.empty() && row[c.position].isNull();
    });
}

// The INSERT statements of a table's rows: each row goes into the statement being made, which
// is written to `lines` once it holds its number of rows, and at the end.
class InsertStatements final : public RowPipeline::Consumer {
public:
    InsertStatements(std::vector<ResolvedColumn> columns, const std::string& prefix,
                     std::size_t rowsPerInsert, BatchedLines& lines)
        : columns_(std::move(columns)),
          line_(prefix),
          prefixLength_(prefix.size()),
          rowsPerInsert_(rowsPerInsert),
          lines_(lines) {}

    void consume(const std::vector<SqlValue>& row) override {
        if (rowsInLine_ == 0) {
            AppendRow(line_, columns_, row, false);
            typedFirstRow_.clear();
            if (rowsPerInsert_ > 1 && HasTypedNull(columns_, row)) {
                AppendRow(typedFirstRow_, columns_, row, true);
            }
        } else {
            if (rowsInLine_ == 1 && !typedFirstRow_.empty()) {
                line_.resize(prefixLength_);
                line_ += typedFirstRow_;
            }
            line_.push_back(',');
            AppendRow(line_, columns_, row, true);
        }
        if (++rowsInLine_ == rowsPerInsert_) {
            writeStatement();
        }
    }

    void finish() override {
        if (rowsInLine_ != 0) {
            writeStatement();
        }
    }

private:
    void writeStatement() {
        lines_.startStatement();
        lines_.append(line_);
        line_.resize(prefixLength_);
        rowsInLine_ = 0;
    }

    const std::vector<ResolvedColumn> columns_;
    std::string line_;
    const std::size_t prefixLength_;
    const std::size_t rowsPerInsert_;
    BatchedLines& lines_;
    std::size_t rowsInLine_ = 0;
    // A statement's first row is written with bare NULLs, since the statement may stay one row
    // long; its form with typed NULLs replaces it when a second row follows.
    std::string typedFirstRow_;
};

}  // namespace

void BuildInsertScript(const ResolvedTable& resolved, LineSink& lines, DataModule& dm) {
    BatchedLines unbatched(lines, 0);
    BuildInsertScript(resolved, unbatched, dm, ScriptOptions{});
}

void BuildInsertScript(const ResolvedTable& resolved, BatchedLines& lines, DataModule& dm,
                       const ScriptOptions& options) {
    const std::string table = QualifiedName(resolved);
    // The command's catalogue gives the columns where it read them for every table; else the
    // catalogue is asked for this table's.
    const bool identity =
        resolved.columns ? resolved.columns->identity : HasIdentityColumn(dm.columnQuery, table);
    const std::vector<std::string> names =
        resolved.columns ? resolved.columns->insertable : InsertableColumns(dm.columnQuery, table);

    DbQuery& data = dm.rowQuery;
    ClosingGuard guard(data);
    std::string allRows = "select * from " + table;
    if (const std::string* condition = options.conditionFor(resolved.name)) {
        allRows += " where " + *condition;  // the user's own SQL, sent as given
    }
    data.setSql({allRows});
    data.setForwardOnly(true);
    data.open();
    if (data.eof()) {
        return;
    }
    if (names.empty()) {
        throw DatabaseError("The catalogue lists no insertable columns for table " + table +
                            ", although the table has rows");
    }

    std::vector<ResolvedColumn> columns;
    columns.reserve(names.size());
    std::string prefix = "INSERT " + table + " (";
    for (const std::string& name : names) {
        const DbField& field = data.fieldByName(name);
        columns.push_back({field.column(), field.kind(), name,
                           MultiRowNullType(field.kind(), field.description())});
        if (&name != &names.front()) {
            prefix.push_back(',');
        }
        prefix += QuoteName(name);
    }
    prefix += ") VALUES ";
    // A VALUES list gives each column one type, the highest of its rows' literals, as UNION ALL
    // does: sql_variant values cast to different base types would be converted to one of them
    // (or fail), so a table with a sql_variant column keeps one row per INSERT.
    const bool variantColumn =
        std::any_of(columns.begin(), columns.end(),
                    [](const ResolvedColumn& c) { return c.kind == FieldKind::ftVariant; });
    const std::size_t rowsPerInsert =
        variantColumn ? 1 : std::max<std::size_t>(options.rowsPerInsert, 1);

    if (options.disableTriggers) {
        lines.append("DISABLE TRIGGER ALL ON " + table);
    }
    if (identity) {
        lines.append("SET IDENTITY_INSERT " + table + " ON");
    }
    // The statements are made on the pipeline's thread while this one reads the next rows.
    RowPipeline statements(
        [&]() -> std::unique_ptr<RowPipeline::Consumer> {
            return std::make_unique<InsertStatements>(columns, prefix, rowsPerInsert, lines);
        },
        data.rawDecoder());
    statements.push(data.currentRow());
    // The rows read before a failure are written, as when each row is written as soon as it is
    // read; a failure of theirs comes first.
    statements.pull([&data](RawRowRoom room, std::size_t& rawSize, std::vector<SqlValue>& row) {
        return data.moveNextInto(room, rawSize, row);
    });
    statements.finish();
    if (identity) {
        lines.append("SET IDENTITY_INSERT " + table + " OFF");
    }
    if (options.disableTriggers) {
        lines.append("ENABLE TRIGGER ALL ON " + table);
    }
    lines.append(GroupSeparator);
}

}  // namespace ds
