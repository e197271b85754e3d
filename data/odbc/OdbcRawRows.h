// Rows of an ODBC result copied raw into a batch: each value as the driver gave it, in the C form
// of its column's read kind, so that the reading thread only copies bytes and the values are
// made where the batch is read.
#pragma once

#include <cstddef>
#include <vector>

#include "OdbcBoundColumns.h"
#include "OdbcTypeMap.h"
#include "RawRowDecoder.h"
#include "SqlValue.h"

namespace ds {

// Writes the cells of one raw row into `room` bytes at `data` (aligned to 4): each a 4-byte
// length (all ones for NULL) and its bytes, padded to 4.
class OdbcRawRowWriter {
public:
    OdbcRawRowWriter(unsigned char* data, std::size_t room) : data_(data), room_(room) {}

    // Appends `cell`; false, writing nothing, when it does not fit in the room left.
    bool put(const OdbcCell& cell);
    const unsigned char* data() const { return data_; }
    std::size_t size() const { return used_; }

private:
    unsigned char* data_;
    std::size_t room_;
    std::size_t used_ = 0;
};

class OdbcRawRowDecoder final : public RawRowDecoder {
public:
    // The result's columns and the kind each is read as (no variants: their values are read
    // one by one).
    OdbcRawRowDecoder(std::vector<OdbcReadKind> kinds, std::vector<SqlColumn> columns);

    void decode(const unsigned char* data, std::size_t size,
                std::vector<SqlValue>& row) const override;
    // The values of the first `count` cells at `data` into row[0] to row[count - 1].
    void decodeFirst(const unsigned char* data, std::size_t count,
                     std::vector<SqlValue>& row) const;

private:
    std::vector<OdbcReadKind> kinds_;
    std::vector<SqlColumn> columns_;
};

}  // namespace ds
