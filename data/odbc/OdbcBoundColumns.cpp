/*
 * Fetches result columns through buffers that the driver fills for many rows at once, and turns
 * the cells into engine values. BindingOf picks a C type and cell width for a column, and bind
 * allocates the arrays and hands them to the driver, which must happen before rows are fetched.
 * Afterwards read locates a cell, checks its length indicator and passes it to SetCellValue, which
 * sorts nulls, fixed-size values and variable-length data. An empty binding marks a column that is
 * not bound.
 */
#include "OdbcBoundColumns.h"

#include "OdbcApi.h"

#include <cstring>
#include <string>
#include <string_view>

#include "DatabaseError.h"
#include "OdbcError.h"
#include "OdbcText.h"

namespace ds {

namespace {

// Text and binary columns up to this size are bound; longer ones are read in chunks.
constexpr std::int64_t LongestBoundSize = 4000;

// A cell as a value of its type; memcpy, since the cells of an array are packed.
template <typename T>
T Cell(const unsigned char* cell) {
    T value;
    std::memcpy(&value, cell, sizeof value);
    return value;
}

// Bytes of a bound cell taken by the terminator the driver writes after text.
std::size_t TerminatorBytes(SQLSMALLINT cType) {
    return cType == SQL_C_WCHAR ? sizeof(char16_t) : cType == SQL_C_CHAR ? 1 : 0;
}

}  // namespace

OdbcBinding BindingOf(OdbcReadKind kind, std::int64_t columnSize) {
    // A size of zero or below counts as not small, like one beyond the limit. The cast below is
    // then meaningless for a negative size, but `size` is used only when `small` is true.
    const bool small = columnSize > 0 && columnSize <= LongestBoundSize;
    const auto size = static_cast<std::size_t>(columnSize);
    switch (kind) {
        case OdbcReadKind::Integer:
            // Integer columns of every width are fetched as 64-bit; the driver widens them.
            return {SQL_C_SBIGINT, sizeof(SQLBIGINT)};
        case OdbcReadKind::Bit:
            return {SQL_C_BIT, sizeof(unsigned char)};
        case OdbcReadKind::Double:
            return {SQL_C_DOUBLE, sizeof(double)};
        case OdbcReadKind::Single:
            return {SQL_C_FLOAT, sizeof(float)};
        case OdbcReadKind::Date:
            return {SQL_C_TYPE_DATE, sizeof(SQL_DATE_STRUCT)};
        case OdbcReadKind::Timestamp:
            return {SQL_C_TYPE_TIMESTAMP, sizeof(SQL_TIMESTAMP_STRUCT)};
        case OdbcReadKind::Guid:
            return {SQL_C_GUID, sizeof(SQLGUID)};
        // A column of precision 18 gets 26 bytes.
        case OdbcReadKind::Decimal:
            // The precision's digits, a sign, a point and the terminator, with room to spare.
            return small ? OdbcBinding{SQL_C_CHAR, size + 8} : OdbcBinding{};
        case OdbcReadKind::Time:
            // Fetched as text because ODBC's plain time structure has no field for fractions of a
            // second.
            return {SQL_C_CHAR, 40};
        case OdbcReadKind::Bytes:
            // Exactly the column's size, since the driver writes no terminator after binary data.
            return small ? OdbcBinding{SQL_C_BINARY, size} : OdbcBinding{};
        // A column of 10 characters gets (2 * 10 + 1) * 2 = 42 bytes, the last two for the
        // terminator.
        case OdbcReadKind::Text:
            // A character of a code page or of UTF-16 takes at most two UTF-16 units.
            return small ? OdbcBinding{SQL_C_WCHAR, (2 * size + 1) * sizeof(char16_t)}
                         : OdbcBinding{};
        case OdbcReadKind::Variant:
            return {};
    }
    return {};
}

// Tells whether a cell's length matters. Each kind that is true here needs a case in SetFixedValue
// that stores something; otherwise the value would keep its earlier content.
bool IsFixedSizeKind(OdbcReadKind kind) {
    switch (kind) {
        case OdbcReadKind::Integer:
        case OdbcReadKind::Bit:
        case OdbcReadKind::Double:
        case OdbcReadKind::Single:
        case OdbcReadKind::Date:
        case OdbcReadKind::Timestamp:
        case OdbcReadKind::Guid:
            return true;
        case OdbcReadKind::Decimal:
        case OdbcReadKind::Time:
        case OdbcReadKind::Bytes:
        case OdbcReadKind::Text:
        case OdbcReadKind::Variant:
            return false;
    }
    return false;
}

// Expects a cell that is not null: the data pointer is read without a check, and SetCellValue
// deals with nulls beforehand.
void SetFixedValue(OdbcReadKind kind, const unsigned char* cell, SqlValue& value) {
    switch (kind) {
        case OdbcReadKind::Integer:
            value.setInteger(Cell<SQLBIGINT>(cell));
            return;
        case OdbcReadKind::Bit:
            value.setInteger(*cell != 0 ? 1 : 0);
            return;
        case OdbcReadKind::Double:
            value.setDouble(Cell<double>(cell));
            return;
        case OdbcReadKind::Single:
            value.setSingle(Cell<float>(cell));
            return;
        case OdbcReadKind::Date: {
            const auto v = Cell<SQL_DATE_STRUCT>(cell);
            value.type = ValueType::Date;
            value.timestamp = SqlTimestamp{SqlDate{v.year, v.month, v.day}, SqlTime{}};
            return;
        }
        case OdbcReadKind::Timestamp: {
            const auto v = Cell<SQL_TIMESTAMP_STRUCT>(cell);
            value.type = ValueType::Timestamp;
            // ODBC gives the fraction in billionths of a second, so it is passed on without
            // scaling.
            value.timestamp = SqlTimestamp{SqlDate{v.year, v.month, v.day},
                                           SqlTime{v.hour, v.minute, v.second, v.fraction}};
            return;
        }
        case OdbcReadKind::Guid: {
            const auto v = Cell<SQLGUID>(cell);
            value.type = ValueType::Guid;
            // The three numeric fields are copied as numbers, and only the eight trailing bytes as
            // raw memory.
            value.guid.data1 = v.Data1;
            value.guid.data2 = v.Data2;
            value.guid.data3 = v.Data3;
            std::memcpy(value.guid.data4.data(), v.Data4, sizeof v.Data4);
            return;
        }
        case OdbcReadKind::Decimal:
        case OdbcReadKind::Time:
        case OdbcReadKind::Bytes:
        case OdbcReadKind::Text:
        case OdbcReadKind::Variant:
            return;
    }
}

// `length` counts bytes for decimals, times and binary data, but UTF-16 units for text. The column
// is used only for its name in error messages.
void SetVariableValue(OdbcReadKind kind, const void* data, std::size_t length,
                      const SqlColumn& column, SqlValue& value) {
    switch (kind) {
        case OdbcReadKind::Decimal:
            value.setText(ValueType::Decimal,
                          std::string_view(static_cast<const char*>(data), length));
            return;
        case OdbcReadKind::Time: {
            const std::string_view text(static_cast<const char*>(data), length);
            SqlTime time;
            // Unreadable text raises an error naming the column, so it cannot pass for a null or
            // for midnight.
            if (!ParseTimeText(text, time)) {
                throw DatabaseError("The time value \"" + std::string(text) + "\" of column '" +
                                    column.name + "' cannot be read");
            }
            value.type = ValueType::Time;
            value.timestamp = SqlTimestamp{SqlDate{}, time};
            return;
        }
        case OdbcReadKind::Bytes:
            value.setText(ValueType::Bytes,
                          std::string_view(static_cast<const char*>(data), length));
            return;
        case OdbcReadKind::Text:
            value.type = ValueType::Text;
            // AppendUtf8 adds to what is there, so text from an earlier row has to go first.
            value.text.clear();
            try {
                AppendUtf8(value.text, static_cast<const char16_t*>(data), length,
                           Utf16Errors::Refuse);
            } catch (const DatabaseError& e) {
                // The converter does not know which column it works on, so its message is extended
                // here. The value is already marked as text by then and must not be used after the
                // throw.
                throw DatabaseError(std::string(e.what()) + " (column '" + column.name + "')");
            }
            return;
        default:
            return;
    }
}

void OdbcBoundColumns::bind(SQLHSTMT statement, std::size_t index, OdbcReadKind kind,
                            OdbcBinding binding, std::size_t rows) {
    if (slots_.size() <= index) {
        // The driver holds the buffer addresses of columns bound earlier, so growing the list must
        // leave those buffers where they are.
        slots_.resize(index + 1);
    }
    Slot& slot = slots_[index];
    slot.kind = kind;
    // In an array the driver places the cells of fixed-size C types at their size apart and
    // the others at the width given, so the width is the C type's size exactly.
    slot.binding = binding;
    // One block for all rows: 26 bytes by 100 rows makes 2600. Neither array may be resized while
    // the statement can still fetch into it.
    slot.data.assign(binding.width * rows, 0);
    slot.indicators.assign(rows, 0);
    // ODBC numbers result columns from 1, while `index` starts at 0.
    if (!SQL_SUCCEEDED(SQLBindCol(statement, static_cast<SQLUSMALLINT>(index + 1), binding.cType,
                                  slot.data.data(), static_cast<SQLLEN>(slot.binding.width),
                                  slot.indicators.data()))) {
        ThrowOdbcError(SQL_HANDLE_STMT, statement, "Binding a result column");
    }
}

void SetCellValue(OdbcReadKind kind, const OdbcCell& cell, const SqlColumn& column,
                  SqlValue& value) {
    // Comes first because a null cell has no data to read.
    if (cell.null) {
        value.setNull();
    } else if (IsFixedSizeKind(kind)) {
        SetFixedValue(kind, static_cast<const unsigned char*>(cell.data), value);
    } else {
        // Text cells are measured in bytes but converted by UTF-16 unit: 10 bytes are 5 units.
        SetVariableValue(kind, cell.data,
                         kind == OdbcReadKind::Text ? cell.bytes / sizeof(char16_t) : cell.bytes,
                         column, value);
    }
}

// The returned cell points into the slot's buffer and copies nothing, so it has to be used before
// the next fetch or bind overwrites that memory.
OdbcCell OdbcBoundColumns::cell(std::size_t index, std::size_t row, const SqlColumn& column) const {
    const Slot& slot = slots_[index];
    const SQLLEN indicator = slot.indicators[row];
    if (indicator == SQL_NULL_DATA) {
        // Relies on a default OdbcCell standing for null.
        return {};
    }
    const unsigned char* data = slot.data.data() + row * slot.binding.width;
    // The width is the size of the C type here, so the indicator is needed only for the null test
    // above.
    if (IsFixedSizeKind(slot.kind)) {
        return {data, slot.binding.width, false};
    }
    // A text cell of 42 bytes has room for 40 bytes of text.
    const std::size_t room = slot.binding.width - TerminatorBytes(slot.binding.cType);
    // The indicator gives the full length of the value, even when the driver had to cut it to fit.
    // A length above the room, or an unknown one, therefore raises an error instead of returning
    // shortened data.
    if (indicator == SQL_NO_TOTAL || indicator < 0 || static_cast<std::size_t>(indicator) > room) {
        throw DatabaseError("The value of column '" + column.name +
                            "' is longer than the column's size that the driver reported");
    }
    return {data, static_cast<std::size_t>(indicator), false};
}

void OdbcBoundColumns::read(std::size_t index, std::size_t row, const SqlColumn& column,
                            SqlValue& value) const {
    SetCellValue(slots_[index].kind, cell(index, row, column), column, value);
}

}  // namespace ds
