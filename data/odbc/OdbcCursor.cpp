/*
 * Runs one statement and hands out the rows of its first result set, either as values or as raw
 * bytes in the caller's room. The constructor does the setup in a fixed order: bind parameters,
 * execute, skip results without columns, describe the columns, bind those with a known small
 * width. Each fetch then takes a row from the block last fetched and asks the driver for more only
 * when the block is used up. Bound columns are read from their buffers, the others through
 * SQLGetData in ascending order. The members next_, fetched_ and done_ hold the position, and both
 * fetch methods share them.
 */
#include "OdbcCursor.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "OdbcApi.h"

#include "DatabaseError.h"
#include "OdbcError.h"
#include "OdbcText.h"
#include "OdbcVariant.h"

namespace ds {

namespace {

// Above this many characters SQL Server takes a parameter as nvarchar(max).
constexpr std::size_t LongestShortText = 4000;
// Starting size of both chunk buffers. readLong enlarges them as needed and they are not shrunk,
// so later values reuse the room.
constexpr std::size_t FirstChunkUnits = 4096;
// The longest text of a sql_variant value: 8,000 bytes of binary data as hexadecimal digits, and
// the terminator. FreeTDS gives a variant's binary data in one piece or never finishes: it reports
// each further piece as truncated without advancing.
constexpr std::size_t VariantTextUnits = 2 * 8000 + 1;
// Rows per fetch when every column is bound: a few hundred make the driver's cost per call
// vanish; fewer where the rows are wide, so that the buffers stay near a megabyte.
constexpr std::size_t RowsPerFetch = 256;
// The bound on a block of rows: 1,048,576 bytes, so rows of up to 4,096 bytes still get all 256
// per fetch.
constexpr std::size_t RowArrayBytes = 1 << 20;

// Whether the connection's database keeps every text and binary value within its column's
// declared size, as SQL Server does. Others (SQLite) report a size they do not enforce.
bool SizesAreEnforced(SQLHDBC connection) {
    // A failed call counts as not enforced. The only cost is that text and binary columns are then
    // read one by one instead of bound.
    char name[64] = {};
    SQLSMALLINT length = 0;
    return SQL_SUCCEEDED(SQLGetInfo(connection, SQL_DBMS_NAME, name, sizeof name, &length)) &&
           std::string_view(name) == "Microsoft SQL Server";
}

}  // namespace

// Parameters are bound before execution because the driver reads their buffers while the statement
// runs. An exception from any step leaves no cursor behind.
OdbcCursor::OdbcCursor(std::shared_ptr<OdbcConnection> connection, const std::string& commandText,
                       const SqlParameters& parameters)
    : statement_(std::move(connection)), wide_(FirstChunkUnits), narrow_(FirstChunkUnits) {
    bindParameters(parameters);
    std::u16string text = ToUtf16(commandText);
    const SQLRETURN rc = SQLExecDirectW(statement_.get(), reinterpret_cast<SQLWCHAR*>(text.data()),
                                        static_cast<SQLINTEGER>(text.size()));
    // SQL_NO_DATA is no failure here: ODBC returns it for an update or delete that touched no
    // rows.
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
        fail("Running the statement");
    }
    moveToFirstResultSet();
    describeColumns();
}

// Call it directly after the failing call, since a further ODBC call on the handle replaces its
// diagnostics. Callers have no return after it and count on ThrowOdbcError to throw.
void OdbcCursor::fail(const char* action) const {
    ThrowOdbcError(SQL_HANDLE_STMT, statement_.get(), action);
}

