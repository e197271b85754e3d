#include "InsertScript.h"

#include <algorithm>
#include <string>
#include <vector>

#include "DatabaseError.h"
#include "MultiRowNull.h"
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
    parameter.name = "TabelName";
    parameter.setValue(qualifiedName);
    parameters.push_back(std::move(parameter));
}

bool HasIdentityColumn(DbQuery& query, const std::string& qualifiedName) {
    ClosingGuard guard(query);
    query.setSql(
        {"select name from syscolumns", "where id=object_id(:TabelName) and colstat &1=1"});
    SetTableNameParameter(query, qualifiedName);
    query.open();
    return query.recordCount() > 0;
}

// The names of the columns an INSERT can give values to, in the server's order.
std::vector<std::string> InsertableColumns(DbQuery& query, const std::string& qualifiedName) {
    ClosingGuard guard(query);
    query.setSql(
        {"select [name] from syscolumns where id=object_id(:TabelName) and iscomputed=0 "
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
    const std::string* name;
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
            AppendValueLiteral(out, column.kind, value, *column.name);
        }
    }
    out.push_back(')');
}

bool HasTypedNull(const std::vector<ResolvedColumn>& columns, const std::vector<SqlValue>& row) {
    return std::any_of(columns.begin(), columns.end(), [&row](const ResolvedColumn& c) {
        return !c.multiRowNullType.empty() && row[c.position].isNull();
    });
}

}  // namespace

void BuildInsertScript(const ResolvedTable& resolved, LineSink& lines, TDM& dm) {
    BatchedLines unbatched(lines, 0);
    BuildInsertScript(resolved, unbatched, dm, ScriptOptions{});
}

void BuildInsertScript(const ResolvedTable& resolved, BatchedLines& lines, TDM& dm,
                       const ScriptOptions& options) {
    const std::string table = QualifiedName(resolved);
    const bool identity = HasIdentityColumn(dm.ADO_column, table);
    const std::vector<std::string> names = InsertableColumns(dm.ADO_column, table);

    DbQuery& data = dm.ADO_data;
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
    std::string line = "INSERT " + table + " (";
    for (const std::string& name : names) {
        const DbField& field = data.fieldByName(name);
        columns.push_back({field.column(), field.kind(), &name,
                           MultiRowNullType(field.kind(), field.description())});
        if (&name != &names.front()) {
            line.push_back(',');
        }
        line += QuoteName(name);
    }
    line += ") VALUES ";
    const std::size_t prefixLength = line.size();
    // A VALUES list gives each column one type, the highest of its rows' literals, as UNION ALL
    // does: sql_variant values cast to different base types would be converted to one of them
    // (or fail), so a table with a sql_variant column keeps one row per INSERT.
    const bool variantColumn =
        std::any_of(columns.begin(), columns.end(),
                    [](const ResolvedColumn& c) { return c.kind == FieldKind::ftVariant; });
    const std::size_t rowsPerInsert =
        variantColumn ? 1 : std::max<std::size_t>(options.rowsPerInsert, 1);
    std::size_t rowsInLine = 0;
    // A statement's first row is written with bare NULLs, since the statement may stay one row
    // long; its form with typed NULLs replaces it when a second row follows.
    std::string typedFirstRow;
    auto writeStatement = [&] {
        lines.startStatement();
        lines.append(line);
        line.resize(prefixLength);
        rowsInLine = 0;
    };

    if (options.disableTriggers) {
        lines.append("DISABLE TRIGGER ALL ON " + table);
    }
    if (identity) {
        lines.append("SET IDENTITY_INSERT " + table + " ON");
    }
    while (!data.eof()) {
        const std::vector<SqlValue>& row = data.currentRow();
        if (rowsInLine == 0) {
            AppendRow(line, columns, row, false);
            typedFirstRow.clear();
            if (rowsPerInsert > 1 && HasTypedNull(columns, row)) {
                AppendRow(typedFirstRow, columns, row, true);
            }
        } else {
            if (rowsInLine == 1 && !typedFirstRow.empty()) {
                line.resize(prefixLength);
                line += typedFirstRow;
            }
            line.push_back(',');
            AppendRow(line, columns, row, true);
        }
        if (++rowsInLine == rowsPerInsert) {
            writeStatement();
        }
        data.next();
    }
    if (rowsInLine != 0) {
        writeStatement();
    }
    if (identity) {
        lines.append("SET IDENTITY_INSERT " + table + " OFF");
    }
    if (options.disableTriggers) {
        lines.append("ENABLE TRIGGER ALL ON " + table);
    }
    lines.append(GroupSeparator);
}

}  // namespace ds
