/*
 * Runs a command text with parameters and presents its rows one at a time through field objects. A
 * change of text closes the query and parses the text anew. open() then executes it and either
 * reads all rows into memory or, when forward-only, keeps the cursor and a single current row. The
 * fields hold no values but ask the query for those of the current row, so they follow next().
 * Parameter values are set after the text and before open().
 */
#include "DbQuery.h"

#include <charconv>

#include "DatabaseError.h"
#include "ParameterParser.h"
#include "TextHelpers.h"
#include "ValueText.h"

namespace ds {

namespace {

// The lines, each followed by CR LF.
std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

}  // namespace

const SqlValue& DbField::value() const {
    return query_->valueAt(column_);
}

const SqlColumn& DbField::description() const {
    return query_->columnAt(column_);
}

std::string DbField::asString() const {
    const SqlValue& v = value();
    std::string out;
    switch (v.type) {
        // Null gives an empty string, the same as an empty text; value() tells them apart.
        case ValueType::Null:
            break;
        case ValueType::Integer: {
            // The longest 64-bit number, -9223372036854775808, takes 20 characters, so it fits and
            // the error result of to_chars is not tested.
            char buffer[24];
            out.assign(buffer, std::to_chars(buffer, buffer + sizeof buffer, v.integer).ptr);
            break;
        }
        case ValueType::Decimal:
        case ValueType::Text:
        case ValueType::Bytes:
            out = v.text;
            break;
        case ValueType::Double:
            AppendShortest(out, v.real);
            break;
        case ValueType::Single:
            AppendShortest(out, v.single);
            break;
        case ValueType::Date:
            AppendDate(out, v.timestamp.date);
            break;
        case ValueType::Time:
            AppendTime(out, v.timestamp.time);
            break;
        case ValueType::Timestamp:
            AppendDate(out, v.timestamp.date);
            out.push_back(' ');
            AppendTime(out, v.timestamp.time);
            break;
        case ValueType::Guid:
            AppendGuid(out, v.guid);
            break;
    }
    return out;
}

bool DbField::asBoolean() const {
    const SqlValue& v = value();
    switch (v.type) {
        case ValueType::Null:
            return false;
        case ValueType::Integer:
            return v.integer != 0;
        case ValueType::Text:
            if (SameText(v.text, "true") || v.text == "1") {
                return true;
            }
            if (SameText(v.text, "false") || v.text == "0") {
                return false;
            }
            break;
        default:
            break;
    }
    throw DatabaseError("Could not convert the value of field '" + name_ + "' to Boolean");
}

DbQuery::DbQuery(DbConnection& connection) : connection_(connection) {}

DbQuery::~DbQuery() {
    close();
}

void DbQuery::clearSql() {
    lines_.clear();
    textChanged();
}

void DbQuery::addSql(std::string_view line) {
    lines_.emplace_back(line);
    textChanged();
}

void DbQuery::setSql(std::initializer_list<std::string_view> lines) {
    lines_.assign(lines.begin(), lines.end());
    textChanged();
}

std::string DbQuery::commandText() const {
    return command_.text;
}

void DbQuery::textChanged() {
    // Rows and fields belong to the old text, so they go first. Each change makes all parameters
    // anew, in the order of command_.names, and so loses values set before: add every line first,
    // then set the values.
    close();
    command_ = ParseParameters(JoinLines(lines_));
    parameters_.clear();
    for (const std::string& name : command_.names) {
        parameters_.push_back(DbParameter{name, std::nullopt, FieldKind::ftUnknown});
    }
}

void DbQuery::setParameter(std::size_t position, std::string text) {
    if (position >= parameters_.size()) {
        throw DatabaseError("Parameter index out of range");
    }
    parameters_[position].setValue(std::move(text));
}

void DbQuery::open() {
    close();
    const ParsedCommand& parsed = command_;
    if (parsed.names.size() > parameters_.size()) {
        throw DatabaseError("No value given for one or more required parameters");
    }
    SqlParameters values;
    values.reserve(parsed.names.size());
    for (std::size_t i = 0; i < parsed.names.size(); ++i) {
        values.push_back(parameters_[i].value);
    }

    // Cursor, columns and fields stay in locals until execution has succeeded, so a failure here
    // leaves the query closed. `session` is declared before `cursor` and is therefore released
    // after it.
    std::shared_ptr<SqlSession> session = connection_.session();
    std::unique_ptr<SqlCursor> cursor = session->execute(parsed.text, values);
    std::vector<SqlColumn> columns = cursor->columns();
    std::vector<DbField> fields;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // A column without a field kind gets no field, so field and column numbers can differ: if
        // the second of three columns is dropped, fields_[1] reads column 2.
        if (const auto kind = FieldKindOf(columns[i])) {
            fields.emplace_back(*this, i, *kind, columns[i].name);
        }
    }