void OdbcCursor::bindParameters(const SqlParameters& parameters) {
    // Sized once: the bound addresses must not move.
    parameterTexts_.resize(parameters.size());
    parameterLengths_.resize(parameters.size());
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        std::u16string& text = parameterTexts_[i];
        // A reference into the vector, not a copy: its address is given to SQLBindParameter below
        // and must still be valid when the statement executes.
        SQLLEN& length = parameterLengths_[i];
        if (parameters[i]) {
            AppendUtf16(text, *parameters[i]);
            length = static_cast<SQLLEN>(text.size() * sizeof(char16_t));
        } else {
            // A missing parameter is marked by this length alone; its text stays empty. An empty
            // string differs only in having length 0.
            length = SQL_NULL_DATA;
        }
        // The limit counts UTF-16 units, so a character outside the basic plane counts twice. A
        // text of 4,000 units is sent as SQL_WVARCHAR, one of 4,001 as SQL_WLONGVARCHAR.
        const SQLSMALLINT sqlType =
            text.size() > LongestShortText ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
        // Empty and NULL parameters still declare one character, because a column size of 0 can be
        // refused as an invalid precision.
        const SQLULEN columnSize = std::max<std::size_t>(text.size(), 1);
        const SQLRETURN rc =
            SQLBindParameter(statement_.get(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT,
                             SQL_C_WCHAR, sqlType, columnSize, 0, text.data(),
                             static_cast<SQLLEN>(text.size() * sizeof(char16_t)), &length);
        if (!SQL_SUCCEEDED(rc)) {
            fail("Binding a parameter");
        }
    }
}

// A batch such as an INSERT followed by a SELECT gives a result without columns first. Those are
// passed over until one has columns. If none has, done_ is set, columns_ stays empty, and the
// fetch methods report the end at once.
void OdbcCursor::moveToFirstResultSet() {
    for (;;) {
        SQLSMALLINT count = 0;
        if (!SQL_SUCCEEDED(SQLNumResultCols(statement_.get(), &count))) {
            fail("Reading the result");
        }
        if (count > 0) {
            return;
        }
        const SQLRETURN rc = SQLMoreResults(statement_.get());
        if (rc == SQL_NO_DATA) {
            done_ = true;
            return;
        }
        // An error in a later statement of the batch surfaces here, not at SQLExecDirectW, hence
        // the same wording.
        if (!SQL_SUCCEEDED(rc)) {
            fail("Running the statement");
        }
    }
}

void OdbcCursor::describeColumns() {
    if (done_) {
        return;
    }
    SQLSMALLINT count = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(statement_.get(), &count))) {
        fail("Reading the result");
    }
    // Holds names of up to 255 units and the terminator. It is shared by all columns and stays
    // enlarged once a longer name has needed it.
    std::u16string name(256, u'\0');
    for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(count); ++i) {
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT dataType = 0;
        SQLULEN columnSize = 0;
        SQLSMALLINT decimalDigits = 0;
        SQLSMALLINT nullable = 0;
        SQLRETURN rc =
            SQLDescribeColW(statement_.get(), i, reinterpret_cast<SQLWCHAR*>(name.data()),
                            static_cast<SQLSMALLINT>(name.size()), &nameLength, &dataType,
                            &columnSize, &decimalDigits, &nullable);
        // The driver reports the full length without the terminator even when it cut the name. A
        // name of 256 units therefore meets the test, and the second call gets 257.
        if (rc == SQL_SUCCESS_WITH_INFO && nameLength >= static_cast<SQLSMALLINT>(name.size())) {
            name.assign(static_cast<std::size_t>(nameLength) + 1, u'\0');
            rc = SQLDescribeColW(statement_.get(), i, reinterpret_cast<SQLWCHAR*>(name.data()),
                                 static_cast<SQLSMALLINT>(name.size()), &nameLength, &dataType,
                                 &columnSize, &decimalDigits, &nullable);
        }
        if (!SQL_SUCCEEDED(rc)) {
            fail("Describing the result");
        }
        SqlColumn column;
        column.name = ReturnedText(name, nameLength);
        column.sqlType = dataType;
        column.columnSize = static_cast<std::int64_t>(columnSize);
        column.decimalDigits = decimalDigits;
        // Drivers that cannot tell report no identity column.
        SQLLEN autoUnique = SQL_FALSE;
        if (SQL_SUCCEEDED(SQLColAttributeW(statement_.get(), i, SQL_DESC_AUTO_UNIQUE_VALUE, nullptr,
                                           0, nullptr, &autoUnique))) {
            column.autoIncrement = autoUnique == SQL_TRUE;
        }
        // columns_ and kinds_ grow together, so one index serves both here and throughout the
        // cursor.
        columns_.push_back(std::move(column));
        kinds_.push_back(ReadKindOf(dataType));
    }
    // Found once, because fetchRaw needs the answer for every row.
    hasVariant_ = std::find(kinds_.begin(), kinds_.end(), OdbcReadKind::Variant) != kinds_.end();
    decoder_ = std::make_shared<const OdbcRawRowDecoder>(kinds_, columns_);
    bindColumns();
}

