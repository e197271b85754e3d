// A query of the data module: command text as lines with ":Name" parameters, positional
// parameter values, and a result read whole when it opens (or forward-only, on request).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DbConnection.h"
#include "FieldKind.h"
#include "ParameterParser.h"
#include "SqlEngine.h"

namespace ds {

class DbQuery;

struct DbParameter {
    std::string name;
    std::optional<std::string> value;  // nullopt is NULL
    FieldKind dataType = FieldKind::ftUnknown;

    void setValue(std::string text) {
        value = std::move(text);
        dataType = FieldKind::ftString;
    }
};

// A field of the open result: reads the query's current row.
class DbField {
public:
    DbField(const DbQuery& query, std::size_t column, FieldKind kind, std::string name)
        : query_(&query), column_(column), kind_(kind), name_(std::move(name)) {}

    FieldKind kind() const { return kind_; }
    const std::string& name() const { return name_; }
    // Position among the result's columns.
    std::size_t column() const { return column_; }
    // The result column as the driver describes it (SQL type, size, digits).
    const SqlColumn& description() const;

    // The current row's value. Throws DatabaseError when there is no current row.
    const SqlValue& value() const;
    bool isNull() const { return value().isNull(); }
    // The value as text (UTF-8): numbers in their plain decimal form, exact decimals as stored,
    // dates "YYYY-MM-DD", times "HH:MM:SS[.fraction]", timestamps "YYYY-MM-DD HH:MM:SS[.fraction]",
    // GUIDs "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", bytes as they are; NULL gives "".
    std::string asString() const;
    // Truth value of a bit (or integer or "True"/"False" text); throws DatabaseError otherwise.
    bool asBoolean() const;

private:
    const DbQuery* query_;
    std::size_t column_;
    FieldKind kind_;
    std::string name_;
};

class DbQuery {
public:
    explicit DbQuery(DbConnection& connection);
    DbQuery(const DbQuery&) = delete;
    DbQuery& operator=(const DbQuery&) = delete;
    ~DbQuery();

    // Command text. Every change closes the query if open and rebuilds the parameter list from
    // the text: each ":Name" outside quoted literals ('...', "..." and [...]) gives one
    // parameter, in order of appearance; "::" stands for one colon and starts none.
    void clearSql();
    void addSql(std::string_view line);
    void setSql(std::initializer_list<std::string_view> lines);
    const std::vector<std::string>& sqlLines() const { return lines_; }
    // The text sent to the engine: the lines, each followed by CR LF, with parameters as "?".
    std::string commandText() const;

    // Positional parameters; the list may also be rebuilt by hand.
    std::vector<DbParameter>& parameters() { return parameters_; }
    // Sets the parameter at `position` to `text` as a string.
    void setParameter(std::size_t position, std::string text);

    // Forward-only reading holds one row at a time: record count and First past the first row
    // are then unavailable. Takes effect at the next open.
    void setForwardOnly(bool forwardOnly) { forwardOnly_ = forwardOnly; }

    // Sends the text with the parameter values; afterwards the first row, if any, is current.
    // Throws DatabaseError (the query stays closed) when connecting or the statement fails, or
    // when the text has more markers than the parameter list has entries.
    void open();
    void close() noexcept;
    bool active() const { return active_; }

    void first();
    void next();
    bool eof() const;
    // Exact number of rows of the open result (not for forward-only results).
    std::size_t recordCount() const;

    std::size_t fieldCount() const { return fields_.size(); }
    DbField& field(std::size_t index);
    // Letter case ignored; throws DatabaseError "Field '<name>' not found".
    DbField& fieldByName(std::string_view name);
    DbField* findField(std::string_view name);

    // The current row's value of result column `column` (see DbField::column()).
    const SqlValue& valueAt(std::size_t column) const;
    // The open result's column `column` as the driver describes it.
    const SqlColumn& columnAt(std::size_t column) const { return columns_.at(column); }
    // All values of the current row, by result column, for readers that take every column of
    // each row. Throws DatabaseError as valueAt does when there is no current row.
    const std::vector<SqlValue>& currentRow() const;

    // Forward-only reading for readers that hand the rows on: moves past the current row and
    // reads the next one into `room` or `row` as SqlCursor::fetchRaw does, so that there is no
    // current row after it; Nothing at the end, after which eof() is true. Throws DatabaseError
    // as next() does.
    SqlCursor::RowRead moveNextInto(RawRowRoom room, std::size_t& rawSize,
                                    std::vector<SqlValue>& row);
    // What makes the raw rows of moveNextInto() into values (null when the engine gives none).
    std::shared_ptr<const RawRowDecoder> rawDecoder() const;

private:
    void textChanged();
    void requireActive() const;
    void fetchNextForwardRow();

    DbConnection& connection_;
    std::vector<std::string> lines_;
    ParsedCommand command_;  // the lines parsed once per change of the text
    std::vector<DbParameter> parameters_;
    bool forwardOnly_ = false;

    bool active_ = false;
    std::vector<SqlColumn> columns_;
    std::vector<DbField> fields_;
    // Whole result (default) ...
    std::vector<std::vector<SqlValue>> rows_;
    std::size_t position_ = 0;
    // ... or the cursor and its one current row (forward-only). The session is kept alive for
    // as long as the cursor reads from it.
    std::shared_ptr<SqlSession> cursorSession_;
    std::unique_ptr<SqlCursor> cursor_;
    std::vector<SqlValue> currentRow_;
    bool forwardEof_ = true;
    bool rowHandedOn_ = false;  // moveNextInto() put the row elsewhere
};

}  // namespace ds