    if (forwardOnly_) {
        cursorSession_ = std::move(session);
        cursor_ = std::move(cursor);
        columns_ = std::move(columns);
        fields_ = std::move(fields);
        try {
            // The first row is read at once, so that fields and eof() work before any next(). A
            // failure must undo the members already set.
            forwardEof_ = !cursor_->fetch(currentRow_);
        } catch (...) {
            close();
            throw;
        }
    } else {
        std::vector<std::vector<SqlValue>> rows;
        for (;;) {
            // A fresh vector for each row, since the previous one was moved into `rows`. If a
            // fetch throws, the rows read so far are dropped with the locals.
            std::vector<SqlValue> row;
            if (!cursor->fetch(row)) {
                break;
            }
            rows.push_back(std::move(row));
        }
        cursor.reset();
        columns_ = std::move(columns);
        fields_ = std::move(fields);
        rows_ = std::move(rows);
        position_ = 0;
    }
    active_ = true;
}

void DbQuery::close() noexcept {
    active_ = false;
    // The cursor goes before this query's share of the session that it was opened on.
    cursor_.reset();
    cursorSession_.reset();
    currentRow_.clear();
    forwardEof_ = true;
    rowHandedOn_ = false;
    rows_.clear();
    position_ = 0;
    fields_.clear();
    columns_.clear();
}

void DbQuery::requireActive() const {
    if (!active_) {
        throw DatabaseError("Operation not allowed on a closed dataset");
    }
}

void DbQuery::fetchNextForwardRow() {
    if (!forwardEof_) {
        rowHandedOn_ = false;
        forwardEof_ = !cursor_->fetch(currentRow_);
    }
}

SqlCursor::RowRead DbQuery::moveNextInto(RawRowRoom room, std::size_t& rawSize,
                                         std::vector<SqlValue>& row) {
    requireActive();
    if (!cursor_) {
        throw DatabaseError("Rows are handed on only from a forward-only dataset");
    }
    if (forwardEof_) {
        return SqlCursor::RowRead::Nothing;
    }
    // Set before the fetch, because currentRow_ still holds an older row that must not be read
    // from now on, even if the fetch throws. With rows 1, 2 and 3, open() reads row 1 into
    // currentRow_ and the first call here hands on row 2, so row 1 has to be read through the
    // fields beforehand.
    rowHandedOn_ = true;
    const SqlCursor::RowRead fetched = cursor_->fetchRaw(room, rawSize, row);
    if (fetched == SqlCursor::RowRead::Nothing) {
        forwardEof_ = true;
    }
    return fetched;
}

std::shared_ptr<const RawRowDecoder> DbQuery::rawDecoder() const {
    return cursor_ ? cursor_->rawDecoder() : nullptr;
}

void DbQuery::first() {
    requireActive();
    if (cursor_) {
        // A forward-only cursor cannot go back. The call does not move it, and is refused once the
        // end is reached with values left in currentRow_.
        if (forwardEof_ && !currentRow_.empty()) {
            throw DatabaseError("Operation not allowed on a forward-only dataset");
        }
        return;
    }
    position_ = 0;
}

void DbQuery::next() {
    requireActive();
    if (cursor_) {
        fetchNextForwardRow();
    } else if (position_ < rows_.size()) {
        ++position_;
    }
}

bool DbQuery::eof() const {
    requireActive();
    return cursor_ ? forwardEof_ : position_ >= rows_.size();
}

std::size_t DbQuery::recordCount() const {
    requireActive();
    if (cursor_) {
        throw DatabaseError("Record count is not available on a forward-only dataset");
    }
    return rows_.size();
}

DbField& DbQuery::field(std::size_t index) {
    requireActive();
    if (index >= fields_.size()) {
        throw DatabaseError("List index out of bounds (" + std::to_string(index) + ")");
    }
    return fields_[index];
}

DbField* DbQuery::findField(std::string_view name) {
    // fields_ is empty while the query is closed, so this gives null, not an error. Of fields with
    // equal names the first is found.
    for (DbField& f : fields_) {
        if (SameText(f.name(), name)) {
            return &f;
        }
    }
    return nullptr;
}

DbField& DbQuery::fieldByName(std::string_view name) {
    if (DbField* f = findField(name)) {
        return *f;
    }
    throw DatabaseError("Field '" + std::string(name) + "' not found");
}

const SqlValue& DbQuery::valueAt(std::size_t column) const {
    // The column is not range-checked; DbField passes the index that open() took from the cursor's
    // columns.
    return currentRow()[column];
}

const std::vector<SqlValue>& DbQuery::currentRow() const {
    requireActive();
    if (cursor_) {
        // After moveNextInto() the row lies with its caller, so reading fields is refused until
        // next() fetches a row into currentRow_.
        if (forwardEof_ || rowHandedOn_) {
            throw DatabaseError(
                "Either BOF or EOF is True, or the current record has been deleted");
        }
        return currentRow_;
    }
    if (position_ >= rows_.size()) {
        throw DatabaseError("Either BOF or EOF is True, or the current record has been deleted");
    }
    return rows_[position_];
}

}  // namespace ds