// Decides which columns the driver fills by itself and how many rows it gives per fetch. The array
// attributes are set before the buffers are bound, and each buffer is made for that number of
// rows.
void OdbcCursor::bindColumns() {
    SQLHDBC connection = statement_.connection().get();
    const bool enforced = SizesAreEnforced(connection);
    std::vector<OdbcBinding> bindings;
    std::size_t rowBytes = 0;
    for (std::size_t i = 0; i < kinds_.size(); ++i) {
        // Fixed-size kinds can be bound with any database, as their width does not hang on the
        // declared size. For the rest an unenforced size could be exceeded, so they get width 0,
        // which means SQLGetData.
        bindings.push_back(IsFixedSizeKind(kinds_[i]) || enforced
                               ? BindingOf(kinds_[i], columns_[i].columnSize)
                               : OdbcBinding{});
        rowBytes += bindings.back().width;
    }
    SQLUINTEGER extensions = 0;
    if (!SQL_SUCCEEDED(SQLGetInfo(connection, SQL_GETDATA_EXTENSIONS, &extensions,
                                  sizeof extensions, nullptr))) {
        // When the driver does not answer, the stricter rule for binding applies.
        extensions = 0;
    }
    // Without SQL_GD_ANY_COLUMN (FreeTDS and Microsoft's drivers have it not), SQLGetData may
    // only read columns after the last bound one, so only the columns before the first one
    // read in chunks are bound.
    const bool anyColumn = (extensions & SQL_GD_ANY_COLUMN) != 0;
    const bool allBound = std::all_of(bindings.begin(), bindings.end(),
                                      [](const OdbcBinding& b) { return b.width != 0; });
    std::size_t rows = 1;
    if (allBound && !bindings.empty()) {
        // The division is sound because all widths are nonzero and there is at least one column.
        // Rows of 100 bytes give 10,485, cut to 256; rows of 20,000 bytes give 52; rows above the
        // megabyte give 0, raised to 1.
        const std::size_t wanted =
            std::clamp<std::size_t>(RowArrayBytes / rowBytes, 1, RowsPerFetch);
        // A driver that refuses the array size is not an error: rows stays 1 and rowStatus_ stays
        // empty, which fetchRows takes as the sign of single-row fetches.
        if (wanted > 1 && SQL_SUCCEEDED(SQLSetStmtAttr(statement_.get(), SQL_ATTR_ROW_ARRAY_SIZE,
                                                       reinterpret_cast<SQLPOINTER>(wanted), 0))) {
            rows = wanted;
            // The driver keeps the addresses of this array and of fetched_ and writes to them at
            // each fetch, so neither may move or be resized while rows are being read.
            rowStatus_.assign(rows, SQL_ROW_SUCCESS);
            if (!SQL_SUCCEEDED(
                    SQLSetStmtAttr(statement_.get(), SQL_ATTR_ROWS_FETCHED_PTR, &fetched_, 0)) ||
                !SQL_SUCCEEDED(SQLSetStmtAttr(statement_.get(), SQL_ATTR_ROW_STATUS_PTR,
                                              rowStatus_.data(), 0))) {
                fail("Preparing the result");
            }
        }
    }
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        // With widths 4, 0 and 8, a driver without SQL_GD_ANY_COLUMN gets only the first column
        // bound; the third is read by SQLGetData despite its width. With the extension the first
        // and third are bound.
        if (bindings[i].width == 0) {
            if (!anyColumn) {
                return;
            }
            continue;
        }
        bound_.bind(statement_.get(), i, kinds_[i], bindings[i], rows);
    }
}

