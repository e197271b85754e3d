#include "OdbcRawRows.h"

#include <cstdint>
#include <cstring>

#include "DatabaseError.h"

namespace ds {

namespace {

using Length = std::uint32_t;
constexpr Length NullLength = 0xFFFFFFFF;
constexpr std::size_t CellAlignment = sizeof(Length);

constexpr std::size_t Padded(std::size_t bytes) {
    return (bytes + CellAlignment - 1) & ~(CellAlignment - 1);
}

}  // namespace

bool OdbcRawRowWriter::put(const OdbcCell& cell) {
    const std::size_t bytes = cell.null ? 0 : cell.bytes;
    const std::size_t need = sizeof(Length) + Padded(bytes);
    if (bytes >= NullLength || need > room_ - used_) {
        return false;
    }
    unsigned char* out = data_ + used_;
    const Length length = cell.null ? NullLength : static_cast<Length>(bytes);
    std::memcpy(out, &length, sizeof length);
    if (bytes != 0) {
        std::memcpy(out + sizeof length, cell.data, bytes);
    }
    used_ += need;
    return true;
}

OdbcRawRowDecoder::OdbcRawRowDecoder(std::vector<OdbcReadKind> kinds,
                                     std::vector<SqlColumn> columns)
    : kinds_(std::move(kinds)), columns_(std::move(columns)) {}

void OdbcRawRowDecoder::decodeFirst(const unsigned char* data, std::size_t count,
                                    std::vector<SqlValue>& row) const {
    for (std::size_t i = 0; i < count; ++i) {
        Length length = 0;
        std::memcpy(&length, data, sizeof length);
        data += sizeof length;
        OdbcCell cell;
        if (length != NullLength) {
            cell = {data, length, false};
            data += Padded(length);
        }
        SetCellValue(kinds_[i], cell, columns_[i], row[i]);
    }
}

void OdbcRawRowDecoder::decode(const unsigned char* data, std::size_t,
                               std::vector<SqlValue>& row) const {
    row.resize(kinds_.size());
    decodeFirst(data, kinds_.size(), row);
}

}  // namespace ds
