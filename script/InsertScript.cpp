#include "InsertScript.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DatabaseError.h"
#include "MultiRowNull.h"
#include "RowPipeline.h"
#include "TextHelpers.h"
#include "ValueLiteral.h"
#include "VariantType.h"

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

// The four properties that the all-rows query asks for each sql_variant column: its base type,
// precision, scale and length in bytes, so that every driver's values keep their type. FreeTDS,
// for one, cannot tell a variant's base type and gives each value as its text.
constexpr std::string_view VariantProperties[] = {"BaseType", "Precision", "Scale", "MaxLength"};

// "select *" and, for each variant column, its properties, each cast to a plain type.
std::string SelectWithVariantProperties(const std::vector<std::string>& variantColumns) {
    std::string select = "select *";
    for (const std::string& column : variantColumns) {
        for (const std::string_view property : VariantProperties) {
            select += ",cast(sql_variant_property(" + QuoteName(column) + ",'";
            select += property;
            select += property == VariantProperties[0] ? "') as sysname)" : "') as int)";
        }
    }
    return select;
}

// A column of the all-rows result, resolved once per table.
struct ResolvedColumn {
    std::size_t position;
    LiteralForm form;             // in a statement of one row
    LiteralForm severalRowsForm;  // in a statement of several rows
    std::string name;
    std::string_view multiRowNullType;  // "" where a bare NULL does in a list of several rows
    // Of a sql_variant column: where its four properties stand in the result.
    std::optional<std::size_t> properties;
};

// The value of a variant column with the base type that the server told for it, read as that
// type where the driver gave its text.
SqlValue ToldVariant(const ResolvedColumn& column, const std::vector<SqlValue>& row) {
    SqlValue value = row[column.position];
    if (value.isNull()) {
        return value;
    }
    const std::size_t at = *column.properties;
    const SqlValue& base = row[at];
    const auto number = [&row, at](std::size_t i) {
        const SqlValue& v = row[at + i];
        return v.type == ValueType::Integer ? static_cast<int>(v.integer) : -1;
    };
    const std::optional<VariantType> type =
        base.type == ValueType::Text
            ? VariantTypeFromProperties(base.text, number(1), number(2), number(3))
            : std::nullopt;
    if (!type || !ReadVariantText(type->base, value)) {
        throw DatabaseError("Could not convert the value of field '" + column.name +
                            "' to its sql_variant base type '" + base.text + "'");
    }
    value.variant = *type;
    return value;
}

// Out of the way of the other columns' literals, which the statements make for every value: kept
// apart, it takes 17% of the instructions of AppendRow off (callgrind, 30,000 rows of the
// benchmark's table: 10.8 million instead of 13.0 million).
[[gnu::noinline]] void AppendVariantLiteral(std::string& out, const LiteralForm& form,
                                            const ResolvedColumn& column,
                                            const std::vector<SqlValue>& row) {
    AppendValueLiteral(out, form, ToldVariant(column, row), column.name);
}

// Appends "(v1,v2,...)" for `row`; in a statement of several rows, a NULL of a column that has a
// multi-row NULL type is written CAST(NULL AS <type>), and the texts take their form for a VALUES
// list of several rows.
void AppendRow(std::string& out, const std::vector<ResolvedColumn>& columns,
               const std::vector<SqlValue>& row, bool severalRows) {
    out.push_back('(');
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i != 0) {
            out.push_back(',');
        }
        const ResolvedColumn& column = columns[i];
        const SqlValue& value = row[column.position];
        const LiteralForm& form = severalRows ? column.severalRowsForm : column.form;
        if (severalRows && value.isNull() && !column.multiRowNullType.empty()) {
            out.append("CAST(NULL AS ");
            out.append(column.multiRowNullType);
            out.push_back(')');
        } else if (!column.properties) [[likely]] {
            AppendValueLiteral(out, form, value, column.name);
        } else {
            AppendVariantLiteral(out, form, column, row);
        }
    }
    out.push_back(')');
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
            severalRowsFirst_.clear();
            if (rowsPerInsert_ > 1) {
                AppendRow(severalRowsFirst_, columns_, row, true);
            }
        } else {
            if (rowsInLine_ == 1) {
                line_.resize(prefixLength_);
                line_ += severalRowsFirst_;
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
    // A statement's first row is written in the form of a statement of one row, since the
    // statement may stay one row long; its form for several rows replaces it when a second row
    // follows.
    std::string severalRowsFirst_;
};

}  // namespace

void BuildInsertScript(const ResolvedTable& resolved, LineSink& lines, DataModule& dm) {
    BatchedLines unbatched(lines, 0);
    BuildInsertScript(resolved, unbatched, dm, ScriptOptions{});
}

bool BuildInsertScript(const ResolvedTable& resolved, BatchedLines& lines, DataModule& dm,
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
    std::string from = " from " + table;
    if (const std::string* condition = options.conditionFor(ListEntry(resolved))) {
        from += " where " + *condition;  // the user's own SQL, sent as given
    }
    data.setSql({"select *" + from});
    data.setForwardOnly(true);
    data.open();
    if (data.eof()) {
        return false;
    }
    if (names.empty()) {
        throw DatabaseError("The catalogue lists no insertable columns for table " + table +
                            ", although the table has rows");
    }
    // A table with sql_variant columns is read again with their properties (the result's field
    // kinds tell which they are).
    std::vector<std::string> variants;
    for (const std::string& name : names) {
        if (data.fieldByName(name).kind() == FieldKind::ftVariant) {
            variants.push_back(name);
        }
    }
    if (!variants.empty()) {
        data.setSql({SelectWithVariantProperties(variants) + from});
        data.open();
        if (data.eof()) {
            return false;
        }
    }
    if (data.fieldCount() < names.size() + 4 * variants.size()) {
        throw DatabaseError("The server gave no sql_variant properties for table " + table);
    }
    const std::size_t propertiesStart = data.fieldCount() - 4 * variants.size();

    std::vector<ResolvedColumn> columns;
    columns.reserve(names.size());
    std::string prefix = "INSERT " + table + " (";
    std::size_t variantIndex = 0;
    for (const std::string& name : names) {
        const DbField& field = data.fieldByName(name);
        const LiteralForm form = LiteralFormOf(field.kind(), field.description());
        LiteralForm severalRows = form;
        severalRows.severalRows = true;
        ResolvedColumn column{field.column(),
                              form,
                              severalRows,
                              name,
                              MultiRowNullType(field.kind(), field.description()),
                              std::nullopt};
        if (field.kind() == FieldKind::ftVariant) {
            column.properties = propertiesStart + 4 * variantIndex++;
        }
        columns.push_back(std::move(column));
        if (&name != &names.front()) {
            prefix.push_back(',');
        }
        prefix += QuoteName(name);
    }
    prefix += ") VALUES ";
    // A VALUES list gives each column one type, the highest of its rows' literals, as UNION ALL
    // does: sql_variant values cast to different base types would be converted to one of them
    // (or fail), so a table with a sql_variant column keeps one row per INSERT.
    const std::size_t rowsPerInsert =
        !variants.empty() ? 1 : std::max<std::size_t>(options.rowsPerInsert, 1);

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
    // The lines that restore the table's state go in a batch of their own, so that they run
    // even when a data batch fails and the client goes on.
    if (identity || options.disableTriggers) {
        lines.endBatch();
    }
    if (identity) {
        lines.append("SET IDENTITY_INSERT " + table + " OFF");
    }
    if (options.disableTriggers) {
        lines.append("ENABLE TRIGGER ALL ON " + table);
    }
    lines.append(GroupSeparator);
    return identity;
}

}  // namespace ds