bool OdbcCursor::fetchRows() {
    const SQLRETURN rc = SQLFetch(statement_.get());
    if (rc == SQL_NO_DATA) {
        return false;
    }
    if (!SQL_SUCCEEDED(rc)) {
        fail("Reading a row");
    }
    // In single-row mode the driver was given no counter to fill, so the count is set by hand.
    if (rowStatus_.empty()) {
        fetched_ = 1;
    }
    // SQLFetch can succeed with a warning although single rows of the block failed. One such row
    // fails the whole fetch, before any row of the block is handed out.
    for (SQLULEN i = 0; i < fetched_ && i < rowStatus_.size(); ++i) {
        if (rowStatus_[i] == SQL_ROW_ERROR) {
            fail("Reading a row");
        }
    }
    next_ = 0;
    return fetched_ > 0;
}

// Moves to the next row of the result; false, the cursor closed, after the last one.
bool OdbcCursor::nextRow() {
    // Once the end is reached, further calls return here and do not touch the closed cursor.
    if (done_) {
        return false;
    }
    // Fetches only when the block is used up. next_ is not advanced here: the caller does that
    // after reading the row, since bound columns are addressed by it.
    if (next_ >= fetched_ && !fetchRows()) {
        done_ = true;
        // Frees the connection for the next statement; results after the first set are
        // not read.
        statement_.closeCursor();
        return false;
    }
    return true;
}

// Reads the columns from `from` on and completes the row. `row` must already have one element per
// column. The ascending order matters, as drivers may refuse SQLGetData for a column before one
// already read. next_ moves last because bound_.read still needs it.
void OdbcCursor::readRest(std::size_t from, std::vector<SqlValue>& row) {
    for (std::size_t i = from; i < columns_.size(); ++i) {
        if (bound_.isBound(i)) {
            bound_.read(i, next_, columns_[i], row[i]);
        } else {
            readColumn(i, row[i]);
        }
    }
    ++next_;
}

bool OdbcCursor::fetch(std::vector<SqlValue>& row) {
    if (!nextRow()) {
        return false;
    }
    row.resize(columns_.size());
    readRest(0, row);
    return true;
}

SqlCursor::RowRead OdbcCursor::fetchRaw(RawRowRoom room, std::size_t& rawSize,
                                        std::vector<SqlValue>& row) {
    // A variant's type is found value by value, while the decoder works from one kind per column,
    // so such results go through the base class.
    if (hasVariant_) {
        return SqlCursor::fetchRaw(room, rawSize, row);
    }
    if (!nextRow()) {
        return RowRead::Nothing;
    }
    OdbcRawRowWriter writer(room.data, room.size);
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        // An unbound cell points into a buffer that the next readCell may overwrite, so it has to
        // be copied or converted before the loop goes on.
        const OdbcCell cell =
            bound_.isBound(i) ? bound_.cell(i, next_, columns_[i]) : readCell(i, kinds_[i]);
        if (!writer.put(cell)) {
            // Too large to copy: the row is made into values here.
            row.resize(columns_.size());
            // The row is put together from three sources, because SQLGetData cannot be relied on
            // to give a column twice. If column 2 of 5 does not fit, columns 0 and 1 are decoded
            // from the room, column 2 comes from the cell in hand, and readRest reads 3 and 4 and
            // advances the row.
            decoder_->decodeFirst(writer.data(), i, row);
            SetCellValue(kinds_[i], cell, columns_[i], row[i]);
            readRest(i + 1, row);
            return RowRead::Values;
        }
    }
    // Set only for a raw row; on the other paths of this method rawSize keeps the caller's value.
    rawSize = writer.size();
    ++next_;
    return RowRead::Raw;
}

