// Result columns bound to buffers, so that the driver fills them at the fetch without a call per
// value (in arrays of rows when every column of the result is bound), and the reading of a
// value from the C form the driver gives, shared with the reads of SQLGetData.
#pragma once

#include "OdbcApi.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "OdbcTypeMap.h"
#include "SqlValue.h"

namespace ds {

// How a column of `kind` and of the driver's `columnSize` is read: its C type, and the width in
// bytes of a buffer that holds any of its values whole. Width 0 for columns that are read in
// chunks instead: long data, and text or binary columns without a small size.
struct OdbcBinding {
    SQLSMALLINT cType = 0;
    std::size_t width = 0;
};
OdbcBinding BindingOf(OdbcReadKind kind, std::int64_t columnSize);

// Whether values of `kind` have one size in their C form (numbers, dates, timestamps, GUIDs).
bool IsFixedSizeKind(OdbcReadKind kind);

// `value` from a cell of a fixed-size kind as the driver filled it (not NULL).
void SetFixedValue(OdbcReadKind kind, const unsigned char* cell, SqlValue& value);

// `value` from the data of a text-like kind: `length` chars for Decimal and Time, bytes for
// Bytes, UTF-16 units for Text. Throws DatabaseError naming `column` for a time that does not
// parse or text that is not valid UTF-16.
void SetVariableValue(OdbcReadKind kind, const void* data, std::size_t length,
                      const SqlColumn& column, SqlValue& value);

// A value as the driver gave it: the C form of its kind (BindingOf), `bytes` long.
struct OdbcCell {
    const void* data = nullptr;
    std::size_t bytes = 0;
    bool null = true;
};

// `value` from `cell`, a value of `column` read as `kind`; throws as SetVariableValue does.
void SetCellValue(OdbcReadKind kind, const OdbcCell& cell, const SqlColumn& column,
                  SqlValue& value);

class OdbcBoundColumns {
public:
    // Binds column `index` (from 0) of `statement` as `binding` (width > 0) for `rows` rows per
    // fetch. Throws DatabaseError with the driver's diagnostics.
    void bind(SQLHSTMT statement, std::size_t index, OdbcReadKind kind, OdbcBinding binding,
              std::size_t rows);

    bool isBound(std::size_t index) const {
        return index < slots_.size() && slots_[index].binding.width != 0;
    }

    // The value of bound column `index` in row `row` of the last fetch. Throws DatabaseError
    // when the driver reports a value longer than the buffer made for the column's size.
    void read(std::size_t index, std::size_t row, const SqlColumn& column, SqlValue& value) const;
    // The same value as the driver gave it.
    OdbcCell cell(std::size_t index, std::size_t row, const SqlColumn& column) const;

private:
    struct Slot {
        OdbcReadKind kind = OdbcReadKind::Integer;
        OdbcBinding binding;
        std::vector<unsigned char> data;
        std::vector<SQLLEN> indicators;
    };
    std::vector<Slot> slots_;
};

}  // namespace ds