// Reads one value piece by piece into `buffer` and returns its length in units without the
// terminator, or nullopt for NULL. `terminated` says that the driver ends each piece with a
// terminator, as it does for character types but not for binary data.
template <typename Unit>
std::optional<std::size_t> OdbcCursor::readLong(SQLUSMALLINT column, SQLSMALLINT cType,
                                                std::vector<Unit>& buffer, bool terminated,
                                                std::size_t most) {
    const std::size_t terminator = terminated ? 1 : 0;
    std::size_t used = 0;
    for (bool first = true;; first = false) {
        // Stops a driver that keeps reporting more data without end. The test runs before each
        // call, so it acts only after truncated pieces have carried the length past the limit.
        if (used > most) {
            throw DatabaseError("The driver gives more than " + std::to_string(most) +
                                " characters for the value of column '" +
                                columns_[column - 1].name + "'");
        }
        // Makes room for at least one more unit and the terminator. Doubling keeps the number of
        // calls low when the driver does not tell the total.
        if (buffer.size() < used + terminator + 1) {
            buffer.resize(std::max(buffer.size() * 2, used + terminator + 1));
        }
        const std::size_t room = buffer.size() - used;
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(statement_.get(), column, cType, buffer.data() + used,
                                        static_cast<SQLLEN>(room * sizeof(Unit)), &indicator);
        if (rc == SQL_NO_DATA) {
            // Every part has been read (only after a first part).
            if (first) {
                return std::size_t{0};
            }
            return used;
        }
        if (!SQL_SUCCEEDED(rc)) {
            fail("Reading a value");
        }
        if (indicator == SQL_NULL_DATA) {
            return std::nullopt;
        }
        // The terminator takes one unit of each piece. The next piece starts on top of it, so none
        // is left inside the value.
        const std::size_t capacity = room - terminator;
        // The indicator gives the bytes that were left before this call, not those just written.
        // If they fit, this was the last piece.
        if (indicator != SQL_NO_TOTAL &&
            static_cast<std::size_t>(indicator) / sizeof(Unit) <= capacity) {
            return used + static_cast<std::size_t>(indicator) / sizeof(Unit);
        }
        // Truncated: the buffer is full, and more follows.
        used += capacity;
        // A known total makes the next piece the last. For 10,000 characters the first call fills
        // 4,095 of 4,096 units, 5,905 remain, and the buffer grows to 10,001, which holds
        // everything and the terminator.
        if (indicator != SQL_NO_TOTAL) {
            const std::size_t rest = static_cast<std::size_t>(indicator) / sizeof(Unit) - capacity;
            buffer.resize(std::max(buffer.size(), used + rest + terminator));
        }
    }
}

void OdbcCursor::readColumn(std::size_t index, SqlValue& value) {
    if (kinds_[index] == OdbcReadKind::Variant) {
        readVariant(index, value);
    } else {
        readAs(index, kinds_[index], value);
    }
}

// As Microsoft's drivers document it: SQLGetData for no bytes reads the value's header, after
// which SQL_CA_SS_VARIANT_TYPE gives the value's C type; then the value is read in that type.
// A driver that refuses either step tells no base type: its values are read as text from then on.
void OdbcCursor::readVariant(std::size_t index, SqlValue& value) {
    const auto column = static_cast<SQLUSMALLINT>(index + 1);
    std::optional<OdbcVariantRead> read;
    // Turned off at the first refusal, so that later variants are not probed again in vain.
    if (variantTypesTold_) {
        char header = 0;
        SQLLEN indicator = 0;
        SQLLEN cType = 0;
        const SQLRETURN rc =
            SQLGetData(statement_.get(), column, SQL_C_BINARY, &header, 0, &indicator);
        // A NULL is already known from the header, so neither type nor data is asked for. The
        // variant type is cleared because the caller may reuse the value from an earlier row.
        if (SQL_SUCCEEDED(rc) && indicator == SQL_NULL_DATA) {
            value.setNull();
            value.variant = {};
            return;
        }
        if (SQL_SUCCEEDED(rc) &&
            SQL_SUCCEEDED(SQLColAttributeW(statement_.get(), column, AttributeVariantCType, nullptr,
                                           0, nullptr, &cType))) {
            read = VariantReadOf(variantFacts(column, static_cast<int>(cType)));
        } else {
            variantTypesTold_ = false;
        }
    }
    if (read) {
        readAs(index, read->kind, value);
    } else {
        // As text, in one piece.
        if (wide_.size() < VariantTextUnits) {
            // Enlarged before the read, so that the first SQLGetData call already has room for the
            // longest text: 16,000 digits and the terminator.
            wide_.resize(VariantTextUnits);
        }
        SetCellValue(OdbcReadKind::Text, readCell(index, OdbcReadKind::Text, VariantTextUnits),
                     columns_[index], value);
    }
    // Removes the type left from an earlier row; it is set again only for a value that is not NULL
    // and whose type is known.
    value.variant = {};
    if (read && !value.isNull()) {
        FitVariantType(read->type, value);
        value.variant = read->type;
    }
}

// Collects what the driver tells about the variant in the current row, so it is called after the
// header has been read and again for each value.
OdbcVariantFacts OdbcCursor::variantFacts(SQLUSMALLINT column, int cType) const {
    OdbcVariantFacts facts;
    facts.cType = cType;
    // An attribute the driver does not give is left unset rather than raised as an error, which
    // keeps it apart from a reported 0.
    auto number = [&](SQLUSMALLINT field) -> std::optional<SQLLEN> {
        SQLLEN v = 0;
        if (SQL_SUCCEEDED(
                SQLColAttributeW(statement_.get(), column, field, nullptr, 0, nullptr, &v))) {
            return v;
        }
        return std::nullopt;
    };
    if (const auto v = number(AttributeVariantSqlType)) {
        facts.sqlType = static_cast<int>(*v);
    }
    if (const auto v = number(AttributeVariantServerType)) {
        facts.serverType = static_cast<int>(*v);
    }
    facts.length = number(SQL_DESC_OCTET_LENGTH);
    if (const auto v = number(SQL_DESC_PRECISION)) {
        facts.precision = static_cast<int>(*v);
    }
    if (const auto v = number(SQL_DESC_SCALE)) {
        facts.scale = static_cast<int>(*v);
    }
    return facts;
}

void OdbcCursor::readAs(std::size_t index, OdbcReadKind kind, SqlValue& value) {
    // A variant read as text (readColumn reads variants) is text.
    const OdbcReadKind read = kind == OdbcReadKind::Variant ? OdbcReadKind::Text : kind;
    SetCellValue(read, readCell(index, read), columns_[index], value);
}

// Reads an unbound column of the current row. The cell owns nothing: it points into cell_, wide_
// or narrow_ and holds only until the next read into that buffer. A default cell stands for NULL.
OdbcCell OdbcCursor::readCell(std::size_t index, OdbcReadKind kind, std::size_t mostUnits) {
    const auto column = static_cast<SQLUSMALLINT>(index + 1);
    if (IsFixedSizeKind(kind)) {
        // The column size is given as 0 because it plays no part for these kinds. cell_ must be at
        // least as wide as the widest of their C forms.
        const OdbcBinding form = BindingOf(kind, 0);
        SQLLEN indicator = 0;
        if (!SQL_SUCCEEDED(SQLGetData(statement_.get(), column, form.cType, cell_,
                                      static_cast<SQLLEN>(form.width), &indicator))) {
            fail("Reading a value");
        }
        if (indicator == SQL_NULL_DATA) {
            return {};
        }
        return {cell_, form.width, false};
    }
    if (kind == OdbcReadKind::Text) {
        const std::optional<std::size_t> length =
            readLong(column, SQL_C_WCHAR, wide_, true, mostUnits);
        if (!length) {
            return {};
        }
        // readLong counts UTF-16 units while a cell counts bytes, so 5 units make 10 bytes.
        return {wide_.data(), *length * sizeof(char16_t), false};
    }
    // Bytes are read without a terminator; the other kinds that get here arrive as characters with
    // one. Both have units of one byte, so the length needs no conversion.
    const std::optional<std::size_t> length =
        readLong(column, kind == OdbcReadKind::Bytes ? SQL_C_BINARY : SQL_C_CHAR, narrow_,
                 kind != OdbcReadKind::Bytes);
    if (!length) {
        return {};
    }
    return {narrow_.data(), *length, false};
}

}  // namespace ds
